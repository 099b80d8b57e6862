# Tests of the parsing services: call scanner, tree-sitter helpers.
set(model_test_sources ${CMAKE_CURRENT_LIST_DIR}/SourceLineUtilsTest.cpp)
if(TARGET tolvane_ts_typescript)
  list(APPEND model_test_sources ${CMAKE_CURRENT_LIST_DIR}/TreeSitterTest.cpp)
endif()
tolvane_test(extractors_model_tests SOURCES ${model_test_sources} DEPS tolvane_extractors)
