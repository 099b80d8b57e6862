// Hostile JavaScript and TypeScript through the real binary: sources whose cost grew much
// faster than their size. Each project is made by the test; how long each takes, at several
// sizes, is bench/hostile.sh's to watch, not these tests'.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "Runner.h"
#include "TestNames.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kDash = "\xE2\x80\x94";

struct TempDir {
  fs::path path;
  explicit TempDir(const std::string& name) {
    path = fs::temp_directory_path() / ("tolvane-hostile-script-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  void write(const std::string& relative, const std::string& text) const {
    fs::create_directories((path / relative).parent_path());
    std::ofstream(path / relative, std::ios::binary) << text;
  }
};

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct ScriptCase {
  std::string name;
  std::map<std::string, std::string> files;
  // Every line but the parse warnings, in order: the findings come from one file.
  std::vector<std::string> expected;
  // The file whose parse warnings may come first ("./a.js"), or empty when none may.
  std::string warnedFile;
};

void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.name; }

const std::string kPackageJson = "{ \"name\": \"hostile\", \"dependencies\": { \"mongodb\": \"7.8.0\", \"mongoose\": \"9\" } }\n";

std::string finding(const std::string& rule, const std::string& file, int line, int startColumn, int endColumn,
                    const std::string& message) {
  return "javascript/mongodb/sdk.yaml:" + rule + " " + file + " [" + std::to_string(line) + ":" +
         std::to_string(startColumn) + " .. " + std::to_string(line) + ":" + std::to_string(endColumn) + "] " + kDash +
         " " + message + " [SEVERE]";
}

std::string changeStream(const std::string& file, int line, int endColumn, int startColumn = 0) {
  return finding("js-change-stream", file, line, startColumn, endColumn, "Change streams are not supported");
}

// The same call chain on many lines, after `before`: a finding on each of them.
ScriptCase repeatedCallChain(const std::string& name, const std::string& before, int lines) {
  const std::string chain = "mongoose.connection.collection('raw_events').watch();\n";
  ScriptCase c{name, {{"package.json", kPackageJson},
                      {"a.js", "const mongoose = require('mongoose');\n" + before + repeated(chain, lines)}},
               {}, before.empty() ? "" : "./a.js"};
  const int first = before.empty() ? 2 : 3;
  for (int i = 0; i < lines; ++i) c.expected.push_back(changeStream("./a.js", first + i, 45));
  c.expected.push_back(std::to_string(lines) + " violation(s)");
  return c;
}

// `new a = new a = ...` reads two ways at every link, and only the end of the chain tells
// them apart, if anything does.
const std::string kClient =
    "const { MongoClient } = require('mongodb');\nconst client = new MongoClient('mongodb://localhost:27017');\n";

// TypeScript: a collection handed through thousands of nested arrow functions or object
// literals.
const int kNested = 4000;
const std::string kCollection =
    "import { MongoClient } from 'mongodb';\nconst client = new MongoClient('mongodb://localhost:27017');\n"
    "const coll = client.db('a').collection('b');\n";

ScriptCase typeScriptCase(const std::string& name, const std::string& code, std::vector<std::string> expected) {
  expected.push_back("1 violation(s)");
  return {name, {{"package.json", kPackageJson}, {"src/a.ts", kCollection + code}}, std::move(expected), ""};
}

std::vector<ScriptCase> scriptCases() {
  return {
      repeatedCallChain("repeated call chain", "", 400),
      repeatedCallChain("repeated call chain in an unclosed schema", "const s = new mongoose.Schema({;\n", 400),
      {"ambiguous constructor chain",
       {{"package.json", kPackageJson},
        {"a.js", kClient + "let made = " + repeated("new MongoCl= ", 300) + "x;\nclient.db('x').collection('y').watch();\n"}},
       {changeStream("./a.js", 4, 31), "1 violation(s)"},
       ""},
      {"broken constructor chain in an exporting file",
       {{"package.json", kPackageJson},
        {"src/a.js", kClient + "module.exports = client;\nmodule.exports.other = " + repeated("new MongoCl= ", 60) + "(;\n"},
        {"src/b.js", "const client = require('./a');\nclient.db('x').collection('y').watch();\n"}},
       {changeStream("./src/b.js", 2, 31), "1 violation(s)"},
       "./src/a.js"},
      typeScriptCase("nested arrow functions as an argument", "coll.watch(" + repeated("x=>", kNested) + "1);\n",
                     {changeStream("./src/a.ts", 4, 11 + 3 * kNested + 2)}),
      typeScriptCase("nested arrow functions around a use",
                     "export const f = " + repeated("x=>", kNested) + "coll.watch();\n",
                     {changeStream("./src/a.ts", 4, 17 + 3 * kNested + 12, 17 + 3 * kNested)}),
      typeScriptCase("nested arrow functions returning the collection",
                     "const f = " + repeated("x=>", kNested) + "coll;\nf(1).watch();\n",
                     {changeStream("./src/a.ts", 5, 12)}),
      typeScriptCase("nested object literals",
                     "coll.find(" + repeated("{a:", kNested) + "{ $near: [0, 0] }" + repeated("}", kNested) + ");\n",
                     {finding("js-geo-near", "./src/a.ts", 4, 10 + 3 * kNested, 10 + 3 * kNested + 17,
                              "Geospatial proximity queries are not supported")}),
  };
}

class HostileScripts : public ::testing::TestWithParam<ScriptCase> {};

// The scan's road and the reference road print the same.
TEST_P(HostileScripts, FindingsStandOnBothRoads) {
  const ScriptCase& c = GetParam();
  TempDir project(testnames::sanitized(c.name));
  for (const auto& [file, text] : c.files) project.write(file, text);
  std::vector<std::string> printed;
  for (const char* workers : {"", "0"}) {
    std::vector<std::pair<std::string, std::string>> environment;
    if (*workers) environment.push_back({"TOLVANE_WORKERS", workers});
    RunResult r = runTolvane({}, project.path.string(), environment);
    std::vector<std::string> lines = linesOf(r.err);
    std::size_t warnings = 0;
    const std::string warned = "[PARSE WARNING] " + c.warnedFile + ":";
    while (!c.warnedFile.empty() && warnings < lines.size() && lines[warnings].rfind(warned, 0) == 0) ++warnings;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<long>(warnings), lines.end()), c.expected)
        << "workers: '" << workers << "'\n" << r.err.substr(0, 3000);
    EXPECT_EQ(r.exitCode, std::min<int>(static_cast<int>(c.expected.size()) - 1, 254));
    printed.push_back(r.err);
  }
  EXPECT_EQ(printed[0], printed[1]);
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileScripts, ::testing::ValuesIn(scriptCases()),
                         [](const auto& info) { return testnames::sanitized(info.param.name); });

}  // namespace
}  // namespace tolvane::e2e
