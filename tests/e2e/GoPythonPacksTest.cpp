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

// Every enabled python.yaml rule on PyMongo code as its documentation writes it, the
// collection reached through the member chain client.db then db.collection. Not reported:
// the pattern in a comment, a string and a triple-quoted string, the import lines,
// GEOSPHERE_2D, and plain.py, which lacks the file gate. A line whose first "unique=True"
// is a string is reported at its second.
TEST(PythonPacks, DriverProject) {
  RunResult r = runTolvane({}, kFixtures + "python-driver");
  const std::string unique = " — MongoDB Python unique index options are not supported (PRD: Unique Index — will not "
                             "support) [SEVERE]";
  const std::string text = " — MongoDB Python text indexes are not supported (PRD: Text Search — out of scope) [SEVERE]";
  EXPECT_EQ(linesOf(r.err),
            expectedLines({
                "python.yaml:py-vector-search ./app/store.py [24:11 .. 24:104] — MongoDB Python Vector Search via "
                "aggregate is not supported [SEVERE]",
                "python.yaml:py-unique-index ./app/store.py [10:43 .. 10:98]" + unique,
                "python.yaml:py-unique-index ./app/store.py [20:48 .. 20:108]" + unique,
                "python.yaml:py-text-index-double-quote ./app/store.py [11:27 .. 11:64]" + text,
                "python.yaml:py-text-index-single-quote ./app/store.py [12:26 .. 12:62]" + text,
                "python.yaml:py-ttl-index ./app/store.py [13:32 .. 13:88] — MongoDB Python TTL indexes map to at "
                "most one collection-level expiry (PRD: TTL Index — P0 up to one per collection; review) [WARNING]",
                "python.yaml:py-collation ./app/store.py [14:27 .. 14:99] — MongoDB Python collation is not "
                "supported (PRD: Case Insensitivity/Collation — will not support) [SEVERE]",
                "python.yaml:py-geo-2dsphere-index ./app/store.py [15:33 .. 15:78] — MongoDB Python geo-spatial "
                "indexes are not supported (PRD: Geo-spatial index — will not support) [SEVERE]",
            }))
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, 8);
}

// CRUD calls and an ordinary index on a captured collection.
TEST(PythonPacks, SupportedOnlyProject) {
  RunResult r = runTolvane({}, kFixtures + "python-supported");
  EXPECT_EQ(linesOf(r.err), std::vector<std::string>{"0 violation(s)"}) << r.err;
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace tolvane::e2e
