#include <gtest/gtest.h>

#include "ScanTestSupport.h"
#include "TestNames.h"
#include "check/extractors/dotnet/DotNetExtractor.h"
#include "check/extractors/ParserUtils.h"
#include "check/extractors/SyntheticContext.h"
#include "check/vsa/VsaEncoder.h"

namespace tolvane::check::extractors::dotnet {
namespace {

using testing::ListedFiles;
using testing::makeRule;
using testing::RuleSpec;
using testing::spanOf;
using testing::writeSource;
using testnames::literal;
using testnames::namedAfter;

// "member|text|span" of each usage of one rule over one file.
std::vector<std::string> usagesOf(const RuleSpec& spec, const std::string& source,
                                  StorePtr store = std::make_shared<CaptureStore>()) {
  std::string path = writeSource("Program.cs", source);
  DotNetExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
  std::vector<std::string> out;
  for (const auto& usage : extractor.getUsages(manager, makeRule(spec), store)) {
    out.push_back(*usage.memberName() + "|" + ParserUtils::text(usage.context()) + "|" + spanOf(usage.context()));
  }
  return out;
}

const RuleSpec kUnique{"MongoDB.Driver.CreateIndexOptions", "new", "Unique = true", {}, {}};
const RuleSpec kUniqueAny{"MongoDB.Driver.CreateIndexOptions", "new", {}, {}, {}};
const RuleSpec kAggregate{"MongoDB.Driver.IMongoCollection", "Aggregate", {}, {}, {}};
const RuleSpec kText{"MongoDB.Driver.IndexKeysDefinitionBuilder", "Text", {}, {}, {}};
const RuleSpec kKerberos{"MongoDB.Driver.MongoCredential", "CreateGssapiCredential", {}, {}, {}};

struct LineCase {
  const char* name;
  RuleSpec rule;
  std::string source;
  std::vector<std::string> expected;
};

void PrintTo(const LineCase& c, std::ostream* out) {
  auto field = [out](const char* label, const platform::Text& value) {
    if (value) *out << " " << label << " " << literal(*value);
  };
  *out << c.name << ": rule";
  field("type", c.rule.type);
  field("member", c.rule.member);
  field("pattern", c.rule.pattern);
  field("argument type", c.rule.matchArgumentType);
  field("import gate", c.rule.importGate);
  *out << " in " << literal(c.source);
}

std::string describe(const LineCase& c) { return c.name; }

class DotNetLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(DotNetLines, FindsExactlyTheExpectedMatches) {
  const LineCase& c = GetParam();
  EXPECT_EQ(usagesOf(c.rule, c.source), c.expected) << c.name;
}

const LineCase kDotNetLines[] = {
    LineCase{"unindented unique index", kUnique, "var options = new CreateIndexOptions { Unique = true };\n",
             {"CreateIndexOptions|new CreateIndexOptions { Unique = true }|1:14 .. 1:54"}},
    LineCase{"indented line keeps columns of the untrimmed line", kUnique,
             "class A {\n    var o = new CreateIndexOptions { Unique = true };\n}\n",
             {"CreateIndexOptions|new CreateIndexOptions { Unique = true }|2:12 .. 2:52"}},
    LineCase{"initialiser on later lines: no match with a pattern", kUnique,
             "var o = new CreateIndexOptions\n{\n    Unique = true\n};\n", {}},
    LineCase{"initialiser on later lines: the bare construction without a pattern", kUniqueAny,
             "var o = new CreateIndexOptions\n{\n    Unique = true\n};\n",
             {"CreateIndexOptions|new CreateIndexOptions|1:8 .. 1:30"}},
    LineCase{"a construction inside another is found as one after it is", kUnique,
             "collection.Indexes.CreateOne(new CreateIndexModel<BsonDocument>(keys, new CreateIndexOptions { "
             "Unique = true }));\n"
             "orders.Indexes.CreateOne(new CreateIndexModel<Order>(Builders<Order>.IndexKeys.Ascending(o => o.Sku), "
             "new CreateIndexOptions { Unique = true }));\n",
             {"CreateIndexOptions|new CreateIndexOptions { Unique = true }|1:70 .. 1:110",
              "CreateIndexOptions|new CreateIndexOptions { Unique = true }|2:102 .. 2:142"}},
    LineCase{"generic type text does not match", kUnique,
             "var o = new CreateIndexOptions<BsonDocument> { Unique = true };\n", {}},
    LineCase{"qualified type texts match", kUnique,
             "var a = new MongoDB.Driver.CreateIndexOptions { Unique = true };\n"
             "var b = new Driver.CreateIndexOptions { Unique = true };\n",
             {"CreateIndexOptions|new MongoDB.Driver.CreateIndexOptions { Unique = true }|1:8 .. 1:63",
              "CreateIndexOptions|new Driver.CreateIndexOptions { Unique = true }|2:8 .. 2:55"}},
    LineCase{"receiver equal to the simple name", kKerberos,
             "var c = MongoCredential.CreateGssapiCredential(\"user\");\n",
             {"CreateGssapiCredential|MongoCredential.CreateGssapiCredential(\"user\")|1:8 .. 1:54"}},
    LineCase{"a call after a closing parenthesis is not matched", kAggregate,
             "IMongoCollection<BsonDocument> collection = db.GetCollection<BsonDocument>(\"c\");\n"
             "collection.Aggregate().Match(filter);\n",
             {"Aggregate|collection.Aggregate()|2:0 .. 2:22"}},
    LineCase{"null-conditional and this-qualified calls", kAggregate,
             "IMongoCollection<BsonDocument> coll = null;\ncoll?.Aggregate();\nthis.coll.Aggregate();\n", {}},
    LineCase{"the builders of Builders<T> and the variables they are given to", kText,
             "Builders<BsonDocument>.IndexKeys.Text(\"name\");\n"
             "IndexKeysDefinitionBuilder<BsonDocument> keys = Builders<BsonDocument>.IndexKeys;\n"
             "keys.Text(\"name\");\n"
             "var shared = Builders<Book>.IndexKeys;\n"
             "shared.Text(b => b.Title); Builders<Book>.Filter.Text(\"lamp\"); OtherBuilders<Book>.IndexKeys.Text(x);\n",
             {"Text|Builders<BsonDocument>.IndexKeys.Text(\"name\")|1:0 .. 1:45", "Text|keys.Text(\"name\")|3:0 .. 3:17",
              "Text|shared.Text(b => b.Title)|5:0 .. 5:25"}},
    LineCase{"a call in the arguments of another is found", kText,
             "using MongoDB.Driver;\n"
             "books.Indexes.CreateOne(new CreateIndexModel<Book>(Builders<Book>.IndexKeys.Text(b => b.Summary)));\n",
             {"Text|Builders<Book>.IndexKeys.Text(b => b.Summary)|2:51 .. 2:96"}},
    LineCase{"var from an untyped receiver is not typed", kAggregate,
             "var coll = db.GetCollection<BsonDocument>(\"c\");\ncoll.Aggregate();\n", {}},
    LineCase{"initialiser beginning with a typed name types the variable", kAggregate,
             "IMongoCollection<BsonDocument> collection = null;\nvar n = collectionCount + 1;\nn.Aggregate();\n",
             {"Aggregate|n.Aggregate()|3:0 .. 3:13"}},
    LineCase{"two identical matches share the first occurrence's span", kUniqueAny,
             "var x = new CreateIndexOptions(); var y = new CreateIndexOptions();\n",
             {"CreateIndexOptions|new CreateIndexOptions()|1:8 .. 1:32",
              "CreateIndexOptions|new CreateIndexOptions()|1:8 .. 1:32"}},
    LineCase{"a using directive anywhere on the line hides the line", kUniqueAny,
             "var s = \"using MongoDB.Driver;\"; var o = new CreateIndexOptions();\n", {}},
    LineCase{"comments and strings hold no constructions", kUniqueAny,
             "// new CreateIndexOptions()\n/// new CreateIndexOptions()\nint i = 0; // new CreateIndexOptions()\n"
             "/*\n   var o = new CreateIndexOptions();\n*/\n"
             "var s = \"new CreateIndexOptions()\"; var v = @\"new CreateIndexOptions()\";\n"
             "var o = new CreateIndexOptions(); /* new CreateIndexOptions() */\n",
             {"CreateIndexOptions|new CreateIndexOptions()|8:8 .. 8:32"}},
    LineCase{"comments and strings hold no calls, nor place the one in code", kKerberos,
             "var s = \"MongoCredential.CreateGssapiCredential(user)\"; // MongoCredential.CreateGssapiCredential(u)\n"
             "/* MongoCredential.CreateGssapiCredential(u) */ var c = MongoCredential.CreateGssapiCredential(u);\n",
             {"CreateGssapiCredential|MongoCredential.CreateGssapiCredential(u)|2:56 .. 2:97"}},
    LineCase{"lone carriage returns end lines", kUniqueAny, "int a;\rint b;\r\nvar o = new CreateIndexOptions();\r",
             {"CreateIndexOptions|new CreateIndexOptions()|3:8 .. 3:32"}},
    LineCase{"member new never matches a call", kUniqueAny, "CreateIndexOptions.Parse(x);\n", {}},
    LineCase{"a rule without member takes constructions and calls",
             RuleSpec{"MongoDB.Driver.Collation", {}, {}, {}, {}},
             "var c = new Collation(\"en\"); Collation.Simple(x);\n",
             {"Collation|new Collation(\"en\")|1:8 .. 1:27", "Simple|Collation.Simple(x)|1:29 .. 1:48"}},
    // Calls only; constructions read their own line (see "initialiser on later lines").
    LineCase{"a call's pattern reads its chain and the variables it passes",
             RuleSpec{"MongoDB.Driver.IMongoCollection", "Aggregate", "$vectorSearch", {}, {}},
             "IMongoCollection<BsonDocument> c = null;\n"
             "var stages = new[] { new BsonDocument(\"$vectorSearch\", x) };\n"
             "c.Aggregate()\n"
             "    .AppendStage<BsonDocument>(\"{ $vectorSearch: {} }\");\n"
             "c.Aggregate(stages);\n"
             "c.Aggregate(pipeline: stages);\n"
             "c.Aggregate(stages[0]);\n"
             "c.Aggregate().Match(f); var s = \"$vectorSearch\";\n"
             "var t = \"c.Aggregate() .AppendStage($vectorSearch)\";\n"
             "c.Aggregate(later);\n"
             "var later = stages;\n"
             "c.Aggregate() /* .AppendStage(\"{ $vectorSearch: {} }\") */\n"
             "    // .AppendStage(\"{ $vectorSearch: {} }\")\n"
             "    .Match(f);\n",
             {"Aggregate|c.Aggregate()|3:0 .. 3:13", "Aggregate|c.Aggregate(stages)|5:0 .. 5:19",
              "Aggregate|c.Aggregate(pipeline: stages)|6:0 .. 6:29"}},
    LineCase{"non-ASCII letters cut names", kAggregate,
             "IMongoCollection<BsonDocument> collé = null;\ncollé.Aggregate();\n", {}}};
INSTANTIATE_TEST_SUITE_P(Cases, DotNetLines, ::testing::ValuesIn(kDotNetLines), namedAfter(kDotNetLines, describe));

TEST(DotNetExtractor, PrefilterSkipsFilesThatNameNeitherTypeNorNamespaceUnlessStored) {
  const std::string source = "var x = Foo.Aggregate();\n";
  EXPECT_TRUE(usagesOf(kAggregate, source).empty());
  auto store = std::make_shared<CaptureStore>();
  store->getOrCreate("Foo");
  store->getOrCreate("MongoDB.Driver.IMongoCollection");
  // Scanned now; the receiver's text is a stored type name, which passes the type test.
  EXPECT_EQ(usagesOf(kAggregate, source, store),
            std::vector<std::string>{"Aggregate|Foo.Aggregate()|1:8 .. 1:23"});
}

TEST(DotNetExtractor, ArgumentTypeGateReadsTheStoreBeforeTheArguments) {
  RuleSpec rule{"MongoDB.Driver.IMongoCollection", "Aggregate", {}, "VectorStage", {}};
  const std::string source = "IMongoCollection<BsonDocument> c = null;\nc.Aggregate(stage);\nc.Aggregate(VectorStage);\n";
  EXPECT_EQ(usagesOf(rule, source), std::vector<std::string>{"Aggregate|c.Aggregate(VectorStage)|3:0 .. 3:24"});
  auto store = std::make_shared<CaptureStore>();
  store->getOrCreate("VectorStage")->push_back(
      CheckMatch{makeRule({"x", {}, {}, {}, {}}),
                 IdentifierUsageInfo("elsewhere.cs", std::nullopt, "m", std::make_shared<SyntheticContext>("s", 1, 0, 1, 1))});
  EXPECT_EQ(usagesOf(rule, source, store).size(), 2u);
}

TEST(DotNetExtractor, UsageFieldsOfConstructionsAndCalls) {
  std::string path = writeSource("Fields.cs", "var o = new Collation(\"en\"); coll.Aggregate();\n");
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
  DotNetExtractor extractor;
  auto store = std::make_shared<CaptureStore>();
  auto usages = extractor.getUsages(manager, makeRule({"MongoDB.Driver.Collation", {}, {}, {}, {}}), store).toVector();
  store->getOrCreate("coll");
  auto calls = extractor.getUsages(manager, makeRule({"", "Aggregate", {}, {}, {}}), store).toVector();
  ASSERT_EQ(usages.size(), 1u);
  ASSERT_EQ(calls.size(), 1u);
  const auto& made = usages[0];
  EXPECT_EQ(made.sourceFile(), path);
  EXPECT_EQ(made.identifier()->identifier(), "Collation");
  EXPECT_EQ(made.identifier()->type(), "MongoDB.Driver.Collation");
  EXPECT_EQ(made.identifier()->definition().get(), made.context().get());
  EXPECT_EQ(calls[0].identifier()->identifier(), "coll");
  EXPECT_EQ(calls[0].identifier()->type(), "");
  EXPECT_EQ(calls[0].memberName(), "Aggregate");
}

TEST(DotNetExtractor, TypeOfOnlyDotsFailsTheQuery) {
  DotNetExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{});
  EXPECT_THROW(extractor.getUsages(manager, makeRule({"...", {}, {}, {}, {}}), std::make_shared<CaptureStore>()),
               platform::Failure);
}

// Every rule reads the same files: an unreadable one warns once for the run, not once per rule.
TEST(DotNetExtractor, UnreadableFileWarnsOnceAndTheNextFileStillCounts) {
  std::string good = writeSource("Good.cs", "var o = new Collation(\"en\");\n");
  std::string missing = good + ".missing.cs";
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{missing, good});
  DotNetExtractor extractor;
  ::testing::internal::CaptureStderr();
  for (const char* type : {"MongoDB.Driver.Collation", "Collation", "MongoDB.Driver.Collation"}) {
    auto usages = extractor.getUsages(manager, makeRule({type, {}, {}, {}, {}}), std::make_shared<CaptureStore>())
                      .toVector();
    EXPECT_EQ(usages.size(), 1u) << type;
  }
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "cannot read " + missing + " \xE2\x80\x94 the file is skipped (NoSuchFileException)\n");
}

