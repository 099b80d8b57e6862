#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/managers/DirectoryProjectManager.h"
#include "check/managers/ModuleSourceRoots.h"

namespace tolvane::check::managers {

// A build of declared modules (Gradle, Maven): files are listed only under the module
// source roots and, for every language but Java, the npm sub-projects.
class ModuleProjectManager : public DirectoryProjectManager {
 public:
  using DirectoryProjectManager::DirectoryProjectManager;

  // With ".java" among the extensions, the source roots in order, each walked as it
  // stands; otherwise the disjunct union of source and sub-project roots. A file met
  // again under another spelling of its path is left out.
  platform::Seq<std::string> findSourceFiles(const std::vector<std::string>& extensions) override;

  // The module source roots, collected once for the life of the manager.
  const ModuleSourceRoots::SourceRoots& scan();
  const std::vector<std::string>& sourceRoots();

  // The cached walks of the directories of the disjunct union, concatenated.
  platform::Seq<std::string> walk(const std::vector<std::string>& sourceRoots,
                                  const std::vector<std::string>& subProjectRoots,
                                  const std::vector<std::string>& extensions);

 protected:
  virtual std::vector<std::string> modules(const std::string& directory, const std::string& root) = 0;

 private:
  platform::Seq<std::string> listRoots(const std::vector<std::string>& roots,
                                       const std::vector<std::string>& extensions);

  std::optional<ModuleSourceRoots::SourceRoots> memo_;
};

}  // namespace tolvane::check::managers
