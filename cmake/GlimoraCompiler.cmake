# Compiler launcher and warning flags shared by every target of the project.

find_program(GLIMORA_CCACHE ccache)
if(GLIMORA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${GLIMORA_CCACHE}")
endif()

# clang stamps a precompiled header with the times of the headers it holds, so each fresh clone
# makes a different one and every unit that uses it misses the compiler cache.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options("SHELL:-Xclang -fno-pch-timestamp")
endif()

# lld links a test program in a quarter of the time of the default linker, and a build links
# hundreds of them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    find_program(GLIMORA_LLD ld.lld)
    if(GLIMORA_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# A checking build: AddressSanitizer and UndefinedBehaviorSanitizer on every target of the
# project, any undefined behaviour fatal. It keeps its own build folder (see scripts/test).
option(GLIMORA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(GLIMORA_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        add_compile_options(
            "-fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/tests/sanitizers/ubsan_ignorelist.txt")
    endif()
endif()

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

# Applies the project's warning set to one of our own targets.
function(glimora_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(GLIMORA_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