TEST(DotNetExtractor, LinesEndAtLineFeedCarriageReturnOrBoth) {
  EXPECT_EQ(DotNetExtractor::splitLines("a\nb\rc\r\nd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(DotNetExtractor::splitLines("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(DotNetExtractor::splitLines("").empty());
}

// Observation: "receiver.member|line:col|exprText|argc" of each observed call.
std::vector<std::string> observed(const std::string& source, StorePtr store = std::make_shared<CaptureStore>()) {
  std::string path = writeSource("Observed.cs", source);
  auto calls = DotNetExtractor::observeCallsInFile(path, *store);
  std::vector<std::string> out;
  for (const auto& call : calls) {
    out.push_back(*call.memberName + "|" + std::to_string(call.line) + ":" + std::to_string(call.col) + "|" +
                  *call.exprText);
  }
  return out;
}

TEST(DotNetObservation, RegionsOfTheCallFinder) {
  EXPECT_EQ(observed("using MongoDB.Driver;\nusing static System.Math;\n"),
            std::vector<std::string>{"Math|2:13|System.Math"});
  EXPECT_TRUE(observed("var x = 1.5;\n").empty());
  EXPECT_EQ(observed("collection.Aggregate().Match(filter);\n"),
            std::vector<std::string>{"Aggregate|1:0|collection.Aggregate()"});
  EXPECT_EQ(observed("  x.Find(\n    a,\n    b);\n"), std::vector<std::string>{"Find|1:2|x.Find(\n    a,\n    b)"});
  EXPECT_TRUE(observed("coll?.Find(f);\n").empty());
  EXPECT_TRUE(observed("x.Foo(\n").empty());
}

TEST(DotNetObservation, LoneCarriageReturnsMakeOneLineForTheFinder) {
  EXPECT_EQ(observed("int a = 0;\rb.C();\r"), std::vector<std::string>{"C|1:11|b.C()"});
  // The line pass sees a using directive on line 1, and every region lies on line 1.
  EXPECT_TRUE(observed("using MongoDB.Driver;\rb.C();\r").empty());
}

TEST(DotNetObservation, VariablesAreTypedFromStoredUsagesOfTheSameFile) {
  std::string path = writeSource("Typed.cs", "var coll = db.GetCollection<BsonDocument>(\"c\");\ncoll.Find(f);\n");
  auto store = std::make_shared<CaptureStore>();
  auto stored = [&](const std::string& file, const std::string& text) {
    return CheckMatch{makeRule({"x", {}, {}, {}, {}}),
                      IdentifierUsageInfo(file, std::nullopt, "m", std::make_shared<SyntheticContext>(text, 1, 0, 1, 1))};
  };
  store->getOrCreate("OtherFile")->push_back(stored(path + ".other", "db.GetCollection"));
  auto plain = DotNetExtractor::observeCallsInFile(path, *store);
  store->getOrCreate("MongoCollection")->push_back(stored(path, "db.GetCollection"));
  auto typed = DotNetExtractor::observeCallsInFile(path, *store);
  ASSERT_EQ(plain.size(), 2u);
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[1].memberName, "Find");
  EXPECT_EQ(plain[1].senseVector, vsa::VsaEncoder::encodeMethodInvocation(Text("coll"), Text("Find"), {Text("f")}));
  EXPECT_EQ(typed[1].senseVector,
            vsa::VsaEncoder::encodeMethodInvocation(Text("MongoCollection"), Text("Find"), {Text("f")}));
}

}  // namespace
}  // namespace tolvane::check::extractors::dotnet
