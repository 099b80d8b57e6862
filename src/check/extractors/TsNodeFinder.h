#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tolvane::check::extractors {

// Finds every node of some types with its ancestors in one cursor walk of a tree.
namespace TsNodeFinder {

struct Annotated {
  TSNode node;
  std::vector<TSNode> ancestors;  // nearest first, up to the walk's root
  std::int32_t depth = 0;         // 0 for the walk's root
  std::int32_t startByte = 0;

  bool operator==(const Annotated& other) const;
};

struct TsNodeWithAncestors {
  TSNode node;
  std::vector<TSNode> ancestors;  // nearest first, up to the walk's root

  bool operator==(const TsNodeWithAncestors& other) const;
};

// Every node at or below the root, named or anonymous, whose type is one of the names,
// ordered by depth, then start byte, then walk order.
std::vector<TsNodeWithAncestors> byTypesWithAncestors(TSNode root, const std::vector<std::string>& types);

// The depth-first step from the cursor's node (which must be `node`): collects the hits
// of that node's subtree in pre-order. The ancestor stack holds the node's ancestors,
// farthest first, and is as it was on return. Keeps its own stack: trees nest as
// deeply as their source does.
void dfsAnnotated(TSTreeCursor& cursor, TSNode node, std::int32_t depth, std::vector<Annotated>& hits,
                  const std::unordered_set<std::string_view>& wanted, std::vector<TSNode>& ancestors);

}  // namespace TsNodeFinder

}  // namespace tolvane::check::extractors
