#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/extractors/SyntheticContext.h"
#include "check/platform/Seq.h"

namespace tolvane::check::extractors {

// Node services over tree-sitter trees. `source` is always the UTF-8 bytes the tree was
// parsed from; positions are tree-sitter's byte offsets and byte columns.
namespace TreeSitterUtils {

// The node's bytes, decoded with U+FFFD for ill-formed input.
std::string text(std::string_view source, TSNode node);
// The same for a node's bytes once its tree is gone.
std::string text(std::string_view source, std::uint32_t startByte, std::uint32_t endByte);
// The leaves' texts joined with nothing between them: "new Foo ( a , b )" gives "newFoo(a,b)".
std::string canonicalText(std::string_view source, TSNode node);
// A node for the usage records: canonical text, rows from 1, byte columns from 0, the
// stop position just past the node.
std::shared_ptr<SyntheticContext> syntheticContext(std::string_view source, TSNode node);
// The canonical texts of the nodes of one tree, read from one pass over its leaves: a node's
// canonical text is the run of the leaves within its bytes, so each costs a copy, not a walk
// of the node's subtree.
class CanonicalTexts {
 public:
  CanonicalTexts(std::string_view source, TSNode root);
  // canonicalText of a node of the tree.
  std::string of(TSNode node) const;
  // canonicalText of the node of the tree with these bytes; the tree may be gone.
  std::string of(std::uint32_t startByte, std::uint32_t endByte) const;

 private:
  std::string leaves_;
  std::vector<std::uint32_t> starts_;   // each leaf's start byte, in order
  std::vector<std::uint32_t> offsets_;  // where each leaf's text begins in leaves_, and the end
};

// Where a node stands in its file: what a context needs of it once its tree is gone.
struct NodeSpan {
  std::uint32_t startByte = 0;
  std::uint32_t endByte = 0;
  TSPoint start{0, 0};
  TSPoint end{0, 0};

  static NodeSpan of(TSNode node);
};

// A context that reads its canonical text from the tree's texts whenever asked, so that it
// holds no copy. It shares the texts and outlives the tree; the node itself it hands out only
// while the owner of the tree lives.
class NodeContext : public SyntheticContext {
 public:
  NodeContext(std::shared_ptr<const CanonicalTexts> texts, TSNode node, std::weak_ptr<const void> treeOwner = {});
  NodeContext(std::shared_ptr<const CanonicalTexts> texts, const NodeSpan& span);
  std::string text() const override { return texts_->of(startByte_, endByte_); }
  // The node, or the null node once the owner of its tree is gone.
  TSNode liveNode() const { return treeOwner_.expired() ? TSNode{} : node_; }

 private:
  std::shared_ptr<const CanonicalTexts> texts_;
  std::uint32_t startByte_;
  std::uint32_t endByte_;
  TSNode node_{};
  std::weak_ptr<const void> treeOwner_;
};

using NodeTest = std::function<bool(TSNode)>;
// The nearest proper ancestor that passes one of the tests (tried in order at each level).
std::optional<TSNode> findParent(TSNode node, const std::vector<NodeTest>& tests);
NodeTest isType(std::string type);

bool present(TSNode node);
inline bool present(const std::optional<TSNode>& node) { return node && present(*node); }

// Appends the node's named children, in order, to the queue (one cursor walk).
void appendNamedChildren(TSTreeCursor& cursor, TSNode node, std::deque<TSNode>& queue);

// What the mapping yields for the root and every named node below it, breadth first;
// anonymous nodes and what lies below them are never visited.
template <class T>
platform::Seq<T> flatten(TSNode root, std::function<platform::Seq<T>(TSNode)> mapping) {
  struct State {
    std::deque<TSNode> queue;
    std::deque<T> ready;
    std::function<platform::Seq<T>(TSNode)> mapping;
    std::optional<TSTreeCursor> cursor;
    ~State() {
      if (cursor) ts_tree_cursor_delete(&*cursor);
    }
  };
  auto state = std::make_shared<State>();
  state->mapping = std::move(mapping);
  if (!ts_node_is_null(root)) state->queue.push_back(root);
  return platform::Seq<T>([state]() -> std::optional<T> {
    while (state->ready.empty() && !state->queue.empty()) {
      TSNode node = state->queue.front();
      state->queue.pop_front();
      platform::Seq<T> produced = state->mapping(node);
      while (auto value = produced.next()) state->ready.push_back(std::move(*value));
      if (!state->cursor) state->cursor = ts_tree_cursor_new(node);
      appendNamedChildren(*state->cursor, node, state->queue);
    }
    if (state->ready.empty()) return std::nullopt;
    T value = std::move(state->ready.front());
    state->ready.pop_front();
    return value;
  });
}

}  // namespace TreeSitterUtils

}  // namespace tolvane::check::extractors
