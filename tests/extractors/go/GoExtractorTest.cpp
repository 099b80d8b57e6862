#include <gtest/gtest.h>

#include "ScanTestSupport.h"
#include "TestNames.h"
#include "check/extractors/ParserUtils.h"
#include "check/extractors/go/GoExtractor.h"
#include "check/platform/Failure.h"

namespace tolvane::check::extractors::go {
namespace {

using testing::ListedFiles;
using testing::makeRule;
using testing::RuleSpec;
using testing::spanOf;
using testing::writeSource;
using testnames::literal;
using testnames::namedAfter;

// "member|receiver|text|span" of each usage of one rule over one file.
std::vector<std::string> usagesOf(const RuleSpec& spec, const std::string& source,
                                  StorePtr store = std::make_shared<CaptureStore>()) {
  std::string path = writeSource("main.go", source);
  GoExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
  std::vector<std::string> out;
  for (const auto& usage : extractor.getUsages(manager, makeRule(spec), store)) {
    out.push_back(usage.memberName().value_or("-") + "|" + usage.identifier()->identifier().value_or("-") + "|" +
                  ParserUtils::text(usage.context()) + "|" + spanOf(usage.context()));
  }
  return out;
}

const std::string kMongo = "go.mongodb.org/mongo-driver/mongo";
const std::string kOptions = "go.mongodb.org/mongo-driver/mongo/options";
const std::string kImports = "package p\nimport (\n\t\"go.mongodb.org/mongo-driver/mongo\"\n"
                             "\t\"go.mongodb.org/mongo-driver/mongo/options\"\n)\n";

struct GoCase {
  const char* name;
  RuleSpec rule;
  std::string source;
  std::vector<std::string> expected;
};

void PrintTo(const GoCase& c, std::ostream* out) { *out << c.name << " in " << literal(c.source); }
std::string describe(const GoCase& c) { return c.name; }

const GoCase kGoCases[] = {
    {"ChainGivesOneUsagePerCallWithTheSameContext",
     {"Client", {}, {}, {}, {}},
     "package p\nfunc f(client *Client) { client.Database(db).Collection(name) }\n",
     {"Database|client|client.Database(db).Collection(name)|2:25 .. 2:60",
      "Collection|client.Database(db)|client.Database(db).Collection(name)|2:25 .. 2:60"}},
    {"ReceiverAsWrittenKeepsBlanksAndCommentsLessStars",
     {"Client", "Collection", {}, {}, {}},
     "package p\nfunc f(client *Client) { client.Database( db ) /* c */ .Collection(name) }\n",
     {"Collection|client.Database( db ) / c /|client.Database(db).Collection(name)|2:25 .. 2:71"}},
    {"UniqueUnderTheIndexTypePassesByIndexCall",
     {kOptions + ".Index", "SetUnique", "SetUnique(true)", {}, {}},
     kImports + "var o = options.Index().SetUnique(true)\n",
     {"SetUnique|options.Index()|options.Index().SetUnique(true)|6:8 .. 6:38"}},
    {"UniqueUnderThePackageTypePassesByItsHead",
     {kOptions, "SetUnique", {}, {}, {}},
     kImports + "var o = options.Index().SetUnique(true)\n",
     {"SetUnique|options.Index()|options.Index().SetUnique(true)|6:8 .. 6:38"}},
    {"ParametersDeclaredTogetherAreBothTyped",
     {kMongo + ".Collection", "Find", {}, {}, {}},
     kImports + "func f(a, b *mongo.Collection) { a.Find(x); b.Find(y); c.Find(z) }\n",
     {"Find|a|a.Find(x)|6:33 .. 6:41", "Find|b|b.Find(y)|6:44 .. 6:52"}},
    {"CallBeforeTheParameterIsNotTyped",
     {kMongo + ".Collection", "Find", {}, {}, {}},
     "package p\nfunc g() { coll.Find(x) }\nfunc f(coll *mongo.Collection) { coll.Find(y) }\n",
     {"Find|coll|coll.Find(y)|3:33 .. 3:44"}},
    {"VarWithoutValueBindsNothing",
     {kMongo + ".Collection", "Find", {}, {}, {}},
     "package p\nvar c mongo.Collection\nfunc f() { c.Find(x) }\n",
     {}},
    {"ShortDeclarationFromChainTypesTheName",
     {kMongo + ".Collection", "Aggregate", {}, {}, {}},
     "package p\nfunc f() {\n\tx := client.Database(d).Collection(n)\n\tx.Aggregate(p)\n\ty.Aggregate(p)\n}\n",
     {"Aggregate|x|x.Aggregate(p)|4:1 .. 4:14"}},
    {"AssignmentToAFieldTypesItsLeadingWord",
     {kMongo + ".Collection", "Aggregate", {}, {}, {}},
     "package p\nfunc f() {\n\ts.coll = db.Collection(n)\n\ts.Aggregate(p)\n}\n",
     {"Aggregate|s|s.Aggregate(p)|4:1 .. 4:14"}},
    {"ImportAliasesNamedAndLastElement",
     {"example.com/x/db", "Connect", {}, {}, {}},
     "package p\nimport (\n\tm \"example.com/x/db\"\n\t\"example.com/y/other\"\n)\nvar a = m.Connect()\n"
     "var b = other.Connect()\n",
     {"Connect|m|m.Connect()|6:8 .. 6:18"}},
    {"MemberFilterIsExact",
     {kMongo + ".Collection", "Find", {}, {}, {}},
     "package p\nfunc f(c *mongo.Collection) { c.FindOne(x); c.Find(y) }\n",
     {"Find|c|c.Find(y)|2:44 .. 2:52"}},
    {"ArgumentTypeWithoutStoreNeedsTheNameInTheArguments",
     {kMongo + ".Collection", {}, {}, "Pipeline", {}},
     kImports + "func f(c *mongo.Collection) { c.Aggregate(ctx, mongo.Pipeline{}); c.Aggregate(ctx, p) }\n",
     {"Aggregate|c|c.Aggregate(ctx,mongo.Pipeline{})|6:30 .. 6:63"}},
    {"NestedKeyedElementsKeepTheOutermost",
     {"object", {}, "Value:\"2dsphere\"", {}, {}},
     "package p\nvar m = []M{{Keys: D{{Key: \"loc\", Value: \"2dsphere\"}}}, {Keys: D{{Key: \"g\", Value: \"2d\"}}}}\n",
     {"-|object|{Keys:D{{Key:\"loc\",Value:\"2dsphere\"}}}|2:12 .. 2:53"}},
};

class GoUsages : public ::testing::TestWithParam<GoCase> {};

TEST_P(GoUsages, FindsTheUsages) {
  const GoCase& c = GetParam();
  EXPECT_EQ(usagesOf(c.rule, c.source), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoUsages, ::testing::ValuesIn(kGoCases), namedAfter(kGoCases, describe));

TEST(GoExtractor, TextOperations) {
  EXPECT_EQ(GoExtractor::stripParens("(a)(b)"), "a)(b");
  EXPECT_EQ(GoExtractor::stripParens("(a"), "(a");
  EXPECT_EQ(GoExtractor::stripParens(""), "");
  EXPECT_EQ(GoExtractor::stripQuotes("\"a/b\""), "a/b");
  EXPECT_EQ(GoExtractor::stripQuotes("`a`"), "a");
  EXPECT_EQ(GoExtractor::stripQuotes("'a'"), "'a'");
  EXPECT_EQ(GoExtractor::cleanReceiver(" *&c\t"), "c");
  EXPECT_EQ(GoExtractor::leadingWord("s.coll"), "s");
  EXPECT_EQ(GoExtractor::leadingWord("\xC3\xA9t\xC3\xA9_2[i]"), "\xC3\xA9t\xC3\xA9_2");
  EXPECT_EQ(GoExtractor::leadingWord("*p"), "");
}

TEST(GoExtractor, TypeNames) {
  auto collection = GoExtractor::typeNames(kMongo + ".Collection");
  EXPECT_EQ(collection.lastSegment, "mongo.Collection");
  EXPECT_EQ(collection.simpleName, "Collection");
  auto object = GoExtractor::typeNames("object");
  EXPECT_EQ(object.lastSegment, "object");
  EXPECT_EQ(object.simpleName, "object");
  auto trailing = GoExtractor::typeNames("a/b.C./");
  EXPECT_EQ(trailing.lastSegment, "b.C.");
  EXPECT_EQ(trailing.simpleName, "C");
  EXPECT_THROW(GoExtractor::typeNames("//"), platform::Failure);
  EXPECT_THROW(GoExtractor::typeNames("a/.."), platform::Failure);
}

// A file that names neither the type nor its last segment is not parsed: its syntax error
// is never reported. With a store entry under the type it is.
TEST(GoExtractor, PrefilterKeepsUnnamedFilesFromTheParser) {
  const RuleSpec rule{kMongo + ".Collection", {}, {}, {}, {}};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(usagesOf(rule, "package p\nfunc f( {\n"), std::vector<std::string>{});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto store = std::make_shared<CaptureStore>();
  store->getOrCreate(Text(kMongo + ".Collection"));
  ::testing::internal::CaptureStderr();
  usagesOf(rule, "package p\nfunc f( {\n", store);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("line 2:"), std::string::npos);
}

TEST(GoExtractor, UnreadableFileWarnsOnceAndGivesNothing) {
  const std::string missing = writeSource("gone.go", "") + ".missing";
  GoExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{missing});
  ::testing::internal::CaptureStderr();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(extractor.getUsages(manager, makeRule({"object", {}, {}, {}, {}}), std::make_shared<CaptureStore>())
                  .toVector()
                  .size(),
              0u);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("cannot read " + missing), 0u) << err;
  EXPECT_EQ(err.find("cannot read", 1), std::string::npos) << err;
}

}  // namespace
}  // namespace tolvane::check::extractors::go
