#pragma once

#include <cstdint>
#include <forward_list>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "antlr4-runtime.h"
#include "check/antlr/PackedToken.h"

namespace tolvane::check::antlr {

struct SlimTokens;

// A token of a finished parse, in a fraction of the runtime's token's memory: what a kept
// tree reads of its tokens (type, position, text) and nothing else. Its text is the
// input's between start and stop unless the lexer gave it one of its own, which the
// file's slim tokens keep.
class SlimToken : public antlr4::Token {
 public:
  // The lexer is gone once the parse is over.
  antlr4::TokenSource* getTokenSource() const override { return nullptr; }
  std::string toString() const override;

  // Whether every number of the token fits; one that does not keeps the runtime's token.
  static bool fits(const antlr4::Token& token);

 protected:
  // The text between start and stop in the input, "<EOF>" past its end.
  static std::string inputText(const antlr4::CharStream* input, std::size_t start, std::size_t stop);
};

// A token the tree holds from outside the stream (error recovery's), with every field of
// its own.
class SlimCopy final : public PackedFields<SlimToken> {
 public:
  SlimCopy(const antlr4::Token& token, SlimTokens& file, bool ownText);

  std::string getText() const override;
  antlr4::CharStream* getInputStream() const override;

 private:
  bool ownText_;
  SlimTokens* file_;
};

// A leaf of a finished parse that is its own token: one object of 64 bytes where the
// runtime keeps a leaf node and the token it points at (56 and 112 bytes). The file owns
// it; the tree only points at it. A tree keeps hundreds of thousands of leaves, so a leaf
// stores only its type, start, length, stream index and place among the file's leaves:
// its file is found through its place, its line and column through the file's line
// starts, and the few whose positions cannot be told so keep them in a table of the file.
// Leaves are the stream's default-channel tokens.
class SlimLeaf final : public antlr4::tree::TerminalNode, public SlimToken {
 public:
  // The leaf at `place` among its file's leaves.
  SlimLeaf(const antlr4::Token& token, std::uint32_t place, bool ownText);

  antlr4::Token* getSymbol() override { return this; }
  void setParent(antlr4::RuleContext* holder) override { parent = holder; }
  antlr4::misc::Interval getSourceInterval() override;
  antlrcpp::Any accept(antlr4::tree::ParseTreeVisitor* visitor) override;

  std::string getText() const override;
  std::size_t getType() const override;
  std::size_t getLine() const override;
  std::size_t getCharPositionInLine() const override;
  std::size_t getChannel() const override { return antlr4::Token::DEFAULT_CHANNEL; }
  std::size_t getTokenIndex() const override { return packed::wide(index_); }
  std::size_t getStartIndex() const override { return packed::wide(start_); }
  std::size_t getStopIndex() const override;
  antlr4::CharStream* getInputStream() const override;

  // The tree's texts: the token's, and "<EOF>" for the end of input.
  std::string getText() override { return static_cast<const SlimLeaf*>(this)->getText(); }
  using SlimToken::toString;
  std::string toString() override;
  std::string toStringTree(bool pretty = false) override;
  std::string toStringTree(antlr4::Parser* parser, bool pretty = false) override;

  // Whether the leaf reads every field as the token it was made from does; one that does
  // not takes its positions from the file's table.
  bool readsAs(const antlr4::Token& token) const;
  void keepPositionsAside() { length_ = kAside; }

  // The place of the leaf among its file's leaves.
  std::optional<std::size_t> position() const { return position_; }
  const SlimTokens& file() const;

  // Whether a default-channel token's type fits a leaf.
  static bool typeFits(std::size_t type) { return type == static_cast<std::size_t>(-1) || type < kTypeBits; }

 private:
  static constexpr std::uint16_t kTypeBits = 0x7FFF;  // the type; kTypeBits itself is none
  static constexpr std::uint16_t kOwnText = 0x8000;
  static constexpr std::uint16_t kAside = UINT16_MAX;  // a length that says: see the file's table

  std::uint16_t type_;
  std::uint16_t length_;  // stop - start + 1
  std::uint32_t start_;
  std::uint32_t index_;
  std::uint32_t position_;
};

// The leaves of one file, made once at their final size: the tree points at them. The
// slot before the first leaf holds the file they belong to.
class SlimLeaves {
 public:
  SlimLeaves() = default;
  SlimLeaves(const SlimLeaves&) = delete;
  SlimLeaves& operator=(const SlimLeaves&) = delete;
  ~SlimLeaves() { clear(); }

  void reserve(std::size_t capacity, const SlimTokens& file);
  SlimLeaf& emplace(const antlr4::Token& token, bool ownText);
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
  // Where a line begins, for each line a leaf starts on.
  struct LineStart {
    std::uint32_t start;
    std::uint32_t line;
  };
  // A leaf's positions that its start and length do not tell.
  struct Positions {
    std::size_t line, column, stop;
  };

  SlimLeaves leaves;  // one per token on the stream's default channel, in order
  // Tokens the tree holds from elsewhere (error recovery's). Few trees have any: an empty
  // list takes no room, where a deque takes half a kilobyte.
  std::forward_list<SlimCopy> others;
  std::unordered_map<const SlimToken*, std::string> texts;
  std::vector<LineStart> lineStarts;  // ascending
  std::unordered_map<std::uint32_t, Positions> aside;  // by place among the leaves
  antlr4::CharStream* input = nullptr;

  // The line and column at the start index, from the line starts; false when no known line
  // holds it.
  bool lineAt(std::uint32_t start, std::uint32_t& line, std::uint32_t& column) const;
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
