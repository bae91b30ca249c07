# Compiler launcher and warning flags shared by every target of the project.

find_program(GLIMORA_CCACHE ccache)
if(GLIMORA_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${GLIMORA_CCACHE}")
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
