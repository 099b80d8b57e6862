/*
 * Lists the source files of a multi-module build by joining cached walks, one per root. scan
 * collects the roots once through the derived class's modules, and findSourceFiles chooses which
 * of them go to listRoots. The walks are obtained before the first file is pulled; the returned
 * sequence then steps through them. A failure while the listing is prepared is handed back as a
 * failing sequence instead of being thrown.
 */
#include "check/managers/ModuleProjectManager.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_map>

#include "check/managers/FileSystem.h"
#include "check/platform/Paths.h"

namespace tolvane::check::managers {

const ModuleSourceRoots::SourceRoots& ModuleProjectManager::scan() {
  // The memo is set only after collect returns, so a scan that throws is tried again at the next
  // call. Returned references point into the memo.
  if (!memo_) {
    memo_ = ModuleSourceRoots::collect(
        root(), [this](const std::string& directory, const std::string& root) { return modules(directory, root); });
  }
  return *memo_;
}

const std::vector<std::string>& ModuleProjectManager::sourceRoots() { return scan().sourceRoots; }

platform::Seq<std::string> ModuleProjectManager::findSourceFiles(const std::vector<std::string>& extensions) {
  try {
    const auto& roots = scan();
    if (std::find(extensions.begin(), extensions.end(), ".java") != extensions.end()) {
      // No disjunct union here: a source root nested in another is walked as well, and its files
      // appear again.
      return listRoots(roots.sourceRoots, extensions);
    }
    return walk(roots.sourceRoots, roots.subProjectRoots, extensions);
  } catch (...) {
    return failingSequence(std::current_exception());
  }
}

platform::Seq<std::string> ModuleProjectManager::walk(const std::vector<std::string>& sourceRoots,
                                                      const std::vector<std::string>& subProjectRoots,
                                                      const std::vector<std::string>& extensions) {
  return listRoots(ModuleSourceRoots::disjunctUnion(sourceRoots, subProjectRoots), extensions);
}

platform::Seq<std::string> ModuleProjectManager::listRoots(const std::vector<std::string>& roots,
                                                           const std::vector<std::string>& extensions) {
  struct Listing {
    FileList files;
    // The prefix of every path in files, cut off to get the part below the root.
    std::string rootText;
    std::string absoluteRoot;
  };
  // The sequence outlives this call, so its state is held by shared pointers; copies of the
  // closure advance the same position.
  auto listings = std::make_shared<std::vector<Listing>>();
  try {
    for (const auto& root : roots) {
      FileList files = cachedFiles(root, extensions);
      std::string absoluteRoot = platform::normalizedAbsolute(root);
      // The part below a root starts with "/", so keeping "/" here would give keys such as "//a".
      if (absoluteRoot == "/") absoluteRoot.clear();
      listings->push_back({std::move(files), fs::canonicalText(root), std::move(absoluteRoot)});
    }
  } catch (...) {
    return failingSequence(std::current_exception());
  }

  // A root given once relative and once absolute (an aggregator that names itself, the
  // Gradle include ':') would hand out each of its files twice under two names.
  auto spellings = std::make_shared<std::unordered_map<std::string, std::string>>();
  auto listing = std::make_shared<std::size_t>(0);
  auto index = std::make_shared<std::size_t>(0);
  return platform::Seq<std::string>([listings, spellings, listing, index]() -> std::optional<std::string> {
    while (*listing < listings->size()) {
      const Listing& current = (*listings)[*listing];
      if (*index >= current.files->size()) {
        ++*listing;
        *index = 0;
        continue;
      }
      const std::string& file = (*current.files)[(*index)++];
      // Root "src" and file "src/a/App.java" give "/a/App.java". An empty root or "/" leaves no
      // leading separator after the cut, so one is added.
      std::string below = current.rootText.empty() || current.rootText.back() == '/'
                              ? "/" + file.substr(current.rootText.size())
                              : file.substr(current.rootText.size());
      auto [seen, added] = spellings->try_emplace(current.absoluteRoot + below, file);
      // With /p as working directory, "src/A.java" and "/p/src/A.java" share the key
      // "/p/src/A.java", and the later spelling is dropped. A repeat in the same spelling passes.
      if (!added && seen->second != file) continue;
      return file;
    }
    return std::nullopt;
  });
}

}  // namespace tolvane::check::managers
