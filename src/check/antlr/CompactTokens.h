#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr {

// A token as the lexer emits it, in 48 bytes where the runtime's takes 112: a tree that
// lives only until it is read holds one for every token of its file, white space
// included. It reads every field as the runtime's token made from the same match does,
// its text from the input unless the lexer gave it one of its own (kept by the lexer).
class CompactToken final : public antlr4::WritableToken {
 public:
  struct Fields {
    std::size_t type, channel, start, stop, line, column;
  };
  // Whether the token's fields fit, with no text of its own.
  static bool fits(const Fields& fields);

  CompactToken(antlr4::TokenSource* source, antlr4::CharStream* input, const Fields& fields);

  std::string getText() const override;
  std::size_t getType() const override { return type_ == kSmallUnset ? static_cast<std::size_t>(-1) : type_; }
  std::size_t getLine() const override { return wide(line_); }
  std::size_t getCharPositionInLine() const override { return wide(column_); }
  std::size_t getChannel() const override { return channel_ == kTinyUnset ? static_cast<std::size_t>(-1) : channel_; }
  std::size_t getTokenIndex() const override { return wide(index_); }
  std::size_t getStartIndex() const override { return wide(start_); }
  std::size_t getStopIndex() const override { return wide(stop_); }
  antlr4::TokenSource* getTokenSource() const override { return source_; }
  antlr4::CharStream* getInputStream() const override { return input_; }
  std::string toString() const override;

  void setText(const std::string& text) override;
  void setType(std::size_t type) override;
  void setLine(std::size_t line) override { line_ = narrow(line); }
  void setCharPositionInLine(std::size_t column) override { column_ = narrow(column); }
  void setChannel(std::size_t channel) override;
  void setTokenIndex(std::size_t index) override { index_ = narrow(index); }

 private:
  static constexpr std::uint32_t kUnset = UINT32_MAX;  // the runtime's (size_t)-1
  static constexpr std::uint16_t kSmallUnset = UINT16_MAX;
  static constexpr std::uint8_t kTinyUnset = UINT8_MAX;
  static std::size_t wide(std::uint32_t value) { return value == kUnset ? static_cast<std::size_t>(-1) : value; }
  static std::uint32_t narrow(std::size_t value);
  antlr4::TokenSource* source_;
  antlr4::CharStream* input_;
  std::uint32_t start_, stop_, index_ = kUnset, line_, column_;
  std::uint16_t type_;
  std::uint8_t channel_;
  bool ownText_ = false;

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
