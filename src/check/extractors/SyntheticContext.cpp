#include "check/extractors/SyntheticContext.h"

namespace tolvane::check::extractors {

namespace {

std::unique_ptr<antlr4::CommonToken> positionToken(std::int32_t line, std::int32_t column) {
  auto token = std::make_unique<antlr4::CommonToken>(static_cast<size_t>(0));
  token->setLine(static_cast<size_t>(line));
  token->setCharPositionInLine(static_cast<size_t>(column));
  token->setChannel(0);
  token->setTokenIndex(static_cast<size_t>(-1));
  token->setStartIndex(0);
  token->setStopIndex(0);
  return token;
}

}  // namespace

SyntheticContext::SyntheticContext(const platform::Text& text, std::int32_t startLine, std::int32_t startColumn,
                                   std::int32_t stopLine, std::int32_t stopColumn)
    : text_(text.value_or("")),
      startToken_(positionToken(startLine, startColumn)),
      stopToken_(positionToken(stopLine, stopColumn)) {
  start = startToken_.get();
  stop = stopToken_.get();
}

SyntheticContext::SyntheticContext(std::int32_t startLine, std::int32_t startColumn, std::int32_t stopLine,
                                   std::int32_t stopColumn)
    : SyntheticContext(std::nullopt, startLine, startColumn, stopLine, stopColumn) {}

}  // namespace tolvane::check::extractors
