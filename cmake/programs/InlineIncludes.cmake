# cmake -DINPUT=X.cl -DOUTPUT=out.cl -DDEFINES="A=1;B" -DPROJECT=root -P InlineIncludes.cmake
#
# Makes one self-contained program text, and OUTPUT.d, the list of the files that went into it. An #include "file" is
# looked for below src/ and then beside the including file. A file with #pragma once is inlined at its first #include
# only, even if that one is under a false #if; any other file is inlined each time. #line directives keep the driver's
# messages pointing at the real files.
cmake_minimum_required(VERSION 3.25)

function(inline_file file result)
    file(READ ${file} rest)
    set(once "(^|\n)#pragma once[^\n]*")
    if(rest MATCHES "${once}" AND file IN_LIST seen)
        set(${result} "" PARENT_SCOPE)
        return()
    endif()
    list(APPEND seen ${file})
    string(REGEX REPLACE "${once}" "\\1" rest "${rest}")
    cmake_path(RELATIVE_PATH file BASE_DIRECTORY ${PROJECT} OUTPUT_VARIABLE name)
    cmake_path(GET file PARENT_PATH folder)

    # From here on `rest` starts with the line end that precedes its first line.
    set(rest "\n${rest}")
    set(line 0)
    set(text "#line 1 \"${name}\"")
    while(rest MATCHES "\n[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"[^\n]*")
        set(directive "${CMAKE_MATCH_0}")
        set(wanted "${CMAKE_MATCH_1}")
        string(FIND "${rest}" "${directive}" start)
        string(LENGTH "${directive}" length)
        math(EXPR end "${start} + ${length}")
        string(SUBSTRING "${rest}" 0 ${start} before)
        string(SUBSTRING "${rest}" ${end} -1 rest)
        string(REGEX REPLACE "[^\n]" "" lineEnds "${before}")
        string(LENGTH "${lineEnds}" lines)
        math(EXPR line "${line} + ${lines} + 1")

        if(EXISTS ${PROJECT}/src/${wanted})
            cmake_path(SET included NORMALIZE ${PROJECT}/src/${wanted})
        elseif(EXISTS ${folder}/${wanted})
            cmake_path(SET included NORMALIZE ${folder}/${wanted})
        else()
            message(FATAL_ERROR "${name}:${line}: cannot find \"${wanted}\"")
        endif()
        inline_file(${included} body)
        math(EXPR next "${line} + 1")
        string(APPEND text "${before}\n${body}\n#line ${next} \"${name}\"")
    endwhile()

    set(${result} "${text}${rest}" PARENT_SCOPE)
    set(seen ${seen} PARENT_SCOPE)
endfunction()

set(defines "")
foreach(define IN LISTS DEFINES)
    if(NOT define MATCHES "^([^=]+)=(.*)$")
        set(CMAKE_MATCH_1 ${define})
        set(CMAKE_MATCH_2 1)
    endif()
    string(APPEND defines "#define ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
endforeach()

set(seen "")
inline_file(${INPUT} program)
file(WRITE ${OUTPUT} "${defines}${program}")

list(REMOVE_DUPLICATES seen)
list(PREPEND seen ${OUTPUT}:)
list(TRANSFORM seen REPLACE " " "\\\\ ")
list(JOIN seen " " rule)
file(WRITE ${OUTPUT}.d "${rule}\n")
