/*
 * Lists a project's source files and detects its languages by walking the tree below one root and
 * judging each entry by its name. The user's exclusions are process-wide sets that setExclusions
 * normalises and swaps in, while results are kept per manager. A file search goes through
 * cachedFiles, which walks only on a cache miss, and hands back either the list or the caught
 * failure as a sequence. Language detection runs its own walk and matches the extensions it finds
 * against the language table. Exclusions need to be set before the first detection, because that
 * result is kept.
 */
#include "check/managers/DirectoryProjectManager.h"

#include <atomic>
#include <cstddef>

#include "check/managers/FileSystem.h"
#include "check/platform/JavaText.h"
#include "check/platform/Paths.h"

namespace tolvane::check::managers {

namespace {

using NameSet = std::set<std::string>;
using SharedNames = std::shared_ptr<const NameSet>;

// Names are lower-cased before they are looked up here, so an entry must be written in lower case
// to match.
const NameSet kIgnoredDirs = {"target", "node_modules", "bin", "__pycache__", "dist",
                              "venv",   "vendor",       ".venv", "obj",       "build"};

// Each user set is published whole, so a reader sees the old set or the new one.
std::atomic<SharedNames> extraExcludedDirs{std::make_shared<const NameSet>()};
// Entries are lower case and begin with a dot. A reader that has loaded the pointer keeps its set
// alive even after a newer one is stored.
std::atomic<SharedNames> extraExcludedExtensions{std::make_shared<const NameSet>()};

bool isBlank(const platform::Text& item) { return !item || platform::strip(*item).empty(); }

// The size test comes first because the subtraction would wrap for a suffix longer than the text.
// An empty suffix matches every text.
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The name test of the ignore rule, for one element.
bool elementIgnored(std::string_view name, const NameSet& userDirs) {
  // The dot test also catches "." and "..", so a path that still climbs upwards after
  // normalisation counts as ignored.
  if (name.empty() || name.front() == '.') return true;
  std::string lower = platform::toLowerRoot(name);
  return kIgnoredDirs.count(lower) > 0 || userDirs.count(lower) > 0;
}

// A single file name cannot contain a slash, so an item with one can only match against a whole
// path.
bool anyHoldsSeparator(const std::vector<std::string>& wanted, const NameSet& excluded) {
  for (const auto& item : wanted) {
    if (item.find('/') != std::string::npos) return true;
  }
  for (const auto& item : excluded) {
    if (item.find('/') != std::string::npos) return true;
  }
  return false;
}

std::vector<platform::Text> asTexts(const std::vector<std::string>& items) {
  return std::vector<platform::Text>(items.begin(), items.end());
}

}  // namespace

DirectoryProjectManager::DirectoryProjectManager(std::string root) : rootText_(fs::canonicalText(root)) {}

std::string DirectoryProjectManager::root() const { return rootText_.empty() ? "." : rootText_; }

std::vector<std::string> DirectoryProjectManager::detectionRoots() { return {root()}; }

platform::Seq<std::string> DirectoryProjectManager::findSourceFiles(const std::vector<std::string>& extensions) {
  return findFiles(root(), extensions);
}

// The order of the table is the order in which getDetectedLanguages reports. Extensions must be
// lower case, since they are compared with lower-cased names.
const std::vector<std::pair<std::string, std::vector<std::string>>>& DirectoryProjectManager::languageExtensions() {
  static const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
      {"java", {".java"}},
      {"javascript", {".js", ".javascript", ".cjs", ".mjs"}},
      {"typescript", {".ts"}},
      {"python", {".py"}},
      {"go", {".go"}},
      {"dotnet", {".cs"}},
  };
  return table;
}

// Tests the elements from left to right and stops at the first ignored one. For "/src/Build/a.js"
// the leading slash is dropped, "src" passes, and "Build" is lower-cased to "build", which gives
// true.
bool DirectoryProjectManager::isIgnored(std::string_view path) {
  SharedNames userDirs = extraExcludedDirs.load();
  std::string normalized = platform::normalizeLexically(path);
  std::string_view rest = normalized;
  // Without this the text before the leading slash would be an empty element, which elementIgnored
  // rejects, and every absolute path would be ignored.
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  if (rest.empty()) return false;
  while (true) {
    std::size_t cut = rest.find('/');
    // For the last element cut is npos, and substr then takes all that is left.
    if (elementIgnored(rest.substr(0, cut), *userDirs)) return true;
    if (cut == std::string_view::npos) return false;
    rest.remove_prefix(cut + 1);
  }
}

