#include "check/antlr/javascript/JavaScriptBaseLexer.h"

#include "JavaScriptLexer.h"

namespace tolvane::check::antlr::javascript {

JavaScriptBaseLexer::JavaScriptBaseLexer(antlr4::CharStream* input) : antlr4::Lexer(input) {}

std::unique_ptr<antlr4::Token> JavaScriptBaseLexer::nextToken() {
  std::unique_ptr<antlr4::Token> token = antlr4::Lexer::nextToken();
  if (token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) {
    hasLastToken_ = true;
    lastTokenType_ = token->getType();
  }
  return token;
}

bool JavaScriptBaseLexer::IsStartOfFile() const { return !hasLastToken_; }

bool JavaScriptBaseLexer::IsRegexPossible() const {
  if (!hasLastToken_) return true;
  switch (lastTokenType_) {
    // After a value a slash divides.
    case JavaScriptLexer::Identifier:
    case JavaScriptLexer::NullLiteral:
    case JavaScriptLexer::BooleanLiteral:
    case JavaScriptLexer::This:
    case JavaScriptLexer::CloseBracket:
    case JavaScriptLexer::CloseParen:
    case JavaScriptLexer::OctalIntegerLiteral:
    case JavaScriptLexer::DecimalLiteral:
    case JavaScriptLexer::HexIntegerLiteral:
    case JavaScriptLexer::StringLiteral:
    case JavaScriptLexer::PlusPlus:
    case JavaScriptLexer::MinusMinus:
      return false;
    default:
      return true;
  }
}

bool JavaScriptBaseLexer::IsStrictMode() const { return useStrictCurrent_; }

void JavaScriptBaseLexer::ProcessOpenBrace() {
  useStrictCurrent_ = (!scopeStrictModes_.empty() && scopeStrictModes_.back()) ? true : useStrictDefault_;
  scopeStrictModes_.push_back(useStrictCurrent_);
}

void JavaScriptBaseLexer::ProcessCloseBrace() {
  if (scopeStrictModes_.empty()) {
    useStrictCurrent_ = useStrictDefault_;
    return;
  }
  // The closed scope's mode stays in force until the next brace.
  useStrictCurrent_ = scopeStrictModes_.back();
  scopeStrictModes_.pop_back();
}

void JavaScriptBaseLexer::ProcessStringLiteral() {
  if (hasLastToken_ && lastTokenType_ != JavaScriptLexer::OpenBrace) return;
  std::string text = getText();
  if (text != "\"use strict\"" && text != "'use strict'") return;
  if (!scopeStrictModes_.empty()) scopeStrictModes_.pop_back();
  useStrictCurrent_ = true;
  scopeStrictModes_.push_back(true);
}

}  // namespace tolvane::check::antlr::javascript
