// The plain-text rules of the JavaScript packs through the real binary, on the JavaScript and
// the TypeScript road: each use of a feature next to code that only names it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Runner.h"
#include "TestNames.h"

namespace tolvane::e2e {
namespace {

// One row of the table: a rule id with a line that must trigger it and a look-alike line that must
// not. Both lines go into generated files at the same line number, so each string has to stay on a
// single line; a line break inside one would shift every row below it.
struct LiteralCase {
  // Matched exactly against the id the binary prints. Its prefix also chooses the project the row
  // is written to. Ids may repeat, since rows are told apart by their line.
  const char* id;
  const char* use;   // a line of code that uses the feature
  const char* word;  // a line of code that only names it
  // When false, one or more reports of the use are accepted.
  bool once;         // the use is reported exactly once
  // When false, the test demands zero reports on the TypeScript road, so a road that starts
  // finding the use fails until the flag is changed.
  bool typeScript = true;  // the TypeScript road finds the use
};

// rfind with position 0 can match only at the start, which makes it a prefix test:
// js-mongoose-collation is true, js-collation is false.
bool isMongoose(const LiteralCase& c) { return std::string(c.id).rfind("js-mongoose-", 0) == 0; }

std::string describe(const LiteralCase& c) { return c.id; }
// googletest finds this by argument-dependent lookup; without it a failing parameter would be
// shown as raw bytes.
void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.id; }

// Every use string must differ from the others, because the test finds its row again through that
// string. This is why rows sharing an id vary a detail, such as locale 'fr' and 'de' for
// js-collation. New rows can go anywhere, as lineOf counts the rows before them.
const LiteralCase kCases[] = {
    {"js-function-js", "coll.aggregate([{ $addFields: { x: { $function: { body: 'f', args: [], lang: 'js' } } } }]);",
     "const SERVER_SIDE_JS_OPERATORS = ['$where', '$function', '$accumulator'];", false},
    {"js-function-js", "coll.aggregate([{ $project: { x: { $function: { body: 'g', args: [], lang: 'js' } } } }]);",
     "if (stage.$function != null) stage.$function.body = String(stage.$function.body);", false},
    {"js-accumulator-js", "coll.aggregate([{ $group: { _id: 1, x: { $accumulator: { init: 'f' } } } }]);",
     "const SERVER_SIDE_JS_OPERATORS = [\"$where\", \"$function\", \"$accumulator\"];", false},
    {"js-geo-intersects", "coll.find({ loc: { $geoIntersects: { $geometry: { type: 'Point' } } } });",
     "handlers.cast$geoIntersects = handlers.$geoIntersects;", false},
    {"js-json-schema-validator", "db.createCollection('c', { validator: { $jsonSchema: { bsonType: 'object' } } });",
     "throw new Error('$jsonSchema validators are refused');", false},
    {"js-auto-encryption", "new MongoClient('mongodb://h', { autoEncryption: { keyVaultNamespace: 'k.v' } });",
     "const encrypted = client.options.autoEncryption;", false},
    {"js-auto-encryption", "new MongoClient('mongodb://h', { autoEncryption: { keyVaultNamespace: 'k.w' } });",
     "new MongoClient('mongodb://h', { autoEncryption: undefined });", false},
    {"js-compressors", "new MongoClient('mongodb://h', { compressors: ['zstd'] });",
     "new MongoClient('mongodb://h', { compressors: null });", false},
    {"js-coll-mod", "db.command({ collMod: 'items', validationLevel: 'off' });", "const COMMANDS = ['collMod', 'create'];",
     false},
    {"js-collation", "coll.find({}, { collation: { locale: 'fr' } });", "coll.find({}, { collation: {} });", false},
    {"js-collation", "coll.find({}, { collation: { locale: 'de' } });", "coll.find({}, { collation: false });", false},
    {"js-decimal128", "const price = Decimal128.fromString('9.99');", "it('should validate Decimal128', () => {});", true},
    // The TypeScript road follows a construction only when it is bound to a name.
    {"js-decimal128", "coll.insertOne({ price: new Decimal128('1.5') });",
     "function compareDecimal128(a, b) { return a === b; }", true, false},
    {"js-decimal128", "module.exports.Decimal128 = mongodb.Decimal128;", "if (value._bsontype === 'Decimal128') return;",
     true},
    {"js-decimal128", "const zero = mongodb.Decimal128.fromString('0');", "const { Decimal128: D128 } = mongodb;", true},
    {"js-oidc-auth", "new MongoClient('mongodb://h/?authMechanism=MONGODB-OIDC');",
     "parseOptions('mongodb://localhost/?authMechanism=MONGODB-OIDC');", true},
    {"js-oidc-auth", "new MongoClient('mongodb://h', { authMechanism: 'MONGODB-OIDC' });",
     "const MECHANISMS = ['GSSAPI', 'MONGODB-OIDC', 'MONGODB-AWS'];", false},
    {"js-kerberos-auth", "MongoClient.connect('mongodb://h/?authMechanism=GSSAPI');",
     "it('connects with GSSAPI', () => {});", true},
    {"js-aws-auth", "new MongoClient('mongodb+srv://h/?authMechanism=MONGODB-AWS');",
     "throw new Error('MONGODB-AWS needs credentials');", true},
    {"js-read-concern-level-uri", "new MongoClient('mongodb://h/?readConcernLevel=majority');",
     "parseOptions('mongodb://h/?readConcernLevel=majority');", true},
    {"js-geo-near-sphere-sq", "coll.find({ loc: { '$nearSphere': [0, 0] } });",
     "switch (op) { case '$nearSphere': break; default: }", false},
    {"js-text-search", "coll.find({ $text: { $search: 'cafe' } });",
     "throw new Error(`bad $text: $search, should be object`);", false},
    // The TypeScript road reads object literals, and the assignment is none.
    {"js-text-search-assign", "filter.$text = { $search: 'bar' };", "if (filter.$text == null) return;", true, false},
    {"js-client-encryption", "const encryption = new ClientEncryption(client, {});",
     "throw new Error('call new ClientEncryption with a key vault');", true},
    {"js-geo-near", "coll.find({ loc: { $near: [0, 0] } });", "throw new Error('unknown operator $near: ' + op);", false},
    {"js-mongoose-collation", "new mongoose.Schema({ a: String }, { collation: { locale: 'en' } });",
     "new mongoose.Schema({ a: String }, { collation: {} });", false},
    {"js-mongoose-capped-collection", "new mongoose.Schema({ b: String }, { capped: { size: 1024 } });",
     "new mongoose.Schema({ b: String }, { capped: false });", false},
    {"js-mongoose-decimal128", "new mongoose.Schema({ price: mongoose.Schema.Types.Decimal128 });",
     "it('should validate Decimal128', () => {});", false},
    {"js-mongoose-decimal128", "doc.price = new mongoose.Types.Decimal128('1.5');",
     "if (value instanceof mongoose.Types.Decimal128) return;", true},
    {"js-mongoose-where-js", "Place.find({ $where: 'this.price > 1' });",
     "const SERVER_SIDE_JS_OPERATORS = ['$where', '$function', '$accumulator'];", false},
    {"js-mongoose-where-js", "Place.find({ $where : 'this.price > 2' });", "delete filter.$where;", false},
    {"js-mongoose-accumulator-js", "Place.aggregate([{ $group: { _id: 1, x: { $accumulator: { init: 'f' } } } }]);",
     "if (operator == null || operator.$accumulator == null) return;", false},
    {"js-mongoose-facet", "Place.aggregate([{ $facet: { all: [] } }]);", "const STAGES = ['$facet', '$bucket'];", false},
    {"js-mongoose-geo-index", "placeSchema.index({ location: '2dsphere' });",
     "const INDEX_TYPES = ['2d', '2dsphere'];", false},
    {"js-mongoose-hashed-index", "placeSchema.index({ owner: 'hashed' });", "const KINDS = ['hashed', 'text'];", false},
    {"js-mongoose-read-concern-snapshot", "const readConcern = { level: 'snapshot' };",
     "const LEVELS = ['snapshot', 'linearizable'];", false},
    {"js-mongoose-tailable-cursor", "Place.find({}).cursor({ tailable: true });",
     "Place.find({}).cursor({ tailable: false });", false},
    {"js-mongoose-oidc-auth", "mongoose.createConnection('mongodb://h/app?authMechanism=MONGODB-OIDC');",
     "parseOptions('mongodb://h/app?authMechanism=MONGODB-OIDC');", true},
    {"js-mongoose-gridfs", "const bucket = new mongoose.mongo.GridFSBucket(conn.db);",
     "const { GridFSBucket } = mongoose.mongo;", true},
    {"js-mongoose-auto-encryption", "mongoose.connect('mongodb://h', { autoEncryption: { keyVaultNamespace: 'k.v' } });",
     "if (!options.autoEncryption) return;", false},
    {"js-mongoose-partial-index", "placeSchema.index({ a: 1 }, { partialFilterExpression: { a: { $exists: true } } });",
     "const partial = options.partialFilterExpression;", false},
    {"js-mongoose-search", "Place.aggregate([{ $search: { text: { query: 'x', path: 'a' } } }]);",
     "Place.find({ $text: { $search: 'cafe' } });", false},
};

// One source language to generate the projects in. The import strings must keep the same number of
// lines on each road, two for the driver and one for Mongoose, because lineOf does not know which
// road it is asked about.
struct Road {
  const char* name;
  const char* extension;
  const char* mongodb;   // the imports of a driver project
  const char* mongoose;  // the imports of a Mongoose project
};

// One project per pack: the packs share messages, and a finding printed for one hides the same
// span of the other.
const Road kRoads[] = {
    {"JavaScript", "js",
     "const { MongoClient, Decimal128, ClientEncryption } = require('mongodb');\n"
     "const mongodb = require('mongodb');\n",
     "const mongoose = require('mongoose');\n"},
    {"TypeScript", "ts",
     "import { MongoClient, Decimal128, ClientEncryption } from 'mongodb';\n"
     "import * as mongodb from 'mongodb';\n",
     "import mongoose from 'mongoose';\n"},
};

// Declares the client, db and coll that the driver rows use. lineOf counts exactly three lines
// here and in the Mongoose set-up, so a line added to either one moves every expected position.
const char* const kDriverSetUp =
    "const client = new MongoClient('mongodb://localhost:27017');\n"
    "const db = client.db('app');\n"
    "const coll = db.collection('items');\n";
const char* const kMongooseSetUp =
    "const placeSchema = new mongoose.Schema({ name: String });\n"
    "const Place = mongoose.model('Place', placeSchema);\n"
    "const conn = mongoose.createConnection('mongodb://localhost:27017/app');\n";
// The parameters supply names such as filter, stage, options and doc to the rows, which all become
// lines of this one function's body.
const char* const kFunction = "async function cases(op, filter, stage, options, doc, value) {\n";

// The line of case i in a generated file: after two or one import lines, three lines of
// set-up and the function's head.
int lineOf(std::size_t i) {
  // Only rows of the same pack share a file, so rows of the other pack must not be counted.
  const bool mongoose = isMongoose(kCases[i]);
  int before = 0;
  for (std::size_t k = 0; k < i; ++k) before += isMongoose(kCases[k]) == mongoose ? 1 : 0;
  // The last 1 turns the count of lines above into a line number counted from one. The second
  // driver row gives 2 + 3 + 1 + 1 + 1 = 8; the fourth Mongoose row gives 1 + 3 + 1 + 1 + 3 = 9.
  return (mongoose ? 1 : 2) + 3 + 1 + 1 + before;
}

// "file:line:id" -> how often it is printed, for one road's project of one pack.
using Printed = std::map<std::string, int>;

// Generates the project for one road and pack, runs the binary on it and tallies the findings. The
// result is kept for the life of the process, so all rows of a pack share one run per road instead
// of starting the binary for each row.
const Printed& scanOf(const Road& road, bool mongoose) {
  static std::map<std::string, Printed> scans;
  const std::string key = std::string(road.name) + (mongoose ? "-mongoose" : "-mongodb");
  auto found = scans.find(key);
  if (found != scans.end()) return found->second;
  // The process id keeps test processes running at the same time out of each other's directories.
  const std::filesystem::path project =
      std::filesystem::temp_directory_path() / ("literal-rules-" + key + "-" + std::to_string(getpid()));
  // Clears what an earlier, interrupted run with the same process id may have left, so no stale
  // file is scanned.
  std::filesystem::remove_all(project);
  std::filesystem::create_directories(project / "src");
  std::ofstream(project / "package.json") << "{ \"name\": \"literals\", \"version\": \"1.0.0\" }\n";
  for (const std::string file : {"uses", "words"}) {
    // Scoped to the loop body, so the stream is flushed and closed before the binary reads the
    // file.
    std::ofstream out(project / "src" / (file + "." + road.extension));
    out << (mongoose ? road.mongoose : road.mongodb) << (mongoose ? kMongooseSetUp : kDriverSetUp) << kFunction;
    for (const LiteralCase& c : kCases) {
      // Both files take the same rows in the same order, so a row's use and its word sit on the
      // same line number and one expected position serves for both.
      if (isMongoose(c) == mongoose) out << "  " << (file == "uses" ? c.use : c.word) << "\n";
    }
    out << "}\nmodule.exports = { cases };\n";
  }
  RunResult r = runTolvane({}, project.string());
  // The findings are already held in the result, so the project can go before they are parsed, and
  // it is gone even when an expectation fails later.
  std::filesystem::remove_all(project);
  Printed printed;
  for (const std::string& line : linesOf(r.err)) {
    // javascript/<pack>/sdk.yaml:<id> ./src/<file>.<ext> [<line>:...
    const std::size_t rule = line.find("sdk.yaml:");
    const std::size_t file = line.find(" ./src/");
    // Drops lines that are not findings under src, such as the closing count of violations.
    if (rule == std::string::npos || file == std::string::npos) continue;
    // The 9 is the length of "sdk.yaml:" and the 7 below that of " ./src/". A finding of
    // js-function-js at ./src/uses.js [8:20 becomes the key "uses:8:js-function-js".
    const std::string id = line.substr(rule + 9, file - rule - 9);
    // Stops at the dot, so the extension is left out and both roads produce the same keys.
    const std::string name = line.substr(file + 7, line.find('.', file + 7) - file - 7);
    const std::size_t span = line.find(" [", file);
    const std::string at = line.substr(span + 2, line.find(':', span) - span - 2);
    ++printed[name + ":" + at + ":" + id];
  }
  // References into a std::map stay valid when other entries are inserted, so callers may hold
  // this one while further projects are scanned.
  return scans.emplace(key, printed).first->second;
}

class LiteralRules : public ::testing::TestWithParam<LiteralCase> {};

// Checks one row on both roads: the use is reported at its own line as often as the row says, and
// the word at the same line is not reported under the row's id.
TEST_P(LiteralRules, FireOnTheUseAndNotOnTheWord) {
  const LiteralCase& c = GetParam();
  // The search compares addresses, not text. That works because the copied parameter still points
  // at the table's own literals, and it ends because every parameter comes from the table.
  std::size_t i = 0;  // the table's own entry: the parameter is a copy
  while (kCases[i].use != c.use) ++i;
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    const Printed& printed = scanOf(road, isMongoose(c));
    // Lacks the file name, which is put in front as "uses" or "words" when counting.
    const std::string at = ":" + std::to_string(lineOf(i)) + ":" + c.id;
    // The map is const, so operator[] is not available; a key that was never printed counts as
    // zero.
    auto count = [&printed](const std::string& key) {
      auto found = printed.find(key);
      return found == printed.end() ? 0 : found->second;
    };
    // The conversion to std::string compares the text; two plain char pointers would compare
    // addresses.
    if (road.extension == std::string("ts") && !c.typeScript) {
      EXPECT_EQ(count("uses" + at), 0) << c.use;
    } else if (c.once) {
      EXPECT_EQ(count("uses" + at), 1) << c.use;
    } else {
      EXPECT_GE(count("uses" + at), 1) << c.use;
    }
    // Looks only for the row's own id, so a finding of another rule on this line does not fail the
    // row.
    EXPECT_EQ(count("words" + at), 0) << c.word;
  }
}

