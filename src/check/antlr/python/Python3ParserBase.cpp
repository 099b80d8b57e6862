/*
 * Lets a grammar rule treat an ordinary NAME as a keyword, by testing that the expression read
 * just before it is one given word.
 */
#include "check/antlr/python/Python3ParserBase.h"

#include <string>

#include "Python3Lexer.h"

namespace tolvane::check::antlr::python {

Python3ParserBase::Python3ParserBase(antlr4::TokenStream* input)
    : GuardedParser(input, kMaxDepth, "Python nesting deeper than " + std::to_string(kMaxDepth) + " rules") {}

void Python3ParserBase::SoftKeywordBefore(const char* text) {
  auto* parent = dynamic_cast<antlr4::ParserRuleContext*>(_ctx->parent);
  auto* head =
      parent && !parent->children.empty() ? dynamic_cast<antlr4::ParserRuleContext*>(parent->children[0]) : nullptr;
  antlr4::Token* word = head ? head->getStart() : nullptr;
  // Start and stop are the same token only when the sibling spans a single token, so `a.b` fails
  // here.
  if (!word || word != head->getStop() || word->getType() != Python3Lexer::NAME || word->getText() != text) {
    throw antlr4::NoViableAltException(this);
  }
}

}  // namespace tolvane::check::antlr::python
