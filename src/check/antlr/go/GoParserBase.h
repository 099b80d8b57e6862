#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

#include "antlr4-runtime.h"
#include "check/antlr/GuardedParser.h"

namespace tolvane::check::antlr::go {

// Hand-written base of the generated GoParser: the table of package names the file
// imports, filled by the grammar's actions, and the predicates that read it and the
// token stream to tell operands, conversions, method expressions, type arguments,
// send-only channels and statement ends apart; on top of the shared depth guard.
class GoParserBase : public GuardedParser {
 public:
  // Rule invocations nested deeper than this, or rule contexts stacked deeper by
  // prediction, end the parse with a Failure of kind platform::kStackOverflow.
  static constexpr std::size_t kMaxDepth = 4000;
  // The launch setting whose value, a command line, switches the trace on when one of
  // its words holds "--debug".
  static constexpr const char* kCommandSetting = "tolvane.command";
  // Tokens the first attempt of a parse looks ahead with SLL at the decisions it predicts
  // with full context.
  static constexpr std::size_t kFullContextAfter = 3;

  explicit GoParserBase(antlr4::TokenStream* input);

  // Whether some word, lower-cased, contains arg lower-cased.
  static bool hasArg(const std::vector<std::string>& words, const std::string& arg);
  // The trace switch, one for the process, recomputed by every construction.
  static bool debug() { return debug_.load(std::memory_order_relaxed); }

  // The package names the file imports, as far as the parse has read.
  const std::unordered_set<std::string>& table() const { return table_; }

  // The runtime's printed form of a token: "[@7,20:22='fmt',<27>,3:0]".
  static std::string describe(const antlr4::Token* token);

  void tokenLabels(antlr4::ParserRuleContext* rule, const std::function<void(antlr4::Token*&)>& visit) override;

  // Actions.
  void myreset();
  void addImportSpec();

  // Predicates.
  bool isNotReceive();
  bool isOperand();
  bool isConversion();
  bool isMethodExpr();
  bool isTypeArgument();
  bool isExpressionArgument();
  bool closingBracket();

 protected:
  // The first attempt's answers, from the tokens ahead, where prediction would read far:
  // a simple statement's kind, return values, a label's statement, an if header, and in
  // expressions a primary expression's head and suffixes, an operand, a keyed element's key
  // and another binary operator.
  std::size_t attemptAlternative(std::size_t decision) override;

 private:
  void trace(const std::string& line) const;
  // Adds one name to the table, with its trace line.
  void record(const std::string& name);

  std::unordered_set<std::string> table_;
  // Written by every construction, on whichever thread parses, always with the same value.
  static std::atomic<bool> debug_;
};

}  // namespace tolvane::check::antlr::go
