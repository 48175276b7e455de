# GPU programs: from .cl files to the texts and binaries that register themselves when the code is loaded.
if(CMAKE_CROSSCOMPILING)
    set(precompile OFF)
else()
    set(precompile ON)
endif()
option(TAVRIN_PRECOMPILE "Embed binaries compiled by the driver stand-in beside the program texts" ${precompile})

set(TAVRIN_PRECOMPILED_TIER G18_64)
find_program(TAVRIN_CLANG clang)
add_custom_target(check-programs)

if(TAVRIN_PRECOMPILE)
    # It links the driver directly, so that no change to the library makes the programs compile again.
    add_executable(precompile-program ${CMAKE_CURRENT_LIST_DIR}/programs/PrecompileProgram.cpp)
    target_include_directories(precompile-program PRIVATE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(precompile-program PRIVATE tavrin_driver)
endif()

# tavrin_add_programs(name manifest)
# A static library that registers the programs of the manifest, a file of tavrin_program calls, in whatever links it.
function(tavrin_add_programs name manifest)
    set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name})
    # Each tavrin_program call adds to these.
    foreach(variable names embedded checks code)
        set(${variable} "")
    endforeach()
    include(${manifest})

    # Nothing refers to the registration objects, so the linker is told to look for a symbol that lies beside them.
    set(anchor ${name}_anchor)
    set(source ${folder}/Registrations.cpp)
    file(CONFIGURE OUTPUT ${source} @ONLY CONTENT [[
// Generated from @manifest@.
#include "DnnRuntime/platform/EmbeddedPrograms.h"

extern "C" void @anchor@() {}
@code@]])
    set_source_files_properties(${source} PROPERTIES OBJECT_DEPENDS "${embedded}")
    add_library(${name} STATIC ${source})
    target_link_libraries(${name} PUBLIC tavrin_platform)
    target_link_options(${name} INTERFACE LINKER:--undefined=${anchor})
    # A compiler cache does not see the files that the assembler takes in.
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "")

    add_custom_target(${name}_check DEPENDS ${checks})
    add_dependencies(${name}_check ${name})
    add_dependencies(check-programs ${name}_check)
endfunction()

# tavrin_program(file.cl [DEFINES NAME[=VALUE]...] KERNELS kernel...)
# One program: the file, given relative to the manifest, with the defines in front and its includes inlined. A file may
# be listed several times with different defines. Precompiling fails if the program lacks one of the kernels.
function(tavrin_program file)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "DEFINES;KERNELS")
    if(NOT ARG_KERNELS OR ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "${file}: expected [DEFINES ...] KERNELS ...")
    endif()
    cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    list(GET ARG_KERNELS 0 program)
    set(text ${folder}/${program}.cl)
    set(binary ${folder}/${program}.bin)
    set(checked ${folder}/${program}.checked)
    set(tier ${TAVRIN_PRECOMPILED_TIER})
    set(inliner ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/programs/InlineIncludes.cmake)

    add_custom_command(OUTPUT ${text}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${text} "-DDEFINES=${ARG_DEFINES}"
            -DPROJECT=${PROJECT_SOURCE_DIR} -P ${inliner}
        DEPENDS ${file} ${inliner}
        DEPFILE ${text}.d
        COMMENT "Assembling GPU program ${program}"
        VERBATIM)
    list(APPEND embedded ${text})
    string(APPEND code "\nEMBED_FILE(${program}_text, \"${text}\")\n")

    if(TAVRIN_PRECOMPILE)
        # Leak detection is off because PoCL never frees its compiler.
        add_custom_command(OUTPUT ${binary}
            COMMAND ${CMAKE_COMMAND} -E env --unset=TAVRIN_STANDIN_PROFILE ASAN_OPTIONS=detect_leaks=0
                $<TARGET_FILE:precompile-program> ${text} ${binary} "-D MELOR_IS_GPU_${tier} -cl-std=CL2.0"
                ${ARG_KERNELS}
            DEPENDS ${text} precompile-program tavrin_driver
            COMMENT "Compiling GPU program ${program}"
            VERBATIM)
        list(APPEND embedded ${binary})
        string(APPEND code "EMBED_FILE(${program}_binary, \"${binary}\")\n")
    endif()

    foreach(kernel IN LISTS ARG_KERNELS)
        if(kernel IN_LIST names)
            message(FATAL_ERROR "The kernel ${kernel} is listed twice")
        endif()
        list(APPEND names ${kernel})
        string(APPEND code "REGISTER_TEXT(${kernel}, ${program}_text)\n")
        if(TAVRIN_PRECOMPILE)
            string(APPEND code "REGISTER_BINARY(${kernel}, ${tier}, ${program}_binary)\n")
        endif()
    endforeach()

    # A second opinion, from a target that has half arithmetic and real image types.
    add_custom_command(OUTPUT ${checked}
        COMMAND ${TAVRIN_CLANG} -target spir64 -cl-std=CL2.0 -Xclang -finclude-default-header -fsyntax-only -Werror
            -DMELOR_IS_GPU_${tier} ${text}
        COMMAND ${CMAKE_COMMAND} -E touch ${checked}
        DEPENDS ${text}
        COMMENT "Checking GPU program ${program}"
        VERBATIM)
    list(APPEND checks ${checked})

    foreach(variable names embedded checks code)
        set(${variable} "${${variable}}" PARENT_SCOPE)
    endforeach()
endfunction()
