// The places where a tracked Java identifier is used.
#include "JavaParser.h"
#include "check/extractors/java/JavaExtractor.h"
#include "check/extractors/java/JavaTreeIndex.h"

namespace tolvane::check::extractors::java {

using antlr::java::JavaParser;

// Picks a search root from the identifier's scope, asks the tree index for candidate sites under
// it, and turns each match into a usage that names the member or class used. Usages come in the
// index's walk order, not source order, and an empty result also covers a definition with no
// enclosing block or parent.
std::vector<IdentifierUsageInfo> JavaExtractor::extractReferences(const Node& tree, const Identifier& identifier,
                                                                  const std::string& scannedFile) {
  std::vector<IdentifierUsageInfo> found;
  const Node& definition = identifier.definition();
  // The search root, and the file its sites lie in.
  Node root;
  Text siteFile = scannedFile;
  if (identifier.getScope() == IdentifierScope::LOCAL) {
    // A declared local is visible in its block, so the nearest enclosing block bounds the search.
    if (dynamic_cast<JavaParser::LocalVariableDeclarationContext*>(definition.get())) {
      auto block = ParserUtils::findParent(definition, {ParserUtils::isA<JavaParser::BlockContext>()});
      if (!block) return found;
      root = *block;
    } else {
      // Other local definitions are searched under their direct parent only.
      auto* parent = dynamic_cast<antlr4::ParserRuleContext*>(definition->parent);
      if (!parent) return found;
      root = nodeOf(definition, parent);
    }
    siteFile = identifier.sourceFile();
  } else {
    root = tree;
  }
  if (!root) return found;

  // A block's walk is one range of its file's index, which the file's other passes share.
  antlr4::tree::ParseTree* top = root.get();
  while (top->parent) top = top->parent;
  auto* topRule = dynamic_cast<antlr4::ParserRuleContext*>(top);
  const JavaTreeIndex* fileIndex = topRule ? &JavaTreeIndex::of(nodeOf(root, topRule)) : nullptr;
  std::uint32_t start = fileIndex ? fileIndex->entryOf(root.get()) : JavaTreeIndex::kNone;
  // The file's index may not know this node. An index built from the root itself has the root as
  // entry 0.
  if (start == JavaTreeIndex::kNone) {
    fileIndex = &JavaTreeIndex::of(root);
    start = 0;
  }
  const JavaTreeIndex& index = *fileIndex;
  const Text& name = identifier.identifier();
  auto* definitionNode = static_cast<antlr4::tree::ParseTree*>(definition.get());
  for (std::uint32_t at : index.sitesFor(start, name, definitionNode)) {
    const JavaTreeIndex::Entry& entry = index.entries()[at];
    if (entry.kind == JavaTreeIndex::Kind::MemberReference) {
      const auto& reference = index.reference(entry);
      auto* node = static_cast<antlr4::ParserRuleContext*>(entry.node);
      auto bareReceiver = index.text(reference.bareReceiver);
      // For the name `foo`, `foo.bar()` yields "bar". A matching receiver without a member name
      // adds nothing, and the chained case below is not tried for it.
      if (name && bareReceiver && *bareReceiver == *name) {
        if (auto member = index.text(reference.fieldFirst)) {
          found.emplace_back(siteFile, identifier, std::string(*member), nodeOf(root, node));
        }
      } else if (reference.receiver && reference.receiver == definitionNode && reference.receiverIsReference) {
        // A call chained right onto a stored call expression.
        if (auto called = index.text(reference.calledName)) {
          // With `a.b()` as the definition, `a.b().c()` yields "c".
          found.emplace_back(siteFile, identifier, std::string(*called), nodeOf(root, node));
        }
      }
    } else if (entry.kind == JavaTreeIndex::Kind::ObjectCreation) {
      // The usage's node is the creator, not the whole creation expression.
      const auto& creation = index.creation(entry);
      auto created = index.text(creation.createdName);
      if (created && name && *created == *name) {
        found.emplace_back(siteFile, identifier, *name, nodeOf(root, creation.creator));
      }
    }
  }
  return found;
}

}  // namespace tolvane::check::extractors::java
