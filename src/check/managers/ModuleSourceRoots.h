#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::check::managers {

// The source directories of a multi-module build: each module's "src" and every npm
// sub-project found on the way, following module declarations from the project root.
namespace ModuleSourceRoots {

// The module directories that a directory declares, in declaration order; relative
// paths are taken against the working directory. Called with the directory and the
// project root as the collection received it.
using ModuleResolver = std::function<std::vector<std::string>(const std::string& directory,
                                                              const std::string& root)>;

struct SourceRoots {
  // The "src" directories found, in discovery order; one directory may recur in
  // another form.
  std::vector<std::string> sourceRoots;
  // The npm sub-project directories, each once, in discovery order.
  std::vector<std::string> subProjectRoots;

  bool operator==(const SourceRoots&) const = default;
};

// Entries built on the root keep the root's form; entries found through module
// declarations are absolute and normalised. At most 2000 directories are examined.
SourceRoots collect(const std::string& root, const ModuleResolver& resolver);

// Each directory once (by absolute form, in the form of its first occurrence), first
// list before second, without any directory that lies inside another one kept.
std::vector<std::string> disjunctUnion(const std::vector<std::string>& first,
                                       const std::vector<std::string>& second);

// Whether a declared module name is followed: any text that can name a path (not empty,
// no NUL), in any script or letters; where it leads (an existing directory inside the
// root) is for collect to judge.
bool isModuleName(std::string_view name);

// Whether the directory holds "settings.gradle", "settings.gradle.kts" or a regular "pom.xml".
bool mayDeclareModules(const std::string& directory);

// Adds to `target` (kept in insertion order, without repeats) the directory itself when
// it holds a regular "package.json", then each direct child directory inside
// `absoluteRoot` that holds one.
void npmSubProjects(const std::string& directory, const std::string& absoluteRoot,
                    std::vector<std::string>& target);

}  // namespace ModuleSourceRoots

}  // namespace tolvane::check::managers
