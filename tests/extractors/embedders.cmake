# The code embedders; the HTTP one against a loopback stub server.
tolvane_test(extractors_embedder_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/EmbedderTest.cpp ${PROJECT_SOURCE_DIR}/tests/StubServer.cpp
  DEPS tolvane_extractors Threads::Threads)
