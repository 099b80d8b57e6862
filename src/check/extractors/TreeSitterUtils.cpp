#include "check/extractors/TreeSitterUtils.h"

#include <algorithm>
#include <cstring>

#include "check/platform/Failure.h"
#include "check/platform/Utf.h"

namespace tolvane::check::extractors::TreeSitterUtils {

namespace {

// A cursor that is deleted however the walk ends.
class Cursor {
 public:
  explicit Cursor(TSNode node) : cursor_(ts_tree_cursor_new(node)) {}
  ~Cursor() { ts_tree_cursor_delete(&cursor_); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;
  TSTreeCursor* get() { return &cursor_; }

 private:
  TSTreeCursor cursor_;
};

std::string_view bytesOf(std::string_view source, std::uint32_t start, std::uint32_t end) {
  if (end < start || end > source.size()) {
    throw platform::Failure("IndexOutOfBoundsException", "node bytes " + std::to_string(start) + ".." +
                                                             std::to_string(end) + " outside source of length " +
                                                             std::to_string(source.size()));
  }
  return source.substr(start, end - start);
}

std::string_view bytesOf(std::string_view source, TSNode node) {
  return bytesOf(source, ts_node_start_byte(node), ts_node_end_byte(node));
}

// The node's ancestors, nearest first, found in one descent from the tree's root. It
// follows ts_node_parent's rule (the first child that reaches to the node's end, unless a
// child starting after the node or the node itself comes first) without restarting from
// the root for every level, which makes a climb quadratic in the depth.
std::vector<TSNode> ancestorsOf(TSNode node) {
  std::vector<TSNode> chain;
  TSNode root = ts_tree_root_node(node.tree);
  if (ts_node_eq(root, node)) return chain;
  const std::uint32_t start = ts_node_start_byte(node);
  const std::uint32_t end = ts_node_end_byte(node);
  Cursor cursor(root);
  chain.push_back(root);
  bool descended = true;
  while (descended) {
    descended = false;
    if (!ts_tree_cursor_goto_first_child(cursor.get())) break;
    do {
      TSNode child = ts_tree_cursor_current_node(cursor.get());
      if (ts_node_start_byte(child) > start || ts_node_eq(child, node)) break;
      if (ts_node_end_byte(child) >= end) {
        chain.push_back(child);
        descended = true;
        break;
      }
    } while (ts_tree_cursor_goto_next_sibling(cursor.get()));
  }
  return {chain.rbegin(), chain.rend()};
}

}  // namespace

std::string text(std::string_view source, TSNode node) {
  return platform::decodeUtf8Lenient(bytesOf(source, node)).text;
}

std::string text(std::string_view source, std::uint32_t startByte, std::uint32_t endByte) {
  return platform::decodeUtf8Lenient(bytesOf(source, startByte, endByte)).text;
}

std::string canonicalText(std::string_view source, TSNode node) {
  std::string out;
  if (ts_node_is_null(node)) return out;  // no children and no bytes; a cursor on it would crash
  Cursor cursor(node);
  int depth = 0;
  while (true) {
    if (ts_tree_cursor_goto_first_child(cursor.get())) {
      ++depth;
      continue;
    }
    out += text(source, ts_tree_cursor_current_node(cursor.get()));
    while (true) {
      if (depth == 0) return out;
      if (ts_tree_cursor_goto_next_sibling(cursor.get())) break;
      ts_tree_cursor_goto_parent(cursor.get());
      --depth;
    }
  }
}

std::shared_ptr<SyntheticContext> syntheticContext(std::string_view source, TSNode node) {
  const TSPoint start = ts_node_start_point(node);
  const TSPoint end = ts_node_end_point(node);
  return std::make_shared<SyntheticContext>(canonicalText(source, node), static_cast<std::int32_t>(start.row + 1),
                                            static_cast<std::int32_t>(start.column),
                                            static_cast<std::int32_t>(end.row + 1),
                                            static_cast<std::int32_t>(end.column));
}

CanonicalTexts::CanonicalTexts(std::string_view source, TSNode root) {
  if (ts_node_is_null(root)) {
    offsets_.push_back(0);
    return;
  }
  // The leaves canonicalText appends, in the same order: the nodes a cursor finds no child of.
  Cursor cursor(root);
  while (true) {
    if (ts_tree_cursor_goto_first_child(cursor.get())) continue;
    TSNode leaf = ts_tree_cursor_current_node(cursor.get());
    starts_.push_back(ts_node_start_byte(leaf));
    offsets_.push_back(static_cast<std::uint32_t>(leaves_.size()));
    leaves_ += text(source, leaf);
    bool moved = false;
    while (!moved) {
      if (ts_tree_cursor_goto_next_sibling(cursor.get())) {
        moved = true;
      } else if (!ts_tree_cursor_goto_parent(cursor.get())) {
        break;
      }
    }
    if (!moved) break;
  }
  offsets_.push_back(static_cast<std::uint32_t>(leaves_.size()));
  // The texts may outlive the tree, for as long as contexts read from them.
  leaves_.shrink_to_fit();
  starts_.shrink_to_fit();
  offsets_.shrink_to_fit();
}

std::string CanonicalTexts::of(TSNode node) const {
  if (ts_node_is_null(node)) return std::string();
  return of(ts_node_start_byte(node), ts_node_end_byte(node));
}

std::string CanonicalTexts::of(std::uint32_t startByte, std::uint32_t endByte) const {
  // Ranges nest: the leaves under the node are those that start within its bytes, but for
  // empty leaves at its ends, whose text is empty either way.
  auto from = std::lower_bound(starts_.begin(), starts_.end(), startByte);
  auto to = std::lower_bound(from, starts_.end(), endByte);
  const std::uint32_t begin = offsets_[static_cast<std::size_t>(from - starts_.begin())];
  const std::uint32_t end = offsets_[static_cast<std::size_t>(to - starts_.begin())];
  return leaves_.substr(begin, end - begin);
}

NodeSpan NodeSpan::of(TSNode node) {
  return NodeSpan{ts_node_start_byte(node), ts_node_end_byte(node), ts_node_start_point(node), ts_node_end_point(node)};
}

NodeContext::NodeContext(std::shared_ptr<const CanonicalTexts> texts, const NodeSpan& span)
    : SyntheticContext(static_cast<std::int32_t>(span.start.row + 1), static_cast<std::int32_t>(span.start.column),
                       static_cast<std::int32_t>(span.end.row + 1), static_cast<std::int32_t>(span.end.column)),
      texts_(std::move(texts)),
      startByte_(span.startByte),
      endByte_(span.endByte) {}

NodeContext::NodeContext(std::shared_ptr<const CanonicalTexts> texts, TSNode node, std::weak_ptr<const void> treeOwner)
    : NodeContext(std::move(texts), NodeSpan::of(node)) {
  node_ = node;
  treeOwner_ = std::move(treeOwner);
}

std::optional<TSNode> findParent(TSNode node, const std::vector<NodeTest>& tests) {
  if (ts_node_is_null(node)) return std::nullopt;
  for (TSNode ancestor : ancestorsOf(node)) {
    for (const NodeTest& test : tests) {
      if (test(ancestor)) return ancestor;
    }
  }
  return std::nullopt;
}

NodeTest isType(std::string type) {
  return [type = std::move(type)](TSNode node) { return type == ts_node_type(node); };
}

bool present(TSNode node) { return !ts_node_is_null(node); }

void appendNamedChildren(TSTreeCursor& cursor, TSNode node, std::deque<TSNode>& queue) {
  ts_tree_cursor_reset(&cursor, node);
  if (!ts_tree_cursor_goto_first_child(&cursor)) return;
  do {
    TSNode child = ts_tree_cursor_current_node(&cursor);
    if (!ts_node_is_null(child) && ts_node_is_named(child)) queue.push_back(child);
  } while (ts_tree_cursor_goto_next_sibling(&cursor));
}

}  // namespace tolvane::check::extractors::TreeSitterUtils
