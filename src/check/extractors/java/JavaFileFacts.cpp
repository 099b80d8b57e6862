#include "check/extractors/java/JavaFileFacts.h"

#include <mutex>

#include "check/extractors/ParserUtils.h"
#include "check/extractors/SyntheticContext.h"

namespace tolvane::check::extractors::java {

namespace {

// Whether the weak reference is to the very parse the node belongs to. It keeps that
// parse's ownership record, so no later parse can share it, even at the same address.
bool sameParse(const std::weak_ptr<antlr4::ParserRuleContext>& known, const Node& node) {
  return !known.owner_before(node) && !node.owner_before(known);
}

}  // namespace

JavaFileFacts::JavaFileFacts(const Node& tree)
    : index_(std::make_unique<JavaTreeIndex>(tree.get())),
      views_(buildTreeViews(tree, *index_)),
      imports_(std::make_shared<const JavaExtractor::ImportTable>(JavaExtractor::importSites(tree))) {}

std::shared_ptr<JavaFileFacts> JavaFileFacts::of(const Node& tree) {
  struct Known {
    std::weak_ptr<antlr4::ParserRuleContext> tree;
    std::shared_ptr<JavaFileFacts> facts;
  };
  // By root address; an entry whose parse is gone gives way to the tree now there. Facts
  // are made outside the lock: a tree parsed ahead gets them on the thread that parsed it.
  static std::mutex lock;
  static std::map<const antlr4::tree::ParseTree*, Known> known;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto found = known.find(tree.get());
    if (found != known.end() && sameParse(found->second.tree, tree)) return found->second.facts;
  }
  auto made = std::make_shared<JavaFileFacts>(tree);
  std::lock_guard<std::mutex> guard(lock);
  Known& entry = known[tree.get()];
  if (!entry.facts || !sameParse(entry.tree, tree)) entry = {tree, std::move(made)};
  return entry.facts;
}

Node JavaFileFacts::importNode(const Node& tree, std::uint32_t entry) {
  auto found = importNodes_.find(entry);
  if (found != importNodes_.end()) return found->second;
  if (!tree) throw TreeNeeded{};
  Node node = nodeOf(tree, static_cast<antlr4::ParserRuleContext*>(index_->entries()[entry].node));
  // A declaration that error recovery left without a first or last token stays in its tree.
  if (node->getStart() && node->getStop()) {
    node = std::make_shared<SyntheticContext>(ParserUtils::text(node), *node->getStart(), *node->getStop());
  }
  importNodes_.emplace(entry, node);
  return node;
}

}  // namespace tolvane::check::extractors::java
