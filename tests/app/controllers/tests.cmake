glimora_add_test(NAME tst_gmcasescenebuilder SOURCES tst_gmcasescenebuilder.cpp CaseScenePhotos.h)
glimora_add_test(NAME tst_casescenesview SOURCES tst_casescenesview.cpp CaseScenePhotos.h ../../vellum/render/CanvasWindow.h ../../vellum/render/canvas.qrc GL TIMEOUT 60)
glimora_add_test(NAME tst_gmsessioncontroller SOURCES tst_gmsessioncontroller.cpp ../../support/IsolatedEnvironment.cpp)
glimora_add_test(NAME tst_casedocumentopening SOURCES tst_casedocumentopening.cpp ../../support/IsolatedEnvironment.cpp)
