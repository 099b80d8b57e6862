#include "check/extractors/TreeCache.h"

#include "check/platform/Console.h"

namespace tolvane::check::extractors {

Node TreeCache::get(const std::string& path, const std::string& text, const ParserFunction& parser) {
  Entry& entry = entries_.at(path);
  if (entry.failed) return Node();
  Node tree = entry.tree.lock();
  if (!tree) {
    std::vector<platform::ConsoleLine> printedBefore;
    {
      platform::HeldConsole held(printedBefore);
      tree = ParserUtils::parse(text, parser, path);
    }
    ParserUtils::readInputFromCache(tree, text);
    entry.tree = tree;
    ++reparses_;
  }
  hold(path, entry, tree);
  return tree;
}

Node TreeCache::peek(const std::string& path) const { return entries_.at(path).tree.lock(); }

void TreeCache::put(const std::string& path, const Node& tree, std::size_t weight) {
  Entry& entry = entries_[path];
  known_.try_emplace(path);
  entry.failed = !tree;
  entry.tree = tree;
  entry.weight = weight;
  if (tree) hold(path, entry, tree);
}

void TreeCache::erase(const std::string& path) {
  auto it = entries_.find(path);
  if (it == entries_.end()) return;
  if (it->second.held) {
    weightHeld_ -= it->second.weight;
    recent_.erase(it->second.at);
  }
  entries_.erase(it);
  known_.erase(path);
}

void TreeCache::hold(const std::string& path, Entry& entry, const Node& tree) {
  if (entry.held) {
    recent_.splice(recent_.begin(), recent_, entry.at);
    entry.at->tree = tree;
  } else {
    recent_.push_front({path, tree, entry.weight});
    entry.at = recent_.begin();
    entry.held = true;
    weightHeld_ += entry.weight;
  }
  // The tree just used stays, whatever its weight.
  while (weightHeld_ > heldBytes_ && recent_.size() > 1) {
    Held& last = recent_.back();
    weightHeld_ -= last.weight;
    entries_.at(last.path).held = false;
    letGo_.push_back(std::move(last.path));
    recent_.pop_back();
  }
}

}  // namespace tolvane::check::extractors
