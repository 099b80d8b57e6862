/*
 * Checks how VerdictPatch::load turns a patch file into entries and what it reports about input it
 * cannot use. The parameterised cases write their text to a temporary file, load it while errLines
 * collects the messages, then compare those messages and the number of entries. Two further tests
 * look at the decoded fields and at a path with no file. No list at all is kept apart from an
 * empty list, since a patch whose entries were skipped still loads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CortexTestSupport.h"
#include "check/TestSupport.h"
#include "check/cortex/VerdictPatch.h"

namespace tolvane::check::cortex {
namespace {

using check::testing::TempDir;
using ::testing::ElementsAre;
using testing::errLines;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using violations::Verdict;

// A `~` in an expected line stands for the path of the temporary file, which is known only once
// the test runs. The lines are compared in order.
struct PatchCase {
  std::string name;
  std::string content;
  std::vector<std::string> lines;  // a line ending in "*" is a prefix
  int entries;                     // -1: no list
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PatchCase.
void PrintTo(const PatchCase& c, std::ostream* os) { *os << c.name; }

class PatchLoad : public ::testing::TestWithParam<PatchCase> {};

TEST_P(PatchLoad, MessagesAndEntries) {
  const auto& c = GetParam();
  TempDir dir;
  auto path = dir.write("patch.yaml", c.content).string();
  std::optional<std::vector<VerdictPatch::Entry>> entries;
  auto lines = errLines([&] { entries = VerdictPatch::load(path); });
  // Fatal, because the loop below uses positions in `lines` to index c.lines.
  ASSERT_EQ(lines.size(), c.lines.size()) << (lines.empty() ? "" : lines[0]);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string expected = c.lines[i];
    // The path goes in before the star is handled: "could not parse patch ~: *" becomes a prefix
    // ending just after the path and its colon, so the parser's own wording is not pinned.
    auto at = expected.find('~');
    if (at != std::string::npos) expected.replace(at, 1, path);
    if (expected.back() == '*') {
      EXPECT_THAT(lines[i], StartsWith(expected.substr(0, expected.size() - 1)));
    } else {
      EXPECT_EQ(lines[i], expected);
    }
  }
  if (c.entries < 0) {
    EXPECT_FALSE(entries);
  } else {
    ASSERT_TRUE(entries);
    EXPECT_EQ(static_cast<int>(entries->size()), c.entries);
  }
}

// A blank file gives an empty list without a message, while a file holding just a comment counts
// as having no list. In ItemsNotMappings the text and the number are dropped silently, which
// leaves one entry of three. BadLineAndVec expects a single message, about the line. The names
// become test name suffixes, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Patches, PatchLoad,
    ::testing::Values(
        PatchCase{"Empty", "", {}, 0}, PatchCase{"Blank", "  \n\n", {}, 0},
        PatchCase{"EmptyList", "verdicts: []\n", {}, 0},
        PatchCase{"KeyWithoutValue",
                  "verdicts:\n",
                  {"[cortex-train] patch has no `verdicts` list \u2014 nothing to train"},
                  -1},
        PatchCase{
            "NoVerdictsKey", "other: 1\n", {"[cortex-train] patch has no `verdicts` list \u2014 nothing to train"}, -1},
        PatchCase{"CommentOnly", "# x\n", {"[cortex-train] patch has no `verdicts` list \u2014 nothing to train"}, -1},
        PatchCase{"TopLevelList", "- 1\n", {"[cortex-train] could not parse patch ~: *"}, -1},
        PatchCase{"SyntaxError", "verdicts: [\n", {"[cortex-train] could not parse patch ~: *"}, -1},
        PatchCase{"NotUtf8",
                  "verdicts: []\n#\xC3\n",
                  {"[cortex-train] could not read patch ~: Input is not valid UTF-8"},
                  -1},
        PatchCase{"MissingLine",
                  "verdicts:\n- vec: [1]\n",
                  {"[cortex-train] skipping malformed patch entry: expected number, got null"},
                  0},
        PatchCase{"QuotedLine",
                  "verdicts:\n- line: '12'\n  vec: [1]\n",
                  {"[cortex-train] skipping malformed patch entry: expected number, got 12"},
                  0},
        PatchCase{"QuotedVecItem",
                  "verdicts:\n- line: 1\n  vec: ['1']\n",
                  {"[cortex-train] skipping malformed patch entry: entry missing/invalid vec"},
                  0},
        PatchCase{"BadLineAndVec",
                  "verdicts:\n- line: x\n  vec: 3\n",
                  {"[cortex-train] skipping malformed patch entry: expected number, got x"},
                  0},
        PatchCase{"ItemsNotMappings", "verdicts:\n- text\n- 5\n- line: 1\n  vec: []\n", {}, 1},
        PatchCase{"Json", "{\"verdicts\":[{\"line\":3,\"vec\":[1,2]}]}", {}, 1}),
    [](const auto& info) { return info.param.name; });

TEST(VerdictPatch, EntryFields) {
  TempDir dir;
  auto path =
      dir.write(
             "p.yaml",
             "verdicts:\n"
             "- {verdict: SUPPORTED, sourceFile: a.py, line: 12.9, member: find, exprText: c.find(), vec: [1, 0.5]}\n"
             "- {verdict: 'supported ', line: 1, vec: []}\n"
             "- {verdict: yes, line: 1, vec: []}\n"
             "- {verdict: ok, line: 1, vec: []}\n"
             "- {verdict: true, line: 1, vec: []}\n"
             "- {line: 1, vec: []}\n")
          .string();
  auto entries = VerdictPatch::load(path);
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 6u);
  const auto& first = (*entries)[0];
  EXPECT_EQ(first.verdict, Verdict::SUPPORTED);
  EXPECT_EQ(first.sourceFile, "a.py");
  EXPECT_EQ(first.line, 12);
  EXPECT_EQ(first.member, "find");
  EXPECT_EQ(first.exprText, "c.find()");
  EXPECT_EQ(first.vec, (std::vector<float>{1.0f, 0.5f}));
  EXPECT_EQ((*entries)[1].verdict, Verdict::SUPPORTED);
  EXPECT_EQ((*entries)[1].sourceFile, "");
  for (std::size_t i = 2; i < 6; ++i) EXPECT_EQ((*entries)[i].verdict, Verdict::UNSUPPORTED) << i;
}

TEST(VerdictPatch, MissingFile) {
  TempDir dir;
  const auto path = (dir.path() / "none.yaml").string();
  std::optional<std::vector<VerdictPatch::Entry>> entries;
  auto lines = errLines([&] { entries = VerdictPatch::load(path); });
  EXPECT_FALSE(entries);
  EXPECT_THAT(lines, ElementsAre("[cortex-train] patch not found: " + path + " \u2014 nothing to train"));
}

}  // namespace
}  // namespace tolvane::check::cortex
