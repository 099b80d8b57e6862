#include "check/managers/MavenProjectManager.h"

#include <set>

#include "check/managers/FileSystem.h"
#include "check/platform/JavaText.h"
#include "check/platform/Regex.h"

namespace tolvane::check::managers {

namespace {

struct ModulePatterns {
  platform::Pattern comment = platform::Pattern::compile(R"((?s)<!--.*?-->)");
  platform::Pattern moduleEntry = platform::Pattern::compile(R"(<module>([^<]+)</module>)");
  platform::Pattern validName = platform::Pattern::compile(R"([A-Za-z0-9._\-/]+)");
};

const ModulePatterns& patterns() {
  static const ModulePatterns compiled;
  return compiled;
}

}  // namespace

std::vector<std::string> MavenProjectManager::mavenModules(const std::string& directory) {
  std::string pom = fs::join(directory, "pom.xml");
  if (!fs::isRegularFile(pom)) return {};
  auto content = fs::readUtf8(pom);
  if (!content) return {};
  const auto& p = patterns();
  platform::Matcher comments(p.comment, *content);
  std::string text = comments.replaceAll("");
  std::vector<std::string> modules;
  std::set<std::string> seen;
  platform::Matcher entries(p.moduleEntry, text);
  while (entries.find()) {
    std::string name = platform::trim(*entries.group(1));
    if (!seen.insert(name).second || !p.validName.matches(name)) continue;
    modules.push_back(fs::join(directory, name));
  }
  return modules;
}

std::vector<std::string> MavenProjectManager::modules(const std::string& directory, const std::string&) {
  return mavenModules(directory);
}

}  // namespace tolvane::check::managers
