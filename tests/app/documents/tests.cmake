glimora_add_test(NAME tst_facedata SOURCES tst_facedata.cpp)
glimora_add_test(NAME tst_firebasefeaturedetector SOURCES tst_firebasefeaturedetector.cpp)
glimora_add_test(NAME tst_casephotosmodel SOURCES tst_casephotosmodel.cpp)
glimora_add_test(NAME tst_gmfeaturedetectorcontroller SOURCES tst_gmfeaturedetectorcontroller.cpp FaceTestSupport.h ../../support/IsolatedEnvironment.cpp ../../support/RecordingCaseDataProvider.cpp ../../support/TemporaryBundle.h ../../vellum/scene/OrientedJpeg.h)
