glimora_add_test(NAME tst_facedata SOURCES tst_facedata.cpp)
