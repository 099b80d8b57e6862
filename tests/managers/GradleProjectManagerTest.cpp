/*
 * Checks how Gradle settings scripts turn into modules, and modules into listed files and detected
 * languages. Name collection is tested alone on script text; the other tests build a small project
 * in a temporary working directory. There the manager gets an empty root, which stands for that
 * directory. Files found from the root itself are listed as "./...", those of included modules
 * under absolute names.
 */
#include "check/managers/GradleProjectManager.h"

#include <gtest/gtest.h>

#include "TempProject.h"

namespace tolvane::check::managers {
namespace {

using testing::all;
using testing::sorted;
using Strings = std::vector<std::string>;

class GradleProjectManagerTest : public testing::TempProject {};

TEST(GradleIncludes, NamesOfOneSettingsScript) {
  struct Case {
    const char* script;
    Strings names;
  };
  // Parenthesised includes come before bare ones and duplicates are dropped: the third script
  // gives b and c from its second line, then a from its first. The leading colon is removed, so
  // ':' leaves an empty name, while blank entries vanish. A bare list ends with its line.
  std::vector<Case> cases = {
      {"include ':app', ':lib:core'", {"app", "lib:core"}},
      {"include(\"web\")", {"web"}},
      {"include 'a'\ninclude(\"b\", ':c')\ninclude 'a', \"b\"", {"b", "c", "a"}},
      {"includeBuild(\"x\")\nincludeFlat 'x'\nmyinclude('x')", {}},
      // Any name is a relative path; where it leads is judged later.
      {"include 'my app', 'a\\b', 'a$b', 'a+b', ' app '", {"my app", "a\\b", "a$b", "a+b", "app"}},
      {"include ':m\xC3\xA9', '\xE6\xA8\xA1\xE5\x9D\x97'", {"m\xC3\xA9", "\xE6\xA8\xA1\xE5\x9D\x97"}},
      {"include ' ', ''", {}},
      {"// include 'x'\n/* include 'y'\n include 'z' */ include 'w'", {"w"}},
      {"include ':'", {""}},
      {"include 'a\"", {"a"}},
      {"include app", {}},
      {"include 'a',\n  'next'", {"a"}},
      {"include 'a' // , 'b'\ninclude(':x' /* , 'y' */)", {"x", "a"}},
  };
  for (const auto& c : cases) {
    Strings names;
    GradleProjectManager::collectIncludes(c.script, names);
    EXPECT_EQ(names, c.names) << c.script;
  }
}

TEST_F(GradleProjectManagerTest, IncludedModulesResolveBesideTheScriptThenUnderTheRoot) {
  file("settings.gradle", "include 'x'");
  file("settings.gradle.kts", "include(\"y\", \"x\")");
  dir("x");
  dir("nested/here");
  file("nested/settings.gradle", "include 'x', 'here', 'none'");
  // The Groovy script is read before the Kotlin one, so x comes first and its second mention is
  // dropped.
  EXPECT_EQ(GradleProjectManager::includedModules(".", "."), (Strings{"./x", "./y"}));
  // x has no directory below nested and falls back to the root's; here exists beside the script
  // and is taken there; none exists in neither place and keeps the path beside the script.
  EXPECT_EQ(GradleProjectManager::includedModules(abs("nested"), "."),
            (Strings{"./x", abs("nested/here"), abs("nested/none")}));

  // A script that is not UTF-8 is passed over; the other one still counts.
  file("settings.gradle", "include 'x' // \xff\xfe");
  // The order flips because y and x now both come from the Kotlin script.
  EXPECT_EQ(GradleProjectManager::includedModules(".", "."), (Strings{"./y", "./x"}));
}

TEST_F(GradleProjectManagerTest, ListsOnlyTheSourceRootsOfIncludedModules) {
  file("build.gradle");
  file("src/A.java");
  file("lib/src/B.java");
  file("tools/gen.py");
  GradleProjectManager manager("");
  // Without a settings script lib is no module, so B.java stays out although it lies in a src
  // directory.
  EXPECT_EQ(all(manager.findSourceFiles({".java"})), Strings{"./src/A.java"});
  EXPECT_EQ(all(manager.findSourceFiles({".py"})), Strings{});
  EXPECT_EQ(manager.getDetectedLanguages(), Strings{"java"});

  // A colon inside a name separates directories: ':a:b' leads to a/b.
  file("settings.gradle", "include ':a:b', ':lib'");
  file("a/b/src/C.java");
  GradleProjectManager modular("");
  EXPECT_EQ(all(modular.findSourceFiles({".java"})),
            (Strings{"./src/A.java", abs("a/b/src/C.java"), abs("lib/src/B.java")}));
}

TEST_F(GradleProjectManagerTest, JavaListingWalksEachSourceRootAsListed) {
  // ':' makes the root a module of itself: its sources are not listed again under
  // their absolute name.
  file("settings.gradle", "include ':', 'core', 'mod'");
  file("src/A.java");
  file("src/a.js");
  file("core/src/Core.java");
  file("core/src/core.js");
  // mod/core does not exist, so this name resolves to the root's core and gives core/src its
  // second entry.
  file("mod/settings.gradle", "include 'core'");
  file("mod/src/M.java");
  GradleProjectManager manager("");
  EXPECT_EQ(manager.sourceRoots(),
            (Strings{"./src", abs("src"), abs("core/src"), abs("mod/src"), abs("core/src")}));
  // A module included twice under one name gives its files twice for Java alone.
  EXPECT_EQ(all(manager.findSourceFiles({".java"})),
            (Strings{"./src/A.java", abs("core/src/Core.java"), abs("mod/src/M.java"), abs("core/src/Core.java")}));
  // Other extensions walk a union of the roots, in which the repeated core/src counts once.
  EXPECT_EQ(all(manager.findSourceFiles({".js"})), (Strings{"./src/a.js", abs("core/src/core.js")}));
}

TEST_F(GradleProjectManagerTest, OtherLanguagesAlsoCoverNpmSubProjects) {
  file("build.gradle");
  file("src/A.java");
  file("web/package.json");
  file("web/app.js");
  file("web/src/W.java");
  file("scripts/run.py");
  GradleProjectManager manager("");
  EXPECT_EQ(manager.getDetectedLanguages(), (Strings{"java", "javascript"}));
  EXPECT_EQ(all(manager.findSourceFiles({".js"})), Strings{"./web/app.js"});
  // web has a package.json but is not an included module, so its src is no Java source root.
  EXPECT_EQ(all(manager.findSourceFiles({".java"})), Strings{"./src/A.java"});
  // Without ".java" exactly, the union of all roots is walked.
  EXPECT_EQ(sorted(all(manager.findSourceFiles({".JAVA", ".java ", ".js"}))), Strings{"./web/app.js"});
  // Asking for no extension yields no files rather than all of them.
  EXPECT_EQ(all(manager.findSourceFiles({})), Strings{});
}

TEST_F(GradleProjectManagerTest, IgnoreTestStartsBelowTheProjectRoot) {
  // The project lies below build/.cache, yet its app module is listed, because only the path below
  // the root is tested. vendor is below the root, so V.java is left out.
  std::string project = "build/.cache/proj";
  file(project + "/settings.gradle", "include 'app', 'vendor:lib'");
  file(project + "/app/src/X.java");
  file(project + "/vendor/lib/src/V.java");
  std::filesystem::current_path(abs(project));
  GradleProjectManager manager("");
  EXPECT_EQ(all(manager.findSourceFiles({".java"})), Strings{abs(project + "/app/src/X.java")});
  EXPECT_EQ(manager.getDetectedLanguages(), Strings{"java"});
}

}  // namespace
}  // namespace tolvane::check::managers
