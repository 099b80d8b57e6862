#include "JavaParser.h"
#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors {

namespace {
using antlr::java::JavaParser;
}

// A local or a stored call expression reaches its block; a member reaches its file when
// its own declaration is private, the project otherwise. Modifiers of enclosing classes
// do not count.
IdentifierScope Identifier::getScope() const {
  antlr4::ParserRuleContext* definition = d_->definition.get();
  if (dynamic_cast<JavaParser::LocalVariableDeclarationContext*>(definition) ||
      dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(definition)) {
    return IdentifierScope::LOCAL;
  }
  if (!definition) return IdentifierScope::PROJECT;
  for (auto* node = definition->parent; node != nullptr; node = node->parent) {
    auto* member = dynamic_cast<JavaParser::ClassBodyDeclarationContext*>(node);
    if (!member) continue;
    for (auto* modifier : member->modifier()) {
      auto* keyword = modifier->classOrInterfaceModifier();
      if (keyword && keyword->PRIVATE()) return IdentifierScope::FILE;
    }
    return IdentifierScope::PROJECT;
  }
  return IdentifierScope::PROJECT;
}

}  // namespace tolvane::check::extractors
