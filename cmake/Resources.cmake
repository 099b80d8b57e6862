# tolvane_add_resources(<target> NAMESPACE <ns> BASE <dir> FILES <file>...)
# Compiles files into the binary; they are looked up by their path below BASE
# ("java/mongodb/sdk.yaml").
function(tolvane_add_resources target)
  cmake_parse_arguments(R "" "BASE;NAMESPACE" "FILES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_data.cpp)
  set(abs_files)
  foreach(f ${R_FILES})
    list(APPEND abs_files ${R_BASE}/${f})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} -DBASE=${R_BASE} -DNAMESPACE=${R_NAMESPACE}
            "-DFILES=${R_FILES}" -P ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    DEPENDS ${abs_files} ${PROJECT_SOURCE_DIR}/cmake/EmbedResources.cmake
    COMMENT "Embedding resources for ${target}"
    VERBATIM)
  add_library(${target} STATIC ${out})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
