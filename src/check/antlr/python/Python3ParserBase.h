#pragma once

#include <cstddef>

#include "antlr4-runtime.h"
#include "check/antlr/GuardedParser.h"

namespace tolvane::check::antlr::python {

// Hand-written base of the generated Python3Parser: the two predicates of the pattern
// rules, which always hold, and the soft-keyword test of the type statement, on top of
// the shared depth guard.
class Python3ParserBase : public GuardedParser {
 public:
  // Deepest nesting of rule invocations, and of rule contexts prediction may stack up.
  // One bracket of an expression costs about ten rules and one block four, so real code
  // stays far below it.
  static constexpr std::size_t kMaxDepth = 4000;

  explicit Python3ParserBase(antlr4::TokenStream* input);

  bool CannotBePlusMinus() const { return true; }
  bool CannotBeDotLpEq() const { return true; }
  // A soft keyword is a NAME token, read as the expression before the rule that needs
  // it: the first sibling of the current node must be that one word `text`. Anything else
  // is the syntax error it was before the rule existed, no viable alternative at the
  // current token.
  void SoftKeywordBefore(const char* text);
};

}  // namespace tolvane::check::antlr::python
