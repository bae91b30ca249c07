glimora_add_test(NAME tst_glharness SOURCES tst_glharness.cpp GL)
