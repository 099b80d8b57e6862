// The Go and Python packs on fixture projects through the real binary: exact finding
// lines, in order, the count and the exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runner.h"

namespace tolvane::e2e {
namespace {

const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";

std::vector<std::string> expectedLines(const std::vector<std::string>& findings) {
  std::vector<std::string> lines = findings;
  lines.push_back(std::to_string(findings.size()) + " violation(s)");
  return lines;
}

// Every enabled go.yaml rule on driver code as its documentation writes it. Not reported:
// the patterns in a comment and a string, the import lines, SetUnique(true) for the
// no-literal rule, "2d" inside "2dsphere", and the keyed elements nested in a reported one.
TEST(GoPacks, DriverModule) {
  RunResult r = runTolvane({}, kFixtures + "go-driver");
  const std::string unique = " (PRD: Unique Index — will not support)";
  EXPECT_EQ(linesOf(r.err),
            expectedLines({
                "go.yaml:go-vector-search ./store/search.go [14:8 .. 14:36] — MongoDB Go Vector Search via "
                "Aggregate is not supported [SEVERE]",
                "go.yaml:go-vector-search ./store/search.go [19:8 .. 19:46] — MongoDB Go Vector Search via "
                "Aggregate is not supported [SEVERE]",
                "go.yaml:go-unique-index ./store/indexes.go [17:52 .. 17:82] — MongoDB Go unique index options "
                "are not supported" + unique + " [SEVERE]",
                "go.yaml:go-unique-index-noliteral ./store/indexes.go [18:53 .. 18:85] — Unique index option is "
                "not a literal — review whether the repo relies on uniqueness" + unique + " [WARNING]",
                "go.yaml:go-text-index ./store/indexes.go [19:2 .. 19:46] — MongoDB Go text index keys are not "
                "supported (PRD: Text Search — out of scope) [SEVERE]",
                "go.yaml:go-ttl-index ./store/indexes.go [20:56 .. 20:98] — MongoDB Go TTL indexes map to at most "
                "one collection-level expiry (PRD: TTL Index — P0 up to one per collection; review) [WARNING]",
                "go.yaml:go-collation ./store/indexes.go [21:51 .. 21:112] — MongoDB Go collation is not supported "
                "(PRD: Case Insensitivity/Collation — will not support) [SEVERE]",
                "go.yaml:go-geo-2dsphere-index ./store/indexes.go [22:2 .. 22:53] — MongoDB Go 2dsphere indexes "
                "are not supported (PRD: Geo-spatial index — will not support) [SEVERE]",
                "go.yaml:go-geo-2d-index ./store/indexes.go [23:2 .. 23:43] — MongoDB Go 2d indexes are not "
                "supported (PRD: Geo-spatial index — will not support) [SEVERE]",
            }))
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, 9);
}

// CRUD calls and an ordinary index only.
TEST(GoPacks, SupportedOnlyModule) {
  RunResult r = runTolvane({}, kFixtures + "go-supported");
  EXPECT_EQ(linesOf(r.err), std::vector<std::string>{"0 violation(s)"}) << r.err;
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace tolvane::e2e
