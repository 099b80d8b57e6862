#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "check/extractors/ParserUtils.h"

namespace tolvane::check::extractors {

// Files' trees by path. The trees used last, up to a weight of source bytes, are held here;
// any other lives only while something else holds it (a usage, a memo, an index), and stays
// the same tree to everything that still points into it. A tree nothing holds any more is
// parsed again from its text on its next request, its lines held back: they were printed
// at its first parse. Scan thread only.
class TreeCache {
 public:
  explicit TreeCache(std::size_t heldBytes) : heldBytes_(heldBytes) {}

  // Whether the file was parsed, or failed to parse, before.
  bool known(const std::string& path) const { return entries_.count(path) != 0; }
  // The known paths, each with a null tree, for code that asks only whether a file is known.
  const ParseCache& knownPaths() const { return known_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // The tree of a known file, a null one when its parse failed; the text is the one the
  // first parse read.
  Node get(const std::string& path, const std::string& text, const ParserFunction& parser);
  // The known file's tree if something still holds it, without parsing; null otherwise.
  Node peek(const std::string& path) const;
  // Whether the known file's parse failed.
  bool failed(const std::string& path) const { return entries_.at(path).failed; }
  // Records the file's first parse, or its failure as a null tree.
  void put(const std::string& path, const Node& tree, std::size_t weight);
  // Forgets the file: its next request parses it as a new one.
  void erase(const std::string& path);

  // Whether the cache holds the file's tree for itself now.
  bool holds(const std::string& path) const {
    auto it = entries_.find(path);
    return it != entries_.end() && it->second.held;
  }
  // The files whose trees the cache stopped holding since the last call, oldest first.
  std::vector<std::string> takeLetGo() { return std::exchange(letGo_, {}); }

  // How many trees were parsed again.
  std::size_t reparses() const { return reparses_; }

 private:
  struct Held {
    std::string path;
    Node tree;
    std::size_t weight;
  };
  struct Entry {
    std::weak_ptr<antlr4::ParserRuleContext> tree;
    bool failed = false;
    std::size_t weight = 0;
    bool held = false;
    std::list<Held>::iterator at;
  };

  void hold(const std::string& path, Entry& entry, const Node& tree);

  std::size_t heldBytes_;
  std::size_t weightHeld_ = 0;
  std::size_t reparses_ = 0;
  std::map<std::string, Entry> entries_;
  ParseCache known_;
  std::list<Held> recent_;  // most recently used first
  std::vector<std::string> letGo_;
};

}  // namespace tolvane::check::extractors
