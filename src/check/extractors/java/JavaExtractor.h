#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "check/extractors/ParserUtils.h"
#include "check/extractors/TextGrams.h"
#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors::java {

class JavaFileFacts;

// The Java usage extractor. For one rule it keeps the .java files whose text may hold
// the rule's type, parses each once for the process, gates it by its imports, and
// yields the uses of the type through call chains that need no variable and through
// typed locals, fields and methods with their references (or, for a stored type, the
// references of the stored usages); then the rule's member, argument-type and pattern
// filters. All caches are process-wide; the object itself holds nothing.
class JavaExtractor : public TypeUsageExtractor {
 public:
  // What one file's import declarations bring in.
  struct ImportTable {
    std::vector<std::string> importNames;           // every qualified name, in source order
    std::set<std::string> importedPackages;         // the text before the last dot of each name
    std::set<std::string> staticSingleNames;        // static imports of one member
    std::set<std::string> staticWildcardRoots;      // static imports on demand: the class
    bool operator==(const ImportTable& other) const = default;
  };

  // The rule type cut into the parts the road works with.
  struct TypeParts {
    bool gateList = false;    // a comma-joined list of packages
    std::string packageName;  // empty for a gate list and for a type without a dot
    std::string shortName;    // empty for a gate list
  };

  // What a rule reads of the usages it keeps, which decides what a pass on a file's facts
  // alone may pass over or make: the start its usages' members must have, and whether nodes
  // that own themselves serve it (nothing reads them as tree nodes: no stored type, no
  // argument type).
  struct UsageDemand {
    Text memberPrefix;
    bool keptNodesServe = false;
  };

  platform::Seq<IdentifierUsageInfo> getUsages(ManagerPtr manager, const TolvaneCheck& rule,
                                               StorePtr store) override;
  std::string language() const override { return "java"; }

  // Throws IllegalArgumentException for a type that leaves no short name (only dots).
  static TypeParts splitType(const std::string& type);

  // The parse of one file's text, warnings going out under the path.
  static Node parse(const std::string& path, const std::string& text);
  // Builds what the passes read of a freshly parsed tree (its index and chain views),
  // on the thread that parsed it.
  static void prepareTree(const Node& tree);

  // Imports.
  static ImportTable importSites(const Node& tree);
  static const std::string& strippedImports(const std::string& path, const std::string& text);
  static bool importCoversPackage(const std::string& imported, const std::string& rulePackage);
  static bool importGatePasses(const std::string& path, const ImportTable& table, const std::string& text,
                               const std::string& packageName, const std::string& type, const Text& importGate,
                               const TextGrams* grams = nullptr);

  // Typed locals, fields and non-void methods whose declared type matches.
  static std::vector<Identifier> extractIdentifiers(const std::string& sourceFile, const Node& tree,
                                                    const std::string& type, const std::string& shortName);
  // The same on the file's facts; with no tree, throws JavaFileFacts::TreeNeeded where it
  // finds one.
  static std::vector<Identifier> extractIdentifiers(const std::string& sourceFile, const Node& tree,
                                                    const JavaFileFacts& facts, const std::string& type,
                                                    const std::string& shortName);
  // On the facts alone, what extractIdentifiers and extractReferences give together in the
  // declaring file, less the uses whose member the demand drops: each use on a node made
  // from the file's tokens where such nodes serve, and otherwise JavaFileFacts::TreeNeeded.
  static std::vector<IdentifierUsageInfo> declaredUses(const std::string& sourceFile, JavaFileFacts& facts,
                                                       const std::string& type, const std::string& shortName,
                                                       const UsageDemand& demand);
  static bool isTypeMatch(const std::string& typeText, const std::string& type, const std::string& shortName);

  // The uses of one tracked identifier. A site found in the scanned file's tree names
  // scannedFile; one found around a local definition names the definition's file.
  static std::vector<IdentifierUsageInfo> extractReferences(const Node& tree, const Identifier& identifier,
                                                            const std::string& scannedFile);

  // Static factories, constructor expressions and the chains on them, annotations,
  // statically imported names and, for package rules, import declarations.
  static platform::Seq<IdentifierUsageInfo> extractDirectCalls(const std::string& sourceFile, const Node& tree,
                                                               const std::string& type, const std::string& shortName,
                                                               const std::string& packageName,
                                                               std::shared_ptr<const ImportTable> imports);
  // The same on the file's facts, leaving out the uses whose member the demand drops; with
  // no tree, a use is reported on a node made from the file's tokens where such nodes serve,
  // and otherwise throws JavaFileFacts::TreeNeeded.
  static platform::Seq<IdentifierUsageInfo> extractDirectCalls(const std::string& sourceFile, const Node& tree,
                                                               JavaFileFacts& facts, const std::string& type,
                                                               const std::string& shortName,
                                                               const std::string& packageName,
                                                               std::shared_ptr<const ImportTable> imports,
                                                               const UsageDemand& demand);
  static bool rootsAtMatchingStaticFactory(antlr4::ParserRuleContext* receiver, const std::string& type,
                                           const std::string& shortName);
  static bool rootsAtMatchingConstructor(antlr4::ParserRuleContext* receiver, const std::string& type,
                                         const std::string& shortName);
};

}  // namespace tolvane::check::extractors::java
