add_executable(python_corpus_bench ${CMAKE_CURRENT_LIST_DIR}/PythonCorpusBench.cpp)
target_link_libraries(python_corpus_bench PRIVATE tolvane_grammar_python tolvane_extractors tolvane_warnings PkgConfig::JEMALLOC
                      tolvane_runtime_calls)

# The Python lexer with NEWLINE's predicate at the left edge of its first alternative, as
# the grammar was first written, for python_lexer_bench to time against the lexer as built.
set(as_written_source ${PROJECT_SOURCE_DIR}/src/check/antlr/python/Python3Lexer.g4)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${as_written_source})
file(READ ${as_written_source} as_written)
set(placed "[\\t\\u0020] {atStartOfInput()}? SPACES?")
string(FIND "${as_written}" "${placed}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "python-corpus.cmake: NEWLINE's first alternative not found in ${as_written_source}")
endif()
string(REPLACE "${placed}" "{atStartOfInput()}? SPACES" as_written "${as_written}")
string(REPLACE "lexer grammar Python3Lexer;" "lexer grammar Python3AsWrittenLexer;" as_written "${as_written}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/as-written/Python3AsWrittenLexer.g4 "${as_written}")
tolvane_add_grammar(tolvane_bench_python_as_written NAMESPACE tolvane::check::antlr::python
  GRAMMARS ${CMAKE_CURRENT_BINARY_DIR}/as-written/Python3AsWrittenLexer.g4
  DEPS tolvane_grammar_python)

add_executable(python_lexer_bench ${CMAKE_CURRENT_LIST_DIR}/PythonLexerBench.cpp)
target_link_libraries(python_lexer_bench PRIVATE tolvane_bench_python_as_written tolvane_grammar_python)
