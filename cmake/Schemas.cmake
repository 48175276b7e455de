# Protocol-buffer schemas, compiled during the build.
find_package(Protobuf REQUIRED)

# tavrin_add_schemas(target file.proto...)
# Adds the generated classes to the target. Schemas import each other, and code includes "<schema>.pb.h", by the path
# below src/. The headers count as system headers, so that our warnings and checks pass over them.
function(tavrin_add_schemas target)
    set(root ${PROJECT_SOURCE_DIR}/src)
    set(generated ${PROJECT_BINARY_DIR}/generated)
    file(MAKE_DIRECTORY ${generated})
    foreach(schema IN LISTS ARGN)
        cmake_path(ABSOLUTE_PATH schema)
        cmake_path(RELATIVE_PATH schema BASE_DIRECTORY ${root} OUTPUT_VARIABLE stem)
        cmake_path(REMOVE_EXTENSION stem)
        set(outputs ${generated}/${stem}.pb.cc ${generated}/${stem}.pb.h)
        add_custom_command(OUTPUT ${outputs}
            COMMAND protobuf::protoc --proto_path=${root} --cpp_out=${generated} ${schema}
            DEPENDS ${schema} protobuf::protoc
            VERBATIM)
        target_sources(${target} PRIVATE ${outputs})
    endforeach()
    target_include_directories(${target} SYSTEM PUBLIC ${generated})
    target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
endfunction()
