#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/extractors/ParserUtils.h"

namespace tolvane::check::extractors {

// Files' trees by path. The trees used last, up to a weight of source bytes, are held here,
// and apart from them the trees asked for often, up to a weight of their own: rules that walk
// every file once do not push out the few files every rule reads again. Any other tree lives
// only while something else holds it (a usage, a memo, an index), and stays the same tree to
// everything that still points into it. A tree nothing holds any more is parsed again from
// its text on its next request, its lines held back: they were printed at its first parse.
// Scan thread only.
class TreeCache {
 public:
  // A file asked for this many times counts as asked for often.
  static constexpr unsigned kOftenAsked = 4;

  explicit TreeCache(std::size_t heldBytes, std::size_t oftenBytes = 0)
      : recent_{heldBytes, 0, {}}, often_{oftenBytes, 0, {}} {}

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
  // Counts the known file as asked for often from now on, as its caller knows it will be.
  void askedOften(const std::string& path);
  // Forgets the file: its next request parses it as a new one.
  void erase(const std::string& path);

  // Whether the cache holds the file's tree for itself now.
  bool holds(const std::string& path) const {
    auto it = entries_.find(path);
    return it != entries_.end() && it->second.heldIn != Entry::In::NONE;
  }
  // The files whose trees the cache stopped holding since the last call, oldest first, each
  // with its tree: the caller may read it once more before it goes.
  std::vector<std::pair<std::string, Node>> takeLetGo() { return std::exchange(letGo_, {}); }

  // How many trees were parsed again.
  std::size_t reparses() const { return reparses_; }

  // Counts, across every cache, the times a live tree may have stopped being its file's: a
  // cache made, moved or assigned, a known file put again or forgotten. While the count
  // stands, a tree alive is the one its cache gives its file (one parsed again replaced a
  // tree gone).
  static std::uint64_t changes() { return Changes::count.load(std::memory_order_relaxed); }

 private:
  struct Changes {
    static inline std::atomic<std::uint64_t> count{0};
    static void bump() { count.fetch_add(1, std::memory_order_relaxed); }
    Changes() { bump(); }
    Changes(const Changes&) { bump(); }
    Changes(Changes&&) noexcept { bump(); }
    Changes& operator=(const Changes&) {
      bump();
      return *this;
    }
    Changes& operator=(Changes&&) noexcept {
      bump();
      return *this;
    }
  };
  struct Held {
    std::string path;
    Node tree;
    std::size_t weight;
  };
  // Held trees, most recently used first, within a weight.
  struct Segment {
    std::size_t bound;
    std::size_t weight = 0;
    std::list<Held> trees;
  };
  struct Entry {
    std::weak_ptr<antlr4::ParserRuleContext> tree;
    bool failed = false;
    std::size_t weight = 0;
    unsigned asked = 0;
    // The segment that holds the tree, by name: the cache may be moved.
    enum class In { NONE, RECENT, OFTEN } heldIn = In::NONE;
    std::list<Held>::iterator at;
  };

  void hold(const std::string& path, Entry& entry, const Node& tree);
  void release(Entry& entry);
  Segment& segment(Entry::In in) { return in == Entry::In::OFTEN ? often_ : recent_; }
  // Lets go of the segment's least recently used trees past its bound, but the one just used.
  void trim(Segment& held);

  Segment recent_;
  Segment often_;
  std::size_t reparses_ = 0;
  std::unordered_map<std::string, Entry> entries_;
  ParseCache known_;
  std::vector<std::pair<std::string, Node>> letGo_;
  Changes changed_;
};

}  // namespace tolvane::check::extractors
