/*
 * Turns the include entries of Gradle settings scripts into candidate module directories by
 * matching patterns on the script text. includedModules feeds both script names into one name
 * list, which collectIncludes fills without repeats, and maps names to paths only afterwards. The
 * returned paths need not exist; ModuleSourceRoots::collect drops those that are no directory
 * inside the root. detectionRoots uses the same memoised scan as the file listing.
 */
#include "check/managers/GradleProjectManager.h"

#include <algorithm>
#include <optional>

#include "check/managers/FileSystem.h"
#include "check/platform/JavaText.h"
#include "check/platform/Regex.h"
#include "check/platform/Utf.h"

namespace tolvane::check::managers {

namespace {

struct IncludePatterns {
  platform::Pattern blockComment = platform::Pattern::compile(R"((?s)/\*.*?\*/)");
  platform::Pattern lineComment = platform::Pattern::compile(R"((?m)//.*$)");
  platform::Pattern includeCall = platform::Pattern::compile(R"(\binclude\s*\(([^)]*)\))");
  // Stopping at "(" leaves include ("a") with an empty capture here, so its names come from the
  // call pattern alone.
  platform::Pattern includeStatement = platform::Pattern::compile(R"((?m)^\s*include\s+([^(\n]*))");
  platform::Pattern quotedName = platform::Pattern::compile(R"(['"]([^'"]+)['"])");
};

const IncludePatterns& patterns() {
  static const IncludePatterns compiled;
  return compiled;
}

std::string removeAll(const platform::Pattern& pattern, const std::string& text) {
  platform::Matcher matcher(pattern, text);
  return matcher.replaceAll("");
}

}  // namespace

void GradleProjectManager::collectIncludes(const std::string& script, std::vector<std::string>& names) {
  const auto& p = patterns();
  std::string text = removeAll(p.lineComment, removeAll(p.blockComment, script));
  for (const auto* include : {&p.includeCall, &p.includeStatement}) {
    platform::Matcher entries(*include, text);
    while (entries.find()) {
      auto arguments = entries.group(1);
      if (!arguments) continue;
      std::string argumentText(*arguments);
      platform::Matcher quoted(p.quotedName, argumentText);
      while (quoted.find()) {
        std::string name = platform::trim(*quoted.group(1));
        if (!ModuleSourceRoots::isModuleName(name)) continue;
        // front() is valid because isModuleName refuses empty names. ":app" and "app" become one
        // name, and ":" becomes the empty name, which later joins to the directory itself.
        if (name.front() == ':') name.erase(name.begin());
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
      }
    }
  }
}

std::vector<std::string> GradleProjectManager::includedModules(const std::string& directory, const std::string& root) {
  std::vector<std::string> names;
  for (const char* script : {"settings.gradle", "settings.gradle.kts"}) {
    std::string path = fs::join(directory, script);
    if (!fs::isRegularFile(path)) continue;
    fs::BuildFileRead read = fs::readBuildFile(path);
    if (read.bytes && !platform::isValidUtf8(*read.bytes)) {
      // Dropping the bytes sends invalid text down the path of an unreadable file: a warning, then
      // the next script.
      read.bytes.reset();
      read.cause = "MalformedInputException: not valid UTF-8";
    }
    if (!read.bytes) {
      fs::warnModulesSkipped(path, read.cause);
      continue;
    }
    collectIncludes(*read.bytes, names);
  }
  std::vector<std::string> modules;
  for (const auto& name : names) {
    std::string relative = name;
    // "libs:core" becomes "libs/core".
    std::replace(relative.begin(), relative.end(), ':', '/');
    std::string beside = fs::join(directory, relative);
    if (fs::isDirectory(beside)) {
      modules.push_back(beside);
      continue;
    }
    // A nested script may name a module by its place under the root.
    std::string underRoot = fs::join(root, relative);
    // When neither place is a directory, the path beside the script is still returned, for collect
    // to reject.
    modules.push_back(fs::isDirectory(underRoot) ? underRoot : beside);
  }
  return modules;
}

std::vector<std::string> GradleProjectManager::modules(const std::string& directory, const std::string& root) {
  return includedModules(directory, root);
}

std::vector<std::string> GradleProjectManager::detectionRoots() {
  const auto& roots = scan();
  return ModuleSourceRoots::disjunctUnion(roots.sourceRoots, roots.subProjectRoots);
}

}  // namespace tolvane::check::managers
