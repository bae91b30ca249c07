glimora_add_test(NAME tst_glharness SOURCES tst_glharness.cpp GL)
glimora_add_test(NAME tst_inputevents SOURCES tst_inputevents.cpp)
glimora_add_test(NAME tst_libraryglobals SOURCES tst_libraryglobals.cpp)