// googletest needs unique names made of letters, digits and underscores, while the ids contain
// hyphens and some occur in several rows, so an id alone cannot name a test.
INSTANTIATE_TEST_SUITE_P(Cases, LiteralRules, ::testing::ValuesIn(kCases), testnames::namedAfter(kCases, describe));

// The imports and the set-up of the files of words report nothing: a type imported by name is
// no use.
TEST(LiteralRules, ImportsOfTheWordsFilesReportNothing) {
  for (const Road& road : kRoads) {
    for (bool mongoose : {false, true}) {
      SCOPED_TRACE(std::string(road.name) + (mongoose ? " Mongoose" : " driver"));
      for (const auto& [key, count] : scanOf(road, mongoose)) {
        if (key.rfind("words:", 0) == 0) {
          // Row lines begin at 7 in a driver file and 6 in a Mongoose file, so a smaller number
          // means a finding in the imports, the set-up or the function head. Skipping the 6
          // characters of "words:" leaves text like "12:js-collation", and stoi stops at the
          // colon.
          EXPECT_GE(std::stoi(key.substr(6)), mongoose ? 6 : 7) << key;
        }
      }
    }
  }
}

// A quote that opens no string, in a regular expression, hides none of the code below it.
TEST(LiteralRules, AQuoteInARegularExpressionHidesNoLaterLine) {
  for (const Road& road : kRoads) {
    SCOPED_TRACE(road.name);
    const std::filesystem::path project = std::filesystem::temp_directory_path() /
                                          ("literal-quote-" + std::string(road.extension) + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(project);
    std::filesystem::create_directories(project / "src");
    std::ofstream(project / "package.json") << "{ \"name\": \"quote\" }\n";
    std::ofstream(project / "src" / (std::string("a.") + road.extension))
        << road.mongodb << "const quote = (s) => s.replace(/'/g, \"\\\\x27\");\n"
        << "const coll = new MongoClient(process.env.URL).db(process.env.DB).collection(process.env.C);\n"
        << "coll.find({ loc: { $near: [0, 0] } });\n";
    RunResult r = runTolvane({}, project.string());
    std::filesystem::remove_all(project);
    EXPECT_NE(r.err.find("sdk.yaml:js-geo-near ./src/a." + std::string(road.extension) + " [5:"), std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace tolvane::e2e
