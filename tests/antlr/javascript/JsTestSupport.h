/*
 * Parses one JavaScript text held in memory and reduces an expression tree to a short string that
 * a test can compare. The text passes through a UTF-16 character stream, the lexer and a token
 * stream into the parser. Lexer and parser report to one listener, so lexical and syntax errors
 * end up in a single list. The tree belongs to the parser, so a node is valid only while its Parse
 * lives.
 */
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "JavaScriptLexer.h"
#include "JavaScriptParser.h"
#include "antlr/GrammarTestSupport.h"
#include "check/antlr/Utf16CharStream.h"

namespace tolvane::check::antlr::javascript::testing {

// Collects syntax errors as "line:column message".
class CollectingListener : public antlr4::BaseErrorListener {
 public:
  void syntaxError(antlr4::Recognizer*, antlr4::Token*, size_t line, size_t column, const std::string& msg,
                   std::exception_ptr) override {
    messages.push_back(std::to_string(line) + ":" + std::to_string(column) + " " + msg);
  }
  std::vector<std::string> messages;
};

// One text's lexer, tokens and parser, kept together as the extractor keeps them.
struct Parse {
  explicit Parse(const std::string& text) : input(text), lexer(&input), tokens(&lexer), parser(&tokens) {
    lexer.removeErrorListeners();
    lexer.addErrorListener(&errors);
    parser.removeErrorListeners();
    parser.addErrorListener(&errors);
  }
  JavaScriptParser::ProgramContext* program() {
    auto* root = parser.program();
    // Empties the interpreter's prediction cache, so what this text added is not carried into a
    // later parse.
    parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->clearDFA();
    return root;
  }

  // Members are built in this order, and lexer, tokens and parser each take the address of the one
  // before, so the order must stay.
  Utf16CharStream input;
  JavaScriptLexer lexer;
  antlr4::CommonTokenStream tokens;
  JavaScriptParser parser;
  CollectingListener errors;
};

using antlr::testing::typeName;

// An expression tree as Label(operand, ...): names and literals by their text, the
// operator tokens left out, arguments as "arguments".
inline std::string shape(antlr4::tree::ParseTree* node) {
  if (auto* name = dynamic_cast<JavaScriptParser::IdentifierNameContext*>(node)) return name->getText();
  if (dynamic_cast<JavaScriptParser::ArgumentsContext*>(node)) return "arguments";
  if (dynamic_cast<JavaScriptParser::IdentifierExpressionContext*>(node) ||
      dynamic_cast<JavaScriptParser::LiteralExpressionContext*>(node)) {
    return node->getText();
  }
  std::string parts;
  for (auto* child : node->children) {
    if (dynamic_cast<antlr4::tree::TerminalNode*>(child)) continue;
    if (dynamic_cast<JavaScriptParser::AssignmentOperatorContext*>(child)) continue;
    std::string part = shape(child);
    // A child made of tokens alone comes back empty; skipping it avoids a stray comma.
    if (part.empty()) continue;
    if (!parts.empty()) parts += ",";
    parts += part;
  }
  if (dynamic_cast<JavaScriptParser::SingleExpressionContext*>(node) == nullptr) return parts;
  return typeName(node) + "(" + parts + ")";
}

}  // namespace tolvane::check::antlr::javascript::testing
