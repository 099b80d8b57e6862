// Per-file indexes on the walk buckets, and the match contexts of reported nodes.
#include "check/extractors/SyntheticContext.h"
#include "check/extractors/typescript/TsState.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

const TypeScriptExtractor::TextGroups& TypeScriptExtractor::memberIndex(const std::string& fileKey, TSNode root,
                                                                        std::string_view utf8) {
  const std::string key = fileKey + "|member_expression";
  auto& groups = state().textGroupBuckets;
  if (auto found = groups.find(key); found != groups.end()) return found->second;
  TextGroups index;
  for (TSNode member : walkBucket(fileKey, root, {"member_expression"})) {
    TSNode object = unwrapAwaitAndCasts(field(member, "object"));
    if (isNull(object)) continue;
    TSNode receiver = object;
    if (typeIs(object, "call_expression")) {
      receiver = field(object, "function");
    } else if (typeIs(object, "new_expression")) {
      receiver = field(object, "constructor");
    }
    if (isNull(receiver)) continue;
    index[textOf(utf8, receiver)].push_back(member);
  }
  return groups.emplace(key, std::move(index)).first->second;
}

const TypeScriptExtractor::TextGroups& TypeScriptExtractor::constructorIndex(const std::string& fileKey, TSNode root,
                                                                             std::string_view utf8) {
  const std::string key = fileKey + "|new_expression";
  auto& groups = state().textGroupBuckets;
  if (auto found = groups.find(key); found != groups.end()) return found->second;
  TextGroups index;
  for (TSNode construction : walkBucket(fileKey, root, {"new_expression"})) {
    TSNode constructor = field(construction, "constructor");
    if (!isNull(constructor)) index[textOf(utf8, constructor)].push_back(construction);
  }
  return groups.emplace(key, std::move(index)).first->second;
}

const TypeScriptExtractor::TextGroups& TypeScriptExtractor::calleeIndex(const std::string& fileKey, TSNode root,
                                                                        std::string_view utf8) {
  const std::string key = fileKey + "|call_expression";
  auto& groups = state().textGroupBuckets;
  if (auto found = groups.find(key); found != groups.end()) return found->second;
  TextGroups index;
  for (TSNode call : walkBucket(fileKey, root, {"call_expression"})) {
    TSNode function = field(call, "function");
    if (typeIs(function, "identifier")) index[textOf(utf8, function)].push_back(call);
  }
  return groups.emplace(key, std::move(index)).first->second;
}

const std::vector<Text>& TypeScriptExtractor::objectBoundNames(const std::string& fileKey, TSNode root,
                                                               std::string_view utf8) {
  auto& cache = state().objectBoundNamesCache;
  if (auto found = cache.find(fileKey); found != cache.end()) return found->second;
  std::vector<Text> names;
  const FileWalk& walk = fileWalk(fileKey, root);
  for (const WalkEntry& entry : walk.entries) {
    if (!typeIs(entry.node, "object")) continue;
    const ObjectBinding& binding = walk.objectBindings[entry.binding];
    names.push_back(boundNameFrom(binding.declarator, binding.assignment, utf8));
  }
  return cache.emplace(fileKey, std::move(names)).first->second;
}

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

std::string contextKey(const std::string& fileKey, TSNode node) {
  return fileKey + "@" + std::to_string(ts_node_start_byte(node)) + "-" + std::to_string(ts_node_end_byte(node));
}

}  // namespace

Node TypeScriptExtractor::syntheticContextMemoized(std::string_view utf8, const std::string& fileKey, TSNode node) {
  auto& contexts = state().syntheticContexts;
  const std::string key = contextKey(fileKey, node);
  if (auto found = contexts.find(key); found != contexts.end()) return found->second;
  Node context = nodeContext(utf8, node);
  contexts.emplace(key, context);
  return context;
}

Node TypeScriptExtractor::rawContextMemoized(std::string_view utf8, const std::string& fileKey, TSNode node) {
  auto& contexts = state().rawContexts;
  const std::string key = contextKey(fileKey, node);
  if (auto found = contexts.find(key); found != contexts.end()) return found->second;
  const TSPoint start = ts_node_start_point(node);
  const TSPoint end = ts_node_end_point(node);
  Node context = std::make_shared<SyntheticContext>(
      textOf(utf8, node), static_cast<std::int32_t>(start.row + 1), static_cast<std::int32_t>(start.column),
      static_cast<std::int32_t>(end.row + 1), static_cast<std::int32_t>(end.column));
  contexts.emplace(key, context);
  return context;
}

}  // namespace tolvane::check::extractors::typescript
