// java_corpus: the Java grammar over a corpus (see CorpusParse.h).
#include "CorpusParse.h"
#include "JavaLexer.h"
#include "JavaParser.h"

int main(int argc, char** argv) {
  using tolvane::check::antlr::java::JavaLexer;
  using tolvane::check::antlr::java::JavaParser;
  return tolvane::bench::corpusMain<JavaLexer, JavaParser>(
      argc, argv, {".java"}, [](JavaParser& parser) { return parser.compilationUnit(); });
}
