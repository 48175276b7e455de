# One folder is one target, which names the targets it may use.

function(tavrin_add_folders)
    foreach(folder IN LISTS ARGN)
        add_subdirectory(${folder})
    endforeach()
endfunction()

function(_tavrin_folder_sources result)
    list(TRANSFORM ARGN APPEND /*.cpp OUTPUT_VARIABLE patterns)
    file(GLOB sources CONFIGURE_DEPENDS *.cpp ${patterns})
    set(${result} ${sources} PARENT_SCOPE)
endfunction()

# tavrin_add_library(name [FOLDERS subfolder...] [USES target...])
# A static library of the .cpp files of this folder and of the named subfolders.
function(tavrin_add_library name)
    cmake_parse_arguments(ARG "" "" "FOLDERS;USES" ${ARGN})
    _tavrin_folder_sources(sources ${ARG_FOLDERS})
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_USES})
endfunction()

# The test programs with the label "threads", which are those that run under ThreadSanitizer.
add_custom_target(threaded-tests)

# tavrin_add_test(name [SOURCES file...] [FOLDERS subfolder...] [USES target...] [LABELS label...] [SHARDS count])
# The test program bin/<name>_test, of the given sources or else of this folder's and the named subfolders'.
# SHARDS splits a slow program into that many CTest entries, which can run side by side.
function(tavrin_add_test name)
    cmake_parse_arguments(ARG "" "SHARDS" "SOURCES;FOLDERS;USES;LABELS" ${ARGN})
    if(NOT ARG_SOURCES)
        _tavrin_folder_sources(ARG_SOURCES ${ARG_FOLDERS})
    endif()
    add_executable(${name}_test ${ARG_SOURCES})
    target_link_libraries(${name}_test PRIVATE ${ARG_USES} tavrin_test_support GTest::gmock_main)
    if(threads IN_LIST ARG_LABELS)
        add_dependencies(threaded-tests ${name}_test)
    endif()

    if(NOT ARG_SHARDS)
        add_test(NAME ${name} COMMAND ${name}_test --gtest_brief=1)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
        return()
    endif()
    foreach(shard RANGE 1 ${ARG_SHARDS})
        math(EXPR index "${shard} - 1")
        add_test(NAME ${name}.${shard} COMMAND ${name}_test --gtest_brief=1)
        set_tests_properties(${name}.${shard} PROPERTIES LABELS "${ARG_LABELS}"
            ENVIRONMENT "GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
endfunction()

# tavrin_test_profile(name profile [FILTER gtest-filter])
# Runs the test program of tavrin_add_test(name) once more, on another device of the driver stand-in.
function(tavrin_test_profile name profile)
    cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
    if(NOT ARG_FILTER)
        set(ARG_FILTER *)
    endif()
    add_test(NAME ${name}.${profile} COMMAND ${name}_test --gtest_brief=1 --gtest_filter=${ARG_FILTER})
    set_tests_properties(${name}.${profile} PROPERTIES
        ENVIRONMENT TAVRIN_STANDIN_PROFILE=${profile}
        FAIL_REGULAR_EXPRESSION " 0 tests from 0 test suites")
endfunction()
