// Typed locals, fields and methods of a rule's type in one Java file.
#include "check/extractors/java/JavaExtractor.h"
#include "check/extractors/java/JavaFileFacts.h"
#include "check/extractors/java/JavaTreeIndex.h"

namespace tolvane::check::extractors::java {

bool JavaExtractor::isTypeMatch(const std::string& typeText, const std::string& type, const std::string& shortName) {
  // Being the short name, or ending in "." and it, implies containing it.
  return typeText == type || typeText.find(shortName) != std::string::npos;
}

std::vector<Identifier> JavaExtractor::extractIdentifiers(const std::string& sourceFile, const Node& tree,
                                                          const std::string& type, const std::string& shortName) {
  if (!tree) return {};
  return extractIdentifiers(sourceFile, tree, *JavaFileFacts::of(tree), type, shortName);
}

std::vector<Identifier> JavaExtractor::extractIdentifiers(const std::string& sourceFile, const Node& tree,
                                                          const JavaFileFacts& facts, const std::string& type,
                                                          const std::string& shortName) {
  std::vector<Identifier> found;
  for (const auto& declaration : facts.index().declarations()) {
    if (!declaration.typeText || !isTypeMatch(*declaration.typeText, type, shortName)) continue;
    if (!tree && !declaration.names.empty()) throw JavaFileFacts::TreeNeeded{};
    for (const std::string& name : declaration.names) {
      found.emplace_back(sourceFile, type, name, nodeOf(tree, declaration.node));
    }
  }
  return found;
}

}  // namespace tolvane::check::extractors::java
