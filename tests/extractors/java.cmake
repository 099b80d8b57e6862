# The Java, C# and JavaScript usage extractors.
if(TARGET tolvane_grammar_java)
  tolvane_test(java_extractor_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/JavaExtractorTest.cpp DEPS tolvane_extractors)
endif()
tolvane_test(dotnet_extractor_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/DotNetExtractorTest.cpp ${CMAKE_CURRENT_LIST_DIR}/LinePatternsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StatementIndexTest.cpp DEPS tolvane_extractors)
# The fixture projects through the real binary.
if(TARGET tolvane-check)
  tolvane_test(extractor_fixture_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/FixtureScanTest.cpp)
  add_dependencies(extractor_fixture_tests tolvane-check)
endif()
# The JavaScript usage extractor; the driver for its export bridge.
if(TARGET tolvane_grammar_javascript)
  tolvane_test(javascript_extractor_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/JavaScriptExtractorTest.cpp
    DEPS tolvane_extractors tolvane_driver)
endif()
