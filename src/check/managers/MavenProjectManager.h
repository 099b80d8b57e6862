#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/managers/ModuleProjectManager.h"

namespace tolvane::check::managers {

// A Maven build: modules come from the <module> entries of each "pom.xml"; languages
// are detected over the whole root.
class MavenProjectManager : public ModuleProjectManager {
 public:
  using ModuleProjectManager::ModuleProjectManager;

  // The module directories that the directory's "pom.xml" names, in entry order.
  // A pom that cannot be read or decoded gives none, with one warning line.
  static std::vector<std::string> mavenModules(const std::string& directory);

  // The pom's text in the encoding its byte-order mark or XML declaration names (UTF-8,
  // ISO-8859-1, US-ASCII, UTF-16 with a byte-order mark; UTF-8 when none is named), or
  // none with the cause set.
  static std::optional<std::string> decodePom(std::string_view bytes, std::string& cause);

 protected:
  std::vector<std::string> modules(const std::string& directory, const std::string& root) override;
};

}  // namespace tolvane::check::managers
