#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "check/extractors/StoredMatchWalk.h"
#include "check/extractors/TreeSitterUtils.h"
#include "check/extractors/UsageModel.h"
#include "check/extractors/typescript/TsParents.h"
#include "check/platform/Regex.h"

namespace tolvane::check::extractors::typescript {

struct TsTreeCaches;

// One parsed .ts file: its tree and the UTF-8 bytes every node indexes into, with the
// parent of every node taken from one cursor walk (the runtime finds parents from the root).
// A parse lives as long as a step that reads it holds it; what the extractor finds of the
// tree's nodes is kept with it and goes with it.
struct TsFile : std::enable_shared_from_this<TsFile> {
  std::string path;
  TSTree* tree = nullptr;
  // The file's text in the extractor's text cache, which keeps every text for the process.
  std::string_view utf8;
  TsParents parents;
  std::unique_ptr<TsTreeCaches> caches;

  TsFile();
  TsFile(const TsFile&) = delete;
  TsFile& operator=(const TsFile&) = delete;
  ~TsFile();
  TSNode root() const { return ts_tree_root_node(tree); }
};
using TsFilePtr = std::shared_ptr<const TsFile>;

// What the walk knew of an object literal's ancestors: the nearest variable declarator and
// assignment above it.
struct ObjectBinding {
  TSNode declarator;
  TSNode assignment;
};

// One node of a file's walk: whether an object literal encloses it and, for an object
// literal, the place of its binding in the walk's list.
struct WalkEntry {
  TSNode node;
  bool insideObject = false;
  std::uint32_t binding = 0;
};

// A file's walk. Only object literals are asked for their binding, so only theirs are kept.
struct FileWalk {
  std::vector<WalkEntry> entries;
  std::vector<ObjectBinding> objectBindings;
};

// One use found in a file before it becomes a usage record.
struct TsUsage {
  TSNode node;
  std::optional<Identifier> identifier;
  Text memberName;
};

// What a file's imports of a package bind: names for the type, names for the package.
struct ImportBindings {
  std::vector<Identifier> seeds;
  std::vector<std::string> packageAliases;
};

// A place where a value flows into a name.
struct AliasSite {
  std::string target;
  TSNode binding;
  TSNode valueAt;  // may be the null node
};

struct AliasSites {
  std::map<std::string, std::vector<std::shared_ptr<const AliasSite>>> byValue;
  std::map<std::string, std::vector<std::shared_ptr<const AliasSite>>> byAnnotation;
};

struct ParamSlot {
  std::string name;
  TSNode binding;
};

// A local name bound to an export of one of the project's own modules.
struct ImportedBinding {
  std::string localName;
  std::string module;
  Text exported;  // absent for the whole module (a namespace import, a plain require)
  TSNode at;
};

// What the test of a plain literal reads of the node found at a candidate's position.
struct LiteralSite {
  enum class Kind : std::uint8_t { kNone, kPlain, kConstruction, kArgumentString };
  Kind kind = Kind::kNone;
  std::uint32_t startByte = 0;
  std::uint32_t endByte = 0;
  std::uint32_t callStartByte = 0;  // for an argument string: where its call begins
};

// A candidate of the rules on object literals: an object literal with the name it is bound
// to and the pair it is the value of, or a construction or string outside every literal.
struct ObjectCandidate {
  TreeSitterUtils::NodeSpan span;
  Text memberName;
  std::optional<TreeSitterUtils::NodeSpan> key;
  LiteralSite site;
};
struct ObjectLeaf {
  TreeSitterUtils::NodeSpan span;
  LiteralSite site;
};

// What the rules on object literals read of a file, kept when its tree goes.
struct ObjectFacts {
  std::vector<ObjectCandidate> literals;  // in the walk's order
  std::vector<ObjectLeaf> leaves;         // constructions and strings outside every literal
};

// An imported binding as the cross-file seeding reads it of a file whose tree may be gone.
struct ImportedBindingFact {
  std::string localName;
  std::string module;
  Text exported;
  TreeSitterUtils::NodeSpan at;
};

// The usage extractor of "typescript". All state is process-wide: what holds no tree node
// lives for the run, a tree and its node indexes as long as a step holds its parse; the
// object itself holds none.
class TypeScriptExtractor : public TypeUsageExtractor {
 public:
  using Seq = platform::Seq<IdentifierUsageInfo>;
  using NodeList = std::vector<TSNode>;

