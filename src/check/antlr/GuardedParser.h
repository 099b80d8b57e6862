#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr {

// The base of every hand-written grammar base: turns input nested too deeply for the call
// stack into a StackOverflowError failure instead of a crash, and words failed predicates
// "failed predicate: {TEXT}?" as the Java runtime does.
//
// Two things recurse with the input's nesting: the parser's rule invocations, counted
// here, and prediction, which looks ahead through nested input before the parser descends
// into it. A simulator that bounds the depth of prediction's context stacks is swapped in
// before the first rule predicts anything.
//
// Prediction can also cost far more than the file's size without nesting deep enough for
// either bound (curried lambdas: about the cube of their depth). Every parse has a budget
// of prediction work, counted in steps so that the outcome never depends on the machine:
// the closure steps it takes to compute each DFA edge the file's predictions take,
// charged once per file whether this parse computes the edge or finds it cached, so a
// warm cache and a cold one count alike. Past the
// budget the parse fails with a PredictionBudgetExceeded failure, as a too-deep file
// fails with the depth guard's. Full-context prediction is not counted: the first,
// SLL-only attempt of a parse never makes it, and the count must not depend on the road.
// It has a bound of its own instead, in closure steps per file: past it, a conflict is
// resolved as the SLL attempt resolves it, so the parse goes on and a file the attempt
// parses gets the same tree on either road.
//
// A file too large to parse within kMemoryBound fails alone with a ParseMemoryExceeded
// failure, before the process runs out of memory and loses the whole scan. The memory is
// reckoned from what the parse has made, the tokens read and the tree nodes built at
// their sizes in the runtime (about 250 bytes a byte of Go or Python source, the densest),
// so that the outcome never depends on the machine or on what other threads hold.
class GuardedParser : public antlr4::Parser {
 public:
  static constexpr std::size_t kMemoryBound = std::size_t{1} << 30;
  static constexpr std::size_t kTokenBytes = 120;
  static constexpr std::size_t kNodeBytes = 150;

  void enterRule(antlr4::ParserRuleContext* localctx, std::size_t state, std::size_t ruleIndex) override;
  using antlr4::Parser::enterRecursionRule;
  void enterRecursionRule(antlr4::ParserRuleContext* localctx, std::size_t state, std::size_t ruleIndex,
                          int precedence) override;
  // A new recursion level takes the place of the current node and adds no depth, so
  // pushNewRecursionContext needs no counting; the level ends all at once here.
  void unrollRecursionContexts(antlr4::ParserRuleContext* parentctx) override;
  // Hides the runtime's non-virtual exitRule: the generated rules call this one.
  void exitRule();

  using antlr4::Parser::notifyErrorListeners;
  void notifyErrorListeners(antlr4::Token* offendingToken, const std::string& msg,
                            std::exception_ptr e) override;

  // Hands each token label field of the rule node (`op=...` in the grammar) to the
  // visitor, for the tokens of a finished parse to be replaced; a grammar with labels
  // names its own.
  virtual void tokenLabels(antlr4::ParserRuleContext* /*rule*/,
                           const std::function<void(antlr4::Token*&)>& /*visit*/) {}

  // Deletes the nodes the parse made that the finished tree does not hold (a labeled
  // alternative replaces the node its rule began with): the runtime would keep them as
  // long as the tree.
  // Whether the parser then owns exactly the tree's nodes.
  bool dropUnreachableNodes(antlr4::ParserRuleContext* root);
  // How many nodes the parser owns (and deletes with itself).
  std::size_t nodesHeld();
  // Hands the nodes to the caller, who deletes them with the tree; the parser's list of
  // them, a pointer per node, goes.
  void disownNodes();

  // Empties the prediction caches, which every thread shares, once they hold more
  // configurations than the bound.
  void boundPredictionCache(std::size_t mostConfigurations);

  // Frees the prediction machinery once the parse is over: a kept tree needs none of it,
  // and its tables would otherwise live as long as the tree.
  void releasePrediction();

  // The prediction work counted so far in this parse, and the budget of a text of so many
  // UTF-16 units: a base plus a share per unit.
  std::size_t predictionWork() const { return predictionWork_; }

  // The memory bound's look at what the whole parse made, whenever the last look was:
  // called once the start rule has returned, so that the outcome depends on the file alone.
  void checkParseMemory() { checkMemory(true); }

  // The full-context prediction work so far, and its bound for this parse.
  std::size_t fullContextWork() const { return fullContextWork_; }
  std::size_t fullContextBudget() const { return fullContextBudget_; }
  std::size_t predictionBudget(std::size_t inputUnits) const;

  // The message of a failed predicate in the "{text}?" form, whatever form the
  // exception carries (the generated precedence tests give "text?").
  static std::string failedPredicateMessage(const std::string& ruleName, const std::string& predicate,
                                            const std::string& what);

