// Stored JavaScript matches hold their nodes apart from the trees, so that what the capture
// store keeps for the whole scan does not keep every tree it points into.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

#include "check/extractors/KeptNode.h"
#include "check/extractors/TreeCache.h"
#include "check/extractors/javascript/JavaScriptExtractor.h"

namespace tolvane::check::extractors::javascript {

// Where a rule node stands in its tree, told by the tokens alone, so that a parse of the
// same text made again finds the same node: its first and last token indexes and its rank
// among the nodes of exactly those tokens (they form a chain, the outermost first). A node
// that holds no token is found by its child positions from the root instead.
struct NodePlace {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint32_t rank = 0;
  std::vector<std::uint32_t> steps;
  bool bySteps = false;
  const std::type_info* kind = nullptr;

  // The node's place under the root of its tree.
  static NodePlace of(const Ctx* node);
  // The node of the root's tree at the place; null where the tree holds none of that kind.
  Ctx* in(Ctx* root) const;

  bool operator==(const NodePlace& other) const;
};

// A JavaScript node a stored match keeps: what KeptNode keeps (its text, first and last
// tokens), the file whose tree it comes from and its place there.
class KeptJsNode final : public KeptNode {
 public:
  KeptJsNode(std::string file, std::string text, const KeptSpan& span, NodePlace place);

  const std::string& file() const { return file_; }
  const NodePlace& place() const { return place_; }

  // The node at the place in the tree, found once per tree: rules read the same stored
  // matches again and again while the tree lives.
  Ctx* in(const Node& tree) const;
  // The node in the root's tree when the tree last found in lives on: no other tree of the
  // file can be the one the cache gives it then, and the answer is null for any other root.
  std::optional<const Ctx*> foundIn(const Ctx* root) const {
    if (foundIn_.expired() || foundAt_ != TreeCache::changes()) return std::nullopt;
    return foundRoot_ == root ? found_ : nullptr;
  }
  // The node as a kept one, or null: told by type identity, for the readers ask it of every
  // stored match.
  static const KeptJsNode* of(const Ctx* node) {
    return node && typeid(*node) == typeid(KeptJsNode) ? static_cast<const KeptJsNode*>(node) : nullptr;
  }

 private:
  std::string file_;
  NodePlace place_;
  mutable std::weak_ptr<antlr4::ParserRuleContext> foundIn_;
  mutable const Ctx* foundRoot_ = nullptr;
  mutable Ctx* found_ = nullptr;
  mutable std::uint64_t foundAt_ = 0;
};

}  // namespace tolvane::check::extractors::javascript