  Seq getUsages(ManagerPtr manager, const TolvaneCheck& rule, StorePtr store) override;
  std::string language() const override { return "typescript"; }

  // Entry and per-file road.
  struct TypeSplit {
    std::string packageText;
    std::string simpleType;
  };
  // Throws IllegalArgumentException for a type of dots alone.
  static TypeSplit splitType(const std::string& type);
  static Seq extractFromFile(ManagerPtr manager, const std::string& file, const TolvaneCheck& rule,
                             const std::string& type, const std::string& simpleType, const std::string& packageText,
                             StorePtr store, StoredMatchWalk& walk);
  static bool isRootType(const std::string& type, const std::string& packageText);
  static bool isLiteralSemanticsOnly(const Text& pattern);
  static std::string withoutWhitespace(std::string_view text);
  static std::string withoutComments(std::string_view text);
  static std::string readStringUnchecked(const std::string& path);
  static const std::string& contents(const std::string& path);

  // Argument-type filter.
  static bool matchesArgumentType(const TsUsage& usage, const TolvaneCheck& rule, const StorePtr& store);
  static bool matchesArgumentType(const IdentifierUsageInfo& usage, TSNode root, const TolvaneCheck& rule,
                                  const StorePtr& store);
  static bool sameRange(TSNode node, const Node& context);

  // Parse cache, walk and node helpers. A parse no step holds is let go; the file is parsed
  // again when a later step asks for it.
  static TsFilePtr parseCached(const std::string& path);
  // Whether the file has been parsed in this run, whether or not its tree is still held.
  static bool parsedBefore(const std::string& path);
  static const FileWalk& fileWalk(const std::string& fileKey, TSNode root);
  static const NodeList& walkBucket(const std::string& fileKey, TSNode root, const std::vector<std::string>& types);
  static TSNode parentOf(TSNode node);
  static TSNode firstAncestorOfType(TSNode node, const char* type);
  static TSNode firstChildOfType(TSNode node, const char* type);
  static TSNode firstNamedChild(TSNode node);
  static TSNode lastNamedChildOfType(TSNode node, const char* type);
  static TSNode findNodeByPosition(TSNode root, const Node& context);
  // A match context of the node with its canonical text, read whenever asked from the file's
  // texts, which it shares and which outlive the tree, so that the context holds no copy.
  static Node nodeContext(std::string_view utf8, TSNode node);
  // TreeSitterUtils::canonicalText, from the file's texts.
  static std::string canonicalTextOf(std::string_view utf8, TSNode node);
  static std::string positionOf(const Identifier& identifier);
  static Text stringLiteralValue(std::string_view utf8, TSNode node);
  static TSNode unwrapAwaitAndCasts(TSNode node);
  static bool isCalleeOf(TSNode node, TSNode call);
  static platform::Seq<TSNode> findAllText(TSNode node, std::string_view utf8, const Text& text);
  // Whether findAllText of the node and the text yields anything, read from an index of the
  // file's nodes spelled like the text: one lookup instead of a walk of the node's subtree.
  static bool mentions(const std::string& fileKey, TSNode root, std::string_view utf8, TSNode node,
                       const std::string& text);

  // Per-file indexes and match contexts.
  using TextGroups = std::map<std::string, NodeList>;
  static const TextGroups& memberIndex(const std::string& fileKey, TSNode root, std::string_view utf8);
  static const TextGroups& constructorIndex(const std::string& fileKey, TSNode root, std::string_view utf8);
  // The calls of a plain name (f(...)), filed under the name.
  static const TextGroups& calleeIndex(const std::string& fileKey, TSNode root, std::string_view utf8);
  static const std::vector<Text>& objectBoundNames(const std::string& fileKey, TSNode root, std::string_view utf8);
  static Text boundNameFrom(TSNode declarator, TSNode assignment, std::string_view utf8);
  static Node syntheticContextMemoized(std::string_view utf8, const std::string& fileKey, TSNode node);
  static Node rawContextMemoized(std::string_view utf8, const std::string& fileKey, TSNode node);
  // The same contexts for a node whose tree may be gone; the file's canonical texts are made.
  static Node syntheticContextAt(const std::string& fileKey, const TreeSitterUtils::NodeSpan& span);
  static Node rawContextAt(std::string_view utf8, const std::string& fileKey, const TreeSitterUtils::NodeSpan& span);

