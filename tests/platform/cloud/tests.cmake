glimora_add_test(NAME tst_cloudfuture SOURCES tst_cloudfuture.cpp)
glimora_add_test(NAME tst_cloudapp SOURCES tst_cloudapp.cpp)
glimora_add_test(NAME tst_cloudauth SOURCES tst_cloudauth.cpp)
glimora_add_test(NAME tst_clouddocuments SOURCES tst_clouddocuments.cpp CloudFixture.h)