bool DirectoryProjectManager::startIgnored(const std::string& start) const {
  // Both paths are made absolute and normalised so that the textual prefix test in fs::below
  // compares like with like, for instance when the root is ".".
  std::string absoluteStart = platform::normalizedAbsolute(start);
  std::string projectRoot = platform::normalizedAbsolute(root());
  // Directories above the project do not count, or a project under "build" would list nothing.
  if (auto inside = fs::below(absoluteStart, projectRoot)) return isIgnored(*inside);
  // A start outside the project has all of its own elements judged, as the caller wrote them.
  return isIgnored(start);
}

void DirectoryProjectManager::setExclusions(const std::optional<std::vector<platform::Text>>& directories,
                                            const std::optional<std::vector<platform::Text>>& extensions) {
  auto dirs = std::make_shared<NameSet>();
  if (directories) {
    for (const auto& item : *directories) {
      if (isBlank(item)) continue;
      std::string_view name = *item;
      while (!name.empty() && name.front() == '/') name.remove_prefix(1);
      while (!name.empty() && name.back() == '/') name.remove_suffix(1);
      // Stored in the form elementIgnored looks up: "/Generated/" becomes "generated".
      dirs->insert(platform::toLowerRoot(name));
    }
  }
  auto exts = std::make_shared<NameSet>();
  if (extensions) {
    for (const auto& item : *extensions) {
      if (isBlank(item)) continue;
      std::string extension = platform::toLowerRoot(*item);
      // The blank check above guarantees a first character. "LOG" becomes ".log", while ".log"
      // gets no second dot.
      if (extension.front() != '.') extension.insert(extension.begin(), '.');
      exts->insert(std::move(extension));
    }
  }
  // Both sets are complete before either is stored, so an exception while building them leaves the
  // old exclusions in force.
  extraExcludedDirs.store(std::move(dirs));
  extraExcludedExtensions.store(std::move(exts));
}

void DirectoryProjectManager::setExclusions(const std::vector<std::string>& directories,
                                            const std::vector<std::string>& extensions) {
  setExclusions(std::optional(asTexts(directories)), std::optional(asTexts(extensions)));
}

// The walk runs here, before the sequence is returned; only the report of its failure waits for
// the first pull.
platform::Seq<std::string> DirectoryProjectManager::findFiles(const std::string& root,
                                                             const std::vector<std::string>& extensions) {
  try {
    return sequenceOf(cachedFiles(root, extensions));
  } catch (...) {
    return failingSequence(std::current_exception());
  }
}

