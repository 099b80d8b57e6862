/*
 * Finds the source directories of a multi-module build by following module declarations from the
 * root with an explicit stack. For each directory popped, collect gathers npm packages, asks the
 * resolver for declared modules, records the "src" of those accepted and stacks those that may
 * declare more. Directories still waiting at the limit add to the warning line only, not to the
 * result. disjunctUnion reduces two such lists to directories of which none contains another.
 */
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

// Whether the absolute path is one of the absolute roots or lies inside one.
bool withinAny(const std::string& absolute, const std::set<std::string>& roots) {
  // Cuts the path at each separator from the right: "/a/b/c" is tried as "/a/b/c", "/a/b" and
  // "/a". Whole elements are compared, so "/a/bc" does not count as inside "/a/b". The root "/" is
  // never reached here and is tested after the loop.
  for (std::size_t end = absolute.size(); end != std::string::npos && end > 0; end = absolute.rfind('/', end - 1)) {
    if (roots.count(absolute.substr(0, end))) return true;
  }
  return roots.count("/") > 0;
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
  // A directory that cannot be opened may still have been added itself by the test above; only its
  // children are passed over.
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

  // A declared module is taken when it is a directory that really lies inside the root.
  auto accepted = [&](const std::string& declared) -> std::optional<std::string> {
    std::string module = platform::normalizedAbsolute(declared);
    // Judges the normalised text first, which turns away "../x" leading out of the root. A link
    // inside the root that points outside passes this test and is caught by the real paths below.
    if (!fs::isDirectory(module) || !fs::isWithin(module, absoluteRoot)) return std::nullopt;
    std::optional<std::string> realModule = fs::realPath(module);
    // An unresolvable path counts as a refusal. If the root itself cannot be resolved, no declared
    // module is accepted.
    if (!realModule || !realRoot || !fs::isWithin(*realModule, *realRoot)) return std::nullopt;
    return module;
  };

  // Holds absolute forms, so a module that declares itself or its parent does not make the loop go
  // round.
  std::set<std::string> visited;
  std::set<std::string> reached;  // real paths of the modules taken
  std::vector<std::string> stack{root};
  // Each directory popped uses up one iteration, including a repeat that is skipped at once. The
  // last one stacked is examined first.
  for (int iteration = 0; iteration < kMaxExaminedDirectories && !stack.empty(); ++iteration) {
    std::string directory = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(platform::normalizedAbsolute(directory)).second) continue;
    npmSubProjects(directory, absoluteRoot, subProjects);
    for (const auto& declared : resolver(directory, root)) {
      std::optional<std::string> module = accepted(declared);
      if (!module) continue;
      if (auto real = fs::realPath(*module)) reached.insert(*real);
      if (std::string src = fs::join(*module, "src"); fs::isDirectory(src)) sourceRoots.push_back(src);
      // The module's "src" is already recorded, so only a module that may declare others is
      // stacked; the rest do not count towards the limit.
      if (mayDeclareModules(*module)) stack.push_back(*module);
    }
  }
  // Stopping at the limit, the directories still waiting are never examined: the modules
  // they declare and the npm packages they hold are lost. They are looked into one level
  // deep, so that the line names what is really left out, and is not printed when nothing is.
  std::set<std::string> covered;
  // Entries built on the root may be relative, while withinAny compares absolute texts, so both
  // lists are converted first.
  for (const auto* roots : {&sourceRoots, &subProjects}) {
    for (const auto& path : *roots) covered.insert(platform::normalizedAbsolute(path));
  }
  std::vector<std::string> leftOut;
  std::set<std::string> counted;
  auto leave = [&](const std::string& path) {
    if (counted.insert(platform::normalizedAbsolute(path)).second) leftOut.push_back(path);
  };
  // Goes from the top of the stack down, the order in which the main loop would have popped them;
  // the first one left out is the one named in the line.
  for (auto waiting = stack.rbegin(); waiting != stack.rend(); ++waiting) {
    if (!visited.insert(platform::normalizedAbsolute(*waiting)).second) continue;
    // A separate list, so that packages found here do not slip into the result.
    std::vector<std::string> packages;
    npmSubProjects(*waiting, absoluteRoot, packages);
    for (const auto& package : packages) {
      // A package inside a listed directory is reached by that directory's walk and is not lost.
      if (!withinAny(platform::normalizedAbsolute(package), covered)) leave(package);
    }
    for (const auto& declared : resolver(*waiting, root)) {
      std::optional<std::string> module = accepted(declared);
      if (!module) continue;
      // The same module may have been taken under another path, for instance through a link; real
      // paths show that.
      if (auto real = fs::realPath(*module); real && reached.count(*real)) continue;
      std::string src = fs::join(*module, "src");
      bool unlisted = fs::isDirectory(src) && !withinAny(src, covered);
      // A module whose "src" is already covered still counts when it may declare others, since
      // those would stay unseen.
      if (unlisted || mayDeclareModules(*module)) leave(*module);
    }
  }
  if (!leftOut.empty()) {
    // One entry reads "x is not scanned", two read "x and 1 more module are not scanned", three "x
    // and 2 more modules are not scanned".
    std::size_t more = leftOut.size() - 1;
    std::string what =
        more == 0 ? " is" : " and " + std::to_string(more) + (more == 1 ? " more module are" : " more modules are");
    fs::printOnce("module discovery stops after " + std::to_string(kMaxExaminedDirectories) +
                  " directories \xE2\x80\x94 " + leftOut.front() + what + " not scanned");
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
      // Repeats must go before the nesting test: a directory lies within itself, so two equal
      // entries would each remove the other and both would be lost.
      if (!seen.insert(absolute).second) continue;
      kept.push_back(path);
      keptAbsolute.push_back(std::move(absolute));
    }
  }
  std::vector<std::string> result;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    bool nested = false;
    for (std::size_t j = 0; j < kept.size() && !nested; ++j) {
      // Compares with every kept directory, earlier or later, so the order of the lists does not
      // matter: "/p/a/src" is dropped whether "/p" comes before or after it. Skipping j == i keeps
      // an entry from removing itself.
      nested = j != i && fs::isWithin(keptAbsolute[i], keptAbsolute[j]);
    }
    if (!nested) result.push_back(kept[i]);
  }
  return result;
}

}  // namespace tolvane::check::managers::ModuleSourceRoots
