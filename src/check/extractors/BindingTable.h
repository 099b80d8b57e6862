#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvane::check::extractors {

// Names to texts, iterated in the order first bound; a later write replaces the value
// in place. The per-file binding table of the textual extractors.
class BindingTable {
 public:
  void bind(const std::string& name, const std::string& value) {
    auto [it, added] = index_.emplace(name, entries_.size());
    if (added) {
      entries_.emplace_back(name, value);
    } else {
      entries_[it->second].second = value;
    }
  }
  const std::string* find(const std::string& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace tolvane::check::extractors
