#include "check/extractors/go/KeptNode.h"

#include <utility>

namespace tolvane::check::extractors::go {

namespace {

// The synthetic token, given every field the tree's token had; or none, as in the tree.
antlr4::Token* restored(antlr4::Token* token, const std::optional<TokenFields>& fields) {
  if (!fields) return nullptr;
  auto* kept = static_cast<antlr4::CommonToken*>(token);
  kept->setType(fields->type);
  kept->setLine(fields->line);
  kept->setCharPositionInLine(fields->column);
  kept->setTokenIndex(fields->tokenIndex);
  kept->setStartIndex(fields->startIndex);
  kept->setStopIndex(fields->stopIndex);
  return kept;
}

}  // namespace

std::optional<TokenFields> TokenFields::of(const antlr4::Token* token) {
  if (!token) return std::nullopt;
  return TokenFields{token->getType(),       token->getLine(),       token->getCharPositionInLine(),
                     token->getTokenIndex(), token->getStartIndex(), token->getStopIndex()};
}

NodeFields NodeFields::of(const antlr4::ParserRuleContext* node) {
  return NodeFields{TokenFields::of(node->start), TokenFields::of(node->stop)};
}

KeptNode::KeptNode(std::string text, const NodeFields& fields) : SyntheticContext(0, 0, 0, 0), text_(std::move(text)) {
  start = restored(start, fields.start);
  stop = restored(stop, fields.stop);
}

}  // namespace tolvane::check::extractors::go
