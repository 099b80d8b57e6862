/*
 * Finds the next position in a listing whose file may import a module. Files start out unknown;
 * next() asks for the sites of unknown files from its start on and files the answers by module,
 * while forget() makes a file unknown again.
 */
#include "check/extractors/ImportersIndex.h"

#include <algorithm>

namespace tolvane::check::extractors {

ImportersIndex::ImportersIndex(std::vector<std::string> files, KnownSites known)
    : files_(std::move(files)), knownSites_(std::move(known)) {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    // On a duplicate path emplace keeps the first position, so forget() could not reach the
    // second.
    if (!positions_.emplace(files_[i], i).second) usable_ = false;
    unknown_.insert(unknown_.end(), i);
  }
}

void ImportersIndex::forget(const std::string& path) {
  // Where the file was filed as an importer it stays: those places are tested as they come.
  if (auto it = positions_.find(path); it != positions_.end()) unknown_.insert(it->second);
}

bool ImportersIndex::known(std::size_t position) {
  std::optional<std::vector<std::string>> sites = knownSites_(files_[position]);
  if (!sites) return false;
  for (const std::string& module : *sites) {
    auto [entry, fresh] = importers_.try_emplace(module);
    if (fresh) modules_.push_back(module);
    entry->second.insert(position);
  }
  return true;
}

std::size_t ImportersIndex::next(std::size_t from, const std::string& module, const platform::Pattern* compiled) {
  auto u = unknown_.lower_bound(from);
  while (u != unknown_.end() && known(*u)) u = unknown_.erase(u);
  // The first file still unknown bounds the answer, so the files after it were not asked.
  std::size_t found = u == unknown_.end() ? files_.size() : *u;
  Matched& matched = matched_[module];
  // Modules are only appended: with 5 examined and 7 listed, just the last two are tested.
  for (; matched.examined < modules_.size(); ++matched.examined) {
    const std::string& imported = modules_[matched.examined];
    if (imported == module || (compiled && compiled->matches(imported))) matched.modules.push_back(imported);
  }
  for (const std::string& imported : matched.modules) {
    const std::set<std::size_t>& importers = importers_[imported];
    auto it = importers.lower_bound(from);
    if (it != importers.end()) found = std::min(found, *it);
  }
  return found;
}

}  // namespace tolvane::check::extractors
