#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/extractors/LiteralUse.h"
#include "check/extractors/ParserUtils.h"
#include "check/extractors/StoredMatchWalk.h"
#include "check/extractors/UsageModel.h"
#include "check/platform/Regex.h"

namespace tolvane::check::extractors::javascript {

using Ctx = antlr4::ParserRuleContext;

// The usage extractor of "javascript". For one rule it either searches the raw text of
// the project's script files for a literal pattern, or parses the files that may hold the
// rule's type once for the process and follows driver values from stored positions or
// from the import and require bindings of the rule's package: through aliases, object
// literals, callbacks, parameters and returned values. All state is process-wide; the
// object holds nothing.
class JavaScriptExtractor : public TypeUsageExtractor {
 public:
  static const std::vector<std::string>& JS_EXTENSIONS();

  // An import statement or a require call, with the module path it names.
  struct ImportSite {
    Node node;
    std::string normalizedModulePath;
  };

  // Which module, and which export of it, a local name stands for; no export: the module.
  struct ImportedBinding {
    std::string module;
    Text exported;
    bool operator==(const ImportedBinding& other) const = default;
  };

  // A name that receives a copy of a value: where it is bound and where the value stands.
  struct AliasSite {
    std::string target;
    Node binding;
    Node valueAt;
    bool operator==(const AliasSite& other) const {
      return target == other.target && binding.get() == other.binding.get() && valueAt.get() == other.valueAt.get();
    }
  };

  // A parameter bound to a plain name.
  struct ParamSlot {
    std::string name;
    Node binding;
  };
  using ParamSlots = std::vector<std::optional<ParamSlot>>;

  // Value name to the alias sites of values of that name, each list in discovery order.
  struct AliasSiteMap {
    std::vector<std::string> order;
    std::unordered_map<std::string, std::vector<AliasSite>> sites;
    void add(const std::string& name, AliasSite site);
    const std::vector<AliasSite>* find(const std::string& name) const;
  };

  // Name to the callables declared under it, in walk order.
  using Callables = std::map<std::string, std::vector<Node>>;

  // One exported subtree of an export container, with its rule nodes indexed by text. The
  // index is filled per text on the first lookup of that text, so that a large exported
  // literal never has the texts of all its nodes built.
  struct ExportedSubtree {
    Node exported;
    std::shared_ptr<std::unordered_map<std::string, std::vector<Node>>> byText;
    const std::vector<Node>& nodesWithText(const std::string& text) const;
  };
  struct ExportGroup {
    Node container;
    std::vector<ExportedSubtree> subtrees;
  };

  // What the extractor derives from one file's tree, kept as long as the tree.
  struct FileIndex {
    Node program;
    std::optional<std::vector<ImportSite>> importSites;
    std::optional<std::vector<ExportGroup>> exportGroups;
    std::optional<AliasSiteMap> aliasSites;
    std::unordered_map<const Ctx*, std::vector<std::string>> assignmentPathMemo;
    std::unordered_map<const Ctx*, std::set<std::string>> scopeBindings;
  };

  // A file's text without comments, with the index in the file of every kept unit.
  using CodeView = extractors::CodeView;

  platform::Seq<IdentifierUsageInfo> getUsages(ManagerPtr manager, const TolvaneCheck& rule, StorePtr store) override;
  std::string language() const override { return "javascript"; }

  // Rule kinds.
  static bool isRootType(const std::string& type, const std::string& packageName);
  static bool isRootType(const std::string& type);
  static bool isLiteralSemanticsOnly(const Text& pattern);
  static const platform::Pattern* compiledPackage(const std::string& packageName);

