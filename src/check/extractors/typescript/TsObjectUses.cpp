// Rules on object literals: which literals a rule accepts, and which of nested accepted
// literals is the use of a match.
#include <algorithm>
#include <unordered_set>

#include "check/extractors/typescript/TsState.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

namespace {

// The key: value pair whose value is the literal, or the null node.
TSNode keyOf(TSNode literal) {
  TSNode pair = TypeScriptExtractor::parentOf(literal);
  return typeIs(pair, "pair") && sameNode(field(pair, "value"), literal) ? pair : TSNode{};
}

// The node's canonical text with each blanked node read as "{}".
std::string canonicalTextBlanking(std::string_view utf8, TSNode node,
                                  const std::unordered_set<TSNode, NodeHash, NodeEq>& blanked) {
  std::string out;
  if (isNull(node)) return out;
  TSTreeCursor cursor = ts_tree_cursor_new(node);
  int depth = 0;
  while (true) {
    TSNode current = ts_tree_cursor_current_node(&cursor);
    if (depth > 0 && blanked.count(current)) {
      out += "{}";
    } else if (ts_tree_cursor_goto_first_child(&cursor)) {
      ++depth;
      continue;
    } else {
      out += TreeSitterUtils::text(utf8, current);
    }
    bool moved = false;
    while (depth > 0) {
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        moved = true;
        break;
      }
      ts_tree_cursor_goto_parent(&cursor);
      --depth;
    }
    if (!moved) break;
  }
  ts_tree_cursor_delete(&cursor);
  return out;
}

}  // namespace

bool TypeScriptExtractor::objectLiteralAccepted(const TolvaneCheck& rule, std::string_view utf8,
                                                const std::string& fileKey, TSNode literal) {
  if (!rule.pattern() || rule.pattern()->empty()) return true;
  Node context = syntheticContextMemoized(utf8, fileKey, literal);
  if (!TolvaneCheck::matchesOrContains(context->getText(), rule.pattern())) return false;
  // A literal tested alone cannot show the key it stands under ($search inside $text:).
  TSNode key = keyOf(literal);
  return isNull(key) || TolvaneCheck::matchesOrContains(canonicalTextOf(utf8, key), rule.pattern());
}

NodeList TypeScriptExtractor::innermostLiterals(const TolvaneCheck& rule, std::string_view utf8,
                                                const NodeList& accepted) {
  if (accepted.size() < 2 || !rule.pattern() || rule.pattern()->empty()) return accepted;
  // Literals nest or lie apart: ordered by start, the longest first, each literal's nearest
  // enclosing one is on the stack.
  std::vector<std::size_t> order(accepted.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto start = [&accepted](std::size_t i) { return ts_node_start_byte(accepted[i]); };
  auto end = [&accepted](std::size_t i) { return ts_node_end_byte(accepted[i]); };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return start(a) != start(b) ? start(a) < start(b) : end(a) > end(b);
  });
  std::vector<std::unordered_set<TSNode, NodeHash, NodeEq>> inner(accepted.size());
  std::vector<std::size_t> open;
  for (std::size_t i : order) {
    while (!open.empty() && end(open.back()) <= start(i)) open.pop_back();
    if (!open.empty() && end(open.back()) >= end(i)) inner[open.back()].insert(accepted[i]);
    open.push_back(i);
  }
  NodeList out;
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    if (!inner[i].empty()) {
      if (!TolvaneCheck::matchesOrContains(canonicalTextBlanking(utf8, accepted[i], inner[i]), rule.pattern())) {
        continue;
      }
      TSNode key = keyOf(accepted[i]);
      if (!isNull(key) &&
          !TolvaneCheck::matchesOrContains(canonicalTextBlanking(utf8, key, inner[i]), rule.pattern())) {
        continue;
      }
    }
    out.push_back(accepted[i]);
  }
  return out;
}

}  // namespace tolvane::check::extractors::typescript
