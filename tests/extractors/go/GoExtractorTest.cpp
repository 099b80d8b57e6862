/*
 * Drives GoExtractor over small Go sources and compares what it reports with literal lists. Two
 * tables go through usagesOf, which writes a source to disk, runs one rule over it and flattens
 * each usage to a string; one table covers how receivers get their types, the other how a pattern
 * is followed into variables. Later tests use one extractor for several calls to pin what may be
 * reused between rules, events and observed calls. A syntax error in the source, with stderr
 * captured, tells them whether a file was parsed. Where a store types receivers, it must be filled
 * before the scan that reads it.
 */
#include <gtest/gtest.h>

#include <map>

#include "GoLexer.h"
#include "GoParser.h"
#include "ScanTestSupport.h"
#include "TestNames.h"
#include "check/extractors/ParserUtils.h"
#include "check/extractors/TreeWalk.h"
#include "check/extractors/go/GoExtractor.h"
#include "check/platform/Failure.h"
#include "check/vsa/VsaEncoder.h"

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
  // Each writeSource call gives a path of its own, even under the same file name. Other tests here
  // rely on it when two copies of one source must count as two files.
  std::string path = writeSource("main.go", source);
  // The extractor is new for each call and the default store is built anew whenever the argument
  // is left out, so one case can't see names or matches of another. A test that wants earlier
  // matches to count must pass its own store.
  GoExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
  std::vector<std::string> out;
  for (const auto& usage : extractor.getUsages(manager, makeRule(spec), store)) {
    // "-" stands for a missing value. Keyed elements found by an "object" rule have no member, so
    // their lines begin "-|object|".
    out.push_back(usage.memberName().value_or("-") + "|" + usage.identifier()->identifier().value_or("-") + "|" +
                  ParserUtils::text(usage.context()) + "|" + spanOf(usage.context()));
  }
  return out;
}

// These strings must stay above the case tables. Within one source file such constants are
// initialised in the order they are written, and the tables copy them while they are being built.
const std::string kMongo = "go.mongodb.org/mongo-driver/mongo";
const std::string kOptions = "go.mongodb.org/mongo-driver/mongo/options";
const std::string kImports = "package p\nimport (\n\t\"go.mongodb.org/mongo-driver/mongo\"\n"
                             "\t\"go.mongodb.org/mongo-driver/mongo/options\"\n)\n";

// One row of a table. The rows are compared as whole vectors, so the order of the expected strings
// matters as much as their content.
struct GoCase {
  const char* name;
  // Given by position: type, member, pattern, then argument type. An empty {} leaves that filter
  // out, as in a rule with only a type, which takes every member of its receiver.
  RuleSpec rule;
  std::string source;
  // Spans are "line:column" with lines from 1 and columns from 0, and the end is where the last
  // token starts, not where it stops. In `o.Credential{AuthMechanism: "GSSAPI"}` after `var d = `
  // the element runs from 21 to 36, the column of the opening quote. Columns count UTF-16 units:
  // replacing the "c" in a comment by an accented letter and an emoji makes 1 + 2 units out of 1,
  // and so moves the end from 71 to 73.
  std::vector<std::string> expected;
};

// googletest finds this overload by argument-dependent lookup, so it has to live in the namespace
// of GoCase. Without it a failing case would be shown as raw bytes instead of its name and source.
void PrintTo(const GoCase& c, std::ostream* out) { *out << c.name << " in " << literal(c.source); }
std::string describe(const GoCase& c) { return c.name; }

