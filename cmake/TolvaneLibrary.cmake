# tolvane_library(<target> [SOURCES <cpp>...] [DEPS <target>...])
# One static library per source directory; the directory is on the include path
# as its path below src/ ("check/vsa/HyperVector.h"). A directory whose sources have
# not landed yet still yields a (empty) library, so dependents link.
function(tolvane_library target)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT L_SOURCES)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${target}_empty.cpp)
    file(WRITE ${stub} "// no sources yet\n")
    set(L_SOURCES ${stub})
  endif()
  add_library(${target} STATIC ${L_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${L_DEPS} PRIVATE tolvane_warnings)
endfunction()
