// JavaScript and TypeScript projects made at test time and scanned by the real binary:
// cross-file results that do not depend on the names of the files or the order the file
// system lists them in.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

using Files = std::vector<std::pair<std::string, std::string>>;  // path under the project, text

fs::path scratch(const std::string& name) {
  static int made = 0;
  return fs::temp_directory_path() /
         ("tolvane-flow-" + std::to_string(::getpid()) + "-" + std::to_string(made++) + "-" + name);
}

// Writes the files, in the order given, under a package.json of their own.
fs::path writeProject(const std::string& name, const Files& files) {
  fs::path root = scratch(testnames::sanitized(name));
  fs::remove_all(root);
  fs::create_directories(root);
  std::ofstream(root / "package.json") << "{\"name\":\"flow\"}\n";
  for (const auto& [path, text] : files) {
    fs::create_directories((root / path).parent_path());
    std::ofstream(root / path) << text;
  }
  return root;
}

// The finding lines of one run by file, each file's lines in the order printed; the other
// lines (the count) under "".
std::map<std::string, std::vector<std::string>> linesByFile(const std::string& err) {
  std::map<std::string, std::vector<std::string>> out;
  for (const std::string& line : linesOf(err)) {
    std::size_t file = line.find(" ./");
    std::size_t span = file == std::string::npos ? std::string::npos : line.find(" [", file);
    out[span == std::string::npos ? "" : line.substr(file + 1, span - file - 1)].push_back(line);
  }
  return out;
}

const char* const kMongodb = "javascript/mongodb/sdk.yaml:";
const char* const kChange = " \xE2\x80\x94 Change streams are not supported [SEVERE]";

// Cross-file flows whose three modules take every order: their roles get the names a, b and c
// in each of the six ways, and the files are written in the order of their names, so that
// whatever order a file system lists them in, each order of the roles is met. Texts name the
// modules as {A}, {B} and {C}; expected lines name the files so.
struct Flow {
  std::string name;
  std::string directory;  // "" for the project root
  std::string extension;
  std::vector<std::string> roles;  // the texts of roles A, B and C
  std::vector<std::pair<std::string, std::string>> extra;  // further files: name with {X}, text
  std::string rules;  // a user pack for javascript.yaml and typescript.yaml, or "" for the built-in packs
  std::map<std::string, std::vector<std::string>> expected;  // keys and lines name the files by role
};

void PrintTo(const Flow& flow, std::ostream* os) { *os << flow.name; }

std::string named(std::string text, const std::map<char, std::string>& names) {
  for (const auto& [role, name] : names) {
    const std::string mark = std::string("{") + role + "}";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), name);
    }
  }
  return text;
}

class OrderFree : public ::testing::TestWithParam<Flow> {};

TEST_P(OrderFree, EveryOrderOfTheFilesPrintsTheSame) {
  const Flow& flow = GetParam();
  fs::path rules;
  std::vector<std::string> args;
  if (!flow.rules.empty()) {
    rules = scratch("rules");
    fs::create_directories(rules);
    std::ofstream(rules / "javascript.yaml") << flow.rules;
    std::ofstream(rules / "typescript.yaml") << flow.rules;
    args.push_back("file://" + rules.string() + "/");
  }
  // A second set of names for flows with further files: where those share a module path with
  // a role's file, the listing order of the pair is the file system's too.
  std::vector<std::vector<std::string>> nameSets{{"a", "b", "c"}};
  if (!flow.extra.empty()) nameSets.push_back({"e", "f", "g"});
  for (std::vector<std::string> names : nameSets) {
    do {
      const std::map<char, std::string> byRole{{'A', names[0]}, {'B', names[1]}, {'C', names[2]}};
      SCOPED_TRACE(flow.name + ": A=" + names[0] + " B=" + names[1] + " C=" + names[2]);
      const std::string dir = flow.directory.empty() ? "" : flow.directory + "/";
      Files files(3);
      for (std::size_t role = 0; role < 3; ++role) {
        files[role] = {dir + names[role] + flow.extension, named(flow.roles[role], byRole)};
      }
      std::sort(files.begin(), files.end());
      for (const auto& [name, text] : flow.extra) files.push_back({dir + named(name, byRole), named(text, byRole)});
      fs::path project = writeProject(flow.name, files);
      RunResult r = runTolvane(args, project.string());
      if (names == nameSets.front()) {
        EXPECT_EQ(runTolvane(args, project.string(), {{"TOLVANE_WORKERS", "0"}}).err, r.err) << "reference road";
      }
      fs::remove_all(project);
      std::map<std::string, std::vector<std::string>> expected;
      for (const auto& [file, lines] : flow.expected) {
        for (const std::string& line : lines) expected[named(file, byRole)].push_back(named(line, byRole));
      }
      EXPECT_EQ(linesByFile(r.err), expected) << r.err;
    } while (std::next_permutation(names.begin(), names.end()));
  }
  if (!rules.empty()) fs::remove_all(rules);
}

// A pack that captures collections and reports watch.
const char* const kWatchPack =
    "id: \"collections\"\nenabled: \"true\"\ntype: \"mongodb.MongoClient\"\nmember: \"db.collection\"\n"
    "storeAsType: \"MongoCollection\"\n---\n"
    "id: \"watch\"\nenabled: \"true\"\ntype: \"MongoCollection\"\nmember: \"watch\"\nmessage: \"watch\"\n";

