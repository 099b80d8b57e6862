#include "check/antlr/python/Python3ParserBase.h"

#include <string>

namespace tolvane::check::antlr::python {

Python3ParserBase::Python3ParserBase(antlr4::TokenStream* input)
    : GuardedParser(input, kMaxDepth, "Python nesting deeper than " + std::to_string(kMaxDepth) + " rules") {}

}  // namespace tolvane::check::antlr::python
