/*
 * Keeps one flag per position in the key's list, so a match is handed out at most once. Both
 * methods fetch the list afresh and lengthen the flags to fit what was appended; this relies on
 * earlier matches keeping their positions.
 */
#include "check/extractors/StoredMatchWalk.h"

#include <unordered_set>

namespace tolvane::check::extractors {

StoredMatchWalk::StoredMatchWalk(StorePtr store, std::string key) : store_(std::move(store)), key_(std::move(key)) {}

MatchList StoredMatchWalk::take(const std::string& file) {
  MatchList out;
  auto list = store_->get(key_);
  if (!list) return out;
  if (taken_.size() < list->size()) taken_.resize(list->size(), false);
  for (std::size_t i : store_->byFile(list).of(file)) {
    if (taken_[i]) continue;
    taken_[i] = true;
    out.push_back((*list)[i]);
  }
  return out;
}

std::vector<std::string> StoredMatchWalk::nextRound(const std::vector<std::string>& listed) {
  // These were open when the last round began and have had their turn. Matches appended since are
  // not among them and stay open.
  for (std::size_t i : roundStart_) taken_[i] = true;
  roundStart_.clear();
  std::vector<std::string> files;
  auto list = store_->get(key_);
  if (!list) return files;
  if (taken_.size() < list->size()) taken_.resize(list->size(), false);
  std::unordered_set<std::string> holding;
  for (std::size_t i = 0; i < list->size(); ++i) {
    if (taken_[i]) continue;
    roundStart_.push_back(i);
    if (const Text& file = (*list)[i].match.sourceFile()) holding.insert(*file);
  }
  // Whatever is still open has no source file, so no round could reach it.
  if (holding.empty()) {
    for (std::size_t i : roundStart_) taken_[i] = true;
    roundStart_.clear();
    return files;
  }
  for (const std::string& file : listed) {
    // Erasing also makes a path listed twice come out once.
    if (holding.erase(file)) files.push_back(file);
  }
  return files;
}

}  // namespace tolvane::check::extractors
