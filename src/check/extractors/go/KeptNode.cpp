/*
 * Copies the position data of a parse-tree node's first and last tokens into plain values, and
 * later writes it onto the tokens of a synthetic node. NodeFields::of must run while the tree is
 * alive; a KeptNode built from its result reads nothing from that tree. Sizes pass through narrow
 * on the way in and wide on the way out.
 */
#include "check/extractors/go/KeptNode.h"

#include <limits>
#include <utility>

namespace tolvane::check::extractors::go {

namespace {

constexpr std::uint32_t kNone32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// The synthetic token, given every field the tree's token had; or none, as in the tree.
antlr4::Token* restored(antlr4::Token* token, bool present, const TokenFields& fields) {
  if (!present) return nullptr;
  // The cast is unchecked, so the base class must supply a CommonToken here.
  auto* kept = static_cast<antlr4::CommonToken*>(token);
  kept->setType(TokenFields::wide(fields.type));
  kept->setLine(TokenFields::wide(fields.line));
  kept->setCharPositionInLine(TokenFields::wide(fields.column));
  kept->setTokenIndex(TokenFields::wide(fields.tokenIndex));
  kept->setStartIndex(TokenFields::wide(fields.startIndex));
  kept->setStopIndex(TokenFields::wide(fields.stopIndex));
  return kept;
}

}  // namespace

// Inputs are far below 4 G units, so every other field fits.
std::uint32_t TokenFields::narrow(std::size_t value) {
  return value == kNone ? kNone32 : static_cast<std::uint32_t>(value);
}

// Plain widening would turn a stored end-of-file type into 4294967295, which no longer equals the
// runtime's all-bits-set value on a 64-bit build.
std::size_t TokenFields::wide(std::uint32_t value) { return value == kNone32 ? kNone : value; }

TokenFields TokenFields::of(const antlr4::Token& token) {
  return TokenFields{narrow(token.getType()),       narrow(token.getLine()),       narrow(token.getCharPositionInLine()),
                     narrow(token.getTokenIndex()), narrow(token.getStartIndex()), narrow(token.getStopIndex())};
}

NodeFields NodeFields::of(const antlr4::ParserRuleContext& node) {
  NodeFields fields;
  if (node.start) fields.start = TokenFields::of(*node.start);
  if (node.stop) fields.stop = TokenFields::of(*node.stop);
  // An absent token leaves its fields at zero, so these flags alone record the absence.
  fields.hasStart = node.start != nullptr;
  fields.hasStop = node.stop != nullptr;
  return fields;
}

// The zeros are placeholders: the body overwrites the base's tokens in place, or nulls the
// pointer.
KeptNode::KeptNode(std::string text, const NodeFields& fields) : SyntheticContext(0, 0, 0, 0), text_(std::move(text)) {
  start = restored(start, fields.hasStart, fields.start);
  stop = restored(stop, fields.hasStop, fields.stop);
}

}  // namespace tolvane::check::extractors::go