// Near misses sit beside the hits. A binding counts from its place onward, so a call above the
// parameter stays untyped, and a `var` without a value binds nothing. The word "Collection" on the
// right side of `:=` is enough to type the new name. An assignment to `s.coll` binds `s`, its
// leading word, while `*dst = src` has no leading word and binds nothing. Names are compared as
// whole identifiers: `c` is not found in `c2`, nor in a word joined by an accented letter, but is
// found after an arrow sign. Context text has no blanks, so patterns are written without them.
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
    {"ReceiverAsWrittenKeepsLettersBeyondAscii",
     {"Client", "Collection", {}, {}, {}},
     "package p\nfunc f(client *Client) { client.Database( db ) /* \u00e9\U0001F600 */ .Collection(name) }\n",
     {"Collection|client.Database( db ) / \u00e9\U0001F600 /|client.Database(db).Collection(name)|2:25 .. 2:73"}},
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
     "package p\nimport \"go.mongodb.org/mongo-driver/bson\"\n"
     "var m = []M{{Keys: D{{Key: \"loc\", Value: \"2dsphere\"}}}, {Keys: D{{Key: \"g\", Value: \"2d\"}}}}\n",
     {"-|object|{Keys:D{{Key:\"loc\",Value:\"2dsphere\"}}}|3:12 .. 3:53"}},
    {"DereferenceOnTheLeftBindsNoName",
     {kMongo + ".Collection", "Aggregate", {}, {}, {}},
     "package p\nfunc f(dst **mongo.Collection, src *mongo.Collection) {\n\t*dst = src\n\tr := newThing()\n"
     "\tr.Aggregate()\n\tx := src\n\tx.Aggregate()\n}\n",
     {"Aggregate|x|x.Aggregate()|7:1 .. 7:13"}},
    {"BindingNamesMatchWholeIdentifiers",
     {kMongo + ".Collection", "Aggregate", {}, {}, {}},
     "package p\nfunc f(c *mongo.Collection, c2 int) {\n\ta := newAggregator(cfg, c2)\n\ta.Aggregate(p)\n"
     "\tb := wrap(c)\n\tb.Aggregate(p)\n}\n",
     {"Aggregate|b|b.Aggregate(p)|6:1 .. 6:14"}},
    {"LettersBeyondAsciiJoinTheIdentifierOtherSignsDoNot",
     {kMongo + ".Collection", "Aggregate", {}, {}, {}},
     "package p\nfunc f(c *mongo.Collection) {\n\ta := wrap(\u00e9c)\n\ta.Aggregate(p)\n"
     "\tb := wrap(\"\u2192c\")\n\tb.Aggregate(p)\n}\n",
     {"Aggregate|b|b.Aggregate(p)|6:1 .. 6:14"}},
    {"DotImportNamesNoVariable",
     {kMongo, "Find", {}, {}, {}},
     "package p\nimport . \"go.mongodb.org/mongo-driver/mongo\"\nfunc f() {\n\tx := a.B()\n\tx.Find(q)\n}\n",
     {}},
    {"ObjectRulesSkipFilesWithoutTheDriver",
     {"object", {}, "GSSAPI", {}, {}},
     "package p\nimport \"github.com/IBM/sarama\"\nvar d = SASL{Mechanism: sarama.SASLTypeGSSAPI}\n",
     {}},
    {"ObjectRulesReadFilesImportingAnyDriverPackage",
     {"object", {}, "GSSAPI", {}, {}},
     "package p\nimport o \"go.mongodb.org/mongo-driver/v2/mongo/options\"\n"
     "var d = o.Credential{AuthMechanism: \"GSSAPI\"}\n",
     {"-|object|AuthMechanism:\"GSSAPI\"|3:21 .. 3:36"}},
};

// A pattern on a member call reads the call's text and the values its plain-variable
// arguments were last given before it in the same function.
const std::string kVectorFile = "package p\nimport (\n\t\"context\"\n\t\"go.mongodb.org/mongo-driver/bson\"\n"
                                  "\t\"go.mongodb.org/mongo-driver/mongo\"\n)\nfunc f(coll *mongo.Collection, pipeline mongo.Pipeline, q []float64) {\n";
const RuleSpec kVectorRule{kMongo + ".Collection", "Aggregate", "$vectorSearch", {}, {}};

