#pragma once

#include <cstddef>
#include <string>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr::java {

// The hand-written base of the generated JavaParser: the grammar's two semantic predicates,
// and a guard that turns input nested too deeply for the call stack into a
// StackOverflowError failure instead of a crash.
class JavaParserBase : public antlr4::Parser {
 public:
  // Deepest nesting of rule invocations the parser accepts, and of rule contexts that
  // prediction may build while it looks ahead. Real code stays far below it; the default
  // 8 MB stack holds it with room to spare.
  static constexpr std::size_t kMaxDepth = 4000;

  explicit JavaParserBase(antlr4::TokenStream* input);

  // False exactly when the next token is a name and the one after it is '='.
  bool IsNotIdentifierAssign();
  // False when the current node is a record component list in which a component with
  // '...' is followed by another component.
  bool DoLastRecordComponent();

  void enterRule(antlr4::ParserRuleContext* localctx, std::size_t state, std::size_t ruleIndex) override;
  using antlr4::Parser::enterRecursionRule;
  void enterRecursionRule(antlr4::ParserRuleContext* localctx, std::size_t state, std::size_t ruleIndex,
                          int precedence) override;
  void unrollRecursionContexts(antlr4::ParserRuleContext* parentctx) override;
  // Hides the runtime's non-virtual exitRule: the generated rules call this one.
  void exitRule();

  // Failed precedence predicates read "failed predicate: {precpred(_ctx, N)}?".
  using antlr4::Parser::notifyErrorListeners;
  void notifyErrorListeners(antlr4::Token* offendingToken, const std::string& msg,
                            std::exception_ptr e) override;

 private:
  void enterGuarded();
  void installPredictionGuard();

  std::size_t depth_ = 0;
  bool predictionGuarded_ = false;
};

}  // namespace tolvane::check::antlr::java
