// Per-file indexes on the walk buckets, and the match contexts of reported nodes.
#include "check/extractors/SyntheticContext.h"
#include "check/extractors/typescript/TsState.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

namespace {

// The nodes of one kind in the file, grouped by the text of the node `keyOf` picks in each
// (none leaves the node out); made once per file and kind.
template <class KeyOf>
const TypeScriptExtractor::TextGroups& groupedBy(const std::string& fileKey, TSNode root, std::string_view utf8,
                                                 const char* kind, KeyOf keyOf) {
  // The groups hold nodes, so they live in the caches of the tree and not in the shared state. The
  // key names only the file and the kind: each kind must stay with one way of picking, or two
  // indexes would share an entry.
  const std::string key = fileKey + "|" + kind;
  auto& groups = treeCaches(root).textGroupBuckets;
  if (auto found = groups.find(key); found != groups.end()) return found->second;
  TypeScriptExtractor::TextGroups index;
  for (TSNode node : TypeScriptExtractor::walkBucket(fileKey, root, {kind})) {
    TSNode picked = keyOf(node);
    if (!isNull(picked)) index[textOf(utf8, picked)].push_back(node);
  }
  return groups.emplace(key, std::move(index)).first->second;
}

}  // namespace

const TypeScriptExtractor::TextGroups& TypeScriptExtractor::memberIndex(const std::string& fileKey, TSNode root,
                                                                        std::string_view utf8) {
  return groupedBy(fileKey, root, utf8, "member_expression", [](TSNode member) {
    TSNode object = unwrapAwaitAndCasts(field(member, "object"));
    if (isNull(object)) return object;
    // Arguments are left out of the group's text, so foo(1).bar and foo(2).bar are both filed
    // under "foo", and new Foo(x).bar under "Foo".
    if (typeIs(object, "call_expression")) return field(object, "function");
    if (typeIs(object, "new_expression")) return field(object, "constructor");
    return object;
  });
}

const TypeScriptExtractor::TextGroups& TypeScriptExtractor::constructorIndex(const std::string& fileKey, TSNode root,
                                                                             std::string_view utf8) {
  return groupedBy(fileKey, root, utf8, "new_expression",
                   [](TSNode construction) { return field(construction, "constructor"); });
}

const TypeScriptExtractor::TextGroups& TypeScriptExtractor::calleeIndex(const std::string& fileKey, TSNode root,
                                                                        std::string_view utf8) {
  return groupedBy(fileKey, root, utf8, "call_expression", [](TSNode call) {
    TSNode function = field(call, "function");
    // Calls through a member, such as a.b(), are left out of this index.
    return typeIs(function, "identifier") ? function : TSNode{};
  });
}

// Gives one entry per object literal in walk order, an empty one for a literal without a name.
// objectFacts pairs this list by index with the "object" bucket, so no literal may be skipped.
const std::vector<Text>& TypeScriptExtractor::objectBoundNames(const std::string& fileKey, TSNode root,
                                                               std::string_view utf8) {
  auto& cache = state().objectBoundNamesCache;
  if (auto found = cache.find(fileKey); found != cache.end()) return found->second;
  std::vector<Text> names;
  const FileWalk& walk = fileWalk(fileKey, root);
  for (const WalkEntry& entry : walk.entries) {
    if (!typeIs(entry.node, "object")) continue;
    // The binding index has a meaning for object entries only; the other kinds carry 0, which is
    // why the kind is tested first.
    const ObjectBinding& binding = walk.objectBindings[entry.binding];
    names.push_back(boundNameFrom(binding.declarator, binding.assignment, utf8));
  }
  return cache.emplace(fileKey, std::move(names)).first->second;
}

// The declarator wins when both are given, and one that destructures ends the search without a
// name. Both are the nearest ancestors at any distance, so in const a = f({ k: {} }) the two
// literals are each bound to "a". An assignment to a member, a.b = {}, gives no name.
Text TypeScriptExtractor::boundNameFrom(TSNode declarator, TSNode assignment, std::string_view utf8) {
  if (!isNull(declarator)) {
    TSNode name = field(declarator, "name");
    if (typeIs(name, "identifier")) return textOf(utf8, name);
    return std::nullopt;
  }
  if (!isNull(assignment)) {
    TSNode left = field(assignment, "left");
    if (typeIs(left, "identifier")) return textOf(utf8, left);
  }
  return std::nullopt;
}

namespace {

// Bytes 10 to 25 of src/a.ts make "src/a.ts@10-25". Nodes that cover the same bytes share a key
// and therefore a context.
std::string contextKey(const std::string& fileKey, std::uint32_t startByte, std::uint32_t endByte) {
  return fileKey + "@" + std::to_string(startByte) + "-" + std::to_string(endByte);
}

}  // namespace

// Shares its map with syntheticContextAt, so whichever of the two comes first for a span decides
// the context both return.
Node TypeScriptExtractor::syntheticContextMemoized(std::string_view utf8, const std::string& fileKey, TSNode node) {
  auto& contexts = state().syntheticContexts;
  const std::string key = contextKey(fileKey, ts_node_start_byte(node), ts_node_end_byte(node));
  if (auto found = contexts.find(key); found != contexts.end()) return found->second;
  Node context = nodeContext(utf8, node);
  contexts.emplace(key, context);
  return context;
}

// Needs only a span, so it also serves facts kept after their tree is gone; the file is parsed
// only if its canonical texts are not known yet.
Node TypeScriptExtractor::syntheticContextAt(const std::string& fileKey, const TreeSitterUtils::NodeSpan& span) {
  auto& contexts = state().syntheticContexts;
  const std::string key = contextKey(fileKey, span.startByte, span.endByte);
  if (auto found = contexts.find(key); found != contexts.end()) return found->second;
  Node context = std::make_shared<TreeSitterUtils::NodeContext>(canonicalTextsOf(fileKey), span);
  contexts.emplace(key, context);
  return context;
}

Node TypeScriptExtractor::rawContextMemoized(std::string_view utf8, const std::string& fileKey, TSNode node) {
  return rawContextAt(utf8, fileKey, TreeSitterUtils::NodeSpan::of(node));
}

Node TypeScriptExtractor::rawContextAt(std::string_view utf8, const std::string& fileKey,
                                       const TreeSitterUtils::NodeSpan& span) {
  // Kept apart from the synthetic contexts because the same span carries other text here: the
  // file's own and not the canonical one.
  auto& contexts = state().rawContexts;
  const std::string key = contextKey(fileKey, span.startByte, span.endByte);
  if (auto found = contexts.find(key); found != contexts.end()) return found->second;
  // Rows count from zero in tree-sitter and lines from one in a context, hence the + 1; columns
  // stay as they are. findNodeByPosition takes the one off again.
  Node context = std::make_shared<SyntheticContext>(
      TreeSitterUtils::text(utf8, span.startByte, span.endByte), static_cast<std::int32_t>(span.start.row + 1),
      static_cast<std::int32_t>(span.start.column), static_cast<std::int32_t>(span.end.row + 1),
      static_cast<std::int32_t>(span.end.column));
  contexts.emplace(key, context);
  return context;
}

}  // namespace tolvane::check::extractors::typescript