  // Import sites and the package prefilter.
  static std::string canonicalModulePath(const std::string& path);
  static Text normalizeImport(const std::string& fileKey, const Text& module);
  static const std::vector<std::string>& importSitesOf(const std::string& fileKey, TSNode root, std::string_view utf8);
  static const platform::Pattern* compiledPackage(const std::string& packageText);

  // Import bindings.
  static void importBindings(TSNode root, std::string_view utf8, const std::string& fileKey, const std::string& type,
                             const std::string& simpleType, const std::string& packageText,
                             std::vector<Identifier>& seeds, std::vector<std::string>& packageAliases);
  static const ImportBindings& importBindingsMemoized(TSNode root, std::string_view utf8, const std::string& fileKey,
                                                      const std::string& type, const std::string& simpleType,
                                                      const std::string& packageText);

  // Constructed and annotated root bindings.
  static std::vector<Identifier> boundObjects(TSNode root, std::string_view utf8, const std::string& fileKey,
                                              const Identifier& seed, const std::string& type);
  static const std::vector<Identifier>& boundObjectsMemoized(TSNode root, std::string_view utf8,
                                                             const std::string& fileKey, const Identifier& seed,
                                                             const std::string& type);
  static std::vector<Identifier> annotatedBindings(TSNode root, std::string_view utf8, const std::string& fileKey,
                                                   const Identifier& seed, const std::string& type);

  // Cold path.
  static Seq coldPath(TSNode root, std::string_view utf8, const std::string& fileKey, const std::string& type,
                      const std::string& simpleType, const std::string& packageText, const TolvaneCheck& rule,
                      ManagerPtr manager, StorePtr store);

  // Qualified access, references and leaf candidates.
  static std::vector<TsUsage> references(TSNode root, std::string_view utf8, const Identifier& binding);
  static std::vector<TsUsage> referencesMemoized(TSNode root, std::string_view utf8, const Identifier& binding);
  static std::vector<TsUsage> qualifiedAccessUsages(TSNode root, std::string_view utf8, const std::string& fileKey,
                                                    const std::string& type, const std::string& simpleType,
                                                    const std::string& alias);
  static const std::vector<TsUsage>& qualifiedAccessMemoized(TSNode root, std::string_view utf8,
                                                             const std::string& fileKey, const std::string& type,
                                                             const std::string& simpleType, const std::string& alias);
  static const NodeList& extraLeafCandidates(const std::string& fileKey, TSNode root);
  static Text receiverName(TSNode node, std::string_view utf8);
  static Text variableBoundTo(TSNode node, std::string_view utf8);

  // Rules on object literals, read from the file's object facts: a file whose facts are known
  // is not parsed again for them.
  static std::shared_ptr<const ObjectFacts> objectFacts(const std::string& fileKey);
  // The usages of a rule on object literals in one file, with the filters of the file's road.
  static Seq objectRuleUsages(const std::string& fileKey, const std::string& simpleType, const TolvaneCheck& rule);
  // Whether the rule accepts the literal: its pattern on the literal, and for a literal that is
  // the value of a key also on the key and the literal together.
  static bool objectLiteralAccepted(const TolvaneCheck& rule, const std::string& fileKey,
                                    const ObjectCandidate& literal);
  // The accepted literals of one file, less each that holds no match of its own: one whose
  // text, with the accepted literals inside it taken out, the pattern no longer accepts.
  static std::vector<const ObjectCandidate*> innermostLiterals(const TolvaneCheck& rule, const std::string& fileKey,
                                                               const std::vector<const ObjectCandidate*>& accepted);

  // Scopes and declared names.
  static std::string tsRootName(const std::string& text);
  static std::string tsScopeKey(TSNode node);
  static std::string tsResolveScope(const std::string& fileKey, std::string_view utf8, TSNode node,
                                    const std::string& name);
  static const std::set<std::string>& tsScopeBindings(const std::string& fileKey, std::string_view utf8,
                                                      TSNode owner);
  static void collectTsDeclaredNames(TSNode node, std::string_view utf8, std::set<std::string>& names);
  static void addPatternNames(TSNode node, std::string_view utf8, std::set<std::string>& names);
  static std::optional<std::string> tsSeedScope(TSNode root, std::string_view utf8, const Identifier& seed);
  static bool isScopeType(TSNode node);

