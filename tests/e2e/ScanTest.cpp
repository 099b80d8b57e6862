/*
 * Runs the real binary over fixture projects and pins its error output: which rules are timed and
 * in what order, and what happens when a rules location cannot be loaded. The timing tests split
 * the output into rule ids and remaining lines and check both, so an unexpected line fails them
 * too. The tests on rules locations compare the plain lines and the exit code.
 */
#include <gtest/gtest.h>

#include "Runner.h"

namespace tolvane::e2e {
namespace {

// Ends in a slash because the tests append the fixture's name directly.
const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";
const std::string kBuiltinRules = std::string("file:") + TOLVANE_SOURCE_DIR + "/resources";

// The display ids of the RULETIME lines, in order; every other line is returned in `rest`.
std::vector<std::string> timedIds(const std::string& err, std::vector<std::string>& rest) {
  // `rest` is appended to and not cleared, so callers pass a fresh vector.
  std::vector<std::string> ids;
  for (const auto& line : linesOf(err)) {
    if (line.rfind("RULETIME ", 0) == 0) {
      // 9 is the length of "RULETIME "; the id runs to the next blank, or to the end of the line
      // if there is none.
      std::string tail = line.substr(9);
      ids.push_back(tail.substr(0, tail.find(' ')));
    } else {
      rest.push_back(line);
    }
  }
  return ids;
}

const std::vector<std::string> kPythonIds = {
    "rule#17",  // the internal capture rule of db.collection runs first
    "py-collection-capture", "py-vector-search", "py-unique-index", "py-text-index-double-quote",
    "py-text-index-single-quote", "py-ttl-index", "py-collation", "py-geo-2dsphere-index",
    "py-json-schema-validator", "py-json-schema-validator-double", "py-kerberos-auth", "py-kerberos-auth-double",
    "py-oidc-auth", "py-oidc-auth-double", "py-auto-encryption", "py-client-encryption"};

TEST(Scan, RuleTimesOfThePythonGateFile) {
  // Naming the built-in rules, before or after the option, must give the same list as naming none,
  // and "TRUE" must work like "true". The first element spells out its type because the bare
  // braces cannot supply one for the list.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-Dtolvane.ruletime=true"}, {kBuiltinRules, "-Dtolvane.ruletime=true"},
        {"-Dtolvane.ruletime=TRUE", kBuiltinRules}}) {
    RunResult r = runTolvane(args, kFixtures + "python-minimal");
    std::vector<std::string> rest;
    EXPECT_EQ(timedIds(r.err, rest), kPythonIds) << r.err;
    EXPECT_EQ(rest, std::vector<std::string>{"0 violation(s)"});
    EXPECT_EQ(r.exitCode, 0);
  }
  // "yes" does not switch timing on, so the count is the whole output.
  RunResult quiet = runTolvane({"-Dtolvane.ruletime=yes"}, kFixtures + "python-minimal");
  EXPECT_EQ(quiet.err, "0 violation(s)\n");
}

TEST(Scan, LanguagesRunInDetectionOrder) {
  RunResult r = runTolvane({"-Dtolvane.ruletime=true"}, kFixtures + "polyglot");
  std::vector<std::string> rest;
  std::vector<std::string> ids = timedIds(r.err, rest);
  std::vector<std::string> expected = {
      "go-vector-search", "go-unique-index", "go-unique-index-noliteral", "go-text-index", "go-ttl-index",
      "go-collation", "go-geo-2dsphere-index", "go-geo-2d-index", "go-collection-validator", "go-kerberos-auth",
      "go-oidc-auth", "go-auto-encryption", "go-client-encryption"};
  // Go's 13 ids come first, then the 17 of Python, then 16 for JavaScript. "rule#17" occurs in
  // both later blocks, so the order tells them apart.
  expected.insert(expected.end(), kPythonIds.begin(), kPythonIds.end());
  for (const char* id :
       {"rule#16", "rule#17", "js-collection-capture", "js-mongodb-gate", "js-mongoose-model-capture",
        "js-mongoose-session-capture", "js-mongoose-connection-capture", "js-mongoose-connection-model-capture",
        "js-mongoose-connection-session-capture", "js-mongoose-default-connection-session-capture",
        "js-mongoose-model-session-capture", "js-mongoose-native-collection-capture",
        "js-mongoose-native-db-collection-capture", "js-mongoose-native-collection-gate",
        "js-mongoose-native-db-collection-gate", "js-mongoose-gate"}) {
    expected.push_back(id);
  }
  EXPECT_EQ(ids, expected) << r.err;
  EXPECT_EQ(rest, std::vector<std::string>{"0 violation(s)"});
  EXPECT_EQ(r.exitCode, 0);
}

// With no other location to fall back on, the failure is the only line: no count follows, and the
// exit code is 255.
TEST(Scan, MissingRulesUrlFailsTheScan) {
  RunResult r = runTolvane({"file:/nonexistent"}, kFixtures + "python-minimal");
  auto lines = linesOf(r.err);
  // ASSERT stops the test here, since indexing a missing line would be undefined.
  ASSERT_EQ(lines.size(), 1u) << r.err;
  // rfind from position 0 can only match at the start, so this is a prefix check.
  EXPECT_EQ(lines[0].rfind("scan failed: ", 0), 0u);
  EXPECT_NE(lines[0].find("Failed to load checks from file:/nonexistent/python.yaml"), std::string::npos);
  EXPECT_EQ(r.exitCode, 255);
}

// One usable location is enough for the scan to finish with exit code 0. The project has several
// languages, yet each bad location gets a single line, in argument order, with its own reason.
TEST(Scan, UnusableRulesUrlAmongSeveralIsToldOnce) {
  RunResult r = runTolvane({kBuiltinRules, "rules-without-scheme", "file:/nonexistent"}, kFixtures + "polyglot");
  auto lines = linesOf(r.err);
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_EQ(lines[0],
            "rules URL rules-without-scheme cannot be used — it is skipped (MalformedURLException: no protocol: "
            "rules-without-scheme)");
  EXPECT_EQ(lines[1], "rules URL file:/nonexistent cannot be used — it is skipped (no directory /nonexistent)");
  EXPECT_EQ(lines[2], "0 violation(s)");
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace tolvane::e2e
