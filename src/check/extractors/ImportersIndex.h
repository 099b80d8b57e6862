// The files of one listing by the modules they import.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/managers/ProjectManager.h"
#include "check/platform/Regex.h"

namespace tolvane::check::extractors {

// A rule on a module's exports can use only a file that imports the module, or one whose
// imports are not known yet: its walk jumps from one such file to the next instead of testing
// every file of the listing. A file's imports are known once the extractor has its text and
// its import sites; a file it forgets is unknown again.
class ImportersIndex {
 public:
  // The import sites of a file whose imports are known; none while they are not.
  using KnownSites = std::function<std::optional<std::vector<std::string>>(const std::string& path)>;

  ImportersIndex(std::vector<std::string> files, KnownSites known);

  // A path listed twice would need both places kept: such a listing is walked file by file.
  bool usable() const { return usable_; }
  const std::vector<std::string>& files() const { return files_; }

  // The file's imports are to be asked again.
  void forget(const std::string& path);

  // The first position from `from` on whose file imports the module, named as it is or
  // matched by its compiled pattern, or is not known; files().size() when there is none.
  std::size_t next(std::size_t from, const std::string& module, const platform::Pattern* compiled);

 private:
  struct Matched {
    std::size_t examined = 0;
    std::vector<std::string> modules;
  };
  bool known(std::size_t position);

  std::vector<std::string> files_;
  KnownSites knownSites_;
  std::unordered_map<std::string, std::size_t> positions_;
  std::set<std::size_t> unknown_;
  std::unordered_map<std::string, std::set<std::size_t>> importers_;
  std::vector<std::string> modules_;  // every imported module, first seen first
  std::unordered_map<std::string, Matched> matched_;
  bool usable_ = true;
};

// The listing of a live manager, made by `make` from its files with the extensions on first
// asking and kept; null when the files cannot be listed or walked by index.
template <class Listing, class Make>
std::shared_ptr<Listing> listingOf(std::vector<std::shared_ptr<Listing>>& listings,
                                   const std::shared_ptr<managers::ProjectManager>& manager,
                                   const std::vector<std::string>& extensions, Make make) {
  std::erase_if(listings, [](const auto& listing) { return listing->manager.expired(); });
  for (const auto& listing : listings) {
    if (listing->manager.owner_before(manager) || manager.owner_before(listing->manager)) continue;
    return listing->index.usable() ? listing : nullptr;
  }
  std::vector<std::string> files;
  try {
    files = manager->findSourceFiles(extensions).toVector();
  } catch (...) {
    return nullptr;
  }
  auto listing = std::make_shared<Listing>(make(std::move(files)));
  listings.push_back(listing);
  return listing->index.usable() ? listing : nullptr;
}

}  // namespace tolvane::check::extractors
