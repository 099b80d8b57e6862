# The TypeScript usage extractor.
file(GLOB typescript_extractor_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/typescript/*.cpp)
tolvane_test(typescript_extractor_tests SOURCES ${typescript_extractor_sources} DEPS tolvane_extractors)