const GoCase kPatternCases[] = {
    {"Inline", kVectorRule, kVectorFile + "\tcoll.Aggregate(ctx, mongo.Pipeline{{{\"$vectorSearch\", q}}})\n}\n",
     {"Aggregate|coll|coll.Aggregate(ctx,mongo.Pipeline{{{\"$vectorSearch\",q}}})|8:1 .. 8:59"}},
    {"InlineWithoutTheStage", kVectorRule, kVectorFile + "\tcoll.Aggregate(ctx, mongo.Pipeline{{{\"$match\", q}}})\n}\n", {}},
    {"ParameterIsNotFollowed", kVectorRule, kVectorFile + "\tcoll.Aggregate(ctx, pipeline)\n}\n", {}},
    {"PairedByPosition", kVectorRule,
     kVectorFile + "\tctx, p := context.TODO(), bson.A{bson.D{{\"$vectorSearch\", q}}}\n\tcoll.Aggregate(ctx, p)\n}\n",
     {"Aggregate|coll|coll.Aggregate(ctx,p)|9:1 .. 9:22"}},
    {"OtherNameOfTheSameDeclaration", kVectorRule,
     kVectorFile + "\tp, s := bson.A{}, bson.D{{\"$vectorSearch\", q}}\n\tcoll.Aggregate(ctx, p)\n}\n", {}},
    {"OneCallForTwoNames", kVectorRule,
     kVectorFile + "\tp, err := build(bson.D{{\"$vectorSearch\", q}})\n\tcoll.Aggregate(ctx, p)\n}\n",
     {"Aggregate|coll|coll.Aggregate(ctx,p)|9:1 .. 9:22"}},
    {"CompoundAssignmentBuildsOn", kVectorRule,
     kVectorFile + "\tvar s = `[{\"$vectorSearch\": {}}`\n\ts += `]`\n\tcoll.Aggregate(ctx, s)\n}\n",
     {"Aggregate|coll|coll.Aggregate(ctx,s)|10:1 .. 10:22"}},
    {"ClosureSeesItsFunction", kVectorRule,
     kVectorFile + "\tvs := mongo.Pipeline{{{\"$vectorSearch\", q}}}\n\tgo func() { coll.Aggregate(ctx, vs) }()\n}\n",
     {"Aggregate|coll|coll.Aggregate(ctx,vs)|9:13 .. 9:35"}},
    {"FileLevelVariableIsNotFollowed", kVectorRule,
     "package p\nvar vs = mongo.Pipeline{{{\"$vectorSearch\", q}}}\n"
     "func f(coll *mongo.Collection) {\n\tcoll.Aggregate(ctx, vs)\n}\n",
     {}},
    {"SameNameInAnotherFunctionIsNotFollowed", kVectorRule,
     "package p\nfunc g() {\n\tvs := mongo.Pipeline{{{\"$vectorSearch\", q}}}\n}\n"
     "func f(coll *mongo.Collection) {\n\tvar vs mongo.Pipeline\n\tcoll.Aggregate(ctx, vs)\n}\n",
     {}},
    {"OtherPatternRulesReadArgumentsToo",
     {kOptions + ".Index", "SetUnique", "SetUnique(true)", {}, {}},
     kImports + "func f() {\n\tflag := true\n\to := options.Index().SetUnique(flag)\n}\n",
     {}},
};

// A suite apart from GoUsages with the same body, so that a failure names the table it comes from.
class GoPatternUsages : public ::testing::TestWithParam<GoCase> {};

