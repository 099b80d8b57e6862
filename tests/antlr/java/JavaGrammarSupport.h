// Parsing helpers for the Java grammar tests: a parse that keeps everything its tree points
// into, the syntax errors it reported, and iterative tree searches.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "JavaLexer.h"
#include "JavaParser.h"
#include "antlr/GrammarTestSupport.h"
#include "antlr4-runtime.h"
#include "check/antlr/Utf16CharStream.h"

namespace tolvane::check::antlr::java::test {

using antlr::testing::all;
using antlr::testing::first;
using antlr::testing::RecordingListener;

using Rule = std::function<antlr4::ParserRuleContext*(JavaParser&)>;

struct Parse {
  std::unique_ptr<Utf16CharStream> input;
  std::unique_ptr<JavaLexer> lexer;
  std::unique_ptr<antlr4::CommonTokenStream> tokens;
  std::unique_ptr<JavaParser> parser;
  std::unique_ptr<RecordingListener> listener;
  antlr4::ParserRuleContext* root = nullptr;

  const std::vector<std::string>& errors() const { return listener->errors; }
  // Whether the rule read its input to the end.
  bool consumedAll() const { return tokens->LA(1) == antlr4::Token::EOF; }
};

inline Parse parseWith(const std::string& text, const Rule& rule) {
  Parse parse;
  parse.input = std::make_unique<Utf16CharStream>(text);
  parse.lexer = std::make_unique<JavaLexer>(parse.input.get());
  parse.tokens = std::make_unique<antlr4::CommonTokenStream>(parse.lexer.get());
  parse.parser = std::make_unique<JavaParser>(parse.tokens.get());
  parse.listener = std::make_unique<RecordingListener>();
  parse.lexer->removeErrorListeners();
  parse.lexer->addErrorListener(parse.listener.get());
  parse.parser->removeErrorListeners();
  parse.parser->addErrorListener(parse.listener.get());
  parse.root = rule(*parse.parser);
  parse.parser->getInterpreter<antlr4::atn::ParserATNSimulator>()->clearDFA();
  return parse;
}

inline Parse parseUnit(const std::string& text) {
  return parseWith(text, [](JavaParser& p) { return p.compilationUnit(); });
}

// Where a snippet is placed to be parsed as a whole file.
enum class Place { Unit, ClassMember, InterfaceMember, AnnotationMember, Statement, Expression };

inline std::string placed(Place place, const std::string& snippet) {
  switch (place) {
    case Place::Unit:
      return snippet;
    case Place::ClassMember:
      return "class T { " + snippet + " }";
    case Place::InterfaceMember:
      return "interface T { " + snippet + " }";
    case Place::AnnotationMember:
      return "@interface T { " + snippet + " }";
    case Place::Statement:
      return "class T { void m() { " + snippet + " } }";
    case Place::Expression:
      return "class T { void m() { Object v = " + snippet + "; } }";
  }
  return snippet;
}

// The texts of a node's tokens joined with nothing between them.
inline std::string text(antlr4::tree::ParseTree* node) { return node ? node->getText() : "<null>"; }

}  // namespace tolvane::check::antlr::java::test
