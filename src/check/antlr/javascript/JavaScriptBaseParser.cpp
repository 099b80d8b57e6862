#include "check/antlr/javascript/JavaScriptBaseParser.h"

#include "JavaScriptLexer.h"
#include "JavaScriptParser.h"

namespace tolvane::check::antlr::javascript {

JavaScriptBaseParser::JavaScriptBaseParser(antlr4::TokenStream* input)
    : GuardedParser(input, kMaxRuleDepth,
                    "JavaScript nesting deeper than " + std::to_string(kMaxRuleDepth) + " rules") {
  // A class or function statement keeps the expression statement that reads the same
  // alive through its whole body, and the end of an expression keeps a new statement
  // (after an automatic semicolon) alive through a call's whole argument list: the
  // declaration and the longer expression win, and guessing them spares looking ahead
  // through every nested body again.
  guessAfter(kGuessAfter, [](const antlr4::atn::DecisionState& decision) {
    if (decision.ruleIndex == JavaScriptParser::RuleStatement) return true;
    auto* loop = dynamic_cast<const antlr4::atn::StarLoopEntryState*>(&decision);
    return loop != nullptr && loop->isPrecedenceDecision;
  });
}

bool JavaScriptBaseParser::p(const std::string& text) const { return prev(text); }

bool JavaScriptBaseParser::prev(const std::string& text) const {
  antlr4::Token* previous = _input->LT(-1);
  return previous != nullptr && previous->getText() == text;
}

bool JavaScriptBaseParser::n(const std::string& text) const { return next(text); }

bool JavaScriptBaseParser::next(const std::string& text) const {
  antlr4::Token* current = _input->LT(1);
  return current != nullptr && current->getText() == text;
}

bool JavaScriptBaseParser::notLineTerminator() const { return !here(JavaScriptLexer::LineTerminator); }

bool JavaScriptBaseParser::notOpenBraceAndNotFunction() const {
  std::size_t type = _input->LT(1)->getType();
  return type != JavaScriptLexer::OpenBrace && type != JavaScriptLexer::Function;
}

bool JavaScriptBaseParser::closeBrace() const { return _input->LT(1)->getType() == JavaScriptLexer::CloseBrace; }

antlr4::Token* JavaScriptBaseParser::tokenBefore(antlr4::Token* token, std::size_t back) const {
  std::size_t current = token->getTokenIndex();
  if (current < back) return nullptr;
  return _input->get(current - back);
}

bool JavaScriptBaseParser::here(std::size_t type) const {
  antlr4::Token* before = tokenBefore(_input->LT(1), 1);
  return before != nullptr && before->getChannel() == antlr4::Token::HIDDEN_CHANNEL && before->getType() == type;
}

bool JavaScriptBaseParser::lineTerminatorAhead() const { return lineTerminatorBefore(_input->LT(1)); }

bool JavaScriptBaseParser::fieldWithoutInitializer() const {
  using L = JavaScriptLexer;
  auto keywordOrWord = [](std::size_t type) {
    return type == L::Identifier || type == L::NullLiteral || type == L::BooleanLiteral ||
           (type >= L::Break && type <= L::Yield);
  };
  std::size_t at = 1;
  if (_input->LT(at)->getText() == "static") ++at;
  if (_input->LT(at++)->getType() != L::Hashtag) return false;
  antlr4::Token* name = _input->LT(at++);
  if (name->getType() != L::Identifier) return false;
  antlr4::Token* next = _input->LT(at);
  const std::size_t type = next->getType();
  if (type == L::SemiColon || type == L::CloseBrace || type == antlr4::Token::EOF) return true;
  // An initialiser or a parameter list may follow on the next line.
  if (type == L::Assign || type == L::OpenParen) return false;
  // After the word get or set, a property name reads as an accessor of the older
  // alternatives ('#' getter), whatever lines part them.
  const bool startsPropertyName = keywordOrWord(type) || type == L::StringLiteral || type == L::OpenBracket ||
                                  (type >= L::DecimalLiteral && type <= L::BinaryIntegerLiteral);
  if (startsPropertyName && (name->getText() == "get" || name->getText() == "set")) return false;
  return lineTerminatorBefore(next);
}

bool JavaScriptBaseParser::lineTerminatorBefore(antlr4::Token* token) const {
  antlr4::Token* ahead = tokenBefore(token, 1);
  if (ahead == nullptr || ahead->getChannel() != antlr4::Token::HIDDEN_CHANNEL) return false;
  if (ahead->getType() == JavaScriptLexer::LineTerminator) return true;
  if (ahead->getType() == JavaScriptLexer::WhiteSpaces) {
    // One white-space token is stepped over, no more.
    ahead = tokenBefore(token, 2);
    if (ahead == nullptr) return false;
  }
  std::size_t type = ahead->getType();
  if (type == JavaScriptLexer::LineTerminator) return true;
  if (type != JavaScriptLexer::MultiLineComment) return false;
  std::string text = ahead->getText();
  return text.find('\r') != std::string::npos || text.find('\n') != std::string::npos;
}

}  // namespace tolvane::check::antlr::javascript
