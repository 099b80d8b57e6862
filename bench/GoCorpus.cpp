// go_corpus_bench: the Go grammar over a corpus (see CorpusParse.h).
#include "CorpusParse.h"
#include "GoLexer.h"
#include "GoParser.h"

int main(int argc, char** argv) {
  using tolvane::check::antlr::go::GoLexer;
  using tolvane::check::antlr::go::GoParser;
  return tolvane::bench::corpusMain<GoLexer, GoParser>(argc, argv, {".go"},
                                                      [](GoParser& parser) { return parser.sourceFile(); });
}
