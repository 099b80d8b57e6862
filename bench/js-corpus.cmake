add_executable(js_corpus_bench ${CMAKE_CURRENT_LIST_DIR}/JsCorpusBench.cpp)
target_link_libraries(js_corpus_bench PRIVATE tolvane_grammar_javascript tolvane_extractors tolvane_warnings PkgConfig::JEMALLOC
                      tolvane_runtime_calls)
