// The Java rule packs on realistic code: each rule fires on the construct its id names
// and nowhere else.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Runner.h"
#include "check/rules/ComponentRegistry.h"
#include "check/rules/RuleSources.h"

namespace tolvane::e2e {
namespace {

// Runs the analyzer over whole Java fixture projects and compares what it prints with hand-written
// tables. Projects without findings must print only the zero summary. The feature projects go
// through one parameterised test: it loads the pack's rules from the registry, turns the table
// rows into expected (id, file, line) tuples, parses the same tuples out of the printed lines and
// demands equality. The table is checked against the pack as well, so a rule, its testFile and its
// rows have to change together.
const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";

// Projects that use only supported features heavily, with names that start like
// feature words (samples, counter, outFile, ...) and static on-demand imports.
TEST(JavaPacks, SupportedOnlyProjectsHaveNoFindings) {
  for (const char* project : {"java-precision-sdk", "java-precision-spring"}) {
    RunResult r = runTolvane({}, kFixtures + project);
    // The whole error output is compared, so a single finding or stray message fails the project.
    // EXPECT lets the loop go on to the next project.
    EXPECT_EQ(r.err, "0 violation(s)\n") << project;
    EXPECT_EQ(r.exitCode, 0) << project;
  }
}

// A line where a rule must fire: in the rule's testFile unless another fixture file is named.
struct Firing {
  // The bare rule id, without the pack prefix that the printed line carries.
  const char* id;
  int line;
  // Null picks the testFile of the rule. A path given here must still start with the project
  // directory, because the test strips that part.
  const char* file = nullptr;  // relative to tests/fixtures
};

struct PackFixture {
  // Serves twice: to locate the rules in the registry and, followed by a colon, as the prefix
  // expected on each finding line.
  const char* pack;
  const char* project;  // the feature fixture, under tests/fixtures
  // A rule that names no testFile must be listed here, otherwise the test fails.
  std::set<std::string> withoutConstruct;  // ids no real code can reach
  std::vector<Firing> firings;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// PackFixture. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const PackFixture& fixture, std::ostream* os) { *os << fixture.pack; }

// Second source file in which the out, sample, geo-near and geo-within rules fire; their rows name
// it because the default would be the testFile.
const char* const kStoreReports = "java-features-sdk/src/main/java/com/example/features/StoreReports.java";

const std::vector<PackFixture>& packFixtures() {
  // Built on the first call and shared afterwards. An id may have several rows, one for each line
  // it fires on, and equal line numbers under different ids often belong to different files.
  static const std::vector<PackFixture> fixtures = {
      {"java/mongodb/sdk.yaml",
       "java-features-sdk",
       // IndexOptions has expireAfter(Long, TimeUnit), no expireAfterSeconds.
       {"java-ttl-index"},
       {
           {"java-vector-search-index", 35},
           {"java-vector-search-agg", 63},
           {"java-facet-search", 59},
           {"java-facet-agg", 37},
           {"java-bucket-stage", 38},
           {"java-replace-stage", 39},
           {"java-replace-stage", 40},
           {"java-redact-stage", 48},
           {"java-out-stage", 41},
           {"java-out-stage", 32, kStoreReports},
           {"java-merge-stage", 42},
           {"java-sample-stage", 43},
           {"java-sample-stage", 27, kStoreReports},
           {"java-union-with-stage", 44},
           {"java-count-stage", 45},
           {"java-geo-near-stage", 46},
           {"java-search-stage", 51},
           {"java-search-meta-projection", 52},
           {"java-search-meta-projection", 53},
           {"java-geo-near", 39},
           {"java-geo-near", 37, kStoreReports},
           {"java-geo-within", 40},
           {"java-geo-within", 42, kStoreReports},
           {"java-geo-intersects", 41},
           {"java-text-search", 50},
           {"java-where-js", 51},
           {"java-capped-collection", 22},
           {"java-view", 23},
           {"java-map-reduce", 57},
           {"java-unique-index", 24},
           {"java-unique-index-noliteral", 25},
           {"java-text-index", 26},
           {"java-geo-2dsphere-index", 27},
           {"java-geo-2d-index", 28},
           {"java-collation", 61},
           {"java-ttl-index-expire-after", 29},
           {"java-session-start", 19},
           {"java-session-start", 25},
           {"java-transaction-start", 20},
           {"java-transaction-with", 26},
           {"java-security-create-role", 23},
           {"java-security-create-user", 24},
           {"java-decimal128", 70},
           {"java-decimal128", 71},
           {"java-timeseries-ttl", 28},
           {"java-change-stream", 18},
           {"java-partial-index", 30},
           {"java-write-concern-majority", 65},
           {"java-read-preference-secondary", 66},
           {"java-schema-validation", 33},
           {"java-kerberos-auth", 23},
           {"java-oidc-auth", 27},
           {"java-auto-encryption", 31},
           {"java-client-encryption", 37},
           {"java-document-facet", 33},
           {"java-document-out", 34},
           {"java-document-merge", 35},
           {"java-document-sample", 36},
           {"java-document-union-with", 37},
           {"java-document-search", 38},
           {"java-document-vector-search", 39},
           {"java-document-geo-near", 40},
           {"java-document-bucket", 41},
           {"java-document-replace-root", 42},
           {"java-document-redact", 43},
           {"java-db-change-stream", 23},
           {"java-client-change-stream", 27},
           {"java-time-series", 27},
           {"java-schema-validation-options", 34},
       }},
      {"java/mongodb/spring.yaml",
       "java-features-spring",
       {},
       {
           {"java-transactional-annotation", 19},
           {"java-spring-merge-stage", 42},
           {"java-spring-sample-stage", 47},
           {"java-spring-sample-criteria", 44},
           {"java-spring-union-with-stage", 53},
           {"java-spring-count-stage", 54},
           {"java-spring-geo-near-stage", 55},
           {"java-spring-vector-search", 56},
           {"java-spring-geo-near", 31},
           {"java-spring-geo-near", 32},
           {"java-spring-geo-within", 33},
           {"java-spring-geo-intersects", 34},
           {"java-spring-text-criteria", 49},
           {"java-spring-out-stage", 57},
           {"java-spring-bucket-stage", 58},
           {"java-spring-facet-stage", 59},
           {"java-spring-redact-stage", 60},
           {"java-spring-replace-root", 61},
           {"java-spring-replace-with", 62},
           {"java-spring-capped-collection", 26},
           {"java-spring-view", 27},
           {"java-spring-map-reduce", 36},
           {"java-spring-unique-index", 19},
           {"java-spring-compound-unique-index", 9},
           {"java-spring-text-index", 27},
           {"java-spring-geo-index", 30},
           {"java-spring-collation", 54},
           {"java-spring-query-collation", 55},
           {"java-spring-change-stream", 40},
           {"java-spring-ensure-unique-index", 31},
           {"java-spring-transaction-manager", 12},
           {"java-spring-query-text", 16},
           {"java-spring-query-where", 19},
           {"java-spring-aggregation-out", 16},
           {"java-spring-aggregation-out", 19},
           {"java-spring-aggregation-facet", 22},
           {"java-spring-aggregation-search", 28},
           {"java-spring-aggregation-search", 31},
           {"java-spring-aggregation-sample", 22},
           {"java-spring-aggregation-geo-near", 25},
           {"java-spring-aggregation-bucket", 25},
           {"java-spring-aggregation-replace-root", 28},
           {"java-spring-aggregation-redact", 31},
       }},
  };
  return fixtures;
}

class JavaPackFeatures : public ::testing::TestWithParam<PackFixture> {};

using Finding = std::tuple<std::string, std::string, int>;  // rule id, file as printed, line

// One finding per construct line of the feature fixture, and no other finding.
TEST_P(JavaPackFeatures, EveryRuleFiresOnItsConstructOnly) {
  const PackFixture& fixture = GetParam();
  const std::string project = std::string(fixture.project) + "/";
  std::map<std::string, std::string> testFiles;
  for (const auto& rule : check::rules::ComponentRegistry::getChecks(check::rules::builtinLocation(fixture.pack))) {
    // The id is dereferenced below, so a rule without one ends the test here.
    ASSERT_TRUE(rule.id());
    if (rule.testFile()) {
      testFiles[*rule.id()] = *rule.testFile();
    } else {
      EXPECT_TRUE(fixture.withoutConstruct.count(*rule.id())) << *rule.id() << " names no testFile";
    }
  }

  // A multiset keeps repeats: a rule that fires twice on one line gives two equal tuples and no
  // longer matches a single row.
  std::multiset<Finding> expected;
  std::set<std::string> covered;
  for (const Firing& firing : fixture.firings) {
    // An id unknown to the pack, such as a misspelt one, yields an empty string from the map,
    // which then fails the prefix check on the next line.
    std::string file = firing.file ? firing.file : testFiles[firing.id];
    ASSERT_EQ(file.rfind(project, 0), 0u) << firing.id << ": " << file;
    // The analyzer prints paths relative to the project: java-features-sdk/src/main/A.java is
    // expected as ./src/main/A.java.
    expected.insert({firing.id, "./" + file.substr(project.size()), firing.line});
    covered.insert(firing.id);
  }
  // The opposite direction: a rule that has a testFile but no row is reported, so a rule added to
  // the pack cannot go untested.
  for (const auto& [id, file] : testFiles) EXPECT_TRUE(covered.count(id)) << id << " has no line in the table";

  RunResult r = runTolvane({}, kFixtures + fixture.project);
  std::multiset<Finding> found;
  std::vector<std::string> lines = linesOf(r.err);
  // The last line is read with back() below, which is undefined on an empty vector.
  ASSERT_FALSE(lines.empty());
  const std::string prefix = std::string(fixture.pack) + ":";
  // Stops before the last line, which is the summary and not a finding.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    // "<pack>:<id> <file> [<line>:<column> .. <line>:<column>] — <message> [<level>]"
    const std::string& line = lines[i];
    // Any line that is not a finding of this pack ends the test, since the slicing below relies on
    // the prefix.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    std::size_t idEnd = line.find(' ', prefix.size());
    // The first bracket after the id opens the position; the one around the level comes later in
    // the line. Searching for the bracket and not for a blank keeps file names with blanks whole.
    std::size_t fileEnd = line.find(" [", idEnd + 1);
    ASSERT_NE(fileEnd, std::string::npos) << line;
    // For "java/mongodb/sdk.yaml:java-view ./src/A.java [23:5 .. 23:40]" this stores java-view,
    // ./src/A.java and 23; stoi starts after the blank and bracket and stops at the colon.
    found.insert({line.substr(prefix.size(), idEnd - prefix.size()), line.substr(idEnd + 1, fileEnd - idEnd - 1),
                  std::stoi(line.substr(fileEnd + 2))});
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(lines.back(), std::to_string(expected.size()) + " violation(s)");
  // The exit code is expected to equal the number of findings, not just to be nonzero.
  EXPECT_EQ(r.exitCode, static_cast<int>(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Packs, JavaPackFeatures, ::testing::ValuesIn(packFixtures()),
                         [](const ::testing::TestParamInfo<PackFixture>& info) {
                           // Leaves "sdk" and "spring" as test names. GoogleTest accepts only
                           // letters, digits and underscores here, so a project whose remainder
                           // contains a hyphen would need another rule.
                           return std::string(info.param.project).substr(std::string("java-features-").size());
                         });

}  // namespace
}  // namespace tolvane::e2e
