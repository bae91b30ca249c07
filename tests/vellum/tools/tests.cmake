glimora_add_test(NAME tst_sceneview SOURCES tst_sceneview.cpp)