std::vector<Flow> flows() {
  std::vector<Flow> all;
  // A exports the client, B a collection of it, C watches that collection.
  for (const std::string& directory : {std::string(), std::string("src")}) {
    const std::string at = directory.empty() ? "./" : "./" + directory + "/";
    all.push_back({"exported collection javascript " + (directory.empty() ? std::string("root") : directory),
                   directory,
                   ".js",
                   {"const { MongoClient } = require('mongodb');\nconst client = new MongoClient('mongodb://x');\n"
                    "module.exports = client;\n",
                    "const client = require('./{A}');\nexports.orders = client.db('a').collection('orders');\n",
                    "const { orders } = require('./{B}');\norders.watch();\n"},
                   {},
                   kWatchPack,
                   {{at + "{C}.js", {"javascript.yaml:watch " + at + "{C}.js [2:0 .. 2:7] \xE2\x80\x94 watch [INFO]"}},
                    {"", {"1 violation(s)"}}}});
    all.push_back({"exported collection typescript " + (directory.empty() ? std::string("root") : directory),
                   directory,
                   ".ts",
                   {"import { MongoClient } from 'mongodb';\nexport const client = new MongoClient('mongodb://x');\n",
                    "import { client } from './{A}';\nexport const orders = client.db('a').collection('orders');\n",
                    "import { orders } from './{B}';\norders.watch();\n"},
                   {},
                   kWatchPack,
                   {{at + "{C}.ts", {"typescript.yaml:watch " + at + "{C}.ts [2:0 .. 2:14] \xE2\x80\x94 watch [INFO]"}},
                    {"", {"1 violation(s)"}}}});
  }
  // Cross-file seeds with the built-in packs: A exports a client, B imports it and hands it to
  // the function C exports. C.mjs shares C's module path and receives nothing.
  all.push_back({"client handed to an imported function javascript",
                 "lib",
                 ".js",
                 {"const { MongoClient } = require('mongodb');\nconst client = new MongoClient('mongodb://x');\n"
                  "module.exports = client;\n",
                  "const client = require('./{A}');\nconst { use } = require('./{C}');\nuse(client);\n"
                  "client.db('a').collection('b').watch();\n",
                  "function use(c) {\n  return c.db('a').collection('log').watch();\n}\nmodule.exports = { use };\n"},
                 {{"{C}.mjs", "export function use(c) {\n  return c.db('a').collection('log').watch();\n}\n"}},
                 "",
                 {{"./lib/{B}.js", {std::string(kMongodb) + "js-change-stream ./lib/{B}.js [4:0 .. 4:31]" + kChange}},
                  {"./lib/{C}.js", {std::string(kMongodb) + "js-change-stream ./lib/{C}.js [2:9 .. 2:37]" + kChange}},
                  {"", {"2 violation(s)"}}}});
  all.push_back({"client handed to an imported function typescript",
                 "lib",
                 ".ts",
                 {"import { MongoClient } from 'mongodb';\nexport const client = new MongoClient('mongodb://x');\n",
                  "import { client } from './{A}';\nimport { use } from './{C}';\nuse(client);\n"
                  "client.db('a').collection('b').watch();\n",
                  "export function use(c: any) {\n  return c.db('a').collection('log').watch();\n}\n"},
                 {},
                 "",
                 {{"./lib/{B}.ts", {std::string(kMongodb) + "js-change-stream ./lib/{B}.ts [4:0 .. 4:38]" + kChange}},
                  {"./lib/{C}.ts", {std::string(kMongodb) + "js-change-stream ./lib/{C}.ts [2:9 .. 2:44]" + kChange}},
                  {"", {"2 violation(s)"}}}});
  // C receives clients from A and from B: its lines come in one order whichever module the
  // seeding met first.
  all.push_back({"clients from two modules javascript",
                 "lib",
                 ".js",
                 {"const { MongoClient } = require('mongodb');\nconst first = new MongoClient('mongodb://x');\n"
                  "exports.first = first;\n",
                  "const { MongoClient } = require('mongodb');\nconst second = new MongoClient('mongodb://y');\n"
                  "exports.second = second;\n",
                  "const { first } = require('./{A}');\nconst { second } = require('./{B}');\n"
                  "second.db('a').collection('b').watch();\nfirst.db('a').collection('b').watch();\n"},
                 {},
                 "",
                 {{"./lib/{C}.js",
                   {std::string(kMongodb) + "js-change-stream ./lib/{C}.js [4:0 .. 4:30]" + kChange,
                    std::string(kMongodb) + "js-change-stream ./lib/{C}.js [3:0 .. 3:31]" + kChange}},
                  {"", {"2 violation(s)"}}}});
  all.push_back({"clients from two modules typescript",
                 "lib",
                 ".ts",
                 {"import { MongoClient } from 'mongodb';\nexport const first = new MongoClient('mongodb://x');\n",
                  "import { MongoClient } from 'mongodb';\nexport const second = new MongoClient('mongodb://y');\n",
                  "import { first } from './{A}';\nimport { second } from './{B}';\n"
                  "second.db('a').collection('b').watch();\nfirst.db('a').collection('b').watch();\n"},
                 {},
                 "",
                 {{"./lib/{C}.ts",
                   {std::string(kMongodb) + "js-change-stream ./lib/{C}.ts [4:0 .. 4:37]" + kChange,
                    std::string(kMongodb) + "js-change-stream ./lib/{C}.ts [3:0 .. 3:38]" + kChange}},
                  {"", {"2 violation(s)"}}}});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Projects, OrderFree, ::testing::ValuesIn(flows()),
                         [](const ::testing::TestParamInfo<Flow>& info) {
                           return testnames::sanitized(info.param.name);
                         });

}  // namespace
}  // namespace tolvane::e2e
