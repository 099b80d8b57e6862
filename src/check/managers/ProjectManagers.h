#pragma once

#include <memory>
#include <string>
#include <vector>

#include "check/managers/ProjectManager.h"

namespace tolvane::check::managers {

// A manager narrowed to some of its languages; its files are the wrapped manager's.
class LanguageOwnedProjectManager : public ProjectManager {
 public:
  LanguageOwnedProjectManager(std::shared_ptr<ProjectManager> wrapped, std::vector<std::string> kept);

  platform::Seq<std::string> findSourceFiles(const std::vector<std::string>& extensions) override;
  // The wrapped manager's languages that are kept, in its order, asked anew each time.
  std::vector<std::string> getDetectedLanguages() override;

  const std::shared_ptr<ProjectManager>& wrapped() const { return wrapped_; }

 private:
  std::shared_ptr<ProjectManager> wrapped_;
  std::vector<std::string> kept_;
};

// Finds the project kinds of a directory from their marker files and gives each
// language to one manager.
namespace ProjectManagers {

// The managers of the root, never empty, in the order Gradle, Maven, Go, .NET, Python,
// npm as far as their markers are present; one plain directory manager when none is.
// Every call tests the markers anew and makes new managers. The scan passes the empty
// path, the working directory.
std::vector<std::shared_ptr<ProjectManager>> detect(const std::string& root);

// Keeps each language with its owning kind when one was detected, else with the first
// manager that reports it; a manager that keeps only some is narrowed, one that keeps
// none is left out. With nothing left, the first manager alone.
std::vector<std::shared_ptr<ProjectManager>> assignLanguageOwnership(
    const std::vector<std::shared_ptr<ProjectManager>>& managers);

// "global.json", or a direct entry whose name ends with ".sln" or ".csproj" in any case.
bool isDotNetProject(const std::string& root);
// "pyproject.toml", "setup.py", "setup.cfg" or "requirements.txt".
bool isPythonProject(const std::string& root);

}  // namespace ProjectManagers

}  // namespace tolvane::check::managers
