# The TypeScript usage extractor; the driver for its export bridge.
file(GLOB typescript_extractor_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/typescript/*.cpp)
tolvane_test(typescript_extractor_tests SOURCES ${typescript_extractor_sources} DEPS tolvane_extractors tolvane_driver)
