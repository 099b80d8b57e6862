# The Go and Python usage extractors.
if(TARGET tolvane_grammar_go)
  tolvane_test(go_extractor_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/go/GoExtractorTest.cpp DEPS tolvane_extractors)
endif()
