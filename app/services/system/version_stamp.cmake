# vantrel_add_version_stamp(<target>): embeds the text
# "VANTREL-FILE-VERSION=a.b.c.d" (the project version, missing parts 0) in the
# binary, where GetFileVersionText finds it.
function(vantrel_add_version_stamp target)
  set(parts "${PROJECT_VERSION_MAJOR}" "${PROJECT_VERSION_MINOR}" "${PROJECT_VERSION_PATCH}" "${PROJECT_VERSION_TWEAK}")
  set(version "")
  foreach(index RANGE 0 3)
    list(GET parts ${index} part)
    if(part STREQUAL "")
      set(part 0)
    endif()
    if(index EQUAL 0)
      set(version "${part}")
    else()
      set(version "${version}.${part}")
    endif()
  endforeach()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_stamp.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT
    "// Generated: the file version that GetFileVersionText reads.\nextern \"C\" __attribute__((used)) const char ${target}_file_version_stamp[] = \"VANTREL-FILE-VERSION=${version}\";\n")
  target_sources(${target} PRIVATE ${file})
endfunction()
