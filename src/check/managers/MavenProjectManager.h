#pragma once

#include <string>
#include <vector>

#include "check/managers/ModuleProjectManager.h"

namespace tolvane::check::managers {

// A Maven build: modules come from the <module> entries of each "pom.xml"; languages
// are detected over the whole root.
class MavenProjectManager : public ModuleProjectManager {
 public:
  using ModuleProjectManager::ModuleProjectManager;

  // The module directories that the directory's "pom.xml" names, in entry order.
  static std::vector<std::string> mavenModules(const std::string& directory);

 protected:
  std::vector<std::string> modules(const std::string& directory, const std::string& root) override;
};

}  // namespace tolvane::check::managers
