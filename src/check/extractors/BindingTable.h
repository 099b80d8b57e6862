#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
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
  const std::string* find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
  // Looked up by views too, without a copy of the name.
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
  };
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> index_;
};

}  // namespace tolvane::check::extractors
