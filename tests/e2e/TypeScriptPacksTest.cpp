// The TypeScript road on fixture projects through the real binary: exact finding lines, in
// order within each file, the count and the exit code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runner.h"

namespace tolvane::e2e {
namespace {

const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";

const char* const kChangeStream = " — Change streams are not supported [SEVERE]";
const char* const kUnique = " — Unique indexes are not supported (PRD: Unique Index — will not support) [SEVERE]";
const char* const kCode = " — BSON Code values (server-side JavaScript) are not supported [SEVERE]";
const char* const kTransactions = " — Multi-document ACID transactions are not supported (PRD: Transactions) [SEVERE]";

std::vector<std::string> expectedLines(const std::vector<std::string>& findings) {
  std::vector<std::string> lines = findings;
  lines.push_back(std::to_string(findings.size()) + " violation(s)");
  return lines;
}

// A client made in one module and imported by another, a collection exported by a module
// named with a dot, a client passed to a local function, the warm path from db and collection
// captures, the argument-type filter, sessions, explain, a $near object (reported at the
// literal that holds it, not at the one around that), BSON code and GridFS; view.tsx is never read.
TEST(TypeScriptPacks, DriverProject) {
  RunResult r = runTolvane({}, kFixtures + "ts-driver");
  const std::string sdk = "javascript/mongodb/sdk.yaml:";
  EXPECT_EQ(linesByFile(r.err),
            linesByFile(expectedLines({
                sdk + "js-change-stream ./src/worker.ts [4:9 .. 4:65]" + kChangeStream,
                sdk + "js-change-stream ./src/shop.ts [11:26 .. 11:40]" + kChangeStream,
                sdk + "js-change-stream ./src/shop.ts [25:9 .. 25:48]" + kChangeStream,
                sdk + "js-unique-index ./src/users.ts [5:8 .. 5:57]" + kUnique,
                sdk + "js-unique-index ./src/shop.ts [8:8 .. 8:56]" + kUnique,
                sdk + "js-transaction-start ./src/shop.ts [17:2 .. 17:28]" + kTransactions,
                sdk + "js-transaction-commit ./src/shop.ts [18:8 .. 18:35]" + kTransactions,
                sdk + "js-with-transaction ./src/shop.ts [20:10 .. 20:43]" + kTransactions,
                sdk + "js-geo-near ./src/shop.ts [10:32 .. 10:49] — Geospatial proximity queries are not supported "
                      "[SEVERE]",
                sdk + "js-code-js ./src/bson.ts [5:16 .. 5:53]" + kCode,
                sdk + "js-code-js ./src/bson.ts [6:17 .. 6:56]" + kCode,
                sdk + "js-gridfs ./src/bson.ts [7:17 .. 7:53] — GridFS is not supported [SEVERE]",
                sdk + "js-explain-find ./src/shop.ts [9:21 .. 9:66] — explain() is only supported with "
                      "'queryPlanner' verbosity (the default and executionStats/allPlansExecution are refused) "
                      "[WARNING]",
            })))
      << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, 13);
}

// A unique field and index of a schema, a model exported and watched in another module, a
// connection and its model, sessions from mongoose, a connection and a model; the default
// connection's native database through the named import.
TEST(TypeScriptPacks, MongooseProject) {
  RunResult r = runTolvane({}, kFixtures + "ts-mongoose");
  const std::string pack = "javascript/mongoose/sdk.yaml:";
  EXPECT_EQ(linesByFile(r.err),
            linesByFile(expectedLines({
                pack + "js-mongoose-unique-schema-field ./src/models.ts [4:9 .. 4:39]" + kUnique,
                pack + "js-mongoose-unique-schema-index ./src/models.ts [7:0 .. 7:47] — Unique indexes are not "
                       "supported [SEVERE]",
                pack + "js-mongoose-change-stream ./src/tenant.ts [15:9 .. 15:24]" + kChangeStream,
                pack + "js-mongoose-change-stream ./src/watcher.ts [4:9 .. 4:21]" + kChangeStream,
                pack + "js-mongoose-with-transaction ./src/tenant.ts [10:8 .. 12:4]" + kTransactions,
                pack + "js-mongoose-transaction-start ./src/tenant.ts [8:2 .. 8:28]" + kTransactions,
                pack + "js-mongoose-transaction-commit ./src/tenant.ts [14:8 .. 14:31]" + kTransactions,
                pack + "js-mongoose-rename-collection ./src/admin.ts [5:8 .. 5:62] — Renaming collections is not "
                       "supported [SEVERE]",
                pack + "js-mongoose-create-user ./src/admin.ts [6:8 .. 6:83] — User management commands "
                       "(createUser) are not supported [SEVERE]",
                pack + "js-mongoose-create-role ./src/admin.ts [7:8 .. 7:83] — Role management commands "
                       "(createRole) are not supported [SEVERE]",
            })))
      << r.err;
  EXPECT_EQ(r.exitCode, 10);
}

// Mongoose's functions imported by name and called as they are: a model made by model(...)
// and watched in its own module and in another, a connection from createConnection(...), a
// session from startSession().
TEST(TypeScriptPacks, MongooseFunctionsImportedByName) {
  RunResult r = runTolvane({}, kFixtures + "ts-mongoose-named");
  const std::string pack = "javascript/mongoose/sdk.yaml:";
  EXPECT_EQ(linesByFile(r.err),
            linesByFile(expectedLines({
                pack + "js-mongoose-change-stream ./src/feed.ts [4:9 .. 4:62]" + kChangeStream,
                pack + "js-mongoose-change-stream ./src/user.ts [13:9 .. 13:21]" + kChangeStream,
                pack + "js-mongoose-transaction-start ./src/tenant.ts [9:2 .. 9:28]" + kTransactions,
                pack + "js-mongoose-transaction-commit ./src/tenant.ts [11:8 .. 11:35]" + kTransactions,
            })))
      << r.err;
  EXPECT_EQ(r.exitCode, 4);
}

// Only the NestJS gate loads the Mongoose pack here: no file imports Schema from mongoose.
TEST(TypeScriptPacks, NestJsSchemaFactoryLoadsTheMongoosePack) {
  RunResult r = runTolvane({}, kFixtures + "ts-nestjs");
  EXPECT_EQ(linesOf(r.err), expectedLines({"javascript/mongoose/sdk.yaml:js-mongoose-unique-schema-field "
                                           "./src/cat.schema.ts [8:8 .. 8:40]" +
                                           std::string(kUnique)}))
      << r.err;
  EXPECT_EQ(r.exitCode, 1);
}

// Driver and Mongoose CRUD, ordinary queries, aggregations, indexes, schemas and models, and
// local names that start like feature words.
TEST(TypeScriptPacks, SupportedOnlyProjectHasNoFindings) {
  RunResult r = runTolvane({}, kFixtures + "ts-precision");
  EXPECT_EQ(r.err, "0 violation(s)\n");
  EXPECT_EQ(r.exitCode, 0);
}

// Each authored rule of typescript.yaml leads to a finding that is gone once the rule is off.
TEST(TypeScriptPacks, EveryAuthoredRuleLeadsToAFinding) {
  struct Proof {
    const char* id;
    const char* project;
    const char* finding;
  };
  const std::vector<Proof> proofs = {
      {"ts-collection-capture", "ts-driver", "js-change-stream ./src/shop.ts [11:26 .. 11:40]"},
      {"ts-mongodb-gate", "ts-driver", "js-geo-near ./src/shop.ts [10:32 .. 10:49]"},
      {"ts-mongoose-model-capture", "ts-mongoose", "js-mongoose-change-stream ./src/watcher.ts [4:9 .. 4:21]"},
      {"ts-mongoose-session-capture", "ts-mongoose", "js-mongoose-transaction-start ./src/tenant.ts [8:2 .. 8:28]"},
      {"ts-mongoose-connection-capture", "ts-mongoose", "js-mongoose-change-stream ./src/tenant.ts [15:9 .. 15:24]"},
      {"ts-mongoose-connection-model-capture", "ts-mongoose",
       "js-mongoose-change-stream ./src/tenant.ts [15:9 .. 15:24]"},
      {"ts-mongoose-connection-session-capture", "ts-mongoose",
       "js-mongoose-with-transaction ./src/tenant.ts [10:8 .. 12:4]"},
      {"ts-mongoose-model-session-capture", "ts-mongoose",
       "js-mongoose-transaction-commit ./src/tenant.ts [14:8 .. 14:31]"},
      {"ts-mongoose-nestjs-gate", "ts-nestjs", "js-mongoose-unique-schema-field ./src/cat.schema.ts [8:8 .. 8:40]"},
      {"ts-mongoose-gate", "ts-mongoose", "js-mongoose-unique-schema-index ./src/models.ts [7:0 .. 7:47]"},
  };
  const std::filesystem::path resources = std::filesystem::path(TOLVANE_SOURCE_DIR) / "resources";
  std::stringstream gate;
  gate << std::ifstream(resources / "typescript.yaml").rdbuf();
  const std::string gateText = gate.str();
  const std::filesystem::path rules =
      std::filesystem::temp_directory_path() / ("ts-proofs-" + std::to_string(getpid()));
  std::filesystem::remove_all(rules);
  std::filesystem::copy(resources, rules, std::filesystem::copy_options::recursive);
  for (const Proof& proof : proofs) {
    SCOPED_TRACE(proof.id);
    RunResult on = runTolvane({}, kFixtures + proof.project);
    EXPECT_NE(on.err.find(proof.finding), std::string::npos) << on.err;
    std::string off = gateText;
    const std::string key = "id: \"" + std::string(proof.id) + "\"\nenabled: \"true\"";
    const std::size_t at = off.find(key);
    ASSERT_NE(at, std::string::npos);
    off.replace(at, key.size(), "id: \"" + std::string(proof.id) + "\"\nenabled: \"false\"");
    std::ofstream(rules / "typescript.yaml", std::ios::trunc) << off;
    RunResult without = runTolvane({"file://" + rules.string() + "/"}, kFixtures + proof.project);
    EXPECT_EQ(without.err.find(proof.finding), std::string::npos) << without.err;
  }
  std::filesystem::remove_all(rules);
}

std::string rulesUrl(const std::string& dir) { return "file://" + kFixtures + "ts-rule-packs/" + dir + "/"; }

// A rule test at the regex engine's limit ends that file's usages; the other file's stay.
TEST(TypeScriptPacks, FailingFileWarnsAlone) {
  RunResult r = runTolvane({rulesUrl("regex-limit")}, kFixtures + "ts-regex-limit");
  EXPECT_EQ(linesOf(r.err), (std::vector<std::string>{
                                "extraction failed in ./src/runaway.ts — the file's remaining usages are skipped "
                                "(RegexMatchLimitException: match limit exceeded while matching the pattern "
                                "[\\s\\S]*(?:x+x+)+y[\\s\\S]*)",
                                "typescript.yaml:slow-object ./src/plain.ts [1:21 .. 1:35] — object with y [INFO]",
                                "1 violation(s)"}));
  EXPECT_EQ(r.exitCode, 1);
}

TEST(TypeScriptPacks, TypeOfDotsFailsTheScan) {
  RunResult r = runTolvane({rulesUrl("dots")}, kFixtures + "ts-driver");
  EXPECT_EQ(r.err, "scan failed: IllegalArgumentException: rule type \"...\" has no segments\n");
  EXPECT_EQ(r.exitCode, 255);
}

}  // namespace
}  // namespace tolvane::e2e
