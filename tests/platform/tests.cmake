glimora_add_test(NAME tst_crashsdk SOURCES tst_crashsdk.cpp)
