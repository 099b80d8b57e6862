/*
 * Checks the walk that gathers source roots and npm sub-project roots from a project and its
 * modules, independent of any build tool. The fixture supplies a resolver backed by a table, so a
 * test states what each directory declares and afterwards reads in which order directories were
 * asked. Marker files still have to exist on disk, since they decide whether a module is asked at
 * all. The union of roots and the marker test are also checked on their own.
 */
#include "check/managers/ModuleSourceRoots.h"

#include <gtest/gtest.h>

#include <map>

#include "TempProject.h"
#include "check/platform/Paths.h"

namespace tolvane::check::managers {
namespace {

using Strings = std::vector<std::string>;
using ModuleSourceRoots::SourceRoots;

class ModuleSourceRootsTest : public testing::TempProject {
 protected:
  // A resolver over a table from the absolute form of a directory to what it declares;
  // it records every directory it is asked about.
  ModuleSourceRoots::ModuleResolver table(std::map<std::string, Strings> declared) {
    // The resolver captures the fixture, so it must not outlive the test. It records the spelling
    // it receives but looks up the normalized absolute form, so table keys must be absolute.
    return [this, declared = std::move(declared)](const std::string& directory, const std::string& root) {
      EXPECT_EQ(root, ".");
      asked.push_back(directory);
      auto found = declared.find(platform::normalizedAbsolute(directory));
      return found == declared.end() ? Strings{} : found->second;
    };
  }
  Strings asked;
};

TEST_F(ModuleSourceRootsTest, RootWithoutSourcesOrModules) {
  EXPECT_EQ(ModuleSourceRoots::collect(".", table({})), (SourceRoots{{}, {}}));
  file("package.json");
  // A package.json in the root makes the root itself a sub-project root.
  EXPECT_EQ(ModuleSourceRoots::collect(".", table({})), (SourceRoots{{}, {"."}}));
}

TEST_F(ModuleSourceRootsTest, ModulesInDeclarationOrderNestedOnesLastInFirstOut) {
  for (const char* path : {"src/R.java", "a/src/A.java", "a/settings.gradle", "b/src/B.java", "b/pom.xml",
                           "a/a1/src/A1.java", "b/b1/src/B1.java", "c/src/C.java", "c/build.gradle",
                           "c/c1/src/C1.java"}) {
    file(path);
  }
  // Relative entries resolve against the working directory, not the declaring module: b declares
  // "b/b1", not "b1". The "missing" entry leads back into the root but has no directory, and ".."
  // leaves the root; neither adds anything.
  auto roots = ModuleSourceRoots::collect(
      ".", table({{base_, {"a", abs("b"), "c", "../" + std::filesystem::path(base_).filename().string() + "/missing",
                           ".."}},
                  {abs("a"), {abs("a/a1")}},
                  {abs("b"), {"b/b1"}},
                  {abs("c"), {"c/c1"}}}));
  // The root's own modules come first, in declared order. Since b is expanded before a, b1
  // precedes a1; c1 is absent because c is never asked.
  EXPECT_EQ(roots.sourceRoots,
            (Strings{"./src", abs("a/src"), abs("b/src"), abs("c/src"), abs("b/b1/src"), abs("a/a1/src")}));
  // b is expanded before a; c holds only a build script and is not asked.
  EXPECT_EQ(asked, (Strings{".", abs("b"), abs("a")}));
}

TEST_F(ModuleSourceRootsTest, ModulesOutsideTheRootAreIgnored) {
  file("proj/src/P.java");
  file("shared/src/S.java");
  file("shared/settings.gradle");
  std::filesystem::current_path(abs("proj"));
  // The same outside directory is given in relative and absolute form, so neither spelling gets
  // past the root check.
  auto roots = ModuleSourceRoots::collect(".", table({{abs("proj"), {"../shared", abs("shared")}}}));
  EXPECT_EQ(roots.sourceRoots, Strings{"./src"});
  EXPECT_EQ(asked, Strings{"."});
}

TEST_F(ModuleSourceRootsTest, AnAggregatorListingItselfAddsItsSourcesOnceMore) {
  file("src/R.java");
  file("pom.xml");
  auto roots = ModuleSourceRoots::collect(".", table({{base_, {"."}}}));
  EXPECT_EQ(roots.sourceRoots, (Strings{"./src", abs("src")}));
  // The root is not asked a second time, which is what ends the cycle.
  EXPECT_EQ(asked, Strings{"."});
}

TEST_F(ModuleSourceRootsTest, NpmSubProjectsOneLevelBelowEachExaminedDirectory) {
  for (const char* path : {"web/package.json", "lib/index.js", "deep/x/package.json", "mod/settings.gradle",
                           "mod/ui/package.json", "mod/package.json", ".tools/package.json",
                           "node_modules/package.json", "node_modules/pkg/package.json"}) {
    file(path);
  }
  // lib has no package.json, and deep/x and node_modules/pkg lie two levels below the root, so
  // none of them counts. mod/ui is found because mod is examined as a module.
  auto roots = ModuleSourceRoots::collect(".", table({{base_, {"mod"}}}));
  // No ignore rules here. The root's children come in listing order; "./mod" and the
  // module's own absolute form are two entries.
  ASSERT_EQ(roots.subProjectRoots.size(), 6u);
  // Directory listing order is unspecified, so the root's four children are sorted before
  // comparing.
  EXPECT_EQ(testing::sorted(Strings(roots.subProjectRoots.begin(), roots.subProjectRoots.begin() + 4)),
            (Strings{"./.tools", "./mod", "./node_modules", "./web"}));
  EXPECT_EQ(Strings(roots.subProjectRoots.begin() + 4, roots.subProjectRoots.end()),
            (Strings{abs("mod"), abs("mod/ui")}));
}

TEST_F(ModuleSourceRootsTest, ExpansionStopsAfterTwoThousandDirectories) {
  std::map<std::string, Strings> chain;
  // Each directory declares the next, with the root in place of d0. The root and d1 to d1999 make
  // up the 2000 examined; d2000 is still waiting, and asking it yields d2001 for the message. The
  // chain must be longer than that for the limit to show.
  for (int i = 0; i <= 2100; ++i) {
    std::string name = "d" + std::to_string(i);
    file(name + "/settings.gradle");
    chain[i == 0 ? base_ : abs(name)] = {abs("d" + std::to_string(i + 1))};
  }
  ::testing::internal::CaptureStderr();
  auto roots = ModuleSourceRoots::collect(".", table(chain));
  std::string err = ::testing::internal::GetCapturedStderr();
  // 2000 examined, and the one left waiting looked into to name what it would have added.
  EXPECT_EQ(asked.size(), 2001u);
  EXPECT_EQ(err, "module discovery stops after 2000 directories \xE2\x80\x94 " + abs("d2001") + " is not scanned\n");
  EXPECT_EQ(roots.sourceRoots, Strings{});
}

TEST_F(ModuleSourceRootsTest, DisjunctUnionKeepsFirstSpellingAndDropsNestedRoots) {
  struct Case {
    Strings first;
    Strings second;
    Strings expected;
  };
  // A root nested in another is dropped even if it came first, as app/src is below app. Different
  // spellings of one directory keep the first. "./srcs" survives beside src because whole path
  // components are compared, not string prefixes.
  std::vector<Case> cases = {
      {{"src", abs("app/src")}, {abs("app")}, {"src", abs("app")}},
      {{"./src", abs("a/src")}, {"."}, {"."}},
      {{"./src", abs("src"), "src/../src"}, {}, {"./src"}},
      {{abs("src"), "./src"}, {"./srcs"}, {abs("src"), "./srcs"}},
      {{}, {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ModuleSourceRoots::disjunctUnion(c.first, c.second), c.expected);
  }
}

TEST_F(ModuleSourceRootsTest, WhatMayDeclareModules) {
  file("g/settings.gradle");
  file("k/settings.gradle.kts");
  file("m/pom.xml");
  dir("d/pom.xml");
  dir("s/settings.gradle");
  file("b/build.gradle");
  EXPECT_TRUE(ModuleSourceRoots::mayDeclareModules("g"));
  EXPECT_TRUE(ModuleSourceRoots::mayDeclareModules("k"));
  EXPECT_TRUE(ModuleSourceRoots::mayDeclareModules("m"));
  EXPECT_FALSE(ModuleSourceRoots::mayDeclareModules("d"));
  // Unlike pom.xml, a settings.gradle that is a directory still counts.
  EXPECT_TRUE(ModuleSourceRoots::mayDeclareModules("s"));
  EXPECT_FALSE(ModuleSourceRoots::mayDeclareModules("b"));
}

}  // namespace
}  // namespace tolvane::check::managers
