#pragma once

#include <cstddef>

#include "antlr4-runtime.h"
#include "check/antlr/GuardedParser.h"

namespace tolvane::check::antlr::java {

// The hand-written base of the generated JavaParser: the grammar's two semantic predicates
// on top of the shared depth guard.
class JavaParserBase : public GuardedParser {
 public:
  // Deepest nesting of rule invocations the parser accepts, and of rule contexts that
  // prediction may build while it looks ahead. Real code stays far below it; the default
  // 8 MB stack holds it with room to spare.
  static constexpr std::size_t kMaxDepth = 4000;
  // The budget of prediction steps of one file: a base and a share per UTF-16 unit.
  static constexpr std::size_t kPredictionBase = 1'000'000;
  static constexpr std::size_t kPredictionPerUnit = 200;

  explicit JavaParserBase(antlr4::TokenStream* input);

  void tokenLabels(antlr4::ParserRuleContext* rule, const std::function<void(antlr4::Token*&)>& visit) override;

  // False exactly when the next token is a name and the one after it is '='.
  bool IsNotIdentifierAssign();
  // False when the current node is a record component list in which a component with
  // '...' is followed by another component.
  bool DoLastRecordComponent();
};

}  // namespace tolvane::check::antlr::java
