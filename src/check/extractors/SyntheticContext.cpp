/*
 * Builds parse-tree nodes that own their text and their two end tokens. The inherited start and
 * stop are plain pointers to those tokens, so they are valid only while the context lives. Each
 * constructor sets them in its body, or delegates to one that does.
 */
#include "check/extractors/SyntheticContext.h"

namespace tolvane::check::extractors {

namespace {

std::unique_ptr<antlr4::CommonToken> positionToken(std::int32_t line, std::int32_t column) {
  auto token = std::make_unique<antlr4::CommonToken>(static_cast<size_t>(0));
  token->setLine(static_cast<size_t>(line));
  token->setCharPositionInLine(static_cast<size_t>(column));
  token->setChannel(0);
  // The cast gives the largest size_t, ANTLR's mark for a token that is in no stream.
  token->setTokenIndex(static_cast<size_t>(-1));
  token->setStartIndex(0);
  token->setStopIndex(0);
  return token;
}

// Built from the type alone, the copy has no link to the original's token source or input stream
// and can outlive both.
std::unique_ptr<antlr4::CommonToken> copyOf(const antlr4::Token& token) {
  auto copy = std::make_unique<antlr4::CommonToken>(token.getType());
  copy->setLine(token.getLine());
  copy->setCharPositionInLine(token.getCharPositionInLine());
  copy->setChannel(token.getChannel());
  copy->setTokenIndex(token.getTokenIndex());
  copy->setStartIndex(token.getStartIndex());
  copy->setStopIndex(token.getStopIndex());
  // Without its own text a CommonToken would read it from an input stream, which the copy lacks.
  copy->setText(token.getText());
  return copy;
}

}  // namespace

SyntheticContext::SyntheticContext(const platform::Text& text, const antlr4::Token& startToken,
                                   const antlr4::Token& stopToken)
    : text_(text.value_or("")), startToken_(copyOf(startToken)), stopToken_(copyOf(stopToken)) {
  start = startToken_.get();
  stop = stopToken_.get();
}

SyntheticContext::SyntheticContext(const platform::Text& text, std::int32_t startLine, std::int32_t startColumn,
                                   std::int32_t stopLine, std::int32_t stopColumn)
    : text_(text.value_or("")),
      startToken_(positionToken(startLine, startColumn)),
      stopToken_(positionToken(stopLine, stopColumn)) {
  start = startToken_.get();
  stop = stopToken_.get();
}

SyntheticContext::SyntheticContext(std::string text, std::unique_ptr<antlr4::CommonToken> startToken,
                                   std::unique_ptr<antlr4::CommonToken> stopToken)
    : text_(std::move(text)), startToken_(std::move(startToken)), stopToken_(std::move(stopToken)) {
  // Read from the members, as the parameters have been moved from. A token that was not given
  // makes start or stop null.
  start = startToken_.get();
  stop = stopToken_.get();
}

// Leaves text_ empty, so a subclass built this way has to override text(), which getText() calls.
SyntheticContext::SyntheticContext(std::int32_t startLine, std::int32_t startColumn, std::int32_t stopLine,
                                   std::int32_t stopColumn)
    : SyntheticContext(std::nullopt, startLine, startColumn, stopLine, stopColumn) {}

}  // namespace tolvane::check::extractors
