#include "check/extractors/typescript/TsParents.h"

#include <algorithm>

namespace tolvane::check::extractors::typescript {

namespace {

// The size of one slot of a tree's array of children (tree-sitter's Subtree, a pointer or
// inline data). A guess that were wrong would only keep every node in a run of its own.
constexpr std::uintptr_t kSlot = sizeof(void*);

}  // namespace

TsParents::TsParents(TSNode root) {
  struct Open {
    TSNode node;
    std::uint32_t parent = UINT32_MAX;  // its place in parents_, once it has a child
    Run run;
  };
  auto close = [this](Open& open) {
    if (open.run.count > 0) runs_.push_back(open.run);
  };
  auto enter = [&](std::vector<Open>& stack, TSNode child) {
    Open& parent = stack.back();
    if (parent.parent == UINT32_MAX) {
      parent.parent = static_cast<std::uint32_t>(parents_.size());
      parents_.push_back(parent.node);
    }
    const auto id = reinterpret_cast<std::uintptr_t>(child.id);
    Run& run = parent.run;
    if (run.count > 0 && id == run.first + run.count * kSlot) {
      ++run.count;
    } else {
      close(parent);
      run = Run{id, 1, parent.parent};
    }
    ++size_;
    stack.push_back(Open{child, UINT32_MAX, Run{}});
  };
  std::vector<Open> stack{Open{root, UINT32_MAX, Run{}}};
  TSTreeCursor cursor = ts_tree_cursor_new(root);
  while (true) {
    if (ts_tree_cursor_goto_first_child(&cursor)) {
      enter(stack, ts_tree_cursor_current_node(&cursor));
      continue;
    }
    bool moved = false;
    while (stack.size() > 1) {
      close(stack.back());
      stack.pop_back();
      if (ts_tree_cursor_goto_next_sibling(&cursor)) {
        enter(stack, ts_tree_cursor_current_node(&cursor));
        moved = true;
        break;
      }
      ts_tree_cursor_goto_parent(&cursor);
    }
    if (!moved) break;
  }
  close(stack.back());
  ts_tree_cursor_delete(&cursor);
  // A slot met twice (a subtree the tree holds in two places) keeps the parent met first.
  std::stable_sort(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.first < b.first; });
  runs_.erase(std::unique(runs_.begin(), runs_.end(), [](const Run& a, const Run& b) { return a.first == b.first; }),
              runs_.end());
  runs_.shrink_to_fit();
  parents_.shrink_to_fit();
}

TSNode TsParents::of(const void* id) const {
  const auto at = reinterpret_cast<std::uintptr_t>(id);
  auto after = std::upper_bound(runs_.begin(), runs_.end(), at, [](std::uintptr_t key, const Run& run) {
    return key < run.first;
  });
  if (after == runs_.begin()) return TSNode{};
  const Run& run = *(after - 1);
  const std::uintptr_t offset = at - run.first;
  if (offset % kSlot != 0 || offset / kSlot >= run.count) return TSNode{};
  return parents_[run.parent];
}

}  // namespace tolvane::check::extractors::typescript
