if(TARGET tolvane_grammar_python)
  tolvane_test(python_extractor_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/python/PythonExtractorTest.cpp
               DEPS tolvane_extractors)
endif()
