glimora_add_test(NAME tst_crashsdk SOURCES tst_crashsdk.cpp)
glimora_add_test(NAME tst_updaterlayer SOURCES updater/tst_updaterlayer.cpp)
