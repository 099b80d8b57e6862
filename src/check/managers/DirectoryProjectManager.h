#pragma once

#include <exception>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check/managers/ProjectManager.h"
#include "check/platform/Seq.h"
#include "check/platform/Text.h"

namespace tolvane::check::managers {

// The manager of one root directory: lists source files by walking it, with the
// built-in and user exclusions, and detects the languages whose extensions occur in it.
// Each walk's result is cached for the life of the manager.
class DirectoryProjectManager : public ProjectManager {
 public:
  using FileList = std::shared_ptr<const std::vector<std::string>>;

  explicit DirectoryProjectManager(std::string root);

  platform::Seq<std::string> findSourceFiles(const std::vector<std::string>& extensions) override;
  std::vector<std::string> getDetectedLanguages() override;
  // The directories in which languages are detected.
  virtual std::vector<std::string> detectionRoots();

  // The root as a path: "." for the empty root.
  std::string root() const;

  // The cached walk of one directory for the wanted extensions, in walk order. Paths
  // have the form of `root`. A failed walk fails when the sequence is pulled.
  platform::Seq<std::string> findFiles(const std::string& root, const std::vector<std::string>& extensions);

  // Whether any name element of the lexically normalised path is hidden, a built-in
  // ignored directory name or a user-excluded one.
  static bool isIgnored(std::string_view path);

  // Replaces the user's excluded directory names and extensions for every manager.
  // Either collection may be absent; absent and blank items are dropped.
  static void setExclusions(const std::optional<std::vector<platform::Text>>& directories,
                            const std::optional<std::vector<platform::Text>>& extensions);
  static void setExclusions(const std::vector<std::string>& directories,
                            const std::vector<std::string>& extensions);

  // Language keys with their extensions, in the fixed key order.
  static const std::vector<std::pair<std::string, std::vector<std::string>>>& languageExtensions();

 protected:
  // The cached list behind findFiles; throws the walk's failure.
  FileList cachedFiles(const std::string& root, const std::vector<std::string>& extensions);
  // The known extensions present under the detection roots, walked once.
  const std::set<std::string>& scanPresentExtensions();

  // A sequence over a shared list, copying nothing but the elements handed out.
  static platform::Seq<std::string> sequenceOf(FileList files);
  // A sequence whose first pull raises the failure.
  static platform::Seq<std::string> failingSequence(std::exception_ptr failure);

 private:
  // Whether a walk that starts here sees only ignored entries: the start's own
  // elements below the project root decide.
  bool startIgnored(const std::string& start) const;

  std::string rootText_;
  std::optional<std::set<std::string>> presentExtensions_;
  std::map<std::string, FileList> filesCache_;
};

// Kinds that behave as the plain manager; project detection and language ownership
// tell them apart.
class DotNetProjectManager : public DirectoryProjectManager {
 public:
  using DirectoryProjectManager::DirectoryProjectManager;
};

class GoProjectManager : public DirectoryProjectManager {
 public:
  using DirectoryProjectManager::DirectoryProjectManager;
};

class NpmProjectManager : public DirectoryProjectManager {
 public:
  using DirectoryProjectManager::DirectoryProjectManager;
};

class PythonProjectManager : public DirectoryProjectManager {
 public:
  using DirectoryProjectManager::DirectoryProjectManager;
};

}  // namespace tolvane::check::managers
