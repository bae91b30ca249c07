glimora_add_test(NAME tst_guidelistmodel SOURCES tst_guidelistmodel.cpp ../CaseScenePhotos.h)
glimora_add_test(NAME tst_gmlayersmodel SOURCES tst_gmlayersmodel.cpp)
glimora_add_test(NAME tst_gmsnapshotlistmodel SOURCES tst_gmsnapshotlistmodel.cpp)
