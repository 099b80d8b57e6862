#pragma once

#include <string>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr {

// A token source between a lexer and its parser: everything but the tokens themselves is
// the lexer's, so positions, names and the token factory stay as the parser expects.
class ForwardingTokenSource : public antlr4::TokenSource {
 public:
  explicit ForwardingTokenSource(antlr4::TokenSource& lexer) : lexer_(lexer) {}

  size_t getLine() const override { return lexer_.getLine(); }
  size_t getCharPositionInLine() override { return lexer_.getCharPositionInLine(); }
  antlr4::CharStream* getInputStream() override { return lexer_.getInputStream(); }
  std::string getSourceName() override { return lexer_.getSourceName(); }
  antlr4::TokenFactory<antlr4::CommonToken>* getTokenFactory() override { return lexer_.getTokenFactory(); }

 protected:
  antlr4::TokenSource& lexer_;
};

}  // namespace tolvane::check::antlr
