#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr::javascript {

// Hand-written base of the generated JavaScriptParser: the tests that its predicates
// call (automatic semicolons, contextual words, the start of an expression statement),
// all read-only looks at the token stream, and a guard on the depth of rule nesting.
class JavaScriptBaseParser : public antlr4::Parser {
 public:
  // Rule invocations nested deeper than this end the parse with a Failure of kind
  // platform::kStackOverflow instead of exhausting the thread's stack. At the limit a
  // chain of prefix operators, the deepest case measured, needs about 2.5 MB of stack.
  static constexpr std::size_t kMaxRuleDepth = 4000;

  explicit JavaScriptBaseParser(antlr4::TokenStream* input);

  bool p(const std::string& text) const;
  bool prev(const std::string& text) const;
  bool n(const std::string& text) const;
  bool next(const std::string& text) const;
  bool notLineTerminator() const;
  bool notOpenBraceAndNotFunction() const;
  bool closeBrace() const;
  bool here(std::size_t type) const;
  bool lineTerminatorAhead() const;

  void enterRule(antlr4::ParserRuleContext* localctx, std::size_t state, std::size_t ruleIndex) override;
  void enterRecursionRule(antlr4::ParserRuleContext* localctx, std::size_t state, std::size_t ruleIndex,
                          int precedence) override;
  void pushNewRecursionContext(antlr4::ParserRuleContext* localctx, std::size_t state,
                               std::size_t ruleIndex) override;

  // The message of a failed predicate in the "{text}?" form, whatever form the
  // exception carries (the generated precedence tests give "text?").
  static std::string failedPredicateMessage(const std::string& ruleName, const std::string& predicate,
                                            const std::string& what);

 private:
  // The token at a stream index relative to the current token, any channel; null
  // before the start of the stream.
  antlr4::Token* tokenBeforeCurrent(std::size_t back) const;
  void enterNested(antlr4::ParserRuleContext* localctx);
  void trimOpenRulesTo(antlr4::ParserRuleContext* ctx);

  // The rule nodes whose operations are still running, outermost first. Exits are not
  // seen (the runtime's exitRule is not virtual), so the list is trimmed lazily on the
  // next entry; a node that took the place of another (a labelled alternative, a new
  // recursion level) stands at the same depth and replaces it.
  std::vector<antlr4::ParserRuleContext*> openRules_;
};

}  // namespace tolvane::check::antlr::javascript
