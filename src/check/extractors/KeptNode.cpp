/*
 * Copies the fields of a node's first and last tokens into small records and later builds new
 * tokens from them. KeptSpan::of must run while the tree is alive; the KeptNode constructor needs
 * only the text and the span. Narrowing turns the runtime's "none" into the largest value of the
 * small type, and widening turns that back.
 */
#include "check/extractors/KeptNode.h"

#include <limits>
#include <utility>

namespace tolvane::check::extractors {

namespace {

constexpr std::uint32_t kNone32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

template <class Small>
Small small(std::size_t value) {
  // Saturates instead of wrapping: in 8 bits 254 stays 254, while 255 and above become 255, which
  // widened() reads as "none".
  constexpr std::size_t most = std::numeric_limits<Small>::max();
  return static_cast<Small>(value >= most ? most : value);
}

template <class Small>
std::size_t widened(Small value) {
  return value == std::numeric_limits<Small>::max() ? kNone : value;
}

}  // namespace

// Inputs are far below 4 G units, so every field fits.
std::uint32_t KeptToken::narrow(std::size_t value) { return value == kNone ? kNone32 : static_cast<std::uint32_t>(value); }

std::size_t KeptToken::wide(std::uint32_t value) { return value == kNone32 ? kNone : value; }

KeptToken KeptToken::of(const antlr4::Token* token) {
  // The default record has present false, so make() gives a null pointer for it.
  if (!token) return {};
  return {narrow(token->getLine()),
          narrow(token->getCharPositionInLine()),
          narrow(token->getTokenIndex()),
          narrow(token->getStartIndex()),
          narrow(token->getStopIndex()),
          small<std::uint16_t>(token->getType()),
          small<std::uint8_t>(token->getChannel()),
          true};
}

std::unique_ptr<antlr4::CommonToken> KeptToken::make() const {
  if (!present) return nullptr;
  auto token = std::make_unique<antlr4::CommonToken>(widened(type));
  token->setLine(wide(line));
  token->setCharPositionInLine(wide(column));
  token->setChannel(widened(channel));
  token->setTokenIndex(wide(index));
  token->setStartIndex(wide(start));
  token->setStopIndex(wide(stop));
  return token;
}

KeptSpan KeptSpan::of(const antlr4::ParserRuleContext& node) { return {KeptToken::of(node.start), KeptToken::of(node.stop)}; }

KeptNode::KeptNode(std::string text, const KeptSpan& span)
    : SyntheticContext(std::move(text), span.first.make(), span.last.make()) {}

}  // namespace tolvane::check::extractors
