// JavaScript and TypeScript projects made at test time and scanned by the real binary: one
// finding per use of a literal, exports of literals, and cross-file results that do not
// depend on the names of the files or the order the file system lists them in.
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

const char* const kMongodb = "javascript/mongodb/sdk.yaml:";
const char* const kMongoose = "javascript/mongoose/sdk.yaml:";
const char* const kWhere = " \xE2\x80\x94 $where JavaScript filters are not supported [SEVERE]";
const char* const kNear = " \xE2\x80\x94 Geospatial proximity queries are not supported [SEVERE]";
const char* const kText = " \xE2\x80\x94 Text search ($text) is not supported (PRD: Text Search \xE2\x80\x94 out of scope) [SEVERE]";
const char* const kSearch = " \xE2\x80\x94 Atlas Search ($search) is not supported [SEVERE]";
const char* const kSchema =
    " \xE2\x80\x94 Schema enforcement ($jsonSchema validators) is not supported (PRD: Schema enforcement/validation "
    "\xE2\x80\x94 no equivalent) [SEVERE]";
const char* const kCount = " \xE2\x80\x94 The $count aggregation stage is not supported (PRD: Advanced Aggregation \xE2\x80\x94 P1) [SEVERE]";
const char* const kFacet = " \xE2\x80\x94 The $facet aggregation stage is not supported (PRD: Advanced Aggregation \xE2\x80\x94 P1) [SEVERE]";
const char* const kChange = " \xE2\x80\x94 Change streams are not supported [SEVERE]";

