add_executable(go_corpus_bench ${CMAKE_CURRENT_LIST_DIR}/GoCorpus.cpp)
target_link_libraries(go_corpus_bench PRIVATE tolvane_grammar_go tolvane_extractors tolvane_warnings PkgConfig::JEMALLOC
                      tolvane_runtime_calls)
