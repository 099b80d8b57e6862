#include "check/antlr/javascript/JavaScriptBaseParser.h"

#include "JavaScriptLexer.h"
#include "check/platform/Failure.h"

namespace tolvane::check::antlr::javascript {

namespace {

// The default strategy with failed predicates worded "rule R failed predicate: {P}?".
class JavaScriptErrorStrategy : public antlr4::DefaultErrorStrategy {
 protected:
  void reportFailedPredicate(antlr4::Parser* recognizer, const antlr4::FailedPredicateException& e) override {
    const std::string& ruleName = recognizer->getRuleNames()[recognizer->getContext()->getRuleIndex()];
    auto& failed = const_cast<antlr4::FailedPredicateException&>(e);
    std::string message = JavaScriptBaseParser::failedPredicateMessage(ruleName, failed.getPredicate(), e.what());
    recognizer->notifyErrorListeners(failed.getOffendingToken(), message, std::make_exception_ptr(e));
  }
};

}  // namespace

JavaScriptBaseParser::JavaScriptBaseParser(antlr4::TokenStream* input) : antlr4::Parser(input) {
  setErrorHandler(std::make_shared<JavaScriptErrorStrategy>());
}

std::string JavaScriptBaseParser::failedPredicateMessage(const std::string& ruleName, const std::string& predicate,
                                                         const std::string& what) {
  std::string plain = "failed predicate: " + predicate + "?";
  std::string message = what == plain ? "failed predicate: {" + predicate + "}?" : what;
  return "rule " + ruleName + " " + message;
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

antlr4::Token* JavaScriptBaseParser::tokenBeforeCurrent(std::size_t back) const {
  std::size_t current = _input->LT(1)->getTokenIndex();
  if (current < back) return nullptr;
  return _input->get(current - back);
}

bool JavaScriptBaseParser::here(std::size_t type) const {
  antlr4::Token* before = tokenBeforeCurrent(1);
  return before != nullptr && before->getChannel() == antlr4::Token::HIDDEN_CHANNEL && before->getType() == type;
}

bool JavaScriptBaseParser::lineTerminatorAhead() const {
  antlr4::Token* ahead = tokenBeforeCurrent(1);
  if (ahead == nullptr || ahead->getChannel() != antlr4::Token::HIDDEN_CHANNEL) return false;
  if (ahead->getType() == JavaScriptLexer::LineTerminator) return true;
  if (ahead->getType() == JavaScriptLexer::WhiteSpaces) {
    // One white-space token is stepped over, no more.
    ahead = tokenBeforeCurrent(2);
    if (ahead == nullptr) return false;
  }
  std::size_t type = ahead->getType();
  if (type == JavaScriptLexer::LineTerminator) return true;
  if (type != JavaScriptLexer::MultiLineComment) return false;
  std::string text = ahead->getText();
  return text.find('\r') != std::string::npos || text.find('\n') != std::string::npos;
}

void JavaScriptBaseParser::trimOpenRulesTo(antlr4::ParserRuleContext* ctx) {
  if (ctx == nullptr) {
    openRules_.clear();
    return;
  }
  // Rules that have returned lie above ctx; a node with ctx's parent is ctx's
  // activation (or one that took its place).
  while (!openRules_.empty() && openRules_.back() != ctx && openRules_.back()->parent != ctx->parent) {
    openRules_.pop_back();
  }
  if (openRules_.empty()) {
    openRules_.push_back(ctx);
  } else {
    openRules_.back() = ctx;
  }
}

void JavaScriptBaseParser::enterNested(antlr4::ParserRuleContext* localctx) {
  trimOpenRulesTo(_ctx);
  if (openRules_.size() >= kMaxRuleDepth) {
    throw platform::Failure(platform::kStackOverflow,
                            "JavaScript nesting deeper than " + std::to_string(kMaxRuleDepth) + " rules");
  }
  openRules_.push_back(localctx);
}

void JavaScriptBaseParser::enterRule(antlr4::ParserRuleContext* localctx, std::size_t state, std::size_t ruleIndex) {
  enterNested(localctx);
  antlr4::Parser::enterRule(localctx, state, ruleIndex);
}

void JavaScriptBaseParser::enterRecursionRule(antlr4::ParserRuleContext* localctx, std::size_t state,
                                              std::size_t ruleIndex, int precedence) {
  enterNested(localctx);
  antlr4::Parser::enterRecursionRule(localctx, state, ruleIndex, precedence);
}

void JavaScriptBaseParser::pushNewRecursionContext(antlr4::ParserRuleContext* localctx, std::size_t state,
                                                   std::size_t ruleIndex) {
  // The new level takes the place of the current node, which becomes its child.
  trimOpenRulesTo(_ctx);
  openRules_.back() = localctx;
  antlr4::Parser::pushNewRecursionContext(localctx, state, ruleIndex);
}

}  // namespace tolvane::check::antlr::javascript