TEST_P(GoPatternUsages, ReadTheCallAndItsVariables) {
  const GoCase& c = GetParam();
  EXPECT_EQ(usagesOf(c.rule, c.source), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoPatternUsages, ::testing::ValuesIn(kPatternCases), namedAfter(kPatternCases, describe));

// Runs the table on typing of names and receivers; the rows need no state beyond their parameter,
// hence the empty body.
class GoUsages : public ::testing::TestWithParam<GoCase> {};

TEST_P(GoUsages, FindsTheUsages) {
  const GoCase& c = GetParam();
  EXPECT_EQ(usagesOf(c.rule, c.source), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GoUsages, ::testing::ValuesIn(kGoCases), namedAfter(kGoCases, describe));

// Rules over one file share what its tree gives, each with bindings of its own.
TEST(GoExtractor, RulesOverOneFileEachBindTheirOwnNames) {
  std::string path = writeSource("main.go", kImports +
                                                "func f(c *mongo.Collection, o *options.FindOptions) {\n"
                                                "\tx := c\n\tx.Find(q)\n\ty := o\n\ty.Find(q)\n}\n");
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
  GoExtractor extractor;
  // Captures the one extractor and the one path, so the calls below can share the work on the
  // file, while each gets an empty store.
  auto receivers = [&](const RuleSpec& spec) {
    std::vector<std::string> out;
    for (const auto& usage : extractor.getUsages(manager, makeRule(spec), std::make_shared<CaptureStore>())) {
      out.push_back(usage.identifier()->identifier().value_or("-") + "|" + spanOf(usage.context()));
    }
    return out;
  };
  const RuleSpec collection{kMongo + ".Collection", "Find", {}, {}, {}};
  const RuleSpec findOptions{kOptions + ".FindOptions", "Find", {}, {}, {}};
  EXPECT_EQ(receivers(collection), (std::vector<std::string>{"x|8:1 .. 8:9"}));
  EXPECT_EQ(receivers(findOptions), (std::vector<std::string>{"y|10:1 .. 10:9"}));
  // The first rule is asked again after the second. If bindings were kept with the shared tree
  // instead of with the rule, `y` would turn up here too.
  EXPECT_EQ(receivers(collection), (std::vector<std::string>{"x|8:1 .. 8:9"}));
}

// A kept usage outlives the file's tree: its node tells every field of its first and last
// tokens that the tree's node told, and the same text.
TEST(GoExtractor, KeptUsagesCarryTheTokensOfTheirNodes) {
  // The comment with an accented letter and an emoji stands before the first call, so offsets
  // counted in bytes, code points or UTF-16 units would all differ from there on. The second call
  // ends on another line than it starts.
  const std::string source = kImports +
                             "func f(c *mongo.Collection) {\n\t/* \u00e9\U0001F600 */ c.Find(ctx, mongo.D{{Key: \"\u00e9\", "
                             "Value: 1}}) // x\n\tc.Find(q, mongo.M{\"a\": 1,\n\t})\n}\n";
  const std::string path = writeSource("main.go", source);
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
  GoExtractor extractor;
  // Copied out of the scan with toVector, since the point is to look at the usages after the scan
  // is over.
  std::vector<IdentifierUsageInfo> usages =
      extractor.getUsages(manager, makeRule({kMongo + ".Collection", "Find", {}, {}, {}}), std::make_shared<CaptureStore>())
          .toVector();
  for (auto& usage : extractor.getUsages(manager, makeRule({"object", {}, {}, {}, {}}), std::make_shared<CaptureStore>())) {
    usages.push_back(usage);
  }
  // Two `Find` calls from the first rule and two outermost keyed elements from the second, `{Key:
  // ..., Value: 1}` and `"a": 1`. The exact count keeps the loop below from passing on too few
  // nodes.
  ASSERT_EQ(usages.size(), 4u);

  using antlr::go::GoLexer;
  using antlr::go::GoParser;
  // A second parse, made here without the extractor, to have real tree nodes to compare with. The
  // map below holds raw pointers into it, so it has to live until the end of the test.
  Node tree = ParserUtils::parse(source, [](std::unique_ptr<antlr::Utf16CharStream> input) {
    return ParserUtils::runGrammar<GoLexer, GoParser>(std::move(input), Text("main.go"),
                                                      [](GoParser& parser) { return parser.sourceFile(); });
  });
  std::map<std::size_t, antlr4::ParserRuleContext*> byFirstToken;
  preOrder(tree.get(), [&](antlr4::tree::ParseTree* node) {
    if (ruleNode<GoParser::PrimaryExprContext>(node, GoParser::RulePrimaryExpr) ||
        ruleNode<GoParser::KeyedElementContext>(node, GoParser::RuleKeyedElement)) {
      auto* rule = static_cast<antlr4::ParserRuleContext*>(node);
      // Several nodes start at one token: `c`, `c.Find` and `c.Find(q)` all begin at `c`. The walk
      // visits parents first and try_emplace keeps the first entry, so the outermost node stays,
      // which is the one a usage stands for. Overwriting the entry would leave the innermost.
      byFirstToken.try_emplace(rule->getStart()->getTokenIndex(), rule);
    }
  });
  auto fields = [](antlr4::Token* token) {
    // Both positions within the line and offsets into the whole text are compared, since a kept
    // token could have one right and the other wrong.
    return std::vector<std::size_t>{token->getType(),       token->getLine(),       token->getCharPositionInLine(),
                                    token->getTokenIndex(), token->getStartIndex(), token->getStopIndex()};
  };
  for (const IdentifierUsageInfo& usage : usages) {
    const Node& kept = usage.context();
    // These three are dereferenced in the next lines, so a missing one must end the test rather
    // than be noted.
    ASSERT_TRUE(kept && kept->getStart() && kept->getStop());
    auto found = byFirstToken.find(kept->getStart()->getTokenIndex());
    ASSERT_NE(found, byFirstToken.end()) << spanOf(kept);
    antlr4::ParserRuleContext* original = found->second;
    EXPECT_EQ(fields(kept->getStart()), fields(original->getStart())) << spanOf(kept);
    EXPECT_EQ(fields(kept->getStop()), fields(original->getStop())) << spanOf(kept);
    EXPECT_EQ(ParserUtils::text(kept), ParserUtils::text(original));
    // ParserUtils::text and the node's own getText are two separate ways to the text, and code may
    // use either on a kept node.
    EXPECT_EQ(kept->getText(), original->getText());
    // The usage's identifier refers to the same node as its context, not to a second copy.
    EXPECT_EQ(usage.identifier()->definition(), kept);
  }
}

// Every rule over a file sees the same node for the same call, so usages of one call compare
// equal across rules.
TEST(GoExtractor, RulesShareTheNodeOfOneCall) {
  const std::string path = writeSource("main.go", kImports + "func f(c *mongo.Collection) { c.Find(q) }\n");
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
  GoExtractor extractor;
  auto find = [&](const RuleSpec& spec) {
    return extractor.getUsages(manager, makeRule(spec), std::make_shared<CaptureStore>()).toVector();
  };
  // The two rules reach the call by different filters, the first by member name and the second by
  // a pattern with the member left open. Equality can therefore not come from equal rules.
  auto first = find({kMongo + ".Collection", "Find", {}, {}, {}});
  auto second = find({kMongo + ".Collection", {}, "Find", {}, {}});
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0], second[0]);
  // Equal usages must hash alike, or a hashed container would hold the same call twice.
  EXPECT_EQ(first[0].hash(), second[0].hash());
}