  // Alias sites and call-site flow.
  static const AliasSites& aliasSitesOf(const std::string& fileKey, TSNode root, std::string_view utf8);
  static const std::vector<Identifier>& aliasesMemoized(TSNode root, std::string_view utf8,
                                                        const std::string& fileKey, const Identifier& seed);
  static Text aliasedName(TSNode value, std::string_view utf8);
  static Text annotatedTypeName(TSNode annotation, std::string_view utf8);
  using Callables = std::map<std::string, NodeList>;
  static Callables tsCallablesOf(const std::string& fileKey, TSNode root, std::string_view utf8);
  static void addCallSites(const std::string& fileKey, std::string_view utf8, TSNode call, const Callables& callables,
                           AliasSites& sites);
  static TSNode functionNode(TSNode node);
  static TSNode constructorOf(TSNode classDeclaration, std::string_view utf8);
  static std::vector<std::optional<ParamSlot>> paramSlots(TSNode function, std::string_view utf8);
  static std::optional<ParamSlot> resultCallbackParam(TSNode node, std::string_view utf8);

  // Warm path.
  // From the file's stored matches under the type, taken from the store's list by the rule's walk.
  static Seq warmPath(TSNode root, std::string_view utf8, const std::string& fileKey, const std::string& storedType,
                      const MatchList& stored, const TolvaneCheck& rule, ManagerPtr manager, StorePtr store);

  // Returns and alias chasing.
  static Seq chaseAliasesAndExports(TSNode root, std::string_view utf8, const std::string& fileKey, TSNode node,
                                    const std::optional<Identifier>& stored, const Text& bindingType,
                                    const Text& fallbackType, ManagerPtr manager, StorePtr store);
  static std::vector<Identifier> tsProcessReturns(TSNode root, std::string_view utf8, const Identifier& binding,
                                                  const Text& fallbackType);
  static const std::vector<Identifier>& tsProcessReturnsMemoized(TSNode root, std::string_view utf8,
                                                                 const Identifier& binding, const Text& fallbackType);

  // Export bridge and module exports.
  static Seq tsProcessExports(TSNode root, std::string_view utf8, const Identifier& binding, ManagerPtr manager,
                              StorePtr store, const Text& type);
  static std::optional<std::string> assignmentPath(TSNode node, std::string_view utf8);
  // The capture rules that carry one exported occurrence, under its member path, into the
  // importing modules: none without a path, else one.
  static std::vector<TolvaneCheck> derivedRules(const Identifier& binding, const std::optional<std::string>& path,
                                                const Text& type);
  static NodeList findExports(const std::string& fileKey, TSNode root, std::string_view utf8);
  static bool isModuleExportsReceiver(TSNode node, std::string_view utf8);
  static NodeList getExported(TSNode site);
  static std::vector<std::string> exportNamesOf(const std::string& fileKey, TSNode root, std::string_view utf8,
                                                const Identifier& binding);

  // Imported bindings of other modules and cross-file root seeds.
  static std::vector<ImportedBinding> importedBindingsOf(const std::string& fileKey, TSNode root,
                                                         std::string_view utf8);
  // The same of a file, kept for the run: null for a file whose text names no import or that
  // cannot be parsed (its own extraction reports that).
  static std::shared_ptr<const std::vector<ImportedBindingFact>> importedBindingFacts(const std::string& fileKey);
  // The whole value of a module where a file imports it: each plain require of the module and
  // each namespace import of it, as uses with no member.
  static std::vector<IdentifierUsageInfo> moduleValueUsages(const std::string& fileKey, TSNode root,
                                                            std::string_view utf8, const std::string& module,
                                                            const std::string& type);
  static void ensureCrossFileRootSeeds(ManagerPtr manager, const std::string& type, const std::string& packageText,
                                       const std::string& simpleType, StorePtr store);
  static std::vector<Identifier> crossFileRootSeeds(const std::string& fileKey, const std::string& type,
                                                    const StorePtr& store);
};

}  // namespace tolvane::check::extractors::typescript
