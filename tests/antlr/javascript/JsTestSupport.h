#pragma once

#include <memory>
#include <string>
#include <vector>

#include "JavaScriptLexer.h"
#include "JavaScriptParser.h"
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

// One file's lexer, tokens and parser, kept together.
struct Parse {
  explicit Parse(const std::string& text)
      : input(text), lexer(&input), tokens(&lexer), parser(&tokens) {
    lexer.removeErrorListeners();
    lexer.addErrorListener(&errors);
    parser.removeErrorListeners();
    parser.addErrorListener(&errors);
  }
  JavaScriptParser::ProgramContext* program() {
    auto* root = parser.program();
    parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->clearDFA();
    return root;
  }

  Utf16CharStream input;
  JavaScriptLexer lexer;
  antlr4::CommonTokenStream tokens;
  JavaScriptParser parser;
  CollectingListener errors;
};

}  // namespace tolvane::check::antlr::javascript::testing
