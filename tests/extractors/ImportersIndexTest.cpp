#include <gtest/gtest.h>

#include <map>

#include "check/extractors/ImportersIndex.h"

namespace {

using tolvane::check::extractors::ImportersIndex;
using tolvane::platform::Pattern;

// The walk of one module's rule: the positions it visits from the start.
std::vector<std::size_t> walk(ImportersIndex& index, const std::string& module, const Pattern* compiled = nullptr) {
  std::vector<std::size_t> out;
  for (std::size_t at = index.next(0, module, compiled); at < index.files().size();
       at = index.next(at + 1, module, compiled)) {
    out.push_back(at);
  }
  return out;
}

using Positions = std::vector<std::size_t>;

// Files whose imports are not known are visited by every module's walk; the known ones only
// by the walks of modules they import, named as they are or matched by the pattern.
TEST(ImportersIndexWalk, VisitsImportersAndFilesNotKnownYet) {
  std::map<std::string, std::vector<std::string>> sites{
      {"a.js", {"lib/db"}}, {"c.js", {"lib/db", "mongodb"}}, {"d.js", {}}, {"e.js", {"lib/dbx"}}};
  ImportersIndex index({"a.js", "b.js", "c.js", "d.js", "e.js"},
                       [&sites](const std::string& path) -> std::optional<std::vector<std::string>> {
                         auto it = sites.find(path);
                         if (it == sites.end()) return std::nullopt;
                         return it->second;
                       });
  ASSERT_TRUE(index.usable());
  EXPECT_EQ(walk(index, "lib/db"), (Positions{0, 1, 2}));
  EXPECT_EQ(walk(index, "mongodb"), (Positions{1, 2}));
  EXPECT_EQ(walk(index, "other"), (Positions{1}));
  const Pattern anyChar = Pattern::compile("lib/db.");
  EXPECT_EQ(walk(index, "lib/db.", &anyChar), (Positions{1, 4}));
  // A file becomes known between walks; a known file is not asked again until it is forgotten.
  sites["b.js"] = {"other"};
  EXPECT_EQ(walk(index, "other"), Positions{1});
  EXPECT_EQ(walk(index, "lib/db"), (Positions{0, 2}));
  sites["d.js"] = {"other"};
  EXPECT_EQ(walk(index, "other"), Positions{1});
  index.forget("d.js");
  EXPECT_EQ(walk(index, "other"), (Positions{1, 3}));
  EXPECT_TRUE(walk(index, "none").empty());
}

TEST(ImportersIndexWalk, APathListedTwiceIsNotWalkedByIndex) {
  ImportersIndex index({"a.js", "a.js"}, [](const std::string&) { return std::nullopt; });
  EXPECT_FALSE(index.usable());
}

}  // namespace
