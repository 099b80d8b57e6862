#include "check/extractors/java/JavaLiteralRuns.h"

#include "JavaLexer.h"

namespace tolvane::check::extractors::java {

namespace {

using antlr::java::JavaLexer;

bool isNumber(std::size_t type) {
  switch (type) {
    case JavaLexer::DECIMAL_LITERAL:
    case JavaLexer::HEX_LITERAL:
    case JavaLexer::OCT_LITERAL:
    case JavaLexer::BINARY_LITERAL:
    case JavaLexer::FLOAT_LITERAL:
    case JavaLexer::HEX_FLOAT_LITERAL:
      return true;
    default:
      return false;
  }
}

bool isLiteral(std::size_t type) {
  switch (type) {
    case JavaLexer::BOOL_LITERAL:
    case JavaLexer::CHAR_LITERAL:
    case JavaLexer::STRING_LITERAL:
    case JavaLexer::TEXT_BLOCK:
    case JavaLexer::NULL_LITERAL:
      return true;
    default:
      return isNumber(type);
  }
}

bool onDefaultChannel(const antlr4::Token& token) { return token.getChannel() == antlr4::Token::DEFAULT_CHANNEL; }

}  // namespace

std::unique_ptr<antlr4::Token> JavaLiteralRuns::nextToken() {
  if (ready_.empty()) ready_.push_back(lexer_.nextToken());
  std::unique_ptr<antlr4::Token> token = std::move(ready_.front());
  ready_.pop_front();
  if (onDefaultChannel(*token)) handedOut(*token);
  return token;
}

void JavaLiteralRuns::handedOut(const antlr4::Token& token) {
  const std::size_t type = token.getType();
  if (type == JavaLexer::LBRACE) {
    // A variable's or a creation's initializer, or a row of one.
    const bool opens = lastType_ == JavaLexer::ASSIGN || lastType_ == JavaLexer::RBRACK ||
                       (!initializers_.empty() && initializers_.back() &&
                        (lastType_ == JavaLexer::LBRACE || lastType_ == JavaLexer::COMMA));
    initializers_.push_back(opens);
    lastType_ = type;
    // What follows the "{" is read only now, so nothing of it is waiting.
    if (opens && ready_.empty()) readRun();
    return;
  }
  if (type == JavaLexer::RBRACE && !initializers_.empty()) initializers_.pop_back();
  lastType_ = type;
}

void JavaLiteralRuns::readRun() {
  // Tokens read and not yet given up to the merged token. An element counts once a ","
  // or the closing "}" follows it: a literal that starts a longer expression ("a".trim())
  // stays a token of its own.
  std::vector<std::unique_ptr<antlr4::Token>> window;
  std::size_t counted = 0;       // window tokens that belong to counted elements
  std::size_t elementEnd = 0;    // window tokens up to the end of the last element read
  std::size_t elements = 0;
  bool expectElement = true;
  bool sign = false;
  std::unique_ptr<antlr4::CommonToken> merged;
  bool typed = false;
  std::string text;
  // Gives the counted tokens up to the merged token, starting it with the first literal.
  auto absorb = [&] {
    for (std::size_t i = 0; i < counted; ++i) {
      antlr4::Token& token = *window[i];
      if (!onDefaultChannel(token)) continue;
      // At its first token's place, of its first literal's type (a sign may come first).
      if (!merged) merged = std::make_unique<antlr4::CommonToken>(&token);
      if (!typed && isLiteral(token.getType())) {
        merged->setType(token.getType());
        typed = true;
      }
      text += token.getText();
      merged->setStopIndex(token.getStopIndex());
    }
    window.erase(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(counted));
    elementEnd -= counted;
    counted = 0;
  };
  auto count = [&] {
    counted = elementEnd;
    ++elements;
    if (elements >= kShortestRun) absorb();
  };
  while (true) {
    std::unique_ptr<antlr4::Token> token = lexer_.nextToken();
    const std::size_t type = token->getType();
    const bool hidden = !onDefaultChannel(*token);
    window.push_back(std::move(token));
    if (hidden) continue;
    if (expectElement) {
      if (!sign && (type == JavaLexer::ADD || type == JavaLexer::SUB)) {
        sign = true;
        continue;
      }
      if (isLiteral(type) && (!sign || isNumber(type))) {
        elementEnd = window.size();
        expectElement = false;
        sign = false;
        continue;
      }
    } else if (type == JavaLexer::COMMA || type == JavaLexer::RBRACE) {
      count();
      expectElement = true;
      if (type == JavaLexer::COMMA) continue;
    }
    break;
  }
  if (merged) {
    merged->setText(text);
    ready_.push_back(std::move(merged));
  }
  for (auto& token : window) ready_.push_back(std::move(token));
}

}  // namespace tolvane::check::extractors::java
