add_executable(java_corpus ${CMAKE_CURRENT_LIST_DIR}/JavaCorpus.cpp)
target_link_libraries(java_corpus PRIVATE tolvane_grammar_java tolvane_extractors tolvane_warnings PkgConfig::JEMALLOC
                      tolvane_runtime_calls)
