#pragma once

#include <string>
#include <vector>

#include "check/platform/Seq.h"

namespace tolvane::check::managers {

// One discovered project of the working directory: it lists source files and
// names the languages it owns.
class ProjectManager {
 public:
  virtual ~ProjectManager() = default;

  // Files under the manager's roots whose lower-cased name ends with one of the
  // extensions (each with its leading dot), after the built-in and user exclusions,
  // in walk order; paths are written as the root they were found under
  // ("./src/App.java" below the working directory, absolute below a module root).
  // A walk that fails with an I/O error fails when pulled.
  virtual platform::Seq<std::string> findSourceFiles(const std::vector<std::string>& extensions) = 0;

  // The language keys assigned to this manager, in the fixed key order.
  virtual std::vector<std::string> getDetectedLanguages() = 0;
};

}  // namespace tolvane::check::managers