 protected:
  // maxDepth bounds both the open rule invocations and the rule contexts prediction may
  // stack up; tooDeepMessage is the message of the failure past it.
  GuardedParser(antlr4::TokenStream* input, std::size_t maxDepth, std::optional<std::string> tooDeepMessage);

  // A grammar whose real files need less prediction may set a tighter budget, so that its
  // pathological files fail sooner. The default is sized on the JavaScript grammar over
  // the npm corpus (bench/js-corpus.sh), the most prediction-hungry of the grammars:
  // its worst real file uses about an eighth of it.
  void setPredictionBudget(std::size_t base, std::size_t perUnit);

  // Lets the SLL-only attempt of a parse stop looking ahead after so many tokens at the
  // decisions the test picks, and take the lowest alternative still alive whose predicates
  // all hold there. Should the whole parse then succeed, that alternative was alive to the
  // end of the file, and the full prediction, which never lets a higher alternative beat
  // a live lower one, would have taken it too: the tree is the same. A wrong guess can
  // only end the attempt at a syntax error, and the full road parses the file again.
  // Worth it where the alternatives stay alive together for long (a declaration and the
  // expression that reads the same, an expression that may go on or end where a line
  // does) and the lowest one nearly always wins. The attempt then counts less prediction
  // work than the full road would on the same file: on the scan's road a file may stay
  // within the budget that the reference road takes it past (the nestings tried meet the
  // depth guard first on both).
  using GuessTest = std::function<bool(const antlr4::atn::DecisionState&)>;
  void guessAfter(std::size_t tokens, GuessTest decisions);

  // Lets a prediction whose walk through the cached states meets a state at a token where
  // an earlier walk of the parse was, jump to where that walk ended (LookaheadMemo): the
  // same prediction, the same steps counted. For a grammar whose decisions look ahead to
  // the end of each block; not with guessAfter, whose guesses count the tokens looked at.
  void rememberLookahead();

  // Lets the SLL-only attempt of a parse decide the decisions the test picks as the full
  // road decides a conflict: with full-context prediction from the decision's start, once
  // SLL meets a conflict there or has looked so many tokens ahead without deciding. Where
  // the full road's SLL lookahead ends in a conflict it runs the very same prediction.
  // Where it would instead find one alternative alive, full context finds that one too, or
  // one that SLL drops later, whose parse cannot reach the end of the file: the attempt
  // then fails at a syntax error and the full road parses the file again. Either way a
  // successful attempt has the full road's tree. Worth it where SLL, which reads every
  // rule as if called from anywhere, keeps alternatives alive that the real context has
  // long ruled out (Go's `x.M(…)`, a method expression's receiver type read as a
  // qualified type name in a conversion), and looks ahead through whole argument lists
  // and function bodies for nothing. Full-context prediction is not counted in the
  // budget: the attempt then counts less than the full road would on the same file, as
  // with guessAfter.
  void fullContextAfter(std::size_t tokens, GuessTest decisions);

  // The grammar's own answer at a decision of the SLL-only attempt, read off the tokens
  // ahead (and the rules the parser is in), or 0 for the usual prediction. An answer must be
  // the lowest alternative that these do not rule out: should the whole parse then succeed,
  // that alternative was viable, every lower one was not, and the full prediction, which
  // takes the lowest viable alternative, would have taken it too. A wrong answer can only
  // end the attempt at a syntax error. Worth it where prediction reads far ahead for what a scan of
  // the tokens tells at once (a Go statement whose kind shows only after its first
  // expression, `t.Run("x", func(…) {…})`), and where each such lookahead is new to the
  // cache. The attempt then counts no prediction work for the decision.
  virtual std::size_t attemptAlternative(std::size_t /*decision*/) { return 0; }

 private:
  class PredictionGuard;

  [[noreturn]] void tooDeep() const;
  void enterNested();
  void installPredictionGuard();
  void chargePrediction(std::size_t work);
  // Fails the parse once what it has made passes the memory bound; looked at every so
  // many rule entries and prediction steps, and `now`.
  void checkMemory(bool now = false);

  std::size_t maxDepth_;
  std::optional<std::string> tooDeepMessage_;
  std::size_t depth_ = 0;
  bool predictionGuarded_ = false;
  std::size_t predictionWork_ = 0;
  std::size_t predictionBudget_ = 0;
  std::size_t budgetBase_ = 5'000'000;
  std::size_t budgetPerUnit_ = 1'500;
  std::size_t fullContextWork_ = 0;
  std::size_t fullContextBudget_ = 0;
  std::size_t fullContextBudgetBase_ = 5'000'000;
  std::size_t fullContextBudgetPerUnit_ = 200;
  std::size_t guessAfter_ = 0;
  GuessTest guessable_;
  bool rememberLookahead_ = false;
  std::size_t fullContextAfter_ = 0;
  GuessTest fullContextDecisions_;
  std::size_t untilMemoryCheck_ = 0;
};

}  // namespace tolvane::check::antlr
