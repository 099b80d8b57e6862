// js_corpus_bench: the JavaScript grammar over a corpus (see CorpusParse.h).
#include "CorpusParse.h"
#include "JavaScriptLexer.h"
#include "JavaScriptParser.h"

int main(int argc, char** argv) {
  using tolvane::check::antlr::javascript::JavaScriptLexer;
  using tolvane::check::antlr::javascript::JavaScriptParser;
  return tolvane::bench::corpusMain<JavaScriptLexer, JavaScriptParser>(
      argc, argv, {".js", ".cjs", ".mjs"}, [](JavaScriptParser& parser) { return parser.program(); });
}
