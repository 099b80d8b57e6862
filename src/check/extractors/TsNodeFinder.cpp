/*
 * Walks a tree-sitter tree once with a single cursor and gathers the nodes of the wanted types,
 * each with its chain of ancestors. byTypesWithAncestors owns the cursor, the ancestor stack and
 * the hit list, and lends them to dfsAnnotated, which fills the list in pre-order. The hits are
 * then sorted by depth and start byte, keys that are dropped from the result.
 */
#include "check/extractors/TsNodeFinder.h"

#include <algorithm>

namespace tolvane::check::extractors::TsNodeFinder {

namespace {

bool sameNodes(const std::vector<TSNode>& a, const std::vector<TSNode>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](TSNode x, TSNode y) { return ts_node_eq(x, y); });
}

void visit(TSNode node, std::int32_t depth, std::vector<Annotated>& hits,
           const std::unordered_set<std::string_view>& wanted, const std::vector<TSNode>& ancestors) {
  if (!wanted.count(std::string_view(ts_node_type(node)))) return;
  // The stack runs farthest first, so it is copied in reverse: under root > a > b, a hit on b
  // stores {a, root}. Each hit needs its own copy because the walk goes on changing the stack.
  hits.push_back(Annotated{node, std::vector<TSNode>(ancestors.rbegin(), ancestors.rend()), depth,
                           static_cast<std::int32_t>(ts_node_start_byte(node))});
}

}  // namespace

bool Annotated::operator==(const Annotated& other) const {
  return ts_node_eq(node, other.node) && sameNodes(ancestors, other.ancestors) && depth == other.depth &&
         startByte == other.startByte;
}

bool TsNodeWithAncestors::operator==(const TsNodeWithAncestors& other) const {
  return ts_node_eq(node, other.node) && sameNodes(ancestors, other.ancestors);
}

void dfsAnnotated(TSTreeCursor& cursor, TSNode node, std::int32_t depth, std::vector<Annotated>& hits,
                  const std::unordered_set<std::string_view>& wanted, std::vector<TSNode>& ancestors) {
  // The stack's size on entry marks the starting node's level. Returning at that size keeps the
  // walk off the node's siblings and leaves the caller's entries unpopped.
  const std::size_t base = ancestors.size();
  visit(node, depth, hits, wanted, ancestors);
  TSNode current = node;
  while (true) {
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      ancestors.push_back(current);
      ++depth;
    } else {
      // Leaf: on to the next sibling, climbing while there is none.
      while (true) {
        if (ancestors.size() == base) return;
        if (ts_tree_cursor_goto_next_sibling(&cursor)) break;
        ts_tree_cursor_goto_parent(&cursor);
        // Cursor, stack and depth must climb together, or later hits would get the wrong
        // ancestors.
        ancestors.pop_back();
        --depth;
      }
    }
    current = ts_tree_cursor_current_node(&cursor);
    visit(current, depth, hits, wanted, ancestors);
  }
}

std::vector<TsNodeWithAncestors> byTypesWithAncestors(TSNode root, const std::vector<std::string>& types) {
  std::vector<TsNodeWithAncestors> out;
  if (ts_node_is_null(root) || types.empty()) return out;
  std::unordered_set<std::string_view> wanted(types.begin(), types.end());
  std::vector<Annotated> hits;
  std::vector<TSNode> ancestors;
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  struct Deleter {
    TSTreeCursor* cursor;
    ~Deleter() { ts_tree_cursor_delete(cursor); }
  } deleter{&cursor};
  dfsAnnotated(cursor, root, 0, hits, wanted, ancestors);
  // A hit at depth 1, byte 40 comes before one at depth 2, byte 5. Stability keeps pre-order where
  // both keys tie, as with an empty node beside its sibling.
  std::stable_sort(hits.begin(), hits.end(), [](const Annotated& a, const Annotated& b) {
    return a.depth != b.depth ? a.depth < b.depth : a.startByte < b.startByte;
  });
  out.reserve(hits.size());
  for (Annotated& hit : hits) out.push_back(TsNodeWithAncestors{hit.node, std::move(hit.ancestors)});
  return out;
}

}  // namespace tolvane::check::extractors::TsNodeFinder
