/*
 * Keeps parsed trees within two weight limits and parses again those that are gone. get and put
 * pass a tree to hold, which counts the request, picks a segment, moves the tree to its front and
 * has trim push older ones out to letGo_. Each entry also has a weak pointer, which finds a tree
 * that something else keeps alive. A path must be put before get or peek, whose lookup throws on
 * an unknown one.
 */
#include "check/extractors/TreeCache.h"

#include "check/extractors/ParseAhead.h"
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
      // Where the parses ahead built their trees: the pages let go of serve again.
      ParseAhead::inSharedArena([&] { tree = ParserUtils::parse(text, parser, path); });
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
  if (entries_.count(path)) Changes::bump();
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
  Changes::bump();
  // Has to come before the erase, since it needs the entry to find the tree's segment and place in
  // the list.
  release(it->second);
  entries_.erase(it);
  known_.erase(path);
}

void TreeCache::askedOften(const std::string& path) {
  auto it = entries_.find(path);
  if (it == entries_.end() || it->second.asked >= kOftenAsked) return;
  Entry& entry = it->second;
  // One short of the limit, because hold adds the last count and so moves the tree over. If the
  // tree is gone, the next get does this.
  entry.asked = kOftenAsked - 1;
  if (Node tree = entry.tree.lock()) hold(path, entry, tree);
}

void TreeCache::release(Entry& entry) {
  if (entry.heldIn == Entry::In::NONE) return;
  Segment& held = segment(entry.heldIn);
  held.weight -= entry.weight;
  held.trees.erase(entry.at);
  entry.heldIn = Entry::In::NONE;
}

void TreeCache::hold(const std::string& path, Entry& entry, const Node& tree) {
  if (entry.asked < kOftenAsked) ++entry.asked;
  // With an often bound of 0, the constructor's default, every tree goes to the recent segment.
  const Entry::In in = entry.asked >= kOftenAsked && often_.bound > 0 ? Entry::In::OFTEN : Entry::In::RECENT;
  Segment& held = segment(in);
  if (entry.heldIn == in) {
    // Splicing relinks the list node in place, so entry.at stays valid.
    held.trees.splice(held.trees.begin(), held.trees, entry.at);
    entry.at->tree = tree;
  } else {
    release(entry);
    held.trees.push_front({path, tree, entry.weight});
    held.weight += entry.weight;
    entry.at = held.trees.begin();
    entry.heldIn = in;
  }
  trim(held);
}

void TreeCache::trim(Segment& held) {
  // The tree just used, at the front, stays whatever its weight.
  while (held.weight > held.bound && held.trees.size() > 1) {
    Held& last = held.trees.back();
    held.weight -= last.weight;
    // Marks entry.at as no longer usable, and reads the path before the next line moves it away.
    entries_.at(last.path).heldIn = Entry::In::NONE;
    // The list still owns the tree, so peek finds it at least until takeLetGo hands it over.
    letGo_.emplace_back(std::move(last.path), std::move(last.tree));
    held.trees.pop_back();
  }
}

}  // namespace tolvane::check::extractors