// The roads that walk a whole tree after the rules have read the file parse it again, and
// print its warnings no second time; what they give is what a first parse gives.
TEST(GoExtractor, RoadsAfterTheRulesPrintAFileOnce) {
  // The unfinished `func g( {` is there to provoke a warning; the function before it is well
  // formed, so there is still a call to report.
  const std::string source = kImports + "func f(c *mongo.Collection) { c.Find(q) }\nfunc g( {\n";
  const std::string walked = writeSource("main.go", source);
  const std::string fresh = writeSource("main.go", source);
  auto listed = [](const std::string& path) { return std::make_shared<ListedFiles>(std::vector<std::string>{path}); };
  auto store = std::make_shared<CaptureStore>();
  GoExtractor extractor;
  ::testing::internal::CaptureStderr();
  // The result is read to its end inside the capture, so the warnings of this first reading are
  // caught here and can't leak into the checks that follow.
  extractor.getUsages(listed(walked), makeRule({kMongo + ".Collection", "Find", {}, {}, {}}), store).toVector();
  const std::string warnings = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(warnings.find("[PARSE WARNING] " + walked), std::string::npos) << warnings;

  // Leaves the path out of its strings, so the lists of two copies of one source can be compared
  // directly.
  auto roads = [&](const std::string& path) {
    std::vector<std::string> out;
    for (const CodeEvent& event : extractor.emitEvents(listed(path), store)) {
      out.push_back(event.kind.value_or("-") + " " + std::to_string(event.line) + ":" + std::to_string(event.col) +
                    " " + event.text.value_or(""));
    }
    for (const RawUsage& call : extractor.observeAllCalls(listed(path), store)) {
      out.push_back(call.memberName.value_or("-") + " " + std::to_string(call.line) + ":" + std::to_string(call.col));
    }
    return out;
  };
  ::testing::internal::CaptureStderr();
  // Same extractor and same path as the rules above, and now stderr must stay empty although the
  // syntax error is still in the file.
  const std::vector<std::string> again = roads(walked);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::testing::internal::CaptureStderr();
  // The copy no rule has read. Its warning must appear, which shows that the silence above belongs
  // to the file already reported and not to these methods in general.
  const std::vector<std::string> first = roads(fresh);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("[PARSE WARNING] " + fresh), std::string::npos);
  // Without this, two empty lists would pass the comparison below.
  EXPECT_FALSE(again.empty());
  EXPECT_EQ(again, first);
}

