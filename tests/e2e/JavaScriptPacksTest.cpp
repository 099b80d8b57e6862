// The JavaScript rule packs on realistic code: each reporting rule fires on the construct its
// id names, the supported-only projects stay silent.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Runner.h"

namespace tolvane::e2e {
namespace {

// Runs the analyzer on one JavaScript feature project for each pack and compares the printed
// findings with a hand-written table. firingsOf reduces the output to short "id file:line"
// strings, the table rows are put in the same form, and both are grouped by file before they are
// compared. A second pass reads the pack's YAML text through rulesOf and checks that each rule
// names an existing testFile and that each reporting rule is accounted for in the table. A change
// to a fixture's line numbers therefore needs a matching change in the rows.
const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";

// One expected finding. Unlike the Java table, a row always names its file; the testFile of the
// rule is not used as a default but checked against the rows later.
struct Firing {
  const char* id;
  const char* file;  // under the fixture's src/
  int line;
};

struct PackFixture {
  const char* pack;     // under resources/
  const char* project;  // the feature fixture
  // Must not overlap with the ids in firings: an id that is listed here and also fires fails the
  // test, so outdated entries show up.
  std::set<std::string> withoutFinding;  // reporting ids whose finding real code cannot show, with the reason in a comment
  // Only the order among rows of the same file is compared; rows of different files may be
  // interleaved freely.
  std::vector<Firing> firings;           // in the order printed
};

// Gives GoogleTest a readable parameter in failure messages; it is found through the namespace of
// PackFixture.
void PrintTo(const PackFixture& fixture, std::ostream* os) { *os << fixture.pack; }

struct PackRule {
  std::string id;
  // False for a rule with a storeAsType key. Such a rule still needs a valid testFile, but no row
  // in the table.
  bool reporting;
  std::string testFile;  // under tests/fixtures
};

// The rules of a pack, read from its documents: reporting ones have no storeAsType.
std::vector<PackRule> rulesOf(const std::string& pack) {
  // Reads the pack as plain text from the source tree, not through the rule registry. A file that
  // cannot be opened gives no text and thus an empty result.
  std::ifstream in(std::string(TOLVANE_SOURCE_DIR) + "/resources/" + pack);
  std::stringstream whole;
  whole << in.rdbuf();
  std::vector<PackRule> rules;
  // The added separator closes the last document, so the loop treats it like the others.
  std::string text = whole.str() + "\n---";
  std::size_t at = 0;
  while (at < text.size()) {
    // Only dashes at the start of a line separate documents. The newline is part of the pattern,
    // so dashes inside a line, or on the very first line of the file, do not split.
    std::size_t end = text.find("\n---", at);
    if (end == std::string::npos) break;
    std::string document = text.substr(at, end - at);
    // Skips the newline and three dashes. The next document then normally begins with the newline
    // after the dashes, which is what the key search below looks for.
    at = end + 4;
    // Returns the double-quoted value of an unindented key, or an empty string if there is none.
    // With the document "\nid: "js-facet"", where \n is one newline, the match is at 0, the key at
    // 1 and the value starts at 1 + 2 + 3 = 6, which gives js-facet. Unquoted, single-quoted and
    // indented keys are not found.
    auto value = [&document](const std::string& key) {
      std::size_t at = document.find("\n" + key + ": \"");
      // A key on the first line has no newline before it and is taken at position 0. Otherwise the
      // position moves past the newline, but only on a match: incrementing npos would wrap to 0
      // and look like a hit.
      if (document.rfind(key + ": \"", 0) == 0) at = 0; else if (at != std::string::npos) ++at;
      if (at == std::string::npos) return std::string();
      // The 3 covers the colon, the blank and the opening quote.
      std::size_t from = at + key.size() + 3;
      // The value ends at the next double quote; escapes are not interpreted.
      return document.substr(from, document.find('"', from) - from);
    };
    // Pieces without an id, for example one holding only comments, are not rules.
    if (value("id").empty()) continue;
    // storeAsType is searched for in the whole document at any indentation, while id and testFile
    // must be top-level keys.
    rules.push_back({value("id"), document.find("storeAsType:") == std::string::npos, value("testFile")});
  }
  return rules;
}

// "id file:line" of every finding line, in order.
std::vector<std::string> firingsOf(const std::string& err) {
  std::vector<std::string> out;
  for (const auto& text : linesOf(err)) {
    // javascript/<pack>/sdk.yaml:<id> ./src/<file> [<line>:<column> .. ...
    std::size_t rule = text.find("sdk.yaml:");
    // Starts the search pattern with the blank, so the match also marks the end of the rule id.
    std::size_t file = text.find(" ./src/");
    // Searching from the file part on finds the position bracket. The fallback to 0 only avoids
    // starting at npos; such a line is dropped below.
    std::size_t span = text.find(" [", file == std::string::npos ? 0 : file);
    // Drops the summary and other lines that are not findings under src/. A finding in another
    // directory is dropped too, but the test still notices it through the total in the summary
    // line.
    if (text.rfind("javascript/", 0) != 0 || rule == std::string::npos || file == std::string::npos ||
        span == std::string::npos) {
      continue;
    }
    // The offsets are the lengths of the patterns: 9 for "sdk.yaml:" and 7 for the blank with
    // "./src/". The line "javascript/mongodb/sdk.yaml:js-facet ./src/stages.js [8:3 .. 8:40]"
    // becomes "js-facet stages.js:8".
    std::string id = text.substr(rule + 9, file - rule - 9);
    std::string name = text.substr(file + 7, span - file - 7);
    // Takes the text between the bracket and the first colon after it, which is the start line. It
    // stays a string because it is only joined and compared.
    std::string line = text.substr(span + 2, text.find(':', span) - span - 2);
    out.push_back(id + " " + name + ":" + line);
  }
  return out;
}

class JsPacks : public ::testing::TestWithParam<PackFixture> {};

TEST_P(JsPacks, EveryReportingRuleFiresOnItsConstruct) {
  const PackFixture& fixture = GetParam();
  RunResult r = runTolvane({}, kFixtures + fixture.project);
  std::vector<std::string> expected;
  // Ids with at least one row, in whatever file; firedIn below keeps the pairs of id and file.
  std::set<std::string> fired;
  for (const auto& firing : fixture.firings) {
    expected.push_back(std::string(firing.id) + " " + firing.file + ":" + std::to_string(firing.line));
    fired.insert(firing.id);
  }
  // In order within each file: the order across files is the file system's.
  auto byFile = [](const std::vector<std::string>& firings) {
    // Each list keeps the order of its input, so swapped, repeated or absent findings within a
    // file still make the maps differ.
    std::map<std::string, std::vector<std::string>> grouped;
    for (const std::string& firing : firings) {
      // The key lies between the first blank and the last colon: "js-facet stages.js:8" is filed
      // under stages.js.
      grouped[firing.substr(firing.find(' ') + 1, firing.rfind(':') - firing.find(' ') - 1)].push_back(firing);
    }
    return grouped;
  };
  EXPECT_EQ(byFile(firingsOf(r.err)), byFile(expected));
  // Compares the analyzer's own total with the number of rows, which covers findings that
  // firingsOf left out.
  EXPECT_EQ(linesOf(r.err).back(), std::to_string(fixture.firings.size()) + " violation(s)");
  EXPECT_EQ(r.exitCode, static_cast<int>(fixture.firings.size()));
  std::set<std::string> firedIn;  // "id file"
  for (const auto& firing : fixture.firings) firedIn.insert(std::string(firing.id) + " " + firing.file);
  // Rules give their testFile relative to the fixtures directory, table rows relative to src/;
  // this prefix is the difference between the two.
  const std::string prefix = std::string(fixture.project) + "/src/";
  for (const auto& rule : rulesOf(fixture.pack)) {
    // Applies to non-reporting rules as well. A rule without a testFile has an empty string here
    // and fails.
    EXPECT_EQ(rule.testFile.rfind(prefix, 0), 0u) << rule.id << " names no file of " << fixture.project;
    EXPECT_TRUE(std::ifstream(kFixtures + rule.testFile).good()) << rule.id << ": " << rule.testFile;
    // From here on only rules that print findings matter; the others cannot have a row to look
    // for.
    if (!rule.reporting) continue;
    const std::string& id = rule.id;
    // Together with the next check this demands exactly one of the two: a reporting rule either
    // has a row or is listed as an exception.
    EXPECT_TRUE(fired.count(id) || fixture.withoutFinding.count(id)) << id << " fires nowhere in " << fixture.project;
    EXPECT_FALSE(fired.count(id) && fixture.withoutFinding.count(id)) << id;
    if (fired.count(id)) {
      // One row in the testFile is enough; further rows may lie elsewhere. js-where-js, for
      // instance, has rows in both stages.js and queries.js.
      EXPECT_TRUE(firedIn.count(id + " " + rule.testFile.substr(prefix.size()))) << id << " does not fire in its testFile";
    }
  }
}

const PackFixture kPacks[] = {
    {"javascript/mongodb/sdk.yaml",
     "js-features-mongodb",
     {},
     {
           {"js-change-stream", "streams.js", 8},
           {"js-db-change-stream", "streams.js", 16},
           {"js-db-change-stream", "streams.js", 9},
           {"js-vector-search", "stages.js", 7},
           {"js-facet", "stages.js", 8},
           {"js-unique-index", "indexes.js", 8},
           {"js-unique-indexes-array", "indexes.js", 9},
           {"js-transaction-start", "streams.js", 12},
           {"js-transaction-commit", "streams.js", 13},
           {"js-with-transaction", "streams.js", 14},
           {"js-geo-near", "queries.js", 16},
           {"js-geo-near-sq", "queries.js", 17},
           {"js-geo-near-dq", "queries.js", 18},
           {"js-geo-near-sphere", "queries.js", 19},
           {"js-geo-near-sphere-sq", "queries.js", 20},
           {"js-geo-near-sphere-dq", "queries.js", 21},
           {"js-search", "stages.js", 9},
           {"js-search-meta", "stages.js", 10},
           {"js-geo-near-stage", "stages.js", 11},
           {"js-bucket", "stages.js", 12},
           {"js-bucket", "stages.js", 13},
           {"js-replace-root", "stages.js", 14},
           {"js-replace-with", "stages.js", 15},
           {"js-redact", "stages.js", 16},
           {"js-out", "stages.js", 17},
           {"js-merge", "stages.js", 18},
           {"js-sample", "stages.js", 19},
           {"js-union-with", "stages.js", 20},
           {"js-count-stage", "stages.js", 21},
           {"js-text-search", "queries.js", 26},
           {"js-text-search-sq", "queries.js", 27},
           {"js-text-search-dq", "queries.js", 28},
           {"js-text-search-assign", "queries.js", 30},
           {"js-where-js", "stages.js", 22},
           {"js-where-js", "queries.js", 31},
           {"js-where-js", "queries.js", 32},
           {"js-where-js", "queries.js", 33},
           {"js-where-js-literal", "stages.js", 22},
           {"js-where-js-literal", "queries.js", 31},
           {"js-where-js-literal-sq", "queries.js", 32},
           {"js-where-js-literal-dq", "queries.js", 33},
           {"js-function-js", "queries.js", 34},
           {"js-accumulator-js", "queries.js", 35},
           {"js-code-js", "queries.js", 49},
           {"js-code-js", "queries.js", 53},
           {"js-geo-within", "queries.js", 22},
           {"js-geo-within-sq", "queries.js", 23},
           {"js-geo-within-dq", "queries.js", 24},
           {"js-geo-intersects", "queries.js", 25},
           {"js-collation", "queries.js", 36},
           {"js-geo-index", "indexes.js", 10},
           {"js-capped-collection", "indexes.js", 22},
           {"js-time-series", "indexes.js", 23},
           {"js-view", "indexes.js", 24},
           {"js-client-change-stream", "streams.js", 10},
           {"js-map-reduce", "stages.js", 25},
           {"js-search-index", "indexes.js", 18},
           {"js-search-index-list", "indexes.js", 19},
           {"js-search-index-update", "indexes.js", 20},
           {"js-search-index-drop", "indexes.js", 21},
           {"js-decimal128", "queries.js", 50},
           {"js-partial-index", "indexes.js", 11},
           {"js-create-user", "indexes.js", 25},
           {"js-create-role", "indexes.js", 26},
           {"js-read-preference-secondary", "queries.js", 3},
           {"js-write-concern-majority", "queries.js", 5},
           {"js-ttl-index", "indexes.js", 12},
           {"js-text-index", "indexes.js", 13},
           {"js-json-schema-validator", "queries.js", 37},
           {"js-kerberos-auth", "queries.js", 9},
           {"js-oidc-auth", "queries.js", 10},
           {"js-auto-encryption", "queries.js", 7},
           {"js-client-encryption", "queries.js", 52},
           {"js-gridfs", "queries.js", 51},
           {"js-gridfs", "queries.js", 54},
           {"js-hashed-index", "indexes.js", 14},
           {"js-hashed-indexes-array", "indexes.js", 15},
           {"js-wildcard-index", "indexes.js", 17},
           {"js-hidden-index", "indexes.js", 16},
           {"js-rename-collection", "stages.js", 26},
           {"js-coll-mod", "indexes.js", 27},
           {"js-client-bulk-write", "streams.js", 15},
           {"js-explain-find", "stages.js", 23},
           {"js-explain-aggregate", "stages.js", 24},
           {"js-x509-auth", "queries.js", 11},
           {"js-aws-auth", "queries.js", 12},
           {"js-compressors", "queries.js", 6},
           {"js-read-concern-snapshot", "queries.js", 39},
           {"js-read-concern-snapshot-dq", "queries.js", 40},
           {"js-read-concern-snapshot-qk", "queries.js", 41},
           {"js-read-concern-snapshot-qk-dq", "queries.js", 42},
           {"js-read-concern-linearizable", "queries.js", 43},
           {"js-read-concern-linearizable-dq", "queries.js", 44},
           {"js-read-concern-linearizable-qk", "queries.js", 45},
           {"js-read-concern-linearizable-qk-dq", "queries.js", 46},
           {"js-read-concern-level-uri", "queries.js", 3},
           {"js-snapshot-session", "queries.js", 47},
           {"js-tailable-cursor", "queries.js", 48}
     }},
    {"javascript/mongoose/sdk.yaml",
     "js-features-mongoose",
     {},
     {
           {"js-mongoose-unique-schema-field", "schemas.js", 5},
           {"js-mongoose-unique-schema-field", "schemas.js", 29},
           {"js-mongoose-unique-schema-index", "schemas.js", 14},
           {"js-mongoose-text-schema-index", "schemas.js", 15},
           {"js-mongoose-collation", "schemas.js", 11},
           {"js-mongoose-capped-collection", "schemas.js", 11},
           {"js-mongoose-time-series", "schemas.js", 11},
           {"js-mongoose-geo-index", "schemas.js", 16},
           {"js-mongoose-text-index", "schemas.js", 17},
           {"js-mongoose-vector-search", "queries.js", 5},
           {"js-mongoose-facet", "queries.js", 6},
           {"js-mongoose-search", "queries.js", 7},
           {"js-mongoose-search-meta", "queries.js", 8},
           {"js-mongoose-geo-near-stage", "queries.js", 9},
           {"js-mongoose-bucket", "queries.js", 10},
           {"js-mongoose-bucket-auto", "queries.js", 11},
           {"js-mongoose-replace-root", "queries.js", 12},
           {"js-mongoose-replace-with", "queries.js", 13},
           {"js-mongoose-redact", "queries.js", 14},
           {"js-mongoose-out", "queries.js", 15},
           {"js-mongoose-merge", "queries.js", 16},
           {"js-mongoose-sample", "queries.js", 17},
           {"js-mongoose-union-with", "queries.js", 18},
           {"js-mongoose-count-stage", "queries.js", 19},
           {"js-mongoose-geo-near", "queries.js", 20},
           {"js-mongoose-geo-near-sphere", "queries.js", 21},
           {"js-mongoose-geo-within", "queries.js", 22},
           {"js-mongoose-text-search", "queries.js", 24},
           {"js-mongoose-text-search-sq", "queries.js", 25},
           {"js-mongoose-text-search-dq", "queries.js", 26},
           {"js-mongoose-text-search-assign", "queries.js", 28},
           {"js-mongoose-where-js", "queries.js", 29},
           {"js-mongoose-change-stream", "queries.js", 35},
           {"js-mongoose-with-transaction", "connections.js", 18},
           {"js-mongoose-transaction-start", "connections.js", 16},
           {"js-mongoose-transaction-commit", "connections.js", 17},
           {"js-mongoose-map-reduce", "queries.js", 36},
           {"js-mongoose-view", "schemas.js", 26},
           {"js-mongoose-search-index-create", "queries.js", 37},
           {"js-mongoose-search-index-list", "queries.js", 38},
           {"js-mongoose-json-schema-validator", "queries.js", 32},
           {"js-mongoose-kerberos-auth", "connections.js", 5},
           {"js-mongoose-oidc-auth", "connections.js", 11},
           {"js-mongoose-auto-encryption", "connections.js", 7},
           {"js-mongoose-client-encryption", "connections.js", 25},
           {"js-mongoose-gridfs", "connections.js", 26},
           {"js-mongoose-hashed-index", "schemas.js", 18},
           {"js-mongoose-hashed-index-dq", "schemas.js", 19},
           {"js-mongoose-wildcard-index", "schemas.js", 20},
           {"js-mongoose-coll-mod", "connections.js", 22},
           {"js-mongoose-connection-bulk-write", "connections.js", 14},
           {"js-mongoose-explain", "queries.js", 33},
           {"js-mongoose-explain-aggregate", "queries.js", 34},
           {"js-mongoose-x509-auth", "connections.js", 12},
           {"js-mongoose-aws-auth", "connections.js", 13},
           {"js-mongoose-compressors", "connections.js", 6},
           {"js-mongoose-read-concern-snapshot", "connections.js", 23},
           {"js-mongoose-read-concern-linearizable", "connections.js", 24},
           {"js-mongoose-snapshot-session", "connections.js", 15},
           {"js-mongoose-tailable-cursor", "queries.js", 42},
           {"js-mongoose-decimal128", "schemas.js", 8},
           {"js-mongoose-function-js", "queries.js", 30},
           {"js-mongoose-accumulator-js", "queries.js", 31},
           {"js-mongoose-geo-intersects", "queries.js", 23},
           {"js-mongoose-search-index-update", "queries.js", 39},
           {"js-mongoose-search-index-drop", "queries.js", 40},
           {"js-mongoose-rename-collection", "connections.js", 19},
           {"js-mongoose-create-user", "connections.js", 20},
           {"js-mongoose-create-role", "connections.js", 21},
           {"js-mongoose-partial-index", "schemas.js", 21},
           {"js-mongoose-ttl-index", "schemas.js", 9},
           {"js-mongoose-read-preference-secondary", "connections.js", 5},
           {"js-mongoose-write-concern-majority", "connections.js", 9},
           {"js-mongoose-read-concern-level-uri", "connections.js", 5}
     }},
};

INSTANTIATE_TEST_SUITE_P(Packs, JsPacks, ::testing::ValuesIn(kPacks), [](const ::testing::TestParamInfo<PackFixture>& info) {
  // Index 0 is named mongodb and any other index mongoose. A third pack needs its own name here,
  // because GoogleTest requires the names within a suite to be unique.
  return info.index == 0 ? std::string("mongodb") : std::string("mongoose");
});

}  // namespace
}  // namespace tolvane::e2e
