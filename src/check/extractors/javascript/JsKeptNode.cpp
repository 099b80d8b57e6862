// Nodes of stored matches kept apart from their trees, and found again in the tree the
// parse cache holds for their file.
#include "check/extractors/javascript/JsKeptNode.h"

#include <algorithm>
#include <optional>
#include <limits>
#include <utility>

#include "check/antlr/SlimTokens.h"
#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"

namespace tolvane::check::extractors::javascript {

using namespace tree;
using JS = JavaScriptExtractor;

namespace {

constexpr std::size_t kNoToken = std::numeric_limits<std::size_t>::max();

struct Tokens {
  std::size_t first = kNoToken;
  std::size_t last = kNoToken;
  bool any() const { return first != kNoToken && last != kNoToken && first <= last; }
};

Tokens tokensOf(const Ctx* node) {
  if (!node->start || !node->stop) return {};
  return {node->start->getTokenIndex(), node->stop->getTokenIndex()};
}

// The child as a rule node, null for a token. The descents ask this of every child on their
// way: the two token node types are told by their type identity, not by the general cast.
Ctx* ruleChild(antlr4::tree::ParseTree* child) {
  const std::type_info* type = &typeid(*child);
  if (type == &typeid(antlr::SlimLeaf) || type == &typeid(antlr4::tree::TerminalNodeImpl) ||
      type == &typeid(antlr4::tree::ErrorNodeImpl)) {
    return nullptr;
  }
  return static_cast<Ctx*>(child);
}

// The index of the first token at or after the child: its own token's, or for a rule node
// its first token's (an empty one's is the token after it); none without a start token.
std::optional<std::size_t> placeOf(antlr4::tree::ParseTree* child) {
  const std::type_info* type = &typeid(*child);
  if (type == &typeid(antlr::SlimLeaf)) return static_cast<antlr::SlimLeaf*>(child)->getTokenIndex();
  if (type == &typeid(antlr4::tree::TerminalNodeImpl) || type == &typeid(antlr4::tree::ErrorNodeImpl)) {
    auto* symbol = static_cast<antlr4::tree::TerminalNode*>(child)->getSymbol();
    if (!symbol) return std::nullopt;
    return symbol->getTokenIndex();
  }
  const auto* rule = static_cast<const Ctx*>(child);
  if (!rule->start) return std::nullopt;
  return rule->start->getTokenIndex();
}

// The child that holds every token of [first, last]: children hold disjoint runs of
// tokens, so there is one at most.
Ctx* childHoldingByScan(const Ctx* node, std::size_t first, std::size_t last) {
  for (antlr4::tree::ParseTree* child : node->children) {
    Ctx* rule = ruleChild(child);
    if (!rule) continue;
    const Tokens held = tokensOf(rule);
    if (held.any() && held.first <= first && held.last >= last) return rule;
  }
  return nullptr;
}

// The same, found by halving on the children's places, which a parse lays out in order: the
// holder, if any, is the last child with tokens that starts at or before `first`. Where the
// search finds none, or a child has no place, the scan answers.
Ctx* childHolding(const Ctx* node, std::size_t first, std::size_t last) {
  const auto& children = node->children;
  constexpr std::size_t kScanned = 8;
  if (children.size() <= kScanned) return childHoldingByScan(node, first, last);
  std::size_t low = 0;
  std::size_t high = children.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    const std::optional<std::size_t> at = placeOf(children[middle]);
    if (!at) return childHoldingByScan(node, first, last);
    if (*at <= first) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  for (std::size_t i = low; i-- > 0;) {
    Ctx* rule = ruleChild(children[i]);
    if (!rule) break;
    const Tokens held = tokensOf(rule);
    if (!held.any()) continue;
    if (held.first <= first && held.last >= last) return rule;
    break;
  }
  return childHoldingByScan(node, first, last);
}

Ctx* rootOf(Ctx* node) {
  while (auto* parent = dynamic_cast<Ctx*>(node->parent)) node = parent;
  return node;
}

Ctx* spanned(Ctx* root, const NodePlace& place) {
  const Tokens held = tokensOf(root);
  if (!held.any() || held.first > place.first || held.last < place.last) return nullptr;
  Ctx* node = root;
  while (node) {
    const Tokens at = tokensOf(node);
    if (at.first == place.first && at.last == place.last) break;
    node = childHolding(node, place.first, place.last);
  }
  for (std::uint32_t i = 0; node && i < place.rank; ++i) {
    node = childHolding(node, place.first, place.last);
    if (node) {
      const Tokens at = tokensOf(node);
      if (at.first != place.first || at.last != place.last) node = nullptr;
    }
  }
  return node;
}

Ctx* stepped(Ctx* root, const std::vector<std::uint32_t>& steps) {
  Ctx* node = root;
  for (std::uint32_t step : steps) {
    if (step >= node->children.size()) return nullptr;
    node = ruleChild(node->children[step]);
    if (!node) return nullptr;
  }
  return node;
}

// The live tree of a file: the one the parse cache holds, or a parse made again.
Node liveProgram(const std::string& file) { return JS::parsedProgram(file); }

}  // namespace

NodePlace NodePlace::of(const Ctx* node) {
  NodePlace place;
  place.kind = &typeid(*node);
  Ctx* own = const_cast<Ctx*>(node);
  Ctx* root = rootOf(own);
  const Tokens held = tokensOf(node);
  if (held.any()) {
    place.first = KeptToken::narrow(held.first);
    place.last = KeptToken::narrow(held.last);
    for (auto* parent = dynamic_cast<Ctx*>(node->parent); parent; parent = dynamic_cast<Ctx*>(parent->parent)) {
      const Tokens at = tokensOf(parent);
      if (at.first != held.first || at.last != held.last) break;
      ++place.rank;
    }
    // Error recovery can leave runs of tokens that the chain of holders does not reach.
    if (spanned(root, place) == node) return place;
  }
  place.bySteps = true;
  place.rank = 0;
  for (Ctx* at = own; at != root;) {
    auto* parent = static_cast<Ctx*>(at->parent);
    std::uint32_t index = 0;
    while (index < parent->children.size() && parent->children[index] != at) ++index;
    place.steps.push_back(index);
    at = parent;
  }
  std::reverse(place.steps.begin(), place.steps.end());
  return place;
}

Ctx* NodePlace::in(Ctx* root) const {
  if (!root) return nullptr;
  Ctx* node = bySteps ? stepped(root, steps) : spanned(root, *this);
  return node && kind && typeid(*node) == *kind ? node : nullptr;
}

bool NodePlace::operator==(const NodePlace& other) const {
  return first == other.first && last == other.last && rank == other.rank && steps == other.steps &&
         bySteps == other.bySteps && kind == other.kind;
}

KeptJsNode::KeptJsNode(std::string file, std::string text, const KeptSpan& span, NodePlace place)
    : KeptNode(std::move(text), span), file_(std::move(file)), place_(std::move(place)) {}

Ctx* KeptJsNode::in(const Node& tree) const {
  if (!tree) return nullptr;
  // The root's address alone could be a later tree's: the weak owner tells.
  if (foundRoot_ == tree.get() && !foundIn_.expired()) return found_;
  found_ = place_.in(tree.get());
  foundRoot_ = tree.get();
  foundIn_ = tree;
  foundAt_ = TreeCache::changes();
  return found_;
}

Node JS::keptNode(const Node& node, const Text& file, const Text& other) {
  if (!node || dynamic_cast<const SyntheticContext*>(node.get())) return node;
  Ctx* root = rootOf(node.get());
  for (const Text* candidate : {&file, &other}) {
    if (!*candidate) continue;
    if (!isCachedTree(**candidate, root)) continue;
    NodePlace place = NodePlace::of(node.get());
    // A node no place finds again (one that error recovery left out of its parent's children)
    // stays as it is.
    if (place.in(root) != node.get()) return node;
    return std::make_shared<KeptJsNode>(**candidate, plainText(node.get()), KeptSpan::of(*node), std::move(place));
  }
  // So does a node of a tree the cache does not hold.
  return node;
}

IdentifierUsageInfo JS::keptUsage(const IdentifierUsageInfo& usage) {
  const Node context = keptNode(usage.context(), usage.sourceFile(), std::nullopt);
  std::optional<Identifier> identifier = usage.identifier();
  if (identifier && identifier->definition()) {
    const Node& definition = identifier->definition();
    // A seed's binding is also its use: one kept node stands for both.
    Node kept = definition.get() == usage.context().get()
                    ? context
                    : keptNode(definition, identifier->sourceFile(), usage.sourceFile());
    if (kept.get() != definition.get()) {
      identifier = Identifier(identifier->sourceFile(), identifier->type(), identifier->identifier(), std::move(kept));
    }
  }
  if (context.get() == usage.context().get() && identifier == usage.identifier()) return usage;
  return IdentifierUsageInfo(usage.sourceFile(), std::move(identifier), usage.memberName(), context);
}

Node JS::liveNode(const Node& node) {
  const auto* kept = KeptJsNode::of(node.get());
  if (!kept) return node;
  Node program = liveProgram(kept->file());
  if (!program) return Node();
  return nodeOf(program, kept->in(program));
}

IdentifierUsageInfo JS::liveUsage(const IdentifierUsageInfo& usage) {
  const Node context = liveNode(usage.context());
  std::optional<Identifier> identifier = usage.identifier();
  if (identifier && identifier->definition()) {
    const Node& definition = identifier->definition();
    Node live = definition.get() == usage.context().get() ? context : liveNode(definition);
    if (live.get() != definition.get()) {
      identifier = Identifier(identifier->sourceFile(), identifier->type(), identifier->identifier(), std::move(live));
    }
  }
  if (context.get() == usage.context().get() && identifier == usage.identifier()) return usage;
  return IdentifierUsageInfo(usage.sourceFile(), std::move(identifier), usage.memberName(), context);
}

const Ctx* JS::storedNodeIn(const Node& node, const Ctx* root) {
  const auto* kept = KeptJsNode::of(node.get());
  if (!kept) return node.get();
  if (auto found = kept->foundIn(root)) return *found;
  if (!isCachedTree(kept->file(), root)) return nullptr;
  return kept->in(state().parseTreeCache.peek(kept->file()));
}

bool JS::isCachedTree(const std::string& file, const Ctx* root) {
  const TreeCache& trees = state().parseTreeCache;
  return root && trees.known(file) && trees.peek(file).get() == root;
}

}  // namespace tolvane::check::extractors::javascript
