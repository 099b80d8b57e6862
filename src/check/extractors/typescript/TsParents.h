// The parent of every node of one tree-sitter tree, from one cursor walk.
#pragma once

#include <tree_sitter/api.h>

#include <cstdint>
#include <vector>

namespace tolvane::check::extractors::typescript {

// A node's id is the address of its slot in the array of children it sits in, and the
// children of one parent fill their slots one after the other: a run of consecutive slots
// under one parent is kept as one entry and each parent once, in about a third of the memory
// of a map by id.
class TsParents {
 public:
  TsParents() = default;
  explicit TsParents(TSNode root);

  // The parent of the node with this id; the null node for the root and for any id not
  // met by the walk.
  TSNode of(const void* id) const;
  std::size_t size() const { return size_; }

 private:
  struct Run {
    std::uintptr_t first = 0;  // the id of the run's first node
    std::uint32_t count = 0;
    std::uint32_t parent = 0;  // into parents_
  };
  std::vector<Run> runs_;  // by first id
  std::vector<TSNode> parents_;
  std::size_t size_ = 0;
};

}  // namespace tolvane::check::extractors::typescript
