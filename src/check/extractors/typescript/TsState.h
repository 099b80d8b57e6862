// Process-wide state and small node services of the TypeScript extractor; its own files only.
#pragma once

#include <tree_sitter/api.h>

#include <cstring>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/extractors/TreeSitterUtils.h"
#include "check/extractors/typescript/TypeScriptExtractor.h"

namespace tolvane::check::extractors::typescript {

// What the extractor keeps of one tree's nodes, held by the tree's parse and let go with it.
struct TsTreeCaches {
  std::unordered_map<std::string, TypeScriptExtractor::NodeList> walkBuckets;
  std::unordered_map<std::string, FileWalk> walkAnnotateds;
  std::unordered_map<std::string, TypeScriptExtractor::TextGroups> textGroupBuckets;
  std::unordered_map<std::string, std::vector<TsUsage>> qualifiedAccessCache;
  std::unordered_map<std::string, std::vector<TsUsage>> referencesCache;
  std::unordered_map<std::string, AliasSites> aliasSitesCache;
  // Per node type, the nearest proper ancestor of that type of the nodes a climb has passed.
  std::map<std::string, std::unordered_map<const void*, TSNode>, std::less<>> nearestOfType;
  // Per name, the scope owner that binds it as seen from the nodes a resolution has passed
  // (the null node for the program).
  std::unordered_map<std::string, std::unordered_map<const void*, TSNode>> resolvedOwners;
};

}  // namespace tolvane::check::extractors::typescript

namespace tolvane::check::extractors::typescript::detail {

using NodeList = TypeScriptExtractor::NodeList;
using Walk = FileWalk;

// The caches of the extractor that hold no tree node: filled on first request, never cleared.
struct State {
  // The parses some step still holds.
  std::unordered_map<std::string, std::weak_ptr<const TsFile>> parserCache;
  std::unordered_set<std::string> parsedOnce;
  std::unordered_map<std::string, std::string> contentsCache;
  std::unordered_map<std::string, std::string> strippedNoWhitespace;
  std::unordered_map<std::string, std::string> strippedNoComments;
  std::unordered_map<std::string, std::vector<Identifier>> boundObjectsCache;
  std::unordered_map<std::string, ImportBindings> importsCache;
  std::unordered_map<std::string, std::vector<Identifier>> returnsCache;
  std::unordered_map<std::string, Node> syntheticContexts;
  std::unordered_map<std::string, Node> rawContexts;
  std::unordered_map<std::string, std::vector<std::string>> importSitesCache;
  std::unordered_map<std::string, std::shared_ptr<const platform::Pattern>> compiledPackages;
  std::unordered_map<std::string, std::vector<Text>> objectBoundNamesCache;
  std::unordered_map<std::string, std::shared_ptr<const ObjectFacts>> objectFactsCache;
  std::unordered_map<std::string, std::shared_ptr<const std::vector<ImportedBindingFact>>> importedFactsCache;
  std::unordered_map<std::string, std::set<std::string>> scopeBindingsCache;
  std::unordered_map<std::string, std::vector<Identifier>> aliasesCache;
  // The parses some step holds, by tree, for the parents of any node.
  std::unordered_map<const TSTree*, const TsFile*> filesByTree;
  // The canonical texts of the nodes of each parsed file, which the contexts made for its
  // nodes share and which outlive its trees.
  std::unordered_map<std::string, std::shared_ptr<const TreeSitterUtils::CanonicalTexts>> canonicalTexts;
  // File key to, per text, the start bytes, in order, of the file's named nodes spelled so.
  std::unordered_map<std::string, std::unordered_map<std::string, std::vector<std::uint32_t>>> spelledStarts;
  // Per warm walk of a file (its stored matches, stored type and fallback type), the export
  // markers its chases checked; null while none is being recorded.
  std::unordered_map<std::string, std::vector<std::string>> warmMarkers;
  std::vector<std::string>* exportMarkers = nullptr;
  // For a tree no parse holds; none such is met.
  TsTreeCaches orphanCaches;
};

State& state();
// The caches of the node's tree.
TsTreeCaches& treeCaches(TSNode node);
// The canonical texts of a parsed file, made from its tree once for the run.
const std::shared_ptr<const TreeSitterUtils::CanonicalTexts>& canonicalTextsOf(const TsFile& file);
// Those of a file parsed before, parsed again when they were never made.
std::shared_ptr<const TreeSitterUtils::CanonicalTexts> canonicalTextsOf(const std::string& fileKey);
// Whether a usage of a plain-literal rule holds the literal as code: for a candidate of an
// object rule judged on the node found at its position (`site`), elsewhere on the canonical text.
// What that test reads of the node found at a context's position.
LiteralSite literalSiteAt(TSNode root, const Node& context);
bool holdsLiteralUse(const IdentifierUsageInfo& usage, const LiteralSite* site, std::string_view utf8,
                     std::u16string_view literal);

// The thirteen node types of the one walk of a file.
const std::vector<std::string>& walkedTypes();
// The rule record that cross-file seed matches carry.
const TolvaneCheck& crossFileSeedCheck();

inline bool isNull(TSNode node) { return ts_node_is_null(node); }
inline bool typeIs(TSNode node, const char* type) {
  return !ts_node_is_null(node) && std::strcmp(ts_node_type(node), type) == 0;
}
inline std::string typeOf(TSNode node) { return ts_node_is_null(node) ? std::string() : ts_node_type(node); }
// The child in a field, or the null node; safe on the null node.
inline TSNode field(TSNode node, const char* name) {
  if (ts_node_is_null(node)) return TSNode{};
  return ts_node_child_by_field_name(node, name, static_cast<std::uint32_t>(std::strlen(name)));
}
inline bool sameNode(TSNode a, TSNode b) {
  if (ts_node_is_null(a) || ts_node_is_null(b)) return ts_node_is_null(a) && ts_node_is_null(b);
  return ts_node_eq(a, b);
}
// A node's text; the null node (a missing field) reads as the empty text.
inline std::string textOf(std::string_view utf8, TSNode node) {
  return ts_node_is_null(node) ? std::string() : TreeSitterUtils::text(utf8, node);
}

// All children, named and anonymous, in order (one cursor walk).
NodeList childrenOf(TSNode node);
NodeList namedChildrenOf(TSNode node);

// Hash and equality of nodes by identity.
struct NodeHash {
  std::size_t operator()(TSNode node) const { return std::hash<const void*>()(node.id); }
};
struct NodeEq {
  bool operator()(TSNode a, TSNode b) const { return sameNode(a, b); }
};

// A usage record of the file for a node, with the canonical context of the node.
IdentifierUsageInfo usageAt(std::string_view utf8, const std::string& fileKey, const TsUsage& usage);

inline std::string orNull(const Text& text) { return text ? *text : std::string("null"); }

}  // namespace tolvane::check::extractors::typescript::detail