  // Entry and file filter.
  static bool fileMayMatch(const CaptureStore& store, const std::string& type, const std::string& path, bool root,
                           const TolvaneCheck& rule, const std::string& lastSegment, const std::string& packageName,
                           const std::string& text);
  static std::vector<IdentifierUsageInfo> usagesOfFile(StorePtr store, const std::string& lastSegment,
                                                       const std::string& path, const TolvaneCheck& rule,
                                                       ManagerPtr manager, const std::string& packageName,
                                                       const std::string& type, const Node& program,
                                                       StoredMatchWalk& walk);
  // What the cold road tracks in one file: the seeds with their returned values, the objects
  // they reach and those objects' aliases, each with the values it returns.
  static std::vector<Identifier> trackedOnColdRoad(const std::string& path, const Node& program,
                                                   const std::string& packageName, const std::string& lastSegment,
                                                   const std::string& type, const CaptureStore& store);
  static std::string withoutWhitespace(const std::string& text);
  // Whether withoutWhitespace(text) holds the part, read in place: a kept copy of each
  // file's text without blanks cost nearly as much memory as the texts.
  static bool holdsWithoutWhitespace(const std::string& text, const std::string& part);
  static std::string withoutComments(const std::string& text);

  // Parsing and the per-file index.
  static Node parseProgram(const std::string& path, const std::string& text);
  static Node parsedProgram(const std::string& path);
  static FileIndex& fileIndex(const std::string& path, const Node& program);
  static std::vector<Node> findAll(const Node& root, const Identifier& seed);

  // Raw literal text search.
  static platform::Seq<IdentifierUsageInfo> patternLeafTextSearch(ManagerPtr manager, const TolvaneCheck& rule,
                                                                  const std::string& packageName,
                                                                  const std::string& type,
                                                                  const std::string& pattern);
  static CodeView codeViewOf(const std::u16string& text);
  static CodeView collapsedOf(const CodeView& view);
  static void collectRawHits(const CodeView& view, const std::u16string& pattern, std::set<std::int32_t>& hits);

  // Scopes.
  static const std::set<std::string>& scopeBindings(const std::string& path, const Node& program, Ctx* scope);
  static void collectDeclaredNames(Ctx* node, std::set<std::string>& names);
  static void addAssignableNames(Ctx* assignable, std::set<std::string>& names);
  static Ctx* resolveScope(const std::string& path, const Node& program, Ctx* node, const std::string& name);
  static std::string rootName(const std::string& name);
  static Ctx* seedScope(const Text& path, const Node& program, const Identifier& seed);
  static std::string scopeKey(const Ctx* scope);
  static Ctx* programOf(Ctx* node);

  // Memo caches.
  static std::vector<Identifier> memoImports(const std::string& path, const Node& program,
                                             const std::string& packageName, const std::string& lastSegment,
                                             const std::string& type);
  static std::vector<Identifier> memoReturns(const std::string& path, const Node& program, const Identifier& seed,
                                             const Text& typeArgument);
  static std::vector<Identifier> memoObjects(const std::string& path, const Node& program, const Identifier& seed,
                                             const std::string& typeName, const std::string& fullName);
  static std::vector<IdentifierUsageInfo> memoReferences(const std::string& path, const Node& program,
                                                         const Identifier& seed);
  // A tracked identifier's definition (where it has one), then its references.
  static std::vector<IdentifierUsageInfo> ownUsages(const std::string& path, const Node& program,
                                                    const Identifier& tracked);
  static std::vector<Identifier> memoAliases(const std::string& path, const Node& program, const Identifier& seed);

  // Module paths and imports.
  static std::string canonicalModulePath(const std::string& path);
  static std::string normalizeImport(const std::string& importingFile, const std::string& specifier);
  static std::string clearStringLiteral(const std::string& literalText);
  static bool isStaticModuleArgument(Ctx* argument);
  static const std::vector<ImportSite>& importSitesOf(const std::string& path, const Node& program);
  static std::vector<Identifier> extractImportsIndexed(const std::string& path, const Node& program,
                                                       const std::string& packageName, const std::string& lastSegment,
                                                       const std::string& type);
  static std::vector<std::pair<std::string, ImportedBinding>> importedBindingsOf(const std::string& path,
                                                                                const Node& program);
  static std::vector<Identifier> composeImportNames(const std::string& path, const Node& site,
                                                    const std::string& packageName, const std::string& lastSegment,
                                                    const std::string& type);
  static std::vector<Identifier> getAssignedImportName(const std::string& path, const Node& call,
                                                       const std::string& lastSegment, const std::string& type);
  // The whole value of a module where a file imports it: each require call of the module
  // that a plain name receives and each namespace import of it, as uses with no member.
  static std::vector<IdentifierUsageInfo> moduleValueUsages(const std::string& path, const Node& program,
                                                            const std::string& packageName, const std::string& type);

