/*
 * Pins down how rule matches become finding lines: which matches survive duplicate removal, which
 * key strings decide that, and how a line is laid out. Rules are built in memory and paired with
 * usages at chosen positions, so no rule file is read here. kept() sends matches through
 * exactViolations and then findingLine, so it covers filter and format together, while the later
 * tests call the key and format helpers on one match.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "check/platform/Failure.h"
#include "check/run/Main.h"
#include "check/violations/Level.h"

namespace tolvane::check::run {
namespace {

using testing::usageAt;
using violations::Level;
using violations::TolvaneCheck;

TolvaneCheck rule(const std::string& file, int number, platform::Text message, platform::Text id = std::nullopt,
                  std::optional<Level> level = std::nullopt) {
  TolvaneCheck::Fields f;
  f.sourceFile = file;
  f.ruleNumber = number;
  f.message = std::move(message);
  f.id = std::move(id);
  f.level = std::move(level);
  return TolvaneCheck(std::move(f));
}

// The order of the result matters to callers: DeDuplication reads entries by index to see which of
// two duplicates survived.
std::vector<std::string> kept(std::vector<Main::CheckMatch> matches) {
  std::vector<std::string> lines;
  for (const auto& m : Main::exactViolations(Main::MatchSeq::of(std::move(matches)))) {
    lines.push_back(Main::findingLine(m));
  }
  return lines;
}

TEST(Findings, DeDuplication) {
  // r1 and r2 differ in number and id but share the message, so they can only be merged by place
  // and message; r3 keeps the place and changes the message.
  auto r1 = rule("builtin:/javascript/mongodb/sdk.yaml", 3, "first", "r1");
  auto r2 = rule("builtin:/javascript/mongodb/sdk.yaml", 4, "first", "r2");
  auto r3 = rule("builtin:/javascript/mongodb/sdk.yaml", 5, "other", "r3");
  auto elsewhere = rule("builtin:/typescript.yaml", 3, "third", "r4");
  auto here = usageAt("./a.js", 2, 4, "coll.watch()");
  // The same rule at the same place twice (a pack run by two gates): once.
  EXPECT_EQ(kept({{r1, here}, {r1, usageAt("./a.js", 2, 4, "coll.watch()")}}).size(), 1u);
  // Two rules with one message at one span: the first; other messages: both.
  auto sameMessage = kept({{r1, here}, {r2, here}, {r3, here}});
  ASSERT_EQ(sameMessage.size(), 2u);
  EXPECT_NE(sameMessage[0].find("sdk.yaml:r1 "), std::string::npos);
  EXPECT_NE(sameMessage[1].find("sdk.yaml:r3 "), std::string::npos);
  // One rule number in two files, one span, different messages: both.
  EXPECT_EQ(kept({{r1, here}, {elsewhere, here}}).size(), 2u);
  // One rule, one span, different node texts: two rule keys, one location key.
  auto node1 = std::make_shared<extractors::SyntheticContext>("a", 2, 4, 2, 9);
  // The node text is part of violationKey but not of duplicateKey, so these two matches pass the
  // first key and are merged by the second.
  auto node2 = std::make_shared<extractors::SyntheticContext>("b", 2, 4, 2, 9);
  Main::CheckMatch m1{r1, extractors::IdentifierUsageInfo("./a.js", std::nullopt, std::nullopt, node1)};
  Main::CheckMatch m2{r1, extractors::IdentifierUsageInfo("./a.js", std::nullopt, std::nullopt, node2)};
  EXPECT_NE(Main::violationKey(m1), Main::violationKey(m2));
  EXPECT_EQ(Main::duplicateKey(m1), Main::duplicateKey(m2));
  EXPECT_EQ(kept({m1, m2}).size(), 1u);
  EXPECT_TRUE(kept({}).empty());
}

TEST(Findings, Keys) {
  auto node = std::make_shared<extractors::SyntheticContext>("x.y()", 1, -1, 3, 7);
  Main::CheckMatch m{rule("builtin:/go.yaml", 9, std::nullopt),
                     extractors::IdentifierUsageInfo(std::nullopt, std::nullopt, std::nullopt, node)};
  // A missing file prints as "null" and a column of -1 is printed unchanged, so the span 1:-1 to
  // 3:7 reads "1:-1-3:7".
  EXPECT_EQ(Main::violationKey(m), "builtin:/go.yaml#9@null:1:-1-3:7:x.y()");
  EXPECT_EQ(Main::duplicateKey(m), "null:1:-1-3:7@null");
}

TEST(Findings, LineFormat) {
  auto node = std::make_shared<extractors::SyntheticContext>("coll.watch()", 12, 4, 12, 16);
  // For a merged source name the line shows just the part after the last '|'.
  Main::CheckMatch m{rule("tolvane-merged:file:/a|file:/b|javascript/mongodb/sdk.yaml", 0, "Change streams",
                          "js-change-stream", Level("SEVERE", 1000)),
                     extractors::IdentifierUsageInfo("./src/app.js", std::nullopt, std::nullopt, node)};
  EXPECT_EQ(Main::findingLine(m),
            "javascript/mongodb/sdk.yaml:js-change-stream ./src/app.js [12:4 .. 12:16] — Change streams [SEVERE]");
  ::testing::internal::CaptureStderr();
  Main::printFindings(m);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), Main::findingLine(m) + "\n");
}

TEST(Findings, RuleIdAndSeverity) {
  EXPECT_EQ(Main::ruleId(rule("f", 7, "m", "js-x")), "js-x");
  EXPECT_EQ(Main::ruleId(rule("f", 7, "m")), "rule#7");
  EXPECT_EQ(Main::ruleId(rule("f", -1, "m")), "rule#-1");
  EXPECT_EQ(Main::ruleId(rule("f", 7, "m", "")), "rule#7");
  // An id made up of whitespace falls back to the rule number. The no-break space below does not
  // count as whitespace, and an id with other text keeps its leading blank.
  EXPECT_EQ(Main::ruleId(rule("f", 7, "m", " \t\u2003\u2028\x1c")), "rule#7");
  EXPECT_EQ(Main::ruleId(rule("f", 7, "m", "\u00a0")), "\u00a0");
  EXPECT_EQ(Main::ruleId(rule("f", 7, "m", " x")), " x");
  EXPECT_EQ(Main::severity(rule("f", 1, "m")), " [INFO]");
  EXPECT_EQ(Main::severity(rule("f", 1, "m", std::nullopt, Level::info())), " [INFO]");
  EXPECT_EQ(Main::severity(rule("f", 1, "m", std::nullopt, Level("WARNING", 900))), " [WARNING]");
}

TEST(Findings, UsageWithoutNodeFails) {
  Main::CheckMatch m{rule("f", 1, "m"), extractors::IdentifierUsageInfo("./a.js", std::nullopt, std::nullopt, nullptr)};
  // The result is not iterated here, so the missing node has to fail inside the call itself.
  EXPECT_THROW(Main::exactViolations(Main::MatchSeq::single(m)), platform::Failure);
}

}  // namespace
}  // namespace tolvane::check::run
