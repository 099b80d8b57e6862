// python_corpus_bench: the Python grammar over a corpus (see CorpusParse.h).
#include "CorpusParse.h"
#include "Python3Lexer.h"
#include "Python3Parser.h"

int main(int argc, char** argv) {
  using tolvane::check::antlr::python::Python3Lexer;
  using tolvane::check::antlr::python::Python3Parser;
  return tolvane::bench::corpusMain<Python3Lexer, Python3Parser>(
      argc, argv, {".py"}, [](Python3Parser& parser) { return parser.file_input(); });
}
