/*
 * Answers the Java grammar's two questions that plain rules leave open, one from the next two
 * tokens and one from the record component list built so far, and hands out the token fields of
 * parse tree nodes. Neither predicate consumes input or keeps state, so their answers depend only
 * on the stream position and the current context. The constructor sets the depth and prediction
 * limits on the guarded base before parsing starts.
 */
#include "JavaParserBase.h"

#include <optional>
#include <vector>

#include "JavaParser.h"

namespace tolvane::check::antlr::java {

namespace {

// The contextual keywords arrive with token types of their own, so a test for IDENTIFIER alone
// would miss a name such as record in "record = 1".
bool isNameToken(std::size_t type) {
  switch (type) {
    case JavaParser::EXPORTS:
    case JavaParser::MODULE:
    case JavaParser::OPEN:
    case JavaParser::OPENS:
    case JavaParser::PERMITS:
    case JavaParser::PROVIDES:
    case JavaParser::RECORD:
    case JavaParser::REQUIRES:
    case JavaParser::SEALED:
    case JavaParser::TO:
    case JavaParser::TRANSITIVE:
    case JavaParser::USES:
    case JavaParser::VAR:
    case JavaParser::WHEN:
    case JavaParser::WITH:
    case JavaParser::YIELD:
    case JavaParser::IDENTIFIER:
      return true;
    default:
      return false;
  }
}

}  // namespace

JavaParserBase::JavaParserBase(antlr4::TokenStream* input) : GuardedParser(input, kMaxDepth, "Java nesting deeper than " + std::to_string(kMaxDepth) + " rules") {
  // Java needs far less prediction than the default allows: no file of the JDK's java.base
  // uses more than 30 steps a unit or 1.3 million in all (bench/java-corpus.sh).
  setPredictionBudget(kPredictionBase, kPredictionPerUnit);
}

bool JavaParserBase::IsNotIdentifierAssign() {
  if (!isNameToken(_input->LA(1))) return true;
  // For "module = x" this gives false; for "module x" the second token is no '=', so it gives
  // true.
  return _input->LA(2) != JavaParser::ASSIGN;
}

bool JavaParserBase::DoLastRecordComponent() {
  // In any other context there is no list to judge, and the predicate lets the parse go on.
  auto* list = dynamic_cast<JavaParser::RecordComponentListContext*>(_ctx);
  if (!list) return true;
  std::vector<JavaParser::RecordComponentContext*> components = list->recordComponent();
  // The last component is left out, as it may be variadic: "int a, int... b" passes, while "int...
  // a, int b" fails at index 0. Writing i + 1 on the left keeps an empty list from wrapping the
  // unsigned size.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (components[i]->ELLIPSIS()) return false;
  }
  return true;
}

// The visitor receives a reference to the field itself, so it can replace the pointer held in the
// node. A new token label in the grammar's expressions needs a branch here to be visited.
void JavaParserBase::tokenLabels(antlr4::ParserRuleContext* rule, const std::function<void(antlr4::Token*&)>& visit) {
  if (auto* c = dynamic_cast<JavaParser::ExpressionContext*>(rule)) {
    if (auto* e = dynamic_cast<JavaParser::TernaryExpressionContext*>(c)) visit(e->bop);
    else if (auto* e = dynamic_cast<JavaParser::InstanceOfOperatorExpressionContext*>(c)) visit(e->bop);
    else if (auto* e = dynamic_cast<JavaParser::UnaryOperatorExpressionContext*>(c)) visit(e->prefix);
    else if (auto* e = dynamic_cast<JavaParser::PostIncrementDecrementOperatorExpressionContext*>(c)) visit(e->postfix);
    else if (auto* e = dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(c)) visit(e->bop);
    else if (auto* e = dynamic_cast<JavaParser::BinaryOperatorExpressionContext*>(c)) visit(e->bop);
  } else if (auto* label = dynamic_cast<JavaParser::SwitchLabelContext*>(rule)) {
    visit(label->enumConstantName);
  }
}

}  // namespace tolvane::check::antlr::java