struct Case {
  std::string name;
  Files files;
  // Every finding line and then the count line, by file; within a file in the order printed.
  std::map<std::string, std::vector<std::string>> expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class LiteralUses : public ::testing::TestWithParam<Case> {};

TEST_P(LiteralUses, PrintEachUseOnce) {
  const Case& c = GetParam();
  fs::path project = writeProject(c.name, c.files);
  RunResult r = runTolvane({}, project.string());
  // The reference road of the parses prints the same bytes.
  RunResult reference = runTolvane({}, project.string(), {{"TOLVANE_WORKERS", "0"}});
  fs::remove_all(project);
  EXPECT_EQ(linesByFile(r.err), c.expected) << r.err;
  EXPECT_EQ(reference.err, r.err);
  EXPECT_EQ(r.exitCode, static_cast<int>(linesOf(r.err).size()) - 1) << r.err;
}

std::string fromMongodb(const std::string& id, const std::string& where, const char* message) {
  return kMongodb + id + " " + where + message;
}
std::string fromMongoose(const std::string& id, const std::string& where, const char* message) {
  return kMongoose + id + " " + where + message;
}

// The driver code of both languages: nested filters, one literal with two features, a
// validator, $search inside $text and a $search stage.
std::string driverCode(const std::string& importLine, const std::string& anyType) {
  return importLine + "\n"
         "const client = new MongoClient('mongodb://x');\n"
         "const coll = client.db('a').collection('b');\n"
         "coll.find({ a: { b: { c: { $where: 'x' } } } });\n"
         "coll.find({ loc: { $near: { $geometry: { type: 'Point' } } } });\n"
         "coll.find({ $where: 'y', $text: { $search: 'z' } });\n"
         "coll.aggregate([{ $match: { $text: { $search: 'x' } } }]);\n"
         "coll.aggregate([{ $search: { text: { query: 'x', path: 'name' } } }]);\n"
         "function make(db" + anyType + ") { return db.createCollection('v', { validator: { $jsonSchema: { bsonType: 'object' } } }); }\n"
         "make(client.db('a'));\n";
}

// Mongoose code of both languages: regular-expression rules on nested literals.
std::string mongooseCode(const std::string& importLine, const std::string& anyType) {
  return importLine + "\n"
         "const M = mongoose.model('M', new mongoose.Schema({ name: String }));\n"
         "M.aggregate([{ $facet: { hits: [{ $search: { text: { query: 'x', path: 'name' } } }] } }]);\n"
         "M.aggregate([{ $count: 'all', $facet: { some: [{ $count: 'n' }] } }]);\n"
         "M.aggregate([{ $match: { $text: { $search: 'x' } } }]);\n"
         "let q" + anyType + ";\n"
         "q = { $text: { $search: 'y' } };\n"
         "M.find(q);\n";
}

// A pipeline kept in a variable, read and passed on.
std::string namedLiteralCode(const std::string& importLine) {
  return importLine + "\n"
         "const M = mongoose.model('M', new mongoose.Schema({ name: String }));\n"
         "const pipeline = [{ $search: { text: { query: 'x', path: 'name' } } }];\n"
         "console.log(pipeline.length);\n"
         "M.aggregate(pipeline);\n";
}

const Case kLiteralCases[] = {
    // The innermost literal that holds a match is its one use; js-where-js names the call and
    // js-where-js-literal the literal: each once. The filter of line 6 holds two features and
    // prints both; $search inside $text is a text search, the stage of line 8 a search.
    {"nested literals typescript",
     {{"src/app.ts", driverCode("import { MongoClient } from 'mongodb';", ": any")}},
     {{"./src/app.ts",
       {fromMongodb("js-geo-near", "./src/app.ts [5:17 .. 5:60]", kNear),
        fromMongodb("js-search", "./src/app.ts [8:0 .. 8:69]", kSearch),
        fromMongodb("js-text-search", "./src/app.ts [6:10 .. 6:50]", kText),
        fromMongodb("js-text-search", "./src/app.ts [7:26 .. 7:53]", kText),
        fromMongodb("js-where-js", "./src/app.ts [4:0 .. 4:47]", kWhere),
        fromMongodb("js-where-js", "./src/app.ts [6:0 .. 6:51]", kWhere),
        fromMongodb("js-where-js-literal", "./src/app.ts [6:10 .. 6:50]", kWhere),
        fromMongodb("js-where-js-literal", "./src/app.ts [4:25 .. 4:40]", kWhere),
        fromMongodb("js-json-schema-validator", "./src/app.ts [9:70 .. 9:109]", kSchema)}},
      {"", {"9 violation(s)"}}}},
    // The raw text road of literal patterns finds each literal once by itself.
    {"nested literals javascript",
     {{"src/app.js", driverCode("const { MongoClient } = require('mongodb');", "")}},
     {{"./src/app.js",
       {fromMongodb("js-geo-near", "./src/app.js [5:19 .. 5:24]", kNear),
        fromMongodb("js-search", "./src/app.js [8:0 .. 8:5]", kSearch),
        fromMongodb("js-text-search", "./src/app.js [6:25 .. 6:30]", kText),
        fromMongodb("js-text-search", "./src/app.js [7:28 .. 7:33]", kText),
        fromMongodb("js-where-js", "./src/app.js [4:0 .. 4:5]", kWhere),
        fromMongodb("js-where-js", "./src/app.js [6:0 .. 6:5]", kWhere),
        fromMongodb("js-where-js-literal", "./src/app.js [4:27 .. 4:33]", kWhere),
        fromMongodb("js-where-js-literal", "./src/app.js [6:12 .. 6:18]", kWhere),
        fromMongodb("js-json-schema-validator", "./src/app.js [9:67 .. 9:78]", kSchema)}},
      {"", {"9 violation(s)"}}}},
    // Whole-text patterns: the $search stage inside $facet prints at its own literal, not at
    // the $facet around it; the $count stage beside $facet and the one inside it are two
    // matches and print both; $search under $text is no search, also where an assignment
    // names the literal.
    {"regular expressions on nested literals javascript",
     {{"src/m.js", mongooseCode("const mongoose = require('mongoose');", "")}},
     {{"./src/m.js",
       {fromMongoose("js-mongoose-facet", "./src/m.js [3:15 .. 3:21]", kFacet),
        fromMongoose("js-mongoose-facet", "./src/m.js [4:30 .. 4:36]", kFacet),
        fromMongoose("js-mongoose-search", "./src/m.js [3:32 .. 3:82]", kSearch),
        fromMongoose("js-mongoose-count-stage", "./src/m.js [4:13 .. 4:66]", kCount),
        fromMongoose("js-mongoose-count-stage", "./src/m.js [4:47 .. 4:61]", kCount),
        fromMongoose("js-mongoose-text-search", "./src/m.js [5:25 .. 5:30]", kText),
        fromMongoose("js-mongoose-text-search", "./src/m.js [7:6 .. 7:11]", kText)}},
      {"", {"7 violation(s)"}}}},
    {"regular expressions on nested literals typescript",
     {{"src/m.ts", mongooseCode("import mongoose from 'mongoose';", ": any")}},
     {{"./src/m.ts",
       {fromMongoose("js-mongoose-facet", "./src/m.ts [3:13 .. 3:88]", kFacet),
        fromMongoose("js-mongoose-facet", "./src/m.ts [4:13 .. 4:67]", kFacet),
        fromMongoose("js-mongoose-search", "./src/m.ts [3:32 .. 3:83]", kSearch),
        fromMongoose("js-mongoose-count-stage", "./src/m.ts [4:13 .. 4:67]", kCount),
        fromMongoose("js-mongoose-count-stage", "./src/m.ts [4:47 .. 4:62]", kCount),
        fromMongoose("js-mongoose-text-search", "./src/m.ts [7:4 .. 7:31]", kText),
        fromMongoose("js-mongoose-text-search", "./src/m.ts [5:23 .. 5:50]", kText)}},
      {"", {"7 violation(s)"}}}},
    // A literal is used where it is written: the name it is given and passed on is no
    // further use of it.
    {"named literal javascript",
     {{"src/m.js", namedLiteralCode("const mongoose = require('mongoose');")}},
     {{"./src/m.js", {fromMongoose("js-mongoose-search", "./src/m.js [3:6 .. 3:69]", kSearch)}},
      {"", {"1 violation(s)"}}}},
    {"named literal typescript",
     {{"src/m.ts", namedLiteralCode("import mongoose from 'mongoose';")}},
     {{"./src/m.ts", {fromMongoose("js-mongoose-search", "./src/m.ts [3:18 .. 3:69]", kSearch)}},
      {"", {"1 violation(s)"}}}},
    // Exported literals reach the importer only for the rules whose pattern they hold: the
    // $search pipeline does, the plain pipeline and the index options hold nothing.
    {"exported literals javascript",
     {{"src/defs.js",
       "exports.pipeline = [{ $match: { status: 'A' } }, { $group: { _id: '$k', n: { $sum: 1 } } }];\n"
       "exports.indexOptions = { name: 'status_1' };\n"
       "exports.searching = [{ $search: { text: { query: 'x', path: 'name' } } }];\n"},
      {"src/app.js",
       "const { MongoClient } = require('mongodb');\n"
       "const { pipeline, indexOptions, searching } = require('./defs');\n"
       "const coll = new MongoClient('mongodb://x').db('a').collection('orders');\n"
       "coll.aggregate(pipeline);\n"
       "coll.createIndex({ status: 1 }, indexOptions);\n"
       "coll.aggregate(searching);\n"}},
     {{"./src/app.js", {fromMongodb("js-search", "./src/app.js [6:0 .. 6:5]", kSearch)}},
      {"", {"1 violation(s)"}}}},
    {"exported literals typescript",
     {{"src/defs.ts",
       "export const pipeline = [{ $match: { status: 'A' } }, { $group: { _id: '$k', n: { $sum: 1 } } }];\n"
       "export const indexOptions = { name: 'status_1' };\n"},
      {"src/app.ts",
       "import { MongoClient } from 'mongodb';\n"
       "import { pipeline, indexOptions } from './defs';\n"
       "const coll = new MongoClient('mongodb://x').db('a').collection('orders');\n"
       "coll.aggregate(pipeline);\n"
       "coll.createIndex({ status: 1 }, indexOptions);\n"}},
     {{"", {"0 violation(s)"}}}},
};

INSTANTIATE_TEST_SUITE_P(Projects, LiteralUses, ::testing::ValuesIn(kLiteralCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return testnames::sanitized(info.param.name);
                         });

// Cross-file flows whose three modules take every order: their roles get the names a, b and c
// in each of the six ways, and the files are written in the order of their names, so that
// whatever order a file system lists them in, each order of the roles is met. Texts name the modules as {A}, {B}
// and {C}; expected lines name the files so.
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
    // A collection is the whole value of A; B requires it, watches it and hands it on whole;
    // C takes B's value by a namespace import.
    for (const std::string& extension : {std::string(".js"), std::string(".ts")}) {
      const bool js = extension == ".js";
      const std::string watched = js ? "[2:0 .. 2:7]" : "[2:0 .. 2:14]";
      auto line = [&](const std::string& role) {
        return std::string(kMongodb) + "js-change-stream " + at + role + extension + " " + watched + kChange;
      };
      all.push_back({"collection exported whole " + std::string(js ? "javascript " : "typescript ") +
                         (directory.empty() ? std::string("root") : directory),
                     directory,
                     extension,
                     {(js ? std::string("const { MongoClient } = require('mongodb');\n")
                          : std::string("import { MongoClient } from 'mongodb';\n")) +
                          "const client = new MongoClient('mongodb://x');\n"
                          "const shared = client.db('a').collection('orders');\nmodule.exports = shared;\n",
                      "const orders = require('./{A}');\norders.watch();\nmodule.exports = orders;\n",
                      "import * as orders from './{B}';\norders.watch();\n"},
                     {},
                     "",
                     {{at + "{B}" + extension, {line("{B}")}},
                      {at + "{C}" + extension, {line("{C}")}},
                      {"", {"2 violation(s)"}}}});
    }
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
