// The JavaScript extractor through the real binary: fixture projects with exact finding
// lines, count line and exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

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

TEST_P(JsProjects, PrintEveryFindingInOrderPerFile) {
  const JsProject& project = GetParam();
  RunResult r = runTolvane({}, kFixtures + project.name);
  EXPECT_EQ(linesByFile(r.err), linesByFile(project.err)) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.exitCode, project.exitCode);
}

const char* const kChange = "Change streams are not supported [SEVERE]";
const char* const kUnique = "Unique indexes are not supported (PRD: Unique Index \xE2\x80\x94 will not support) [SEVERE]";
const char* const kTransactions = "Multi-document ACID transactions are not supported (PRD: Transactions) [SEVERE]";

std::string finding(const std::string& id, const std::string& where, const std::string& message) {
  return "javascript/mongodb/sdk.yaml:" + id + " " + where + " \xE2\x80\x94 " + message;
}

std::string mongoose(const std::string& id, const std::string& where, const std::string& message) {
  return "javascript/mongoose/sdk.yaml:" + id + " " + where + " \xE2\x80\x94 " + message;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, JsProjects,
    testing::Values(
        // import { MongoClient }: client, db and collection through the capture store; the client
        // exported to a module that imports it by name and as a namespace.
        JsProject{"js-esm",
                  {finding("js-change-stream", "./src/store.mjs [14:17 .. 14:24]", kChange),
                   finding("js-change-stream", "./src/feed.mjs [6:2 .. 6:39]", kChange),
                   finding("js-unique-index", "./src/store.mjs [9:8 .. 9:15]",
                           "Unique indexes are not supported (PRD: Unique Index \xE2\x80\x94 will not support) [SEVERE]"),
                   finding("js-geo-near", "./src/store.mjs [13:49 .. 13:54]",
                           "Geospatial proximity queries are not supported [SEVERE]"),
                   "4 violation(s)"},
                  4},
        // require destructured, whole-module and .MongoClient; then and withSession callbacks; a
        // function returning a collection.
        JsProject{"js-commonjs",
                  {finding("js-change-stream", "./lib/destructured.js [12:9 .. 12:28]", kChange),
                   // The client passed to a function that repository.js exports.
                   finding("js-change-stream", "./lib/repository.js [4:9 .. 4:14]", kChange),
                   finding("js-change-stream", "./lib/whole.js [8:2 .. 8:7]", kChange),
                   // module.exports = client, used where the driver is never named.
                   finding("js-change-stream", "./lib/reports.js [7:9 .. 7:17]", kChange),
                   finding("js-transaction-start", "./lib/destructured.js [17:4 .. 17:12]", kTransactions),
                   finding("js-transaction-commit", "./lib/destructured.js [21:10 .. 21:18]", kTransactions),
                   "6 violation(s)"},
                  6},
        // A receiver named module.exports has no export node: the bridge derives nothing.
        JsProject{"js-exports-receiver",
                  {finding("js-change-stream", "./lib/db.js [4:51 .. 4:87]", kChange), "1 violation(s)"},
                  1},
        // A unique schema field, indexes, a model used in a second file, a session transaction; models
        // and sessions of a connection, the default connection's session and native collections.
        JsProject{"js-mongoose",
                  {finding("js-change-stream", "./services/connections.js [15:2 .. 15:47]", kChange),
                   finding("js-unique-index", "./services/connections.js [16:8 .. 16:55]", kUnique),
                   mongoose("js-mongoose-unique-schema-field", "./models/user.js [4:2 .. 4:54]", kUnique),
                   mongoose("js-mongoose-unique-schema-index", "./models/user.js [10:0 .. 10:11]",
                            "Unique indexes are not supported [SEVERE]"),
                   mongoose("js-mongoose-change-stream", "./services/users.js [17:9 .. 17:14]", kChange),
                   mongoose("js-mongoose-change-stream", "./services/connections.js [8:2 .. 8:10]", kChange),
                   mongoose("js-mongoose-with-transaction", "./services/connections.js [12:8 .. 12:21]", kTransactions),
                   mongoose("js-mongoose-transaction-start", "./services/users.js [10:2 .. 10:10]", kTransactions),
                   mongoose("js-mongoose-transaction-start", "./services/connections.js [10:2 .. 10:14]", kTransactions),
                   mongoose("js-mongoose-transaction-commit", "./services/users.js [12:8 .. 12:16]", kTransactions),
                   mongoose("js-mongoose-transaction-commit", "./services/connections.js [14:8 .. 14:23]", kTransactions),
                   "11 violation(s)"},
                  11},
        // Both drivers in one file: a collation option is one finding, not one per pack.
        JsProject{"js-both-drivers",
                  {finding("js-collation", "./src/catalog.js [12:43 .. 12:52]", "Collation is not supported [SEVERE]"),
                   "1 violation(s)"},
                  1},
        // Supported features only, with local names that start like feature words.
        JsProject{"js-precision-mongodb", {"0 violation(s)"}, 0},
        JsProject{"js-precision-mongoose", {"0 violation(s)"}, 0},
        // A file nested past the parser's guard fails alone.
        JsProject{"js-deep-nesting",
                  {"extraction failed in ./src/deep.js \xE2\x80\x94 the file's remaining usages are skipped "
                   "(StackOverflowError: JavaScript nesting deeper than 4000 rules)",
                   finding("js-change-stream", "./src/orders.js [4:0 .. 4:39]", kChange), "1 violation(s)"},
                  1}),
    [](const testing::TestParamInfo<JsProject>& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// Today's JavaScript, one construct per file, with a change stream opened after it: the
// file parses without a warning and the change stream is still found, on both parse roads.
struct Construct {
  const char* name;
  const char* code;
};

void PrintTo(const Construct& construct, std::ostream* os) { *os << construct.name; }

class JsConstructs : public testing::TestWithParam<Construct> {};

TEST_P(JsConstructs, LeaveTheDriverUseAfterThemFound) {
  namespace fs = std::filesystem;
  const Construct& construct = GetParam();
  fs::path project =
      fs::temp_directory_path() / ("tolvane-js-construct-" + std::to_string(::getpid()) + "-" + construct.name);
  fs::remove_all(project);
  fs::create_directories(project / "src");
  std::string code = construct.code;
  // A hash-bang line stays the first line.
  std::string first;
  if (code.rfind("#!", 0) == 0) {
    first = code.substr(0, code.find('\n') + 1);
    code.erase(0, first.size());
  }
  std::string text = first +
                     "import { MongoClient } from 'mongodb';\n"
                     "const client = new MongoClient('mongodb://localhost:27017');\n"
                     "const db = client.db('app');\n"
                     "const events = db.collection('events');\n" +
                     code + "events.watch();\n";
  std::ofstream(project / "src" / "feed.mjs") << text;
  const auto line = std::to_string(std::count(text.begin(), text.end(), '\n'));
  RunResult warm = runTolvane({}, project.string());
  RunResult reference = runTolvane({}, project.string(), {{"TOLVANE_WORKERS", "0"}});
  fs::remove_all(project);
  EXPECT_EQ(linesOf(warm.err), (std::vector<std::string>{
                                   finding("js-change-stream", "./src/feed.mjs [" + line + ":0 .. " + line + ":7]", kChange),
                                   "1 violation(s)"}))
      << text;
  EXPECT_EQ(warm.exitCode, 1);
  EXPECT_EQ(reference.err, warm.err);
  EXPECT_EQ(reference.exitCode, warm.exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Today, JsConstructs,
    testing::Values(
        Construct{"TrailingCommaInParameters", "function open(name, options,) {\n  return name;\n}\n"},
        Construct{"LogicalAssignment", "let cache;\ncache ?\?= {};\ncache.n ||= 0;\ncache.ok &&= true;\n"},
        Construct{"ClassFields",
                  "class Feed {\n  #pending;\n  static #count = 0;\n  size;\n  static limit = 10;\n  #last\n"
                  "  static isFeed(o) { return #last in o; }\n}\n"},
        Construct{"PrivateMethodsAndAccessors",
                  "class Box {\n  #open() { return 1; }\n  get #value() { return this.#open(); }\n"
                  "  set #value(v) {}\n  static get #kind() { return 'box'; }\n}\n"},
        Construct{"StaticBlock", "class Config {\n  static {\n    Config.ready = true;\n  }\n}\n"},
        Construct{"OptionalCallAndIndex", "const options = {};\noptions.onChange?.(events);\nconst first = options.list?.[0];\n"},
        Construct{"ImportMeta", "const here = new URL('.', import.meta.url);\n"},
        Construct{"DynamicImport", "const { join } = await import('node:path');\n"},
        Construct{"NestedTemplate", "const label = `events ${ `of ${ db.databaseName }` } open`;\n"},
        Construct{"NumericSeparators", "const limit = 1_000_000 + 0xff_ff + 1_0n;\n"},
        Construct{"RegularExpressionFlags", "const pattern = /a(?<x>b)/dgs;\nconst sets = /[\\p{L}--[a-z]]/v;\n"},
        Construct{"HashBangLine", "#!/usr/bin/env node\n"},
        Construct{"FromAndAsAsNames", "function copy(from, as) {\n  return from[as];\n}\n"},
        Construct{"AsyncGeneratorMethods",
                  "class Driver {\n  async *stream(cursor) {\n    for await (const item of cursor) {\n      yield item;\n"
                  "    }\n  }\n  *keys() { yield* Object.keys(this); }\n}\n"
                  "const source = { async *rows() { yield 1; }, *ids() { yield 2; } };\n"},
        Construct{"ComputedAndLiteralFieldNames",
                  "const kind = Symbol('kind');\nclass Entity {\n  [kind];\n  'label';\n  0 = 'zero';\n"
                  "  static [Symbol.species]\n}\n"},
        Construct{"FieldsEndedByALineBreak", "class Options {\n  name\n  static shared\n  open() { return 1; }\n  size }\n"},
        Construct{"AsyncAsAName",
                  "function addDisposable(env, value, async) {\n  if (async) {\n    env.stack.push({ value: value, async: async });\n"
                  "  }\n  return value;\n}\n"},
        Construct{"ImportAttributes",
                  "import settings from './settings.json' with { type: 'json' };\n"
                  "const extra = import('./extra.json', { with: { type: 'json' } });\n"}),
    [](const testing::TestParamInfo<Construct>& info) { return std::string(info.param.name); });

// Each file is read and parsed once: one parse warning per syntax error, one "cannot read"
// line, and an import cycle between a.js and b.js ends.
TEST(JsFiles, ReadAndParsedOncePerRun) {
  namespace fs = std::filesystem;
  fs::path project = fs::temp_directory_path() / ("tolvane-js-files-" + std::to_string(::getpid()));
  fs::remove_all(project);
  fs::copy(kFixtures + "js-file-failures", project, fs::copy_options::recursive);
  // Stat calls it a regular file; every read of it fails.
  fs::create_symlink("/proc/self/mem", project / "src" / "mem.js");
  RunResult r = runTolvane({}, project.string());
  fs::remove_all(project);
  std::vector<std::string> warnings;
  std::vector<std::string> rest;
  for (const auto& line : linesOf(r.err)) {
    (line.rfind("[PARSE WARNING]", 0) == 0 ? warnings : rest).push_back(line.substr(0, 60));
  }
  EXPECT_EQ(warnings, (std::vector<std::string>{"[PARSE WARNING] ./src/broken.js:2:6 mismatched input '=' exp",
                                                "[PARSE WARNING] ./src/broken.js:2:8 mismatched input ';' exp"}));
  EXPECT_EQ(rest, (std::vector<std::string>{
                      std::string("cannot read ./src/mem.js \xE2\x80\x94 the file is skipped (IOException)").substr(0, 60),
                      finding("js-change-stream", "./src/b.js [5:0 .. 5:31]", kChange).substr(0, 60),
                      "1 violation(s)"}));
  EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
}  // namespace tolvane::e2e
