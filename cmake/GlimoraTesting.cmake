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

# The compiler's predefined macros, with which moc reads the Qt headers as the compiler does. The
# file is replaced only when they change: every moc step depends on it.
set(GLIMORA_TEST_MOC_PREDEFS "${PROJECT_BINARY_DIR}/glimora_test_moc_predefs.h")
execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -dM -E -x c++ /dev/null
    OUTPUT_FILE "${GLIMORA_TEST_MOC_PREDEFS}.new" RESULT_VARIABLE predefsResult)
if(NOT predefsResult EQUAL 0)
    message(FATAL_ERROR "Cannot list the predefined macros of ${CMAKE_CXX_COMPILER}")
endif()
file(COPY_FILE "${GLIMORA_TEST_MOC_PREDEFS}.new" "${GLIMORA_TEST_MOC_PREDEFS}" ONLY_IF_DIFFERENT)
file(REMOVE "${GLIMORA_TEST_MOC_PREDEFS}.new")

# glimora_regex_for_paths(<variable> <paths...>): a regular expression that matches exactly the
# given paths.
function(glimora_regex_for_paths variable)
    set(escaped "")
    foreach(path IN LISTS ARGN)
        string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" path "${path}")
        list(APPEND escaped "${path}")
    endforeach()
    list(JOIN escaped "|" escaped)
    set(${variable} "^(${escaped})$" PARENT_SCOPE)
endfunction()

# The compiler's own include folders, which moc is not given.
glimora_regex_for_paths(GLIMORA_COMPILER_INCLUDES_REGEX ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES})

# glimora_add_test_moc(<target> <sources...>)
#
# Runs moc for a test program itself instead of through AUTOMOC, which took a quarter of a clean
# build across the hundreds of test programs: per program it starts CMake, asks the compiler for
# its macros and compiles a unit of its own, and its moc reads the whole C++ standard library
# behind the Qt headers. moc only looks for Qt's classes and macros, so here it searches the
# program's include folders without the compiler's own, which gives the same output. A source
# that includes "<name>.moc" gets it; a header that declares Q_OBJECT, Q_GADGET or Q_NAMESPACE
# gets a moc_<name>.cpp compiled into the program. The sources are read when CMake runs; the
# ones other than the tst_ files, whose moc include is there from the start, re-run CMake when
# they change, so that a class added to a fixture later is found.
function(glimora_add_test_moc target)
    set(mocDir "${CMAKE_CURRENT_BINARY_DIR}/${target}_moc")
    set(definitions "$<TARGET_PROPERTY:${target},COMPILE_DEFINITIONS>")
    # moc is given neither the compiler's folders nor the folder of its own output: it would find
    # a source's earlier output there, through the source's include of it, and make the output
    # depend on itself.
    glimora_regex_for_paths(mocDirRegex "${mocDir}")
    set(includes "$<TARGET_PROPERTY:${target},INCLUDE_DIRECTORIES>")
    set(includes "$<FILTER:${includes},EXCLUDE,${GLIMORA_COMPILER_INCLUDES_REGEX}>")
    set(includes "$<REMOVE_DUPLICATES:$<FILTER:${includes},EXCLUDE,${mocDirRegex}>>")
    set(parameters "${mocDir}/parameters")
    file(GENERATE OUTPUT "${parameters}" CONTENT
        "$<$<BOOL:${definitions}>:-D$<JOIN:${definitions},\n-D>\n>$<$<BOOL:${includes}>:-I$<JOIN:${includes},\n-I>\n>--include\n${GLIMORA_TEST_MOC_PREDEFS}\n")
    set(outputs "")
    foreach(source IN LISTS ARGN)
        cmake_path(NORMAL_PATH source)
        get_filename_component(name "${source}" NAME)
        get_filename_component(stem "${source}" NAME_WE)
        if(NOT name MATCHES "\\.(cpp|h)$")
            continue()
        endif()
        get_property(configureInputs DIRECTORY PROPERTY CMAKE_CONFIGURE_DEPENDS)
        if(NOT name MATCHES "^tst_" AND NOT source IN_LIST configureInputs)
            set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}")
        endif()
        if(name MATCHES "\\.cpp$")
            file(STRINGS "${source}" mocInclude REGEX "^#include \"${stem}\\.moc\"" LIMIT_COUNT 1)
            if(NOT mocInclude)
                continue()
            endif()
            set(output "${mocDir}/${stem}.moc")
        else()
            file(STRINGS "${source}" declaration REGEX "Q_(OBJECT|GADGET|NAMESPACE)" LIMIT_COUNT 1)
            if(NOT declaration)
                continue()
            endif()
            set(output "${mocDir}/moc_${stem}.cpp")
            target_sources(${target} PRIVATE "${output}")
        endif()
        add_custom_command(OUTPUT "${output}"
            COMMAND Qt6::moc "@${parameters}" --output-dep-file --dep-file-path "${output}.d"
                --dep-file-rule-name "${output}" -o "${output}" "${source}"
            DEPENDS "${source}" "${parameters}" Qt6::moc
            DEPFILE "${output}.d"
            COMMENT "Running moc on ${name}"
            VERBATIM)
        list(APPEND outputs "${output}")
    endforeach()
    add_custom_target(${target}_moc DEPENDS ${outputs})
    add_dependencies(${target} ${target}_moc)
    target_include_directories(${target} PRIVATE "${mocDir}")
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

function(glimora_add_test)
    cmake_parse_arguments(ARG "GL;QUICKTEST" "NAME;TIMEOUT" "SOURCES;LINK" ${ARGN})
    if(NOT ARG_NAME OR NOT ARG_SOURCES)
        message(FATAL_ERROR "glimora_add_test needs NAME and SOURCES")
    endif()

    list(TRANSFORM ARG_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/" REGEX "^[^/]")
    add_executable(${ARG_NAME} ${ARG_SOURCES})
    target_link_libraries(${ARG_NAME} PRIVATE glimora_app glimora_test_support Qt6::Test ${ARG_LINK})
    glimora_add_test_moc(${ARG_NAME} ${ARG_SOURCES})
    target_compile_options(${ARG_NAME} PRIVATE ${GLIMORA_TEST_COMPILE_OPTIONS})
    target_precompile_headers(${ARG_NAME} REUSE_FROM glimora_test_pch)
    glimora_set_warnings(${ARG_NAME})
    add_test(NAME ${ARG_NAME} COMMAND ${ARG_NAME})

    if(ARG_GL)
        # A GL test draws with the processor (llvmpipe), which the suite's other tests share: on a
        # loaded machine a page test takes minutes. The limit only guards against a window that
        # hangs without GL.
        if(NOT ARG_TIMEOUT)
            set(ARG_TIMEOUT 300)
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
        # The sanitizer runtime of this compiler looks for the header that glibc before 2.25 put
        # in front of a dynamic TLS block: a block that happens to start 16 bytes into a page
        # passes for one, the runtime reads a range from the two words before it, and the leak
        # check's thread tracer dies on that range at exit ("Tracer caught signal 11"), whatever
        # the test did. On this glibc such blocks come from malloc, where the check finds them
        # without the interceptor.
        set_property(TEST ${ARG_NAME} APPEND PROPERTY ENVIRONMENT
            "ASAN_OPTIONS=detect_leaks=${leaks}:check_initialization_order=1:intercept_tls_get_addr=0${unwind}"
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizers/lsan.supp:print_suppressions=0"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    endif()
endfunction()
