#include "check/managers/ModuleSourceRoots.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <set>

#include "check/managers/FileSystem.h"
#include "check/platform/Paths.h"

namespace tolvane::check::managers::ModuleSourceRoots {

namespace {

// Bounds a runaway expansion, for instance through links that lead back into the project.
constexpr int kMaxExaminedDirectories = 2000;

void addOnce(std::vector<std::string>& target, const std::string& path) {
  if (std::find(target.begin(), target.end(), path) == target.end()) target.push_back(path);
}

}  // namespace

bool isModuleName(std::string_view name) { return !name.empty() && name.find('\0') == std::string_view::npos; }

bool mayDeclareModules(const std::string& directory) {
  return fs::exists(fs::join(directory, "settings.gradle")) || fs::exists(fs::join(directory, "settings.gradle.kts")) ||
         fs::isRegularFile(fs::join(directory, "pom.xml"));
}

void npmSubProjects(const std::string& directory, const std::string& absoluteRoot,
                    std::vector<std::string>& target) {
  if (fs::isRegularFile(fs::join(directory, "package.json"))) addOnce(target, directory);
  auto names = fs::listNamesIfOpen(directory);
  if (!names) return;
  for (const auto& name : *names) {
    std::string child = fs::join(directory, name);
    if (fs::isDirectory(child) && fs::isWithin(platform::normalizedAbsolute(child), absoluteRoot) &&
        fs::isRegularFile(fs::join(child, "package.json"))) {
      addOnce(target, child);
    }
  }
}

SourceRoots collect(const std::string& root, const ModuleResolver& resolver) {
  std::string absoluteRoot = platform::normalizedAbsolute(root);
  // A module reached through a link is judged by where it really is, as "../x" is.
  std::optional<std::string> realRoot = fs::realPath(absoluteRoot);
  std::vector<std::string> subProjects;
  std::vector<std::string> sourceRoots;
  if (std::string src = fs::join(root, "src"); fs::isDirectory(src)) sourceRoots.push_back(src);

  std::set<std::string> visited;
  std::vector<std::string> stack{root};
  for (int iteration = 0; iteration < kMaxExaminedDirectories && !stack.empty(); ++iteration) {
    std::string directory = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(platform::normalizedAbsolute(directory)).second) continue;
    npmSubProjects(directory, absoluteRoot, subProjects);
    for (const auto& declared : resolver(directory, root)) {
      std::string module = platform::normalizedAbsolute(declared);
      if (!fs::isDirectory(module) || !fs::isWithin(module, absoluteRoot)) continue;
      std::optional<std::string> realModule = fs::realPath(module);
      if (!realModule || !realRoot || !fs::isWithin(*realModule, *realRoot)) continue;
      if (std::string src = fs::join(module, "src"); fs::isDirectory(src)) sourceRoots.push_back(src);
      if (mayDeclareModules(module)) stack.push_back(module);
    }
  }
  // Stopping at the limit loses the modules not yet examined: say so, naming the first.
  while (!stack.empty() && visited.count(platform::normalizedAbsolute(stack.back()))) stack.pop_back();
  if (!stack.empty()) {
    fs::printOnce("module discovery stops after " + std::to_string(kMaxExaminedDirectories) +
                  " directories \xE2\x80\x94 " + stack.back() + " and the modules after it are not scanned");
  }
  return {std::move(sourceRoots), std::move(subProjects)};
}

std::vector<std::string> disjunctUnion(const std::vector<std::string>& first,
                                       const std::vector<std::string>& second) {
  std::vector<std::string> kept;
  std::vector<std::string> keptAbsolute;
  std::set<std::string> seen;
  for (const auto* list : {&first, &second}) {
    for (const auto& path : *list) {
      std::string absolute = platform::normalizedAbsolute(path);
      if (!seen.insert(absolute).second) continue;
      kept.push_back(path);
      keptAbsolute.push_back(std::move(absolute));
    }
  }
  std::vector<std::string> result;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    bool nested = false;
    for (std::size_t j = 0; j < kept.size() && !nested; ++j) {
      nested = j != i && fs::isWithin(keptAbsolute[i], keptAbsolute[j]);
    }
    if (!nested) result.push_back(kept[i]);
  }
  return result;
}

}  // namespace tolvane::check::managers::ModuleSourceRoots
