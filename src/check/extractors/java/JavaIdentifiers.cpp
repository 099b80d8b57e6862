// Typed locals, fields and methods of a rule's type in one Java file.
#include "check/extractors/java/JavaExtractor.h"
#include "check/extractors/java/JavaFileFacts.h"
#include "check/extractors/java/JavaTreeIndex.h"

namespace tolvane::check::extractors::java {

// The short name may sit anywhere in the declared type, so "List" matches "List<String>",
// "java.util.List" and also "ArrayList". An empty short name is found in every text and would
// match every declaration.
bool JavaExtractor::isTypeMatch(const std::string& typeText, const std::string& type, const std::string& shortName) {
  // Being the short name, or ending in "." and it, implies containing it.
  return typeText == type || typeText.find(shortName) != std::string::npos;
}

std::vector<Identifier> JavaExtractor::extractIdentifiers(const std::string& sourceFile, const Node& tree,
                                                          const std::string& type, const std::string& shortName) {
  // The overload below reads a null tree as a pass on the facts alone and may throw TreeNeeded;
  // here it just means no identifiers.
  if (!tree) return {};
  return extractIdentifiers(sourceFile, tree, *JavaFileFacts::of(tree), type, shortName);
}

std::vector<Identifier> JavaExtractor::extractIdentifiers(const std::string& sourceFile, const Node& tree,
                                                          const JavaFileFacts& facts, const std::string& type,
                                                          const std::string& shortName) {
  std::vector<Identifier> found;
  for (const auto& declaration : facts.index().declarations()) {
    if (!declaration.typeText || !isTypeMatch(*declaration.typeText, type, shortName)) continue;
    // Thrown only once a matching declaration has a name to report, so a file without one gives an
    // empty result and needs no tree.
    if (!tree && !declaration.names.empty()) throw JavaFileFacts::TreeNeeded{};
    for (const std::string& name : declaration.names) {
      found.emplace_back(sourceFile, type, name, nodeOf(tree, declaration.node));
    }
  }
  return found;
}

// Goes through the declarations under the same type test as extractIdentifiers, but takes the uses
// from the index. A throw partway drops what was gathered, so a caller gets the full list or none.
std::vector<IdentifierUsageInfo> JavaExtractor::declaredUses(const std::string& sourceFile, JavaFileFacts& facts,
                                                             const std::string& type, const std::string& shortName,
                                                             const UsageDemand& demand) {
  std::vector<IdentifierUsageInfo> found;
  const JavaTreeIndex& index = facts.index();
  for (const auto& declaration : index.declarations()) {
    if (!declaration.typeText || !isTypeMatch(*declaration.typeText, type, shortName)) continue;
    if (declaration.names.empty()) continue;
    // kNone must not pass for an empty list of uses, or the declaration's usages would be lost
    // silently.
    if (declaration.uses == JavaTreeIndex::kNone) throw JavaFileFacts::TreeNeeded{};
    // The declaration's names share its node, as they do in the tree.
    Node definition;
    for (std::size_t name = 0; name < declaration.names.size(); ++name) {
      std::optional<Identifier> identifier;
      auto [use, end] = index.usesOf(declaration, name);
      for (; use != end; ++use) {
        std::string_view member = *index.text(use->member);
        // A use whose member the rule drops needs no node.
        if (demand.memberPrefix && !member.starts_with(*demand.memberPrefix)) continue;
        // Tested after the prefix: with prefix "get", a declaration used only through "close" gets
        // by without a tree even where kept nodes don't serve.
        if (!demand.keptNodesServe) throw JavaFileFacts::TreeNeeded{};
        // Made at the first use that stays, since keptNode may have to lex the whole text again
        // and can itself throw.
        if (!definition) definition = facts.keptNode(declaration.span);
        if (!identifier) identifier.emplace(sourceFile, type, declaration.names[name], definition);
        found.emplace_back(sourceFile, *identifier, std::string(member), facts.keptNode(use->span));
      }
    }
  }
  return found;
}

}  // namespace tolvane::check::extractors::java