DirectoryProjectManager::FileList DirectoryProjectManager::cachedFiles(const std::string& rootPath,
                                                                       const std::vector<std::string>& extensions) {
  // One snapshot serves both the cache key and the filter below, so a concurrent setExclusions
  // cannot file a list under extensions it was not filtered with.
  SharedNames excluded = extraExcludedExtensions.load();
  std::string start = fs::canonicalText(rootPath);
  std::string key = start;
  key.push_back('\0');
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0) key.push_back('\0');
    key += extensions[i];
  }
  key.push_back('\0');
  bool first = true;
  for (const auto& extension : *excluded) {
    if (!first) key.push_back('\0');
    key += extension;
    first = false;
  }
  if (auto cached = filesCache_.find(key); cached != filesCache_.end()) return cached->second;

  auto files = std::make_shared<std::vector<std::string>>();
  if (!startIgnored(start)) {
    SharedNames userDirs = extraExcludedDirs.load();
    // With a separator in a wanted or excluded extension the whole absolute path is
    // compared; otherwise the file's own name gives the same answer.
    bool wholePath = anyHoldsSeparator(extensions, *excluded);
    std::string workingDirectory = wholePath ? platform::toAbsolute("") : "";
    fs::walkBelow(start, [&](const std::string& path, const std::string& name, fs::EntryType type) {
      // Applies to files as well as directories, and comes first so that an ignored directory is
      // never opened.
      if (elementIgnored(name, *userDirs)) return false;
      if (type == fs::EntryType::DIRECTORY) return true;
      // The walk reports links as links, so the target is checked here. A link to a regular file
      // is listed; a link to a directory is neither listed nor entered.
      bool regular = type == fs::EntryType::REGULAR_FILE ||
                     (type == fs::EntryType::SYMBOLIC_LINK && fs::isRegularFile(path));
      if (!regular) return false;
      std::string subject;
      if (wholePath) {
        // With the working directory /work, the path src/App.js is tested as /work/src/app.js, so
        // a wanted "/app.js" matches it.
        subject = platform::toLowerRoot(path.front() == '/' ? path : workingDirectory + "/" + path);
      } else {
        subject = platform::toLowerRoot(name);
      }
      bool wanted = false;
      for (const auto& extension : extensions) {
        // The subject is lower-cased but the wanted extension is used as given, so callers must
        // pass lower case.
        if (endsWith(subject, extension)) {
          wanted = true;
          break;
        }
      }
      if (!wanted) return false;
      // Exclusion wins over a match: with ".js" wanted and ".min.js" excluded, app.min.js is
      // dropped.
      for (const auto& extension : *excluded) {
        if (endsWith(subject, extension)) return false;
      }
      files->push_back(path);
      return false;
    });
  } else {
    // Nothing below an ignored start is listed, nor read; a missing start still fails.
    fs::requireEntry(start);
  }
  // Reached only if the walk did not throw, so a failure is not cached and the next call tries
  // again.
  FileList stored = std::move(files);
  filesCache_.emplace(std::move(key), stored);
  return stored;
}

// The result is stored only after all roots are walked; an exception on the way leaves it unset,
// and the next call scans again.
const std::set<std::string>& DirectoryProjectManager::scanPresentExtensions() {
  if (presentExtensions_) return *presentExtensions_;
  std::set<std::string> present;
  SharedNames userDirs = extraExcludedDirs.load();
  for (const auto& directory : detectionRoots()) {
    // A detection root that is missing or not a directory is passed over here, whereas cachedFiles
    // fails on a missing start.
    if (!fs::isDirectory(directory) || startIgnored(directory)) continue;
    fs::walkBelow(directory, [&](const std::string& path, const std::string& name, fs::EntryType type) {
      if (elementIgnored(name, *userDirs)) return false;
      if (type == fs::EntryType::DIRECTORY) return true;
      // A link to a directory may be named like a source file, so it is ruled out. A dangling link
      // still counts by its name.
      if (type == fs::EntryType::SYMBOLIC_LINK && fs::isDirectory(path)) return false;
      std::string lower = platform::toLowerRoot(name);
      for (const auto& [language, extensions] : languageExtensions()) {
        for (const auto& extension : extensions) {
          if (endsWith(lower, extension)) present.insert(extension);
        }
      }
      return false;
    });
  }
  presentExtensions_ = std::move(present);
  return *presentExtensions_;
}

std::vector<std::string> DirectoryProjectManager::getDetectedLanguages() {
  const auto& present = scanPresentExtensions();
  std::vector<std::string> languages;
  for (const auto& [language, extensions] : languageExtensions()) {
    for (const auto& extension : extensions) {
      // One extension is enough, and the break keeps a language from being listed twice when both
      // .js and .mjs occur.
      if (present.count(extension) > 0) {
        languages.push_back(language);
        break;
      }
    }
  }
  return languages;
}

platform::Seq<std::string> DirectoryProjectManager::sequenceOf(FileList files) {
  // The counter lives on the heap because the lambda's own captures are const; copies of the
  // lambda therefore share one position.
  auto next = std::make_shared<std::size_t>(0);
  return platform::Seq<std::string>([files = std::move(files), next]() -> std::optional<std::string> {
    if (*next >= files->size()) return std::nullopt;
    return (*files)[(*next)++];
  });
}

platform::Seq<std::string> DirectoryProjectManager::failingSequence(std::exception_ptr failure) {
  return platform::Seq<std::string>([failure]() -> std::optional<std::string> { std::rethrow_exception(failure); });
}

}  // namespace tolvane::check::managers
