tolvane_test(extractors_core_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UsageModelTest.cpp ${CMAKE_CURRENT_LIST_DIR}/ParserUtilsTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/TextGramsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/StoredMatchWalkTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/ImportersIndexTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LiteralUseTest.cpp
  DEPS tolvane_extractors tolvane_grammar_tiny)
