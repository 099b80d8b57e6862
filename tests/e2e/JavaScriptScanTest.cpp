// The JavaScript extractor through the real binary: fixture projects with exact finding
// lines, count line and exit code.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Runner.h"

namespace tolvane::e2e {
namespace {

const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";

struct JsProject {
  const char* name;
  std::vector<std::string> err;
  int exitCode;
};

void PrintTo(const JsProject& project, std::ostream* os) { *os << project.name; }

class JsProjects : public testing::TestWithParam<JsProject> {};

TEST_P(JsProjects, PrintEveryFindingInOrder) {
  const JsProject& project = GetParam();
  RunResult r = runTolvane({}, kFixtures + project.name);
  EXPECT_EQ(linesOf(r.err), project.err) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, project.exitCode);
}

const char* const kChange = "Change streams are not supported [SEVERE]";
const char* const kTransactions = "Multi-document ACID transactions are not supported (PRD: Transactions) [SEVERE]";

std::string finding(const std::string& id, const std::string& where, const std::string& message) {
  return "javascript/mongodb/sdk.yaml:" + id + " " + where + " \xE2\x80\x94 " + message;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, JsProjects,
    testing::Values(
        // import { MongoClient }: client, db and collection through the capture store.
        JsProject{"js-esm",
                  {finding("js-change-stream", "./src/store.mjs [14:17 .. 14:24]", kChange),
                   finding("js-unique-index", "./src/store.mjs [9:8 .. 9:15]",
                           "Unique indexes are not supported (PRD: Unique Index \xE2\x80\x94 will not support) [SEVERE]"),
                   finding("js-geo-near", "./src/store.mjs [13:49 .. 13:54]",
                           "Geospatial proximity queries are not supported [SEVERE]"),
                   "3 violation(s)"},
                  3},
        // require destructured, whole-module and .MongoClient; then and withSession callbacks; a
        // function returning a collection.
        JsProject{"js-commonjs",
                  {finding("js-change-stream", "./lib/destructured.js [12:9 .. 12:28]", kChange),
                   finding("js-change-stream", "./lib/whole.js [8:2 .. 8:7]", kChange),
                   finding("js-transaction-start", "./lib/destructured.js [17:4 .. 17:12]", kTransactions),
                   finding("js-transaction-commit", "./lib/destructured.js [21:10 .. 21:18]", kTransactions),
                   "4 violation(s)"},
                  4}),
    [](const testing::TestParamInfo<JsProject>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

}  // namespace
}  // namespace tolvane::e2e