  // Aliases and object literals.
  static Text aliasedName(Ctx* expression);
  static const AliasSiteMap& aliasSitesOf(const std::string& path, const Node& program);
  static std::vector<Identifier> extractAliases(const std::string& path, const Node& program, const Identifier& seed);
  static std::vector<Identifier> extractObjects(const std::string& path, const Node& program, const Identifier& seed,
                                                const std::string& typeName, const std::string& fullName);
  static std::optional<Identifier> getAssignedObjectName(const std::string& path, const Node& start,
                                                         const std::string& fullName);
  // The rules on literals whose file results object facts can tell: no member, argument type or
  // included rules, and a pattern.
  static bool usesObjectFacts(const TolvaneCheck& rule);
  // Keeps, once for the file, what those rules test of its object uses, made from its live tree
  // on the cold road. A file with recovered syntax or seeds from the store keeps none.
  static void keepObjectFacts(const std::string& path, const Node& program, const CaptureStore& store);
  // False only where the file's facts show the rule accepts none of its object uses: the file
  // then gives nothing for it, and its tree is not needed.
  static bool objectUseMayBeAccepted(const TolvaneCheck& rule, const CaptureStore& store, const std::string& path);
  // Whether a rule on literals accepts the usage: its own test, and where that passed on the
  // text of a literal that is the value of a key, also the test on the key and the literal.
  static bool objectUseAccepted(const TolvaneCheck& rule, const IdentifierUsageInfo& usage);
  // The accepted usages of one file, less each literal use that holds no match of its own:
  // one whose text, with the accepted literal uses inside it taken out, the pattern no
  // longer accepts.
  static std::vector<IdentifierUsageInfo> innermostObjectUses(const TolvaneCheck& rule,
                                                              std::vector<IdentifierUsageInfo> accepted);

  // References and the chase.
  struct IdentifierHash {
    std::size_t operator()(const Identifier& identifier) const { return identifier.hash(); }
  };
  // The identifiers whose references and exports one file's usages for one rule already hold:
  // a chase that reaches one of them again would only repeat those usages.
  using Chased = std::unordered_set<Identifier, IdentifierHash>;
  static std::vector<IdentifierUsageInfo> extractReferencesByName(const Node& program, const Identifier& seed);
  static std::vector<IdentifierUsageInfo> extractReferences(const Node& program, const Identifier& seed);
  static std::optional<IdentifierUsageInfo> extractReferenceIfFound(const IdentifierUsageInfo& stored);
  static std::vector<Identifier> getVariableIfFound(const IdentifierUsageInfo& stored, const std::string& seedType);
  static Text storedReceiverText(const IdentifierUsageInfo& stored);
  static std::vector<IdentifierUsageInfo> chaseAliasesAndExports(const std::string& path, const Node& program,
                                                                 const IdentifierUsageInfo& stored,
                                                                 const std::string& seedType,
                                                                 const Text& returnType, ManagerPtr manager,
                                                                 StorePtr store, Chased* chased = nullptr);

  // Call sites and callbacks.
  static Ctx* unwrapAwaitAndParens(Ctx* expression);
  static Ctx* functionOfExpression(Ctx* expression);
  static Ctx* functionOf(Ctx* argument);
  static ParamSlots paramSlots(const Node& owner, Ctx* function);
  static Ctx* constructorOf(Ctx* classDeclaration);
  static Callables callablesOf(const Node& program);
  static Text receiverName(Ctx* receiver, bool underNew);
  static void addCallSites(const std::string& path, const Node& program, Ctx* callee, Ctx* arguments,
                           const Callables& callables, AliasSiteMap& map, bool constructor);