// stripParens removes the first and last character when they are "(" and ")" without checking that
// they belong together, hence "a)(b" from "(a)(b)". stripQuotes takes double quotes and
// backquotes, not single ones.
TEST(GoExtractor, TextOperations) {
  EXPECT_EQ(GoExtractor::stripParens("(a)(b)"), "a)(b");
  EXPECT_EQ(GoExtractor::stripParens("(a"), "(a");
  EXPECT_EQ(GoExtractor::stripParens(""), "");
  EXPECT_EQ(GoExtractor::stripQuotes("\"a/b\""), "a/b");
  EXPECT_EQ(GoExtractor::stripQuotes("`a`"), "a");
  EXPECT_EQ(GoExtractor::stripQuotes("'a'"), "'a'");
  // Blanks, tabs, stars and ampersands go from the receiver, so a pointer and its value are looked
  // up under one name.
  EXPECT_EQ(GoExtractor::cleanReceiver(" *&c\t"), "c");
  EXPECT_EQ(GoExtractor::leadingWord("s.coll"), "s");
  // Letters beyond ASCII belong to the word, here two accented letters in UTF-8, and "[" ends it.
  EXPECT_EQ(GoExtractor::leadingWord("\xC3\xA9t\xC3\xA9_2[i]"), "\xC3\xA9t\xC3\xA9_2");
  // An empty result means there is no name to bind; the case with `*dst = src` depends on it.
  EXPECT_EQ(GoExtractor::leadingWord("*p"), "");
}

// lastSegment is what follows the last slash, "mongo.Collection" for the driver type, and
// simpleName what follows the last dot in it, "Collection". A name with neither, such as "object",
// is both.
TEST(GoExtractor, TypeNames) {
  auto collection = GoExtractor::typeNames(kMongo + ".Collection");
  EXPECT_EQ(collection.lastSegment, "mongo.Collection");
  EXPECT_EQ(collection.simpleName, "Collection");
  auto object = GoExtractor::typeNames("object");
  EXPECT_EQ(object.lastSegment, "object");
  EXPECT_EQ(object.simpleName, "object");
  // Empty parts at the end are passed over: the final slash leaves "b.C." as the last segment, and
  // its final dot leaves "C" as the simple name.
  auto trailing = GoExtractor::typeNames("a/b.C./");
  EXPECT_EQ(trailing.lastSegment, "b.C.");
  EXPECT_EQ(trailing.simpleName, "C");
  // "//" has no segment left and "a/.." no simple name, so both throw instead of giving an empty
  // name.
  EXPECT_THROW(GoExtractor::typeNames("//"), platform::Failure);
  EXPECT_THROW(GoExtractor::typeNames("a/.."), platform::Failure);
}

// A file that names neither the type nor its last segment is not parsed: its syntax error
// is never reported. With a store entry under the type it is.
TEST(GoExtractor, PrefilterKeepsUnnamedFilesFromTheParser) {
  const RuleSpec rule{kMongo + ".Collection", {}, {}, {}, {}};
  ::testing::internal::CaptureStderr();
  // The source has a syntax error, so an empty stderr proves that no parser saw it. An empty usage
  // list alone would not, since a parsed file could give none as well.
  EXPECT_EQ(usagesOf(rule, "package p\nfunc f( {\n"), std::vector<std::string>{});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto store = std::make_shared<CaptureStore>();
  // The entry holds no match; that it exists under the type is enough to let the file through.
  store->getOrCreate(Text(kMongo + ".Collection"));
  ::testing::internal::CaptureStderr();
  usagesOf(rule, "package p\nfunc f( {\n", store);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("[PARSE WARNING] "), std::string::npos);
}

TEST(GoExtractor, UnreadableFileWarnsOnceAndGivesNothing) {
  // The file written is "gone.go"; the suffix makes a path beside it that nothing has created.
  const std::string missing = writeSource("gone.go", "") + ".missing";
  GoExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{missing});
  ::testing::internal::CaptureStderr();
  // Both rounds use the same extractor, because the single warning is something it has to remember
  // between calls.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(extractor.getUsages(manager, makeRule({"object", {}, {}, {}, {}}), std::make_shared<CaptureStore>())
                  .toVector()
                  .size(),
              0u);
  }
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("cannot read " + missing), 0u) << err;
  // The message is at position 0, so a search from position 1 can only find a second one.
  EXPECT_EQ(err.find("cannot read", 1), std::string::npos) << err;
}

}  // namespace
}  // namespace tolvane::check::extractors::go

