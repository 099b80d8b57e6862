# tolvane_library(<target> [SOURCES <cpp>...] [DEPS <target>...])
# One static library per source directory; the directory is on the include path
# as its path below src/ ("check/vsa/HyperVector.h").
function(tolvane_library target)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${target} STATIC ${L_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${L_DEPS} PRIVATE tolvane_warnings)
endfunction()
