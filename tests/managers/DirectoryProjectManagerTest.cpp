/*
 * Builds small directory trees and checks which files a DirectoryProjectManager lists, in what
 * order, and which languages it detects. Each test lays out its files first, then sets exclusions
 * where it needs them, and then asks the manager, because listings and detected languages are kept
 * after the first successful walk. The exclusions are static state that managers share and that
 * takes effect on managers already built. Listings are lazy, so errors of the file system appear
 * when an element is pulled. Results are compared sorted, except where the order of the walk is
 * itself under test.
 */
#include "check/managers/DirectoryProjectManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "TempProject.h"
#include "check/platform/Failure.h"

namespace tolvane::check::managers {
namespace {

using testing::all;
using testing::sorted;
using Strings = std::vector<std::string>;

class DirectoryProjectManagerTest : public testing::TempProject {};

TEST_F(DirectoryProjectManagerTest, ListsByLowerCasedNameAndDropsIgnoredNames) {
  // Ignored names match a whole path element without regard to case, so Build is dropped while
  // builds and distribution stay. The directory src/build.java bears a matching extension but is
  // no file to list.
  for (const char* path : {"src/App.JAVA", "src/b/Lib.java", "src/Notes.txt", "src/App.java.bak", ".git/x/Git.java",
                           "Build/B.java", "dist/D.java", "obj/O.java", "NODE_MODULES/m/N.java", "src/target/T.java",
                           "builds/Kept.java", "distribution/Kept.java", ".Hidden.java", "src/build.java/x.txt"}) {
    file(path);
  }
  DirectoryProjectManager manager("");
  EXPECT_EQ(manager.root(), ".");
  EXPECT_EQ(sorted(all(manager.findSourceFiles({".java"}))),
            (Strings{"./builds/Kept.java", "./distribution/Kept.java", "./src/App.JAVA", "./src/b/Lib.java"}));
  // Only the file name is lower-cased, not the requested extension, so callers must pass
  // extensions in lower case.
  EXPECT_EQ(all(manager.findSourceFiles({".JAVA"})), Strings{});
  EXPECT_EQ(all(manager.findSourceFiles({})), Strings{});
  EXPECT_EQ(manager.getDetectedLanguages(), Strings{"java"});
}

TEST_F(DirectoryProjectManagerTest, WalksDepthFirstInListingOrder) {
  // Enough names that the file system's listing order is unlikely to be sorted order.
  for (int d = 0; d < 6; ++d) {
    for (int f = 0; f < 6; ++f) {
      // Each of p0 to p5 gets six subdirectories beside six files of its own, so the order shows
      // whether the walk enters a directory at once or finishes its siblings first.
      file("p" + std::to_string(d * 7 % 6) + "/q" + std::to_string(f) + "/F" + std::to_string(d * 6 + f) + ".go");
      file("p" + std::to_string(d) + "/G" + std::to_string(f) + ".go");
    }
  }
  Strings expected;
  // The standard iterator enters a directory before it moves on to the next sibling. It serves as
  // the reference here, since the listing order depends on the file system and can't be written
  // down.
  for (auto it = std::filesystem::recursive_directory_iterator("."); it != std::filesystem::recursive_directory_iterator();
       ++it) {
    if (it->is_regular_file()) expected.push_back(it->path().string());
  }
  DirectoryProjectManager manager("");
  EXPECT_EQ(all(manager.findSourceFiles({".go"})), expected);
}

TEST_F(DirectoryProjectManagerTest, DetectsLanguagesInTableOrder) {
  struct Case {
    Strings files;
    Strings languages;
  };
  // The first case names its files in an order unlike that of the expected languages, so the
  // result can't come from the order of creation. The third holds only ignored directories and a
  // dot file and detects nothing.
  std::vector<Case> cases = {
      {{"z.cs", "y.go", "x.py", "w.ts", "v.mjs", "u.java"}, {"java", "javascript", "typescript", "python", "go", "dotnet"}},
      {{"web/app.mjs"}, {"javascript"}},
      {{"node_modules/x/index.js", ".hidden/a.py", ".eslintrc.js"}, {}},
      {{"README.md", "lib/a.JS"}, {"javascript"}},
      {{"Main.CS"}, {"dotnet"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // A root per case keeps the files of one case out of the detection of the next.
    std::string root = "case" + std::to_string(i);
    dir(root);
    for (const auto& path : cases[i].files) file(root + "/" + path);
    EXPECT_EQ(DirectoryProjectManager(root).getDetectedLanguages(), cases[i].languages) << root;
  }
}

TEST_F(DirectoryProjectManagerTest, UserExclusionsDropDirectoriesAndExtensions) {
  for (const char* path : {"src/generated/x.js", "src/deep/GENERATED/y.js", "src/a/b/z.js", "src/app.min.js",
                           "src/app.js", "types.d.ts", "main.ts", "only/lib.MIN.js"}) {
    file(path);
  }
  // Slashes around a directory name are trimmed and case is ignored, so /Generated/ drops both
  // generated and GENERATED. The item a/b still holds a slash and equals no single path element,
  // so src/a/b stays. An extension may come without its leading dot.
  DirectoryProjectManager::setExclusions(Strings{"/Generated/", "a/b", "///"}, Strings{"min.js", "D.TS"});
  DirectoryProjectManager manager("");
  EXPECT_EQ(sorted(all(manager.findSourceFiles({".js"}))), (Strings{"./src/a/b/z.js", "./src/app.js"}));
  EXPECT_EQ(all(manager.findSourceFiles({".ts"})), Strings{"./main.ts"});

  // Excluded extensions take no part in detection.
  DirectoryProjectManager onlyMinified("only");
  EXPECT_EQ(onlyMinified.getDetectedLanguages(), Strings{"javascript"});
  EXPECT_EQ(all(onlyMinified.findSourceFiles({".js"})), Strings{});

  // Absent lists clear both sets; blank items are dropped.
  DirectoryProjectManager::setExclusions(std::nullopt, std::optional(std::vector<platform::Text>{std::nullopt, " "}));
  DirectoryProjectManager cleared("");
  // Six is the number of .js files created above, including both generated ones and both minified
  // ones.
  EXPECT_EQ(all(cleared.findSourceFiles({".js"})).size(), 6u);
  EXPECT_EQ(sorted(all(cleared.findSourceFiles({".ts"}))), (Strings{"./main.ts", "./types.d.ts"}));
}

TEST_F(DirectoryProjectManagerTest, NeverFollowsLinks) {
  file("src/real.java");
  file("elsewhere/Outside.java");
  file("elsewhere/outside.py");
  // The first argument is the target, read relative to the directory that holds the link, hence
  // ../elsewhere for a link inside src.
  link("real.java", "src/linked.java");
  link("../elsewhere", "src/dirlink");
  link("nowhere.java", "src/dangling.java");
  link("nowhere.go", "src/ghost.go");
  link("elsewhere", "rootlink");
  DirectoryProjectManager manager("src");
  // A link to a regular file is listed under its own name. A link to a directory is not entered,
  // and a dangling link is not listed.
  EXPECT_EQ(sorted(all(manager.findSourceFiles({".java", ".go"}))), (Strings{"src/linked.java", "src/real.java"}));
  // Detection counts every entry that is no directory, a dangling link too.
  EXPECT_EQ(manager.getDetectedLanguages(), (Strings{"java", "go"}));

  // The same holds for the root: when it is a link to a directory, nothing below it is read.
  DirectoryProjectManager linkedRoot("rootlink");
  EXPECT_EQ(all(linkedRoot.findSourceFiles({".java"})), Strings{});
  EXPECT_EQ(linkedRoot.getDetectedLanguages(), Strings{});
}

TEST_F(DirectoryProjectManagerTest, CachesEachListingAndTheDetectedLanguages) {
  file("A.java");
  DirectoryProjectManager manager("");
  EXPECT_EQ(all(manager.findSourceFiles({".java", ".js"})), Strings{"./A.java"});
  EXPECT_EQ(manager.getDetectedLanguages(), Strings{"java"});
  file("B.java");
  file("c.py");
  // B.java exists by now, but this list of extensions was walked before and the stored listing
  // answers. The detected languages likewise leave out c.py.
  EXPECT_EQ(all(manager.findSourceFiles({".java", ".js"})), Strings{"./A.java"});
  EXPECT_EQ(manager.getDetectedLanguages(), Strings{"java"});
  // Another order of the extensions, or other excluded extensions, is another listing.
  EXPECT_EQ(sorted(all(manager.findSourceFiles({".js", ".java"}))), (Strings{"./A.java", "./B.java"}));
  file("C.java");
  // No file here ends in .map. The changed exclusions alone lead to a new walk, which finds A, B
  // and C where the stored listing had two.
  DirectoryProjectManager::setExclusions(Strings{}, Strings{".map"});
  EXPECT_EQ(all(manager.findSourceFiles({".js", ".java"})).size(), 3u);
}

TEST_F(DirectoryProjectManagerTest, DirectoriesAboveTheWorkingDirectoryDoNotCount) {
  // Three of these names are ignored by default and the fourth through the exclusion set below.
  // Only path elements from the root downward may count, or a project checked out under such a
  // directory would list nothing.
  for (const char* above : {"build", ".hidden", "node_modules", "Generated"}) {
    std::string project = std::string(above) + "/proj";
    file(project + "/src/A.java");
    std::filesystem::current_path(abs(project));
    DirectoryProjectManager::setExclusions(Strings{"generated"}, Strings{});
    DirectoryProjectManager manager("");
    EXPECT_EQ(all(manager.findSourceFiles({".java"})), Strings{"./src/A.java"}) << above;
    EXPECT_EQ(manager.getDetectedLanguages(), Strings{"java"}) << above;
    // Leaves the project again, so that the next pass doesn't start inside this one.
    std::filesystem::current_path(base_);
  }
}

TEST_F(DirectoryProjectManagerTest, MissingRootFailsWhenPulledAndAFileRootListsNothing) {
  file("plain.java");
  DirectoryProjectManager missing("nothere");
  // A missing root raises nothing here, because the walk begins with the first pull.
  auto files = missing.findSourceFiles({".java"});
  try {
    files.next();
    FAIL() << "no failure";
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.kind(), "UncheckedIOException");
    EXPECT_EQ(platform::describeCause(std::current_exception()),
              "UncheckedIOException: NoSuchFileException: nothere: NoSuchFileException: nothere");
  }
  // Language detection treats a missing root as an empty project, unlike the listing above.
  EXPECT_EQ(missing.getDetectedLanguages(), Strings{});
  EXPECT_EQ(all(DirectoryProjectManager("plain.java").findSourceFiles({".java"})), Strings{});
}

// Exit codes of the unprivileged child: 0 when all went as expected.
int expectAccessDenied(const std::function<void()>& walk, int code) {
  // The result tells the failures apart. With code 10, 10 means another kind of failure or no
  // cause, 11 a cause of another kind, and 12 that the walk ended without failing.
  try {
    walk();
  } catch (const platform::Failure& failure) {
    auto cause = failure.cause();
    if (failure.kind() != "UncheckedIOException" || !cause) return code;
    if (platform::describe(cause).kind != "AccessDeniedException") return code + 1;
    return 0;
  }
  return code + 2;
}

TEST_F(DirectoryProjectManagerTest, UnreadableDirectoryEndsTheWalkUnlessItIsIgnored) {
  file("app/src/A.java");
  lockedDir("app/locked");
  file("vendored/src/A.java");
  lockedDir("vendored/node_modules/pkg");
  lockedDir("vendored/.cache");
  // Permission bits don't stop a privileged user, so the walk runs in an unprivileged child. The
  // child reports through its exit code, with a separate number for each step.
  int code = testing::runUnprivileged([] {
    DirectoryProjectManager app("app");
    auto files = app.findSourceFiles({".java"});  // the call itself does not fail
    // The first pull has to fail already, whether the file system lists src or locked first, so no
    // file may be handed out ahead of the error.
    if (int c = expectAccessDenied([&] { files.next(); }, 10)) return c;
    if (int c = expectAccessDenied([&] { app.getDetectedLanguages(); }, 20)) return c;
    // Nothing was stored: once the directory opens, both walk again.
    if (::chmod("app/locked", 0755) != 0) return 30;
    if (all(app.findSourceFiles({".java"})) != Strings{"app/src/A.java"}) return 31;
    if (app.getDetectedLanguages() != Strings{"java"}) return 32;

    DirectoryProjectManager vendored("vendored");
    // Both locked directories lie under ignored names, node_modules and .cache. They must be
    // skipped before they are opened, or this listing would fail like the one above.
    if (all(vendored.findSourceFiles({".java"})) != Strings{"vendored/src/A.java"}) return 40;
    if (vendored.getDetectedLanguages() != Strings{"java"}) return 41;
    // A start that is ignored itself is not read either.
    DirectoryProjectManager project("");
    if (!all(project.findFiles("vendored/node_modules/pkg", {".java"})).empty()) return 42;
    return 0;
  });
  EXPECT_EQ(code, 0);
}

TEST_F(DirectoryProjectManagerTest, IgnoreTestLooksAtEveryNormalisedElement) {
  DirectoryProjectManager::setExclusions(Strings{"Gen"}, Strings{});
  struct Case {
    const char* path;
    bool ignored;
  };
  // The path is normalised before its elements are tested, so a/build/../b becomes a/b and passes.
  // A leading ./ doesn't count as a hidden name, but .eslintrc.js does, and vendors differs from
  // the ignored vendor.
  for (const Case& c : std::vector<Case>{{"./src/App.java", false},
                                         {"src/.git/x", true},
                                         {"src/Vendor/x", true},
                                         {"src/vendors/x", false},
                                         {"a/GEN/b", true},
                                         {"a/build/../b", false},
                                         {"./.eslintrc.js", true},
                                         {"/abs/bin", true}}) {
    EXPECT_EQ(DirectoryProjectManager::isIgnored(c.path), c.ignored) << c.path;
  }
}

}  // namespace
}  // namespace tolvane::check::managers
