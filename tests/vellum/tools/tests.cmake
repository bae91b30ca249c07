glimora_add_test(NAME tst_sceneview SOURCES tst_sceneview.cpp)
glimora_add_test(NAME tst_undomacrocommand SOURCES tst_undomacrocommand.cpp RecordingCommand.h)
glimora_add_test(NAME tst_undostack SOURCES tst_undostack.cpp RecordingCommand.h)
