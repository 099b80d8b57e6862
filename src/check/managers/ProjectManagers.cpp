/*
 * Looks for marker files in a project root, makes one manager per build kind found, and settles
 * which manager speaks for which language so that a language is not scanned twice by competing
 * managers. Detection tests the markers in a fixed order and hands the resulting list to the
 * ownership step, which relies on that order to break ties. A manager that loses some languages is
 * wrapped rather than changed: the wrapper filters the language list and passes file searches
 * straight through. No state is kept between calls apart from a constant owner table.
 */
#include "check/managers/ProjectManagers.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "check/managers/DirectoryProjectManager.h"
#include "check/managers/FileSystem.h"
#include "check/managers/GradleProjectManager.h"
#include "check/managers/MavenProjectManager.h"
#include "check/platform/JavaText.h"

namespace tolvane::check::managers {

LanguageOwnedProjectManager::LanguageOwnedProjectManager(std::shared_ptr<ProjectManager> wrapped,
                                                         std::vector<std::string> kept)
    : wrapped_(std::move(wrapped)), kept_(std::move(kept)) {}

platform::Seq<std::string> LanguageOwnedProjectManager::findSourceFiles(const std::vector<std::string>& extensions) {
  return wrapped_->findSourceFiles(extensions);
}

std::vector<std::string> LanguageOwnedProjectManager::getDetectedLanguages() {
  std::vector<std::string> languages;
  for (auto& language : wrapped_->getDetectedLanguages()) {
    // The filter runs over a fresh answer from the wrapped manager, so a kept language that it no
    // longer reports disappears here too.
    if (std::find(kept_.begin(), kept_.end(), language) != kept_.end()) languages.push_back(std::move(language));
  }
  return languages;
}

namespace ProjectManagers {

namespace {

using ManagerPtr = std::shared_ptr<ProjectManager>;
using KindTest = std::function<bool(const ProjectManager&)>;

template <class Kind>
KindTest isKind() {
  // The test matches the dynamic type, derived classes included. A narrowed wrapper is not one of
  // these kinds, so ownership has to be tested on the original managers and not on wrapped ones.
  return [](const ProjectManager& manager) { return dynamic_cast<const Kind*>(&manager) != nullptr; };
}

// The kind that owns each language; typescript has no owner.
const std::vector<std::pair<std::string, KindTest>>& owners() {
  static const std::vector<std::pair<std::string, KindTest>> table = {
      {"python", isKind<PythonProjectManager>()}, {"dotnet", isKind<DotNetProjectManager>()},
      {"go", isKind<GoProjectManager>()},         {"java", isKind<GradleProjectManager>()},
      {"javascript", isKind<NpmProjectManager>()},
  };
  return table;
}

const KindTest* ownerOf(const std::string& language) {
  for (const auto& [key, test] : owners()) {
    // The pointer stays valid because it refers into the static table, which is never changed
    // after it is built.
    if (key == language) return &test;
  }
  return nullptr;
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

bool present(const std::string& root, const char* name) { return fs::exists(fs::join(root, name)); }

}  // namespace

bool isDotNetProject(const std::string& root) {
  if (present(root, "global.json")) return true;
  // A directory that cannot be listed counts as not being a .NET project, so a failure here does
  // not stop the tests for the other kinds.
  try {
    auto names = fs::listNamesIfOpen(root);
    if (!names) return false;
    for (const auto& name : *names) {
      std::string lower = platform::toLowerRoot(name);
      auto endsWith = [&](std::string_view suffix) {
        // The length is compared first because a name shorter than the suffix would make the
        // subtraction wrap around.
        return lower.size() >= suffix.size() && lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
      };
      if (endsWith(".sln") || endsWith(".csproj")) return true;
    }
  } catch (...) {
    return false;
  }
  return false;
}

bool isPythonProject(const std::string& root) {
  for (const char* marker : {"pyproject.toml", "setup.py", "setup.cfg", "requirements.txt"}) {
    if (present(root, marker)) return true;
  }
  return false;
}

std::vector<ManagerPtr> detect(const std::string& root) {
  std::vector<ManagerPtr> managers;
  if (present(root, "build.gradle") || present(root, "settings.gradle")) {
    managers.push_back(std::make_shared<GradleProjectManager>(root));
  }
  if (present(root, "pom.xml")) managers.push_back(std::make_shared<MavenProjectManager>(root));
  if (present(root, "go.mod")) managers.push_back(std::make_shared<GoProjectManager>(root));
  if (isDotNetProject(root)) managers.push_back(std::make_shared<DotNetProjectManager>(root));
  if (isPythonProject(root)) managers.push_back(std::make_shared<PythonProjectManager>(root));
  if (present(root, "package.json")) managers.push_back(std::make_shared<NpmProjectManager>(root));
  // The fallback manager skips the ownership step, as there is no other manager to compete with
  // it.
  if (managers.empty()) return {std::make_shared<DirectoryProjectManager>(root)};
  return assignLanguageOwnership(managers);
}

std::vector<ManagerPtr> assignLanguageOwnership(const std::vector<ManagerPtr>& managers) {
  std::vector<ManagerPtr> result;
  for (const auto& manager : managers) {
    std::vector<std::string> detected = manager->getDetectedLanguages();
    std::vector<std::string> kept;
    for (const auto& language : detected) {
      const KindTest* owner = ownerOf(language);
      // The null test must come first, since the later operands dereference the owner. Suppose
      // Gradle and Maven both report java: Gradle is the owner and keeps it, while Maven fails the
      // last two tests and loses it. With Maven alone, no Gradle manager is in the list, so Maven
      // keeps java.
      bool owned = owner == nullptr || (*owner)(*manager) ||
                   std::none_of(managers.begin(), managers.end(), [&](const ManagerPtr& m) { return (*owner)(*m); });
      if (!owned) continue;
      // Asking the managers already in the result, narrowed ones included, means that a language
      // dropped by an earlier manager is not counted as claimed. This decides languages without an
      // owner, such as typescript, where the first reporter wins.
      bool claimed = std::any_of(result.begin(), result.end(),
                                 [&](const ManagerPtr& m) { return contains(m->getDetectedLanguages(), language); });
      if (!claimed) kept.push_back(language);
    }
    // Equal sizes mean that nothing was dropped, so the original object goes on without a wrapper.
    // That includes a manager that detected no language at all: zero equals zero and it stays in
    // the list.
    if (kept.size() == detected.size()) {
      result.push_back(manager);
    } else if (!kept.empty()) {
      result.push_back(std::make_shared<LanguageOwnedProjectManager>(manager, std::move(kept)));
    }
  }
  // Taking the front needs a list that is not empty; detection calls this function only with at
  // least one manager.
  if (result.empty()) result.push_back(managers.front());
  return result;
}

}  // namespace ProjectManagers

}  // namespace tolvane::check::managers
