#pragma once

#include <string>
#include <vector>

#include "check/managers/ModuleProjectManager.h"

namespace tolvane::check::managers {

// A Gradle build: modules come from the include entries of "settings.gradle" and
// "settings.gradle.kts"; languages are detected over the module source roots and npm
// sub-projects alone. Owner of java.
class GradleProjectManager : public ModuleProjectManager {
 public:
  using ModuleProjectManager::ModuleProjectManager;

  std::vector<std::string> detectionRoots() override;

  // The candidate module directories that the settings scripts of `directory` include,
  // one per name: under the directory, else under the root when that is a directory.
  static std::vector<std::string> includedModules(const std::string& directory, const std::string& root);
  // Adds the module names that one settings script includes, leading ':' removed.
  static void collectIncludes(const std::string& script, std::vector<std::string>& names);

 protected:
  std::vector<std::string> modules(const std::string& directory, const std::string& root) override;
};

}  // namespace tolvane::check::managers
