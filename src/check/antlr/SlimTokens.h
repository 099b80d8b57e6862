#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr {

struct SlimTokens;

// A token of a finished parse, in about a third of the runtime's token's memory: what a
// kept tree reads of its tokens (type, position, text) and nothing else. Its text is the
// input's between start and stop unless the lexer gave it one of its own, which the
// file's slim tokens keep.
class SlimToken : public antlr4::Token {
 public:
  SlimToken(const antlr4::Token& token, SlimTokens& file, bool ownText);

  std::string getText() const override;
  std::size_t getType() const override { return type_ == kSmallUnset ? static_cast<std::size_t>(-1) : type_; }
  std::size_t getLine() const override { return wide(line_); }
  std::size_t getCharPositionInLine() const override { return wide(column_); }
  std::size_t getChannel() const override { return channel_ == kTinyUnset ? static_cast<std::size_t>(-1) : channel_; }
  std::size_t getTokenIndex() const override { return wide(index_); }
  std::size_t getStartIndex() const override { return wide(start_); }
  std::size_t getStopIndex() const override { return wide(stop_); }
  // The lexer is gone once the parse is over.
  antlr4::TokenSource* getTokenSource() const override { return nullptr; }
  antlr4::CharStream* getInputStream() const override;
  std::string toString() const override;

  // Whether every number of the token fits; one that does not keeps the runtime's token.
  static bool fits(const antlr4::Token& token);

  // The place of the token among its file's stream tokens (its leaves), none for one of
  // the others.
  std::optional<std::size_t> position() const;
  const SlimTokens& file() const { return *file_; }

 private:
  static constexpr std::uint32_t kUnset = UINT32_MAX;  // the runtime's (size_t)-1
  static constexpr std::uint16_t kSmallUnset = UINT16_MAX;
  static constexpr std::uint8_t kTinyUnset = UINT8_MAX;
  static std::size_t wide(std::uint32_t value) { return value == kUnset ? static_cast<std::size_t>(-1) : value; }
  static std::uint32_t narrow(std::size_t value) {
    return value == static_cast<std::size_t>(-1) ? kUnset : static_cast<std::uint32_t>(value);
  }

  std::uint16_t type_;
  std::uint8_t channel_;
  bool ownText_;
  std::uint32_t line_, column_, index_, start_, stop_;
  SlimTokens* file_;
};

// A leaf of a finished parse that is its own token: one object of 80 bytes where the
// runtime keeps a leaf node and the token it points at (56 and 112 bytes). The file owns
// it; the tree only points at it.
class SlimLeaf final : public antlr4::tree::TerminalNode, public SlimToken {
 public:
  SlimLeaf(const antlr4::Token& token, SlimTokens& file, bool ownText) : SlimToken(token, file, ownText) {}

  antlr4::Token* getSymbol() override { return this; }
  void setParent(antlr4::RuleContext* holder) override { parent = holder; }
  antlr4::misc::Interval getSourceInterval() override;
  antlrcpp::Any accept(antlr4::tree::ParseTreeVisitor* visitor) override;
  // The tree's texts: the token's, and "<EOF>" for the end of input.
  using SlimToken::getText;
  std::string getText() override { return SlimToken::getText(); }
  using SlimToken::toString;
  std::string toString() override;
  std::string toStringTree(bool pretty = false) override;
  std::string toStringTree(antlr4::Parser* parser, bool pretty = false) override;
};

// The leaves of one file, made once at their final size: the tree points at them.
class SlimLeaves {
 public:
  SlimLeaves() = default;
  SlimLeaves(const SlimLeaves&) = delete;
  SlimLeaves& operator=(const SlimLeaves&) = delete;
  ~SlimLeaves() { clear(); }

  void reserve(std::size_t capacity);
  SlimLeaf& emplace(const antlr4::Token& token, SlimTokens& file, bool ownText);
  void clear();

  const SlimLeaf* data() const { return data_; }
  SlimLeaf* data() { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  SlimLeaf& operator[](std::size_t i) { return data_[i]; }
  const SlimLeaf& operator[](std::size_t i) const { return data_[i]; }

 private:
  SlimLeaf* data_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// The slim tokens of one parse, the input they read their texts from and the texts some
// of them own.
struct SlimTokens {
  SlimLeaves leaves;  // one per token on the stream's default channel, in order
  std::deque<SlimToken> others;   // tokens the tree holds from elsewhere (error recovery's)
  std::unordered_map<const SlimToken*, std::string> texts;
  antlr4::CharStream* input = nullptr;
};

// Hands each token label field of a rule node (the parser's `op=...` labels) to the visitor.
using TokenLabels = std::function<void(antlr4::ParserRuleContext*, const std::function<void(antlr4::Token*&)>&)>;

// Puts slim leaves in the tree for its leaves (an error node stays and points at a slim
// token), points its rules' first and last tokens and the token labels `labels` names at
// them, then empties the stream. The leaves it replaces are left to their owner, the
// parser. A tree whose tokens do not all fit keeps the runtime's.
void slimTokens(antlr4::ParserRuleContext* root, std::vector<std::unique_ptr<antlr4::Token>>& stream,
                SlimTokens& out, const TokenLabels& labels);

}  // namespace tolvane::check::antlr
