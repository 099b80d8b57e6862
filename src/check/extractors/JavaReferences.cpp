// The places where a tracked Java identifier is used.
#include "JavaParser.h"
#include "check/extractors/JavaExtractor.h"

namespace tolvane::check::extractors {

namespace {

using antlr::java::JavaParser;

// The member named after a bare receiver: x.f, x.m(...), x.<T>m(...).
const antlr4::ParserRuleContext* memberOf(JavaParser::MemberReferenceExpressionContext* reference) {
  if (reference->identifier()) return reference->identifier();
  if (auto* call = reference->methodCall(); call && call->identifier()) return call->identifier();
  if (auto* generic = reference->explicitGenericInvocation()) {
    auto* suffix = generic->explicitGenericInvocationSuffix();
    if (suffix && suffix->identifier()) return suffix->identifier();
  }
  return nullptr;
}

bool isBareName(JavaParser::ExpressionContext* receiver, const Text& name) {
  auto* primary = dynamic_cast<JavaParser::PrimaryExpressionContext*>(receiver);
  if (!primary || !primary->primary() || !primary->primary()->identifier()) return false;
  return name && ParserUtils::text(primary->primary()->identifier()) == *name;
}

}  // namespace

std::vector<IdentifierUsageInfo> JavaExtractor::extractReferences(const Node& tree, const Identifier& identifier,
                                                                  const std::string& scannedFile) {
  std::vector<IdentifierUsageInfo> found;
  const Node& definition = identifier.definition();
  // The search root, and the file its sites lie in.
  Node root;
  Text siteFile = scannedFile;
  if (identifier.getScope() == IdentifierScope::LOCAL) {
    if (dynamic_cast<JavaParser::LocalVariableDeclarationContext*>(definition.get())) {
      auto block = ParserUtils::findParent(definition, {ParserUtils::isA<JavaParser::BlockContext>()});
      if (!block) return found;
      root = *block;
    } else {
      auto* parent = dynamic_cast<antlr4::ParserRuleContext*>(definition->parent);
      if (!parent) return found;
      root = nodeOf(definition, parent);
    }
    siteFile = identifier.sourceFile();
  } else {
    root = tree;
  }
  if (!root) return found;

  const Text& name = identifier.identifier();
  std::vector<antlr4::tree::ParseTree*> stack{root.get()};
  auto pushChildren = [&stack](antlr4::tree::ParseTree* node) {
    for (auto* child : node->children) stack.push_back(child);
  };
  while (!stack.empty()) {
    antlr4::tree::ParseTree* node = stack.back();
    stack.pop_back();
    if (auto* reference = dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(node)) {
      auto* receiver = reference->expression();
      if (isBareName(receiver, name)) {
        if (auto* member = memberOf(reference)) {
          found.emplace_back(siteFile, identifier, ParserUtils::text(member), nodeOf(root, reference));
        }
      } else if (receiver && receiver == static_cast<antlr4::tree::ParseTree*>(definition.get()) &&
                 dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(receiver)) {
        // A call chained right onto a stored call expression.
        auto* call = reference->methodCall();
        if (call && call->identifier()) {
          found.emplace_back(siteFile, identifier, ParserUtils::text(call->identifier()), nodeOf(root, reference));
        }
      }
      pushChildren(node);
    } else if (auto* local = dynamic_cast<JavaParser::LocalVariableDeclarationContext*>(node)) {
      // Only the initialisers are searched, and not that of a declarator redeclaring the name.
      if (auto* declarators = local->variableDeclarators()) {
        for (auto* declarator : declarators->variableDeclarator()) {
          auto* id = declarator->variableDeclaratorId();
          if (!id || !id->identifier()) continue;
          if (name && ParserUtils::text(id->identifier()) == *name) continue;
          auto* init = declarator->variableInitializer();
          if (init && init->expression()) stack.push_back(init->expression());
        }
      }
      if (local->expression()) stack.push_back(local->expression());
    } else if (auto* creation = dynamic_cast<JavaParser::ObjectCreationExpressionContext*>(node)) {
      auto* creator = creation->creator();
      if (creator && creator->createdName() && name && ParserUtils::text(creator->createdName()) == *name) {
        found.emplace_back(siteFile, identifier, *name, nodeOf(root, creator));
      }
      pushChildren(node);
    } else {
      pushChildren(node);
    }
  }
  return found;
}

}  // namespace tolvane::check::extractors
