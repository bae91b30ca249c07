# glimora_add_test(NAME <name> SOURCES <files...> [LINK <targets...>] [GL] [QUICKTEST]
#                  [TIMEOUT <seconds>])
#
# Registers one QtTest executable with ctest; relative SOURCES are taken from the folder of the
# file that calls it. Every test links the application library (and through it the scene
# library) and the shared fixtures of tests/support, and LINK adds more. Every test is defined
# in the scope of tests/CMakeLists.txt, which includes each folder's tests.cmake: so all tests
# have the same compile definitions and share the precompiled header of glimora_test_pch.
#
# GL tests need a real OpenGL context: they run on the xcb platform under the Xvfb server that
# the test command starts, with Qt Quick forced onto OpenGL and the basic render loop, and carry
# the ctest label "gl". Every other test runs on the offscreen platform.

find_package(Qt6 REQUIRED COMPONENTS Test)

# Test code is compiled unoptimised with line tables only, in every build type: optimising a
# test unit took as long as parsing it, and the code under test keeps the build's own flags.
# The tests' shared precompiled header (tests/CMakeLists.txt) takes the same options.
set(GLIMORA_TEST_COMPILE_OPTIONS -O0 -g1)

function(glimora_add_test)
    cmake_parse_arguments(ARG "GL;QUICKTEST" "NAME;TIMEOUT" "SOURCES;LINK" ${ARGN})
    if(NOT ARG_NAME OR NOT ARG_SOURCES)
        message(FATAL_ERROR "glimora_add_test needs NAME and SOURCES")
    endif()

    list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/" REGEX "^[^/]")
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE glimora_app glimora_test_support Qt6::Test ${ARG_LINK})
    # The test's moc step reads only its own sources and the headers they include, never what the
    # libraries build: without this it would wait for every library to be linked, and a small
    # machine would sit idle at the end of the libraries instead of compiling tests.
    set_target_properties(${ARG_NAME} PROPERTIES AUTOGEN_ORIGIN_DEPENDS OFF)
    target_compile_options(${ARG_NAME} PRIVATE ${GLIMORA_TEST_COMPILE_OPTIONS})
    target_precompile_headers(${ARG_NAME} REUSE_FROM glimora_test_pch)
    # The tests include their own moc output, so the generated moc unit is empty: loading the
    # precompiled header there would cost seconds for nothing.
    set_source_files_properties("${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_autogen/mocs_compilation.cpp"
        TARGET_DIRECTORY ${ARG_NAME} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    glimora_set_warnings(${ARG_NAME})
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})

    if(ARG_GL)
        if(NOT ARG_TIMEOUT)
            set(ARG_TIMEOUT 120)
        endif()
        set_tests_properties(${ARG_NAME} PROPERTIES
            LABELS gl
            ENVIRONMENT "QT_QPA_PLATFORM=xcb;QSG_RHI_BACKEND=opengl;QSG_RENDER_LOOP=basic")
    else()
        if(NOT ARG_TIMEOUT)
            set(ARG_TIMEOUT 300)
        endif()
        set_tests_properties(${ARG_NAME} PROPERTIES
            ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
    if(GLIMORA_SANITIZE)
        # Unoptimised and instrumented, a test runs several times slower; the limits guard
        # against hangs, not against a slow machine.
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 3")
    endif()
    set_tests_properties(${ARG_NAME} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    # QtTest ends a test function after five minutes of its own, whatever the test's limit: a
    # long check on a slow or loaded machine would fail there while still making progress. The
    # test's own waits and the limit above bound it instead.
    math(EXPR functionTimeoutMs "${ARG_TIMEOUT} * 1000")
    set_property(TEST ${ARG_NAME} APPEND PROPERTY ENVIRONMENT "QTEST_FUNCTION_TIMEOUT=${functionTimeoutMs}")

    if(GLIMORA_SANITIZE)
        # Mesa leaves allocations of its run-time generated code that no symbol names, so leak
        # detection is off where a test makes a GL context; everywhere else it stays on, with
        # suppressions only for libraries we do not own.
        if(ARG_GL)
            set(leaks 0)
        else()
            set(leaks 1)
        endif()
        # A Qt Quick Test program's leaks are told apart by frames deep inside Qt, which Qt's
        # libraries, built without frame pointers, only show to the slow unwinder (too slow for
        # programs that decode images on many threads, so it is for these programs only).
        set(unwind "")
        if(ARG_QUICKTEST)
            set(unwind ":fast_unwind_on_malloc=0")
        endif()
        set_property(TEST ${ARG_NAME} APPEND PROPERTY ENVIRONMENT
            "ASAN_OPTIONS=detect_leaks=${leaks}:check_initialization_order=1${unwind}"
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endif()
endfunction()