  // Returned values.
  static std::vector<Identifier> processReturns(const Node& program, const Identifier& seed, const Text& typeArgument,
                                                std::set<const Ctx*>& visited);
  static std::string returnedExpressionText(Ctx* node);

  // Exports.
  static std::vector<Node> findExports(const Node& program);
  static std::vector<Node> getExported(const Node& container);
  static const std::vector<ExportGroup>& exportGroupsOf(const std::string& path, const Node& program);
  static std::vector<Node> exportIndexNodes(const std::string& path, const Node& program, const Identifier& binding);
  static std::vector<std::string> exportNamesOf(const std::string& path, const Node& program,
                                                const Identifier& binding);
  static Node exportedFunction(const std::string& path, const Node& program, const std::string& name);
  static std::vector<std::string> assignmentPath(Ctx* node);
  static std::vector<std::string> assignmentPathMemoized(const std::string& path, const Node& program, Ctx* node);
  static std::vector<TolvaneCheck> derivedRules(const std::string& modulePath, const std::vector<std::string>& path,
                                                const std::string& sourceFile, const Text& storedType);
  static std::vector<IdentifierUsageInfo> processExports(const Node& program, const Identifier& identifier,
                                                         ManagerPtr manager, StorePtr store, const Text& storeAsType);

  // Cross-file root seeds.
  static void ensureCrossFileRootSeeds(ManagerPtr manager, const std::string& type, const std::string& packageName,
                                       const std::string& lastSegment, StorePtr store);
  static std::vector<Identifier> crossFileRootSeeds(const std::string& path, const std::string& type,
                                                    const CaptureStore& store);
  // Whether crossFileRootSeeds gives the file any, without finding their nodes in its tree.
  static bool hasCrossFileRootSeeds(const std::string& path, const std::string& type, const CaptureStore& store);
  static std::size_t crossFileSeedCount(const std::string& path, const std::string& key, const CaptureStore& store);
  static MatchList importerSeeds(const std::string& path, const Node& program, const Identifier& tracked,
                                 const std::string& type, const std::vector<std::string>& files);
  static MatchList importedCallSeeds(const std::string& path, const Node& program, const Identifier& tracked,
                                     const std::string& type, const std::map<std::string, std::string>& modules);
  static const TolvaneCheck& CROSS_FILE_SEED_CHECK();

  // Stored matches. A match the capture store keeps holds its nodes as KeptJsNode, which
  // holds no tree; the readers that climb parents or compare nodes find them again in the
  // tree the parse cache holds for their file (parsed again if it went).
  static Node keptNode(const Node& node, const Text& file, const Text& other);
  static IdentifierUsageInfo keptUsage(const IdentifierUsageInfo& usage);
  static Node liveNode(const Node& node);
  static IdentifierUsageInfo liveUsage(const IdentifierUsageInfo& usage);
  // The stored node as a node of the tree under `root`: the node itself where it is no kept
  // one, else the node at its place where its file's tree is that tree; null otherwise.
  static const Ctx* storedNodeIn(const Node& node, const Ctx* root);
  // Whether the root is the tree the parse cache holds for the file now.
  static bool isCachedTree(const std::string& file, const Ctx* root);

  // Argument types.
  static bool argumentTypeMatches(const TolvaneCheck& rule, const CaptureStore& store,
                                  const IdentifierUsageInfo& usage);
  static bool matchesStoredArgument(const Node& arguments, const IdentifierUsageInfo& usage,
                                    const std::shared_ptr<MatchList>& stored, const CaptureStore& store);
  // The canonical paths of the modules that the nodes (a call's arguments) require or import
  // from the file.
  static std::vector<std::string> importedBy(const std::vector<Ctx*>& nodes, const std::string& currentFile);
};

}  // namespace tolvane::check::extractors::javascript
