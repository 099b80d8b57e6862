/*
 * Checks which modules a pom declares and which files and languages the Maven manager derives from
 * them. Each test writes poms and sources into a temporary working directory and then asks the
 * manager over the empty root. Declared modules are reported even when they lead nowhere or
 * outside the root; the listing step is what leaves those out.
 */
#include "check/managers/MavenProjectManager.h"

#include <gtest/gtest.h>

#include "TempProject.h"

namespace tolvane::check::managers {
namespace {

using testing::all;
using Strings = std::vector<std::string>;

class MavenProjectManagerTest : public testing::TempProject {};

TEST_F(MavenProjectManagerTest, ModuleEntriesInOrderResolvedInsideTheRootOnly) {
  file("proj/pom.xml",
       "<project><modules>\n"
       "  <module> core\n  </module>\n"
       "  <module>web</module>\n"
       "  <module>core</module>\n"
       "  <module>a:b</module><module>a\\b</module><module>a/b</module>\n"
       "  <!-- <module>gone</module> -->\n"
       "  <module>../shared</module>\n"
       "  <module id=\"x\">attr</module><MODULE>upper</MODULE>\n"
       "  <module>cut<!-- note --></module>\n"
       "</modules></project>\n");
  // Sources exist for the rejected entries too, so a module taken by mistake would show up in the
  // listing below.
  for (const char* path : {"proj/src/main/java/R.java", "proj/core/src/C.java", "proj/web/src/W.java",
                           "proj/a/b/src/AB.java", "proj/gone/src/G.java", "shared/src/S.java", "proj/attr/src/X.java",
                           "proj/upper/src/U.java", "proj/cut/src/Cut.java"}) {
    file(path);
  }
  std::filesystem::current_path(abs("proj"));
  // Whitespace around a name is trimmed and the second core dropped. Comments are removed before
  // matching, which loses gone but turns the commented entry into plain cut. A tag with an
  // attribute or in upper case does not match.
  EXPECT_EQ(MavenProjectManager::mavenModules("."),
            (Strings{"./core", "./web", "./a:b", "./a\\b", "./a/b", "./../shared", "./cut"}));
  MavenProjectManager manager("");
  // shared is declared but lies beside the root, so S.java is missing here.
  EXPECT_EQ(all(manager.findSourceFiles({".java"})),
            (Strings{"./src/main/java/R.java", abs("proj/core/src/C.java"), abs("proj/web/src/W.java"),
                     abs("proj/a/b/src/AB.java"), abs("proj/cut/src/Cut.java")}));
}

TEST_F(MavenProjectManagerTest, AnAggregatorListingItselfListsItsFilesOnce) {
  file("pom.xml", "<modules><module>.</module><module>lib</module></modules>");
  file("src/R.java");
  file("lib/pom.xml", "<modules><module>..</module></modules>");
  file("lib/src/L.java");
  MavenProjectManager manager("");
  // "." adds the root's src under its absolute name, and lib's ".." adds it again; the roots keep
  // these repeats, while the file listing gives R.java once, under its first spelling.
  EXPECT_EQ(manager.sourceRoots(), (Strings{"./src", abs("src"), abs("lib/src"), abs("src")}));
  EXPECT_EQ(all(manager.findSourceFiles({".java"})), (Strings{"./src/R.java", abs("lib/src/L.java")}));
}

TEST_F(MavenProjectManagerTest, APomThatIsNotUtf8DeclaresNothing) {
  // The single trailing byte makes the whole pom invalid UTF-8, so even the well-formed entry
  // before it is lost.
  file("pom.xml", "<module>core</module>\xe9");
  file("src/R.java");
  file("core/src/C.java");
  EXPECT_EQ(MavenProjectManager::mavenModules("."), Strings{});
  // A directory named pom.xml is read as a pom without modules, not as an error.
  dir("d/pom.xml");
  EXPECT_EQ(MavenProjectManager::mavenModules("d"), Strings{});
  MavenProjectManager manager("");
  EXPECT_EQ(all(manager.findSourceFiles({".java"})), Strings{"./src/R.java"});
}

TEST_F(MavenProjectManagerTest, DetectsOverTheWholeRootButListsSourceRootsOnly) {
  file("pom.xml");
  file("src/App.java");
  file("scripts/tool.py");
  file("ui/package.json");
  file("ui/main.ts");
  MavenProjectManager manager("");
  EXPECT_EQ(manager.detectionRoots(), Strings{"."});
  // Python is detected because detection covers scripts, but listing does not reach that
  // directory; ui is reached through its package.json.
  EXPECT_EQ(manager.getDetectedLanguages(), (Strings{"java", "typescript", "python"}));
  EXPECT_EQ(all(manager.findSourceFiles({".py"})), Strings{});
  EXPECT_EQ(all(manager.findSourceFiles({".ts"})), Strings{"./ui/main.ts"});
}

}  // namespace
}  // namespace tolvane::check::managers
