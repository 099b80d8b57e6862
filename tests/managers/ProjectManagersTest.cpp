/*
 * Checks which managers a directory's marker files bring up and how detected languages are then
 * divided among them. The first tests run the whole detection on real directories; the last ones
 * feed managers with fixed languages straight into the ownership step. A manager that loses some
 * of its languages comes back inside a narrowing wrapper, one that loses all of them is dropped,
 * and one that loses nothing is returned as it was. The helpers reduce a result to kind names and
 * language lists so that both can be compared at once.
 */
#include "check/managers/ProjectManagers.h"

#include <gtest/gtest.h>

#include <typeinfo>

#include "TempProject.h"
#include "check/managers/GradleProjectManager.h"
#include "check/managers/MavenProjectManager.h"

namespace tolvane::check::managers {
namespace {

using testing::all;
using Strings = std::vector<std::string>;
using Managers = std::vector<std::shared_ptr<ProjectManager>>;

class ProjectManagersTest : public testing::TempProject {};

// The kind of a manager, "Owned(...)" around the kind of a narrowed one.
std::string kindOf(const ProjectManager& manager) {
  // The wrapper is looked for first, because its own type says nothing about the manager inside;
  // the recursion names that one.
  if (auto* owned = dynamic_cast<const LanguageOwnedProjectManager*>(&manager)) {
    return "Owned(" + kindOf(*owned->wrapped()) + ")";
  }
  // The dynamic type must match exactly, so a class derived from one of these kinds gives "Other".
  const std::type_info& type = typeid(manager);
  if (type == typeid(GradleProjectManager)) return "Gradle";
  if (type == typeid(MavenProjectManager)) return "Maven";
  if (type == typeid(GoProjectManager)) return "Go";
  if (type == typeid(DotNetProjectManager)) return "DotNet";
  if (type == typeid(PythonProjectManager)) return "Python";
  if (type == typeid(NpmProjectManager)) return "Npm";
  if (type == typeid(DirectoryProjectManager)) return "Directory";
  return "Other";
}

Strings kinds(const Managers& managers) {
  Strings out;
  for (const auto& manager : managers) out.push_back(kindOf(*manager));
  return out;
}

std::vector<Strings> languages(const Managers& managers) {
  std::vector<Strings> out;
  for (const auto& manager : managers) out.push_back(manager->getDetectedLanguages());
  return out;
}

TEST_F(ProjectManagersTest, MarkersGiveManagersInFixedOrder) {
  struct Case {
    Strings files;
    Strings dirs;
    Strings kinds;
  };
  // Markers count only directly in the root, and several of one kind still give one manager.
  // settings.gradle.kts alone is no marker. Solution and project extensions match in any case, and
  // directories named like a marker count for DotNet and Maven. Without a marker the plain
  // directory manager steps in.
  std::vector<Case> cases = {
      {{}, {}, {"Directory"}},
      {{"build.gradle", "settings.gradle"}, {}, {"Gradle"}},
      {{"settings.gradle"}, {}, {"Gradle"}},
      {{"settings.gradle.kts", "sub/pom.xml"}, {}, {"Directory"}},
      {{"package.json", "setup.cfg", "global.json", "go.mod", "pom.xml", "build.gradle"},
       {},
       {"Gradle", "Maven", "Go", "DotNet", "Python", "Npm"}},
      {{"App.SLN"}, {}, {"DotNet"}},
      {{}, {"Tool.CsProj"}, {"DotNet"}},
      {{"sub/a.sln", "sub/b.csproj"}, {}, {"Directory"}},
      {{"requirements.txt"}, {"pom.xml"}, {"Maven", "Python"}},
      {{"pyproject.toml"}, {}, {"Python"}},
      {{"setup.py", "sub/package.json"}, {}, {"Python"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::string root = "case" + std::to_string(i);
    dir(root);
    for (const auto& path : cases[i].files) file(root + "/" + path);
    for (const auto& path : cases[i].dirs) dir(root + "/" + path);
    EXPECT_EQ(kinds(ProjectManagers::detect(root)), cases[i].kinds) << root;
  }
  // A link whose target does not exist is no marker.
  link("nowhere", "dangling/go.mod");
  EXPECT_EQ(kinds(ProjectManagers::detect("dangling")), Strings{"Directory"});
}

TEST_F(ProjectManagersTest, DetectsInTheWorkingDirectoryOverTheEmptyRoot) {
  file("go.mod");
  file("requirements.txt");
  file("package.json");
  for (const char* path : {"a.py", "b.go", "c.js", "d.ts"}) file(path);
  auto managers = ProjectManagers::detect("");
  EXPECT_EQ(kinds(managers), (Strings{"Owned(Go)", "Owned(Python)", "Owned(Npm)"}));
  // Go, Python and Npm each keep their own language. No manager here owns typescript by kind, so
  // it goes to the first one, Go.
  EXPECT_EQ(languages(managers), (std::vector<Strings>{{"typescript", "go"}, {"python"}, {"javascript"}}));
  // A narrowed manager still lists every file that is asked for.
  EXPECT_EQ(all(managers[1]->findSourceFiles({".js"})), Strings{"./c.js"});
  // Each call makes new managers and sees the markers as they are now.
  file("pom.xml");
  auto again = ProjectManagers::detect("");
  EXPECT_EQ(kinds(again), (Strings{"Owned(Maven)", "Owned(Go)", "Owned(Python)", "Owned(Npm)"}));
  // Maven now stands first and takes typescript, which leaves Go with go alone.
  EXPECT_EQ(languages(again), (std::vector<Strings>{{"typescript"}, {"go"}, {"python"}, {"javascript"}}));
}

TEST_F(ProjectManagersTest, JavaBelongsToGradleEvenWhenGradleFindsNone) {
  file("build.gradle");
  file("pom.xml");
  file("other/App.java");
  auto managers = ProjectManagers::detect("");
  // Maven detects App.java over the whole root, but java is reserved for Gradle as soon as Gradle
  // is present. Maven loses its only language and is dropped; Gradle stays although it found none,
  // since it lost nothing.
  EXPECT_EQ(kinds(managers), Strings{"Gradle"});
  EXPECT_EQ(languages(managers), std::vector<Strings>{{}});

  file("src/Main.java");
  file("tools/x.py");
  auto found = ProjectManagers::detect("");
  EXPECT_EQ(kinds(found), (Strings{"Gradle", "Owned(Maven)"}));
  // x.py lies outside Gradle's source roots, so Maven keeps python and is narrowed instead of
  // dropped.
  EXPECT_EQ(languages(found), (std::vector<Strings>{{"java"}, {"python"}}));
}

TEST_F(ProjectManagersTest, WithoutGradleTheFirstManagerTakesJava) {
  file("pom.xml");
  file("package.json");
  file("src/A.java");
  file("src/b.js");
  file("src/c.ts");
  auto managers = ProjectManagers::detect("");
  EXPECT_EQ(kinds(managers), (Strings{"Owned(Maven)", "Owned(Npm)"}));
  // Without Gradle, java and typescript both go to the first manager; javascript goes to Npm by
  // kind although Maven comes earlier.
  EXPECT_EQ(languages(managers), (std::vector<Strings>{{"java", "typescript"}, {"javascript"}}));
}

// Managers of a given kind that report fixed languages.
template <class Kind>
class Fixed : public Kind {
 public:
  // The base is built over the empty root, but the overridden detection never looks at it.
  // Ownership still sees the real kind through inheritance, while kindOf answers "Other".
  explicit Fixed(Strings languages) : Kind(""), languages_(std::move(languages)) {}
  std::vector<std::string> getDetectedLanguages() override { return languages_; }

 private:
  Strings languages_;
};

TEST(LanguageOwnership, WhenEveryManagerLosesAllTheFirstStaysWhole) {
  // Each language belongs to another manager in the list: python to Python, go to Go, javascript
  // to Npm, dotnet to DotNet. Nobody would be left, so the first manager is kept.
  Managers managers = {std::make_shared<Fixed<MavenProjectManager>>(Strings{"python"}),
                       std::make_shared<Fixed<PythonProjectManager>>(Strings{"go"}),
                       std::make_shared<Fixed<GoProjectManager>>(Strings{"javascript"}),
                       std::make_shared<Fixed<NpmProjectManager>>(Strings{"dotnet"}),
                       std::make_shared<Fixed<DotNetProjectManager>>(Strings{"python"})};
  auto result = ProjectManagers::assignLanguageOwnership(managers);
  ASSERT_EQ(result.size(), 1u);
  // Comparing pointers shows that the manager itself came back, not a wrapper around it.
  EXPECT_EQ(result[0], managers[0]);
  EXPECT_EQ(result[0]->getDetectedLanguages(), Strings{"python"});
}

TEST(LanguageOwnership, FirstClaimAndKindOwnership) {
  // No Go manager is present, so go falls to Maven, its first claimant, and Python keeps only
  // python. Npm loses java, its only language, and disappears. The directory manager reports
  // nothing, loses nothing and stays.
  Managers managers = {std::make_shared<Fixed<GradleProjectManager>>(Strings{"java", "typescript"}),
                       std::make_shared<Fixed<MavenProjectManager>>(Strings{"java", "typescript", "go"}),
                       std::make_shared<Fixed<PythonProjectManager>>(Strings{"go", "python"}),
                       std::make_shared<Fixed<DirectoryProjectManager>>(Strings{}),
                       std::make_shared<Fixed<NpmProjectManager>>(Strings{"java"})};
  auto result = ProjectManagers::assignLanguageOwnership(managers);
  EXPECT_EQ(kinds(result), (Strings{"Other", "Owned(Other)", "Owned(Other)", "Other"}));
  EXPECT_EQ(result[0], managers[0]);
  EXPECT_EQ(result[3], managers[3]);
  EXPECT_EQ(languages(result), (std::vector<Strings>{{"java", "typescript"}, {"go"}, {"python"}, {}}));
}

}  // namespace
}  // namespace tolvane::check::managers
