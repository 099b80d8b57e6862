#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "antlr4-runtime.h"
#include "check/antlr/PackedToken.h"

namespace tolvane::check::antlr {

// A token as the lexer emits it, in 48 bytes where the runtime's takes 112: a tree that
// lives only until it is read holds one for every token of its file, white space
// included. It reads every field as the runtime's token made from the same match does,
// its text from the input unless the lexer gave it one of its own (kept by the lexer).
class CompactToken final : public PackedFields<antlr4::WritableToken> {
 public:
  struct Fields {
    std::size_t type, channel, start, stop, line, column;
  };
  // Whether the token's fields fit, with no text of its own.
  static bool fits(const Fields& fields);

  CompactToken(antlr4::TokenSource* source, antlr4::CharStream* input, const Fields& fields);

  std::string getText() const override;
  antlr4::TokenSource* getTokenSource() const override { return source_; }
  antlr4::CharStream* getInputStream() const override { return input_; }
  std::string toString() const override;

  void setText(const std::string& text) override;
  void setType(std::size_t type) override { type_ = packed::narrowType(type); }
  void setLine(std::size_t line) override { line_ = packed::narrow(line); }
  void setCharPositionInLine(std::size_t column) override { column_ = packed::narrow(column); }
  void setChannel(std::size_t channel) override { channel_ = packed::narrowChannel(channel); }
  void setTokenIndex(std::size_t index) override { index_ = packed::narrow(index); }

 private:
  bool ownText_ = false;  // first: it fills the padding after the packed fields
  antlr4::TokenSource* source_;
  antlr4::CharStream* input_;

 public:
  ~CompactToken() override;
};

// The lexer, emitting compact tokens wherever they read as the runtime's would.
template <class Lexer>
class CompactTokenLexer : public Lexer {
 public:
  using Lexer::Lexer;

  antlr4::Token* emit() override {
    const CompactToken::Fields fields{this->type,        this->channel,        this->tokenStartCharIndex,
                                      this->getCharIndex() - 1, this->tokenStartLine, this->tokenStartCharPositionInLine};
    if (!this->_text.empty() || !CompactToken::fits(fields)) return Lexer::emit();
    Lexer::emit(std::make_unique<CompactToken>(this, this->_input, fields));
    return this->token.get();
  }
};

}  // namespace tolvane::check::antlr
