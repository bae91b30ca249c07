glimora_add_test(NAME tst_guidelistmodel SOURCES tst_guidelistmodel.cpp ../CaseScenePhotos.h)
