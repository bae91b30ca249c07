glimora_add_test(NAME tst_vector2 SOURCES tst_vector2.cpp VectorCompare.h)
glimora_add_test(NAME tst_math SOURCES tst_math.cpp VectorCompare.h)
glimora_add_test(NAME tst_matrices SOURCES tst_matrices.cpp VectorCompare.h)
glimora_add_test(NAME tst_path SOURCES tst_path.cpp VectorCompare.h)