namespace tolvane::check::extractors::go {
namespace {

// "kind line:col salient text" of each event of one file.
std::vector<std::string> eventsOf(const std::string& source) {
  // The names brought in near the top are in reach here, since a reopened unnamed namespace is the
  // same one within a source file.
  std::string path = writeSource("main.go", source);
  GoExtractor extractor;
  std::vector<std::string> out;
  for (const CodeEvent& event : extractor.emitEvents(std::make_shared<ListedFiles>(std::vector<std::string>{path}),
                                                     std::make_shared<CaptureStore>())) {
    EXPECT_EQ(event.sourceFile, path);
    // The file scope and the "file" kind go together in both directions, so no statement event may
    // carry the scope either.
    EXPECT_EQ(event.scope == CodeEvent::Scope::FILE, event.kind == "file");
    out.push_back(event.kind.value_or("-") + " " + std::to_string(event.line) + ":" + std::to_string(event.col) +
                  (event.salient ? " salient " : " ") + literal(event.text.value_or("")));
  }
  return out;
}

TEST(GoEvents, KindsAndSalience) {
  // A package clause alone makes no event of its own; the file event is the only one, with the
  // first line as its text.
  EXPECT_EQ(eventsOf("package p"), std::vector<std::string>{"file 1:0 \"package p\""});
  // Salience follows calls in the statement itself: both `var` lines and `h()` have it, while the
  // function and the `if` that merely contain them do not. Lines are split at the line feed, so
  // the carriage return stays in the text of the file event.
  EXPECT_EQ(eventsOf("package p\r\nvar x = f()\nfunc g() {\n\tvar y = f()\n\tif a {\n\t\th()\n\t}\n}\n"),
            (std::vector<std::string>{
                "file 1:0 \"package p\\r\"",
                "decl 2:0 salient \"varx=f()\"",
                "func 3:0 \"funcg(){vary=f()\\nifa{h()\\n}\\n}\"",
                "decl 4:1 salient \"vary=f()\"",
                "if 5:1 \"ifa{h()\\n}\"",
                "expr 6:2 salient \"h()\"",
            }));
  // None of the statements after `defer f()` contains a call, so only the `defer` is salient. A
  // label and the loop it marks give an event each, the label's text holding the whole loop.
  EXPECT_EQ(eventsOf("package p\nimport (\n\t\"a\"\n\t\"b\"\n)\nfunc g(ch chan int) {\n\tdefer f()\n\tx++\n"
                     "\tch <- v\nL:\n\tfor {\n\t\tbreak L\n\t}\n\treturn\n}\n"),
            (std::vector<std::string>{
                "file 1:0 \"package p\"",
                "import 2:0 \"import(\\\"a\\\"\\n\\\"b\\\"\\n)\"",
                "func 6:0 \"funcg(chchanint){deferf()\\nx++\\nch<-v\\nL:for{breakL\\n}\\nreturn\\n}\"",
                "defer 7:1 salient \"deferf()\"",
                "incdec 8:1 \"x++\"",
                "send 9:1 \"ch<-v\"",
                "label 10:0 \"L:for{breakL\\n}\"",
                "for 11:1 \"for{breakL\\n}\"",
                "branch 12:2 \"breakL\"",
                "return 14:1 \"return\"",
            }));
}

// "member type-known line:col text" of each observed call.
std::vector<std::string> callsOf(const std::string& path, StorePtr store) {
  // Takes a path and not a source, so that callers can observe a file which another scan has
  // already read.
  GoExtractor extractor;
  std::vector<std::string> out;
  for (const RawUsage& call :
       extractor.observeAllCalls(std::make_shared<ListedFiles>(std::vector<std::string>{path}), store)) {
    out.push_back(call.memberName.value_or("-") + " " + std::to_string(call.line) + ":" + std::to_string(call.col) +
                  " " + call.exprText.value_or(""));
  }
  return out;
}

// `B` and `C` share the start and text of the whole chain and differ only in member. `g(y)` has no
// receiver and is left out.
TEST(GoObservedCalls, EveryCallOfAChainWithItsOwnMember) {
  const std::string path = writeSource("main.go", "package p\nfunc f() { a.B().C(x); g(y) }\n");
  EXPECT_EQ(callsOf(path, std::make_shared<CaptureStore>()),
            (std::vector<std::string>{"B 2:11 a.B().C(x)", "C 2:11 a.B().C(x)"}));
}

// The receiver type is the import path of an alias, a stored type name when a stored match
// of the same file is in the declaration, or the receiver as written.
TEST(GoObservedCalls, ReceiversTypedByImportsAndStoredMatchesOfTheSameFile) {
  const std::string source =
      "package p\nimport \"go.mongodb.org/mongo-driver/mongo/options\"\nfunc f() {\n"
      "\to := options.Index().SetUnique(true)\n\tx := client.Database(d).Collection(n)\n\tx.Aggregate(p)\n}\n";
  const std::string path = writeSource("main.go", source);
  const std::string other = writeSource("main.go", source);
  auto store = std::make_shared<CaptureStore>();
  GoExtractor extractor;
  // Asks for `Collection` called on a receiver with `Database` in it, which fits exactly one call
  // of the source.
  const TolvaneCheck capture = makeRule({"Database", "Collection", {}, {}, {}});
  for (const std::string& file : {path, other}) {
    auto found = extractor.getUsages(std::make_shared<ListedFiles>(std::vector<std::string>{file}), capture, store)
                     .toVector();
    ASSERT_EQ(found.size(), 1u);
    // Both files are scanned alike, but only the match from the second copy is stored. The type
    // name in the store is thus the only thing that can tell the two copies apart below.
    if (file == other) store->getOrCreate(Text("GoCollection"))->push_back(CheckMatch{capture, found[0]});
  }
  auto typesOf = [&](const std::string& file) {
    std::vector<vsa::HyperVector> vectors;
    // A new extractor, so what it knows of the captured match can only come from the store.
    GoExtractor observing;
    for (const RawUsage& call :
         observing.observeAllCalls(std::make_shared<ListedFiles>(std::vector<std::string>{file}), store)) {
      vectors.push_back(call.senseVector);
    }
    return vectors;
  };
  using vsa::VsaEncoder;
  const auto vectors = typesOf(other);
  // Index, SetUnique, Database, Collection and Aggregate, in this order; the indexes below rely on
  // it.
  ASSERT_EQ(vectors.size(), 5u);
  EXPECT_EQ(vectors[0], VsaEncoder::encodeMethodInvocation(Text("go.mongodb.org/mongo-driver/mongo/options"),
                                                           Text("Index"), std::vector<std::string>{}));
  // `options.Index()` is neither an import alias nor a bound name, so the receiver is encoded as
  // written.
  EXPECT_EQ(vectors[1], VsaEncoder::encodeMethodInvocation(Text("options.Index()"), Text("SetUnique"),
                                                           std::vector<std::string>{"true"}));
  EXPECT_EQ(vectors[4], VsaEncoder::encodeMethodInvocation(Text("GoCollection"), Text("Aggregate"),
                                                           std::vector<std::string>{"p"}));
  // No match of this file is stored, so `x` stays plain `x`, although the same text in the other
  // copy is typed.
  EXPECT_EQ(typesOf(path)[4],
            VsaEncoder::encodeMethodInvocation(Text("x"), Text("Aggregate"), std::vector<std::string>{"p"}));
}

// A file that can't be read gives nothing at all, which differs from a readable one without
// statements, where the file event is still expected.
TEST(GoEvents, UnreadableFileGivesNoFileEvent) {
  const std::string missing = writeSource("gone.go", "") + ".missing";
  ::testing::internal::CaptureStderr();
  GoExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{missing});
  EXPECT_TRUE(extractor.emitEvents(manager, std::make_shared<CaptureStore>()).toVector().empty());
  EXPECT_TRUE(extractor.observeAllCalls(manager, std::make_shared<CaptureStore>()).toVector().empty());
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("cannot read"), 0u);
}

}  // namespace
}  // namespace tolvane::check::extractors::go
