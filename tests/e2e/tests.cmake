# The program end to end, worked through X input events and screenshots under the test command's
# X server; it starts the built program through the scripts' shared start step. It walks a whole
# case twice over (design, calibrate, measure, export, restart, reopen), which on a loaded machine
# takes minutes. The limit guards against a hang, and is the time every wait of the check may take.
glimora_add_test(NAME tst_endtoend GL TIMEOUT 600 SOURCES tst_endtoend.cpp CheckDeadline.cpp CheckDeadline.h
    ProgramDriver.cpp ProgramDriver.h StoredCaseCheck.cpp StoredCaseCheck.h ../support/SolidJpeg.h
    ../support/TemporaryBundle.h)
target_compile_definitions(tst_endtoend PRIVATE
    "GLIMORA_E2E_SOURCE_DIR=\"${PROJECT_SOURCE_DIR}\"" "GLIMORA_E2E_BUILD_DIR=\"${PROJECT_BINARY_DIR}\"")
# The program it starts is part of what it tests.
add_dependencies(tst_endtoend glimora)

# When the end-to-end check takes the screen as at rest, on fast and slow machines alike.
glimora_add_test(NAME tst_stillnesswatch SOURCES tst_stillnesswatch.cpp StillnessWatch.h)
