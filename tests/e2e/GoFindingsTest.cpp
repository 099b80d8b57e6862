// Go findings through the real binary on one fixture project, a file per theme: code that
// only looks like driver use gives no finding, next to the driver use that stays reported.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Runner.h"

namespace tolvane::e2e {
namespace {

const std::string kProject = std::string(TOLVANE_TEST_DIR) + "/fixtures/go-findings";

const std::map<std::string, std::string> kMessages = {
    {"go-vector-search", "MongoDB Go Vector Search via Aggregate is not supported [SEVERE]"},
    {"go-client-encryption",
     "Client-side field-level/queryable encryption is not supported (PRD: Field level queryable encryption — never) "
     "[SEVERE]"},
    {"go-kerberos-auth", "Kerberos (GSSAPI) authentication is not supported (PRD: Kerberos — will not support) [SEVERE]"},
    {"go-text-index", "MongoDB Go text index keys are not supported (PRD: Text Search — out of scope) [SEVERE]"},
};

// One call or literal of the project: the finding it gives (rule id and span), or none. The
// findings of one file come rule by rule in the pack's order, as the rows of a file do.
struct FindingCase {
  const char* name;
  const char* file;
  int line;
  const char* id;  // null: no finding starts on the line
  const char* span;
};

void PrintTo(const FindingCase& c, std::ostream* out) { *out << c.name << " at " << c.file << ":" << c.line; }

const FindingCase kCases[] = {
    // *dst = src binds no name that later expressions would hold.
    {"LocalAggregateAfterADereference", "deref/swap.go", 25, nullptr, nullptr},
    {"CollectionCopiedFromAParameter", "deref/swap.go", 31, "go-vector-search", "31:1 .. 31:108"},
    {"LocalEncryptAfterADereference", "deref/seal.go", 22, nullptr, nullptr},
    {"ClientEncryptionParameter", "deref/seal.go", 23, "go-client-encryption", "23:1 .. 23:90"},
    // A parameter c types only expressions that name c itself.
    {"AggregatorBuiltFromCfg", "names/stats.go", 19, nullptr, nullptr},
    {"CollectionParameterC", "names/stats.go", 20, "go-vector-search", "20:1 .. 20:26"},
    {"VaultOpenedFromCfgPath", "names/keys.go", 17, nullptr, nullptr},
    {"ClientEncryptionParameterC", "names/keys.go", 18, "go-client-encryption", "18:1 .. 18:26"},
    // Object rules read files that import the driver.
    {"KafkaGssapiMechanism", "kafka/client.go", 18, nullptr, nullptr},
    {"KafkaTextField", "kafka/client.go", 22, nullptr, nullptr},
    {"DriverTextIndexKey", "auth/connect.go", 10, "go-text-index", "10:18 .. 10:46"},
    {"DriverGssapiCredential", "auth/connect.go", 8, "go-kerberos-auth", "8:34 .. 8:49"},
    // Vector search needs a $vectorSearch stage in the call or in a variable of its function.
    {"WrapperOfTheCallersPipeline", "search/wrapper.go", 12, nullptr, nullptr},
    {"InlineGroupStage", "search/wrapper.go", 16, nullptr, nullptr},
    {"InlineVectorSearchStage", "search/wrapper.go", 20, "go-vector-search", "20:8 .. 22:2"},
    {"DeclaredWithTheStage", "search/variables.go", 12, "go-vector-search", "12:1 .. 12:29"},
    {"StageAppendedLater", "search/variables.go", 18, "go-vector-search", "18:1 .. 18:29"},
    {"OtherStageAppendedAfter", "search/variables.go", 24, "go-vector-search", "24:1 .. 24:29"},
    {"VarWithTheStage", "search/variables.go", 29, "go-vector-search", "29:1 .. 29:29"},
    {"EmptyVarThenAppended", "search/variables.go", 35, "go-vector-search", "35:1 .. 35:29"},
    {"ReplacedBeforeTheCall", "search/variables.go", 41, nullptr, nullptr},
    {"AssignedAfterTheCall", "search/variables.go", 46, nullptr, nullptr},
    {"BuiltInAnotherFunction", "search/variables.go", 58, nullptr, nullptr},
};

const RunResult& scan() {
  static const RunResult result = runTolvane({}, kProject);
  return result;
}

std::string expectedLine(const FindingCase& c) {
  return std::string("go.yaml:") + c.id + " ./" + c.file + " [" + c.span + "] — " + kMessages.at(c.id);
}

// The finding lines that start on the case's line of its file.
std::vector<std::string> findingsAt(const FindingCase& c) {
  const std::string start = std::string(" ./") + c.file + " [" + std::to_string(c.line) + ":";
  std::vector<std::string> found;
  for (const std::string& line : linesOf(scan().err)) {
    if (line.find(start) != std::string::npos) found.push_back(line);
  }
  return found;
}

class GoFindings : public ::testing::TestWithParam<FindingCase> {};

TEST_P(GoFindings, ReportsOnlyDriverUse) {
  const FindingCase& c = GetParam();
  const std::vector<std::string> expected =
      c.id ? std::vector<std::string>{expectedLine(c)} : std::vector<std::string>{};
  EXPECT_EQ(findingsAt(c), expected) << scan().err;
}

INSTANTIATE_TEST_SUITE_P(Cases, GoFindings, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FindingCase>& info) { return info.param.name; });

// No finding beyond the table's, in each file in the table's order, with the count and exit
// code that go with them. Files come in the walk's order, which is not pinned.
TEST(GoFindings, NothingElseIsReported) {
  std::map<std::string, std::vector<std::string>> expected;
  std::size_t count = 0;
  for (const FindingCase& c : kCases) {
    if (!c.id) continue;
    expected[c.file].push_back(expectedLine(c));
    ++count;
  }
  std::vector<std::string> lines = linesOf(scan().err);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), std::to_string(count) + " violation(s)");
  lines.pop_back();
  std::map<std::string, std::vector<std::string>> found;
  for (const std::string& line : lines) {
    const std::size_t from = line.find(" ./") + 3;
    found[line.substr(from, line.find(" [", from) - from)].push_back(line);
  }
  EXPECT_EQ(found, expected);
  EXPECT_EQ(scan().out, "");
  EXPECT_EQ(scan().exitCode, static_cast<int>(count));
}

}  // namespace
}  // namespace tolvane::e2e
