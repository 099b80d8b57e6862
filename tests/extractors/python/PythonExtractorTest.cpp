/*
 * Runs PythonExtractor over small Python sources and checks usages, events and observed calls
 * against literal lists. Rules reach a usage in two ways, through member accesses in the syntax
 * tree and through a scan of the text's lines, and each has its own table. The other tests look at
 * what the two depend on: import bindings, matches kept in a store, the spans of strings, comments
 * and parameters, and the nodes that usages keep. Tests on stored matches first capture a usage,
 * then put it under a type name, then scan again. Captured stderr shows whether a file was parsed
 * and its errors printed.
 */
#include <gtest/gtest.h>

#include "ScanTestSupport.h"
#include "TestNames.h"
#include "antlr/python/PyTestSupport.h"
#include "check/extractors/TreeWalk.h"
#include "check/extractors/ParserUtils.h"
#include "check/extractors/python/PythonExtractor.h"
#include "check/platform/Failure.h"
#include "check/vsa/VsaEncoder.h"

namespace tolvane::check::extractors::python {
namespace {

using testing::ListedFiles;
using testing::spanOf;
using testing::writeSource;
using testnames::literal;
using testnames::namedAfter;

// Filled by position in the tables, where {} leaves a field without a value. That differs from a
// filter that fails: a rule without a member takes every member.
struct PyRule {
  platform::Text type;
  platform::Text member;
  platform::Text pattern;
  platform::Text matchArgumentType;
  platform::Text fileGate;
};

// Message and id are the same for all rules, as no test here looks at them.
TolvaneCheck ruleOf(const PyRule& spec) {
  TolvaneCheck::Fields fields;
  fields.objectType = spec.type;
  fields.objectMember = spec.member;
  fields.pattern = spec.pattern;
  fields.matchArgumentType = spec.matchArgumentType;
  fields.fileGate = spec.fileGate;
  fields.message = "m";
  fields.id = "r";
  return TolvaneCheck(fields);
}

// "member|identifier|text|span" of each usage of one rule over one file.
std::vector<std::string> usagesOf(const PyRule& spec, const std::string& source,
                                  StorePtr store = std::make_shared<CaptureStore>()) {
  // Each call gets a path of its own, although the file name is the same; tests that compare two
  // copies of one text need that.
  std::string path = writeSource("app.py", source);
  // Extractor and default store are new for each call, so cases don't influence one another.
  PythonExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
  std::vector<std::string> out;
  for (const auto& usage : extractor.getUsages(manager, ruleOf(spec), store)) {
    // A missing member or identifier shows as "-". Usages from the line scan have no member, and
    // without a pattern no identifier either.
    out.push_back(usage.memberName().value_or("-") + "|" + usage.identifier()->identifier().value_or("-") + "|" +
                  ParserUtils::text(usage.context()) + "|" + spanOf(usage.context()));
  }
  return out;
}

// The expected strings are compared as one vector, order included. Where a rule gets hits from
// both ways, those of the line scan come first.
struct PyCase {
  const char* name;
  PyRule rule;
  std::string source;
  // The end of a span depends on where the usage comes from. For an access it is the column at
  // which the last token starts, for a line hit the column just past the trimmed line.
  // `x.update(unique=True)` has 21 characters: as an access it ends at 20, as a line hit at 21.
  std::vector<std::string> expected;
};

// Has to be in the namespace of PyCase for googletest to find it; otherwise failures would show
// the bytes of the struct.
void PrintTo(const PyCase& c, std::ostream* out) { *out << c.name << " in " << literal(c.source); }
std::string describe(const PyCase& c) { return c.name; }

const std::string kClient = "from pymongo import MongoClient\nclient = MongoClient(uri)\ndb = client.db\n";

const PyCase kTreeCases[] = {
    {"ClientDbAssignmentsGiveTheAccessOfDb",
     {"pymongo.MongoClient", "db", {}, {}, {}},
     kClient,
     {"db|client|client.db|3:5 .. 3:12"}},
    {"ReceiverLookedUpWholeIsUnbound",
     {"pymongo.MongoClient", "find", {}, {}, {}},
     kClient + "db.users.find()\n",
     {}},
    {"NameAssignedTwiceKeepsItsFirstBinding",
     {"pymongo.MongoClient", "close", {}, {}, {}},
     "import os\nc = MongoClient(u)\nc = os.getcwd()\nc.close()\nd = os.getcwd()\nd = MongoClient(u)\nd.close()\n",
     {"close|c|c.close()|4:0 .. 4:8"}},
    {"ReceiverOfAChainedCall",
     {"client.db.users", "find", {}, {}, {}},
     "client.db.users.find({'a': 1})\n",
     {"find|client.db.users|client.db.users.find({'a':1})|1:0 .. 1:29"}},
    {"ReceiverOfACallThenAttribute",
     {"MongoClient(uri)", {}, {}, {}, {}},
     "MongoClient(uri).db\n",
     {"db|MongoClient(uri)|MongoClient(uri).db|1:0 .. 1:17"}},
    {"ReceiverWithASubscript",
     {"x.items()[0]", "get", {}, {}, {}},
     "x.items()[0].get(k)\n",
     {"get|x.items()[0]|x.items()[0].get(k)|1:0 .. 1:18"}},
    {"HostThroughTheTypeAnAliasAndTheSimpleName",
     {"pymongo.MongoClient", "HOST", {}, {}, {}},
     "import pymongo as mongo\na = pymongo.MongoClient.HOST\nb = mongo.MongoClient.HOST\nc = MongoClient.HOST\n"
     "d = Other.HOST\n",
     {"HOST|pymongo.MongoClient|pymongo.MongoClient.HOST|2:4 .. 2:24",
      "HOST|mongo.MongoClient|mongo.MongoClient.HOST|3:4 .. 3:22", "HOST|MongoClient|MongoClient.HOST|4:4 .. 4:16"}},
    {"AliasImportTypesItsName",
     {"pymongo", "MongoClient", {}, {}, {}},
     "import pymongo as pm\nc = pm.MongoClient(u)\n",
     {"MongoClient|pm|pm.MongoClient(u)|2:4 .. 2:20"}},
    // Statements are read from the text by UTF-16 offsets: text beyond ASCII before an
    // import moves its bytes but not its units.
    {"AliasImportAfterTextBeyondAscii",
     {"pymongo", "MongoClient", {}, {}, {}},
     "# caf\xC3\xA9 \xF0\x9F\x98\x80\nimport pymongo as pm\nc = pm.MongoClient(u)\n",
     {"MongoClient|pm|pm.MongoClient(u)|3:4 .. 3:20"}},
    {"ArgumentTypeNeedsTheNameOrThePatternInTheArguments",
     {"pymongo.MongoClient", {}, "start", "Session", {}},
     kClient + "client.start(Session())\nclient.start(restart)\nclient.start(x)\n",
     {"start|client|client.start(Session())|4:0 .. 4:22", "start|client|client.start(restart)|5:0 .. 5:20"}},
    {"ObjectRuleFindsLineAndAccess",
     {"object", {}, "unique=True", {}, {}},
     "x = get_object()\nx.update(unique=True)\n",
     {"-|unique=True|x.update(unique=True)|2:9 .. 2:21", "update|x|x.update(unique=True)|2:0 .. 2:20"}},
    {"FileGateLimitsOnlyTheLineScan",
     {"object", {}, "unique=True", {}, "pymongo"},
     "x = get_object()\nx.update(unique=True)\n",
     {"update|x|x.update(unique=True)|2:0 .. 2:20"}},
    // A pipeline written in the call or last assigned, before the call, to a plain
    // variable that the call passes.
    {"PatternInTheCallOrInAPassedVariable",
     {"pymongo.collection.Collection", "aggregate", "$vectorSearch", {}, {}},
     "from pymongo.collection import Collection\n"
     "users = Collection(db, 'users')\n"
     "stages = [{'$vectorSearch': {'path': 'e'}}]\n"
     "plain = [{'$match': {}}]\n"
     "users.aggregate([{'$vectorSearch': {}}])\n"
     "users.aggregate([{'$match': {}}])\n"
     "users.aggregate(stages)\n"
     "users.aggregate(plain, stages)\n"
     "users.aggregate(pipeline=stages)\n"
     "users.aggregate(plain)\n"
     "users.aggregate(stages[0])\n"
     "users.aggregate(after)\n"
     "after = [{'$vectorSearch': {}}]\n"
     "stages = plain\n"
     "users.aggregate(stages)\n"
     "def later():\n"
     "    grown: list = [{'$match': {}}]\n"
     "    grown += [{'$vectorSearch': {}}]\n"
     "    return users.aggregate(grown)\n",
     {"aggregate|users|users.aggregate([{'$vectorSearch':{}}])|5:0 .. 5:39",
      "aggregate|users|users.aggregate(stages)|7:0 .. 7:22", "aggregate|users|users.aggregate(plain,stages)|8:0 .. 8:29",
      "aggregate|users|users.aggregate(pipeline=stages)|9:0 .. 9:31",
      "aggregate|users|users.aggregate(grown)|19:11 .. 19:32"}},
};

// Covers usages found through member accesses, including the rows where an "object" rule gets hits
// from both the tree and the lines.
class PythonTree : public ::testing::TestWithParam<PyCase> {};

// The text is written to disk for each row, because the extractor reads its files through the list
// it is given.
TEST_P(PythonTree, FindsTheUsages) {
  const PyCase& c = GetParam();
  EXPECT_EQ(usagesOf(c.rule, c.source), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PythonTree, ::testing::ValuesIn(kTreeCases), namedAfter(kTreeCases, describe));

// Line-scan rules on "object" with a pattern that no access carries.
const PyCase kLineCases[] = {
    {"HitStartingOnAClosingQuoteIsCode",
     {"object", {}, "', TEXT", {}, {}},
     "coll.create_index([('title', TEXT)])\n",
     {"-|', TEXT|coll.create_index([('title', TEXT)])|1:26 .. 1:36"}},
    {"HitInsideAStringIsDropped", {"object", {}, "unique=True", {}, {}}, "x = \"unique=True\"\n", {}},
    {"HitInsideACommentIsDropped",
     {"object", {}, "unique=True", {}, {}},
     "# coll.create_index(keys, unique=True)\n",
     {}},
    {"HashInsideAStringStartsNoComment",
     {"object", {}, "GEOSPHERE", {}, {}},
     "c.create_index([(\"#loc\", GEOSPHERE)])\n",
     {"-|GEOSPHERE|c.create_index([(\"#loc\", GEOSPHERE)])|1:25 .. 1:37"}},
    {"ImportLineSkippedAndIdentifierBoundaryNeeded",
     {"object", {}, "GEOSPHERE", {}, {}},
     "from pymongo import GEOSPHERE\nc.create_index([(\"loc\", GEOSPHERE)])\nc.create_index([(\"g\", GEOSPHERE_2D)])\n",
     {"-|GEOSPHERE|c.create_index([(\"loc\", GEOSPHERE)])|2:24 .. 2:36"}},
    {"TripleQuotedLinesAreInsideTheString",
     {"object", {}, "unique=True", {}, {}},
     "doc = \"\"\"\nc.create_index(k, unique=True)\n\"\"\"\n",
     {}},
    {"SecondOccurrenceCountsWhenTheFirstIsAString",
     {"object", {}, "unique=True", {}, {}},
     "x = \"unique=True\"; y(unique=True)\n",
     {"-|unique=True|x = \"unique=True\"; y(unique=True)|1:21 .. 1:33"}},
    {"NoPatternGivesEveryCodeLineAtItsFirstBrace",
     {"object", {}, {}, {}, {}},
     "a = {1: 2}\n\n# only a comment\nb = 1\n",
     {"-|-|a = {1: 2}|1:4 .. 1:10", "-|-||2:0 .. 2:0", "-|-|b = 1|4:0 .. 4:5"}},
    {"ParameterListsAreNoUse",
     {"object", {}, "collation=", {}, {}},
     "def watch(self, pipeline=None, collation=None):\n"
     "    return coll.find({}, collation=collation)\n"
     "async def find(a,\n"
     "               collation=None,\n"
     "               hint=None): pass\n"
     "key = lambda doc, collation=None: doc\n"
     "f(lambda a={1: 2}, collation=None: a, collation=c)\n"
     "def one(collation=None): return coll.find(q, collation=collation)\n"
     "coll.create_index('n', collation=Collation(locale='en'))\n",
     {"-|collation=|return coll.find({}, collation=collation)|2:25 .. 2:45",
      "-|collation=|f(lambda a={1: 2}, collation=None: a, collation=c)|7:38 .. 7:50",
      "-|collation=|def one(collation=None): return coll.find(q, collation=collation)|8:45 .. 8:65",
      "-|collation=|coll.create_index('n', collation=Collation(locale='en'))|9:23 .. 9:56"}},
    {"SpanEndsWhereTheTrimmedLineEnds",
     {"object", {}, "unique=True", {}, {}},
     "if x:\n\tcoll.create_index(k, unique=True)  \t\n",
     {"-|unique=True|coll.create_index(k, unique=True)|2:22 .. 2:34"}},
    {"BraceTypeTakesTheLineScan",
     {"{x}", {}, "unique=True", {}, {}},
     "c.create_index(k, unique=True)  # {x}\n",
     {"-|unique=True|c.create_index(k, unique=True)  # {x}|1:18 .. 1:37"}},
};

// A line hit keeps the trimmed line as its text, but its span starts at the pattern. Hits in
// strings, comments, import lines and parameter lists don't count, and the search then goes on in
// the same line: in `x = "unique=True"; y(unique=True)` the hit at 5 is dropped and the one at 21
// kept. Where the hit begins decides, so a pattern starting on a closing quote is code. Without a
// pattern, blank lines count too, while a line with only a comment does not.
class PythonLines : public ::testing::TestWithParam<PyCase> {};

// Goes through the same usagesOf as the tree table; the rule alone, with type "object" or a type
// in braces, brings the line scan into play.
TEST_P(PythonLines, FindsTheLines) {
  const PyCase& c = GetParam();
  EXPECT_EQ(usagesOf(c.rule, c.source), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PythonLines, ::testing::ValuesIn(kLineCases), namedAfter(kLineCases, describe));

// Takes the text of one statement and returns pairs of local name and full name, in the order
// written.
TEST(PythonExtractor, ImportBindings) {
  using Bound = std::vector<std::pair<std::string, std::string>>;
  // The module and the imported name are joined by a dot, one pair for each name in the list.
  EXPECT_EQ(PythonExtractor::importBindings("from pymongo import MongoClient, ASCENDING"),
            (Bound{{"MongoClient", "pymongo.MongoClient"}, {"ASCENDING", "pymongo.ASCENDING"}}));
  // The star is treated as a name like the others, so no list of what the module offers is needed.
  EXPECT_EQ(PythonExtractor::importBindings("from x import *"), (Bound{{"*", "x.*"}}));
  // The module is "." and the joining dot comes on top, hence two dots before the name.
  EXPECT_EQ(PythonExtractor::importBindings("from . import y"), (Bound{{"y", "..y"}}));
  EXPECT_EQ(PythonExtractor::importBindings("import pymongo as pm"), (Bound{{"pm", "pymongo"}}));
  EXPECT_EQ(PythonExtractor::importBindings("import pymongo"), (Bound{{"pymongo", "pymongo"}}));
  // Of several modules after a plain `import` only the first is bound.
  EXPECT_EQ(PythonExtractor::importBindings("import os, sys"), (Bound{{"os", "os"}}));
  // A dotted module is bound under its whole dotted name, not under its first part.
  EXPECT_EQ(PythonExtractor::importBindings("import a.b"), (Bound{{"a.b", "a.b"}}));
  // A list in parentheses gives no bindings.
  EXPECT_EQ(PythonExtractor::importBindings("from x import (a, b)"), Bound{});
}

// The word ends at the first dot or comma, so an assignment to `self.client` or `a,b` is bound
// under its first name. Text that doesn't start with a word comes back unchanged, where the Go
// counterpart gives an empty string.
TEST(PythonExtractor, LeadingWord) {
  EXPECT_EQ(PythonExtractor::leadingWord("self.client"), "self");
  EXPECT_EQ(PythonExtractor::leadingWord("a,b"), "a");
  EXPECT_EQ(PythonExtractor::leadingWord("[a,b]"), "[a,b]");
}

// A stored match of the rule type types a name whose right side holds its text, in the
// same file only.
TEST(PythonExtractor, StoredMatchesOfTheSameFileTypeAssignments) {
  // Two files with the same text, so only the path can decide which of them the stored match
  // applies to.
  const std::string path = writeSource("app.py", "users = db.collection\nusers.aggregate(p)\n");
  const std::string other = writeSource("app.py", "users = db.collection\nusers.aggregate(p)\n");
  auto store = std::make_shared<CaptureStore>();
  PythonExtractor extractor;
  auto captured = extractor.getUsages(std::make_shared<ListedFiles>(std::vector<std::string>{path}),
                                      ruleOf({"db", "collection", {}, {}, {}}), store)
                      .toVector();
  // The match is taken from this vector by index next, so the test has to stop if it is empty.
  ASSERT_EQ(captured.size(), 1u);
  // The name is typed by the key of the entry. The rule stored along with the usage has the type
  // "db", which isn't the type asked for below.
  store->getOrCreate(Text("PyMongoCollection"))->push_back(CheckMatch{ruleOf({"db", {}, {}, {}, {}}), captured[0]});
  std::vector<std::string> found;
  // Both files go into one call, so the match must be told apart by file within a single scan.
  for (const auto& usage : extractor.getUsages(std::make_shared<ListedFiles>(std::vector<std::string>{path, other}),
                                               ruleOf({"PyMongoCollection", "aggregate", {}, {}, {}}), store)) {
    found.push_back(usage.sourceFile().value_or("") + "|" + ParserUtils::text(usage.context()));
  }
  EXPECT_EQ(found, std::vector<std::string>{path + "|users.aggregate(p)"});
}

// A later link of a member chain, its type holding "$", passes the prefilter by its store
// entry but scans no lines: every code line would be a usage of its pattern-less rule.
TEST(PythonExtractor, ChainTypeTakesNoLineScan) {
  auto store = std::make_shared<CaptureStore>();
  // The entry is created without any match in it; its existence alone gets the file past the
  // prefilter. The first line of the source has a brace, where a pattern-less line scan would
  // report a hit.
  store->getOrCreate(Text("chain#pymongo_MongoClient$db"));
  EXPECT_EQ(usagesOf({"chain#pymongo_MongoClient$db", {}, {}, {}, {}}, "a = {1: 2}\nb = f(x)\n", store),
            std::vector<std::string>{});
}

// The parse notes the token spans of a file as its lexer hands the tokens over; they are
// those of a lexer run of its own, also where the parse's text gains a final line feed, a
// failed first attempt lexes the file again, or the text goes beyond ASCII.
TEST(PythonExtractor, SpansFromTheParseAreTheLexersOwn) {
  // Each text strains one thing: parameters with a string and a comment, a triple-quoted string
  // with no final line feed, two strings that never close, carriage returns, characters beyond
  // ASCII, a syntax error, and nothing at all.
  const std::vector<std::string> texts = {
      "def f(a, b=1):\n    return 'x'  # c\n",
      "s = '''a\nb''' + \"c\"  # 'd'\nlambda x, y: x",
      "t = 'abc\\",
      "u = '''abc",
      "a = 'x'\r\nb = \"y\"\r",
      "v = 'caf\xC3\xA9 \xF0\x9F\x98\x80'  # c\ndef g(p='#'): pass",
      "def f(:\n    s = 'x'  # y\n",
      "",
  };
  for (const std::string& text : texts) {
    // Two copies are needed, as the spans noted while parsing belong to a path. The first copy is
    // parsed by a scan, the second is not touched before its spans are asked for.
    const std::string parsed = writeSource("app.py", text);
    const std::string lexed = writeSource("app.py", text);
    ::testing::internal::CaptureStderr();
    PythonExtractor extractor;
    // An object rule parses every file; a pattern the text lacks leaves its spans alone.
    extractor
        .getUsages(std::make_shared<ListedFiles>(std::vector<std::string>{parsed}),
                   ruleOf({"object", {}, "no such text", {}, {}}), std::make_shared<CaptureStore>())
        .toVector();
    ::testing::internal::GetCapturedStderr();
    // The text is passed along with the path, so for a file that has not been parsed the spans can
    // be worked out from it.
    const PythonExtractor::FileSpans& fromParse = PythonExtractor::spansOf(parsed, text);
    const PythonExtractor::FileSpans& fromLexer = PythonExtractor::spansOf(lexed, text);
    // These are the stretches the line scan must leave out: strings and comments, then parameter
    // lists. A difference here would make hits depend on whether the file had been parsed before.
    EXPECT_EQ(fromParse.nonCode, fromLexer.nonCode) << literal(text);
    EXPECT_EQ(fromParse.parameters, fromLexer.parameters) << literal(text);
  }
}

// What a reader of a usage's node sees of one of its tokens.
std::string tokenFields(antlr4::Token* token) {
  // A node can lack a token, and two nodes that both lack it should compare equal rather than
  // crash the test.
  if (!token) return "none";
  return std::to_string(token->getLine()) + ":" + std::to_string(token->getCharPositionInLine()) + " #" +
         std::to_string(token->getTokenIndex()) + " " + std::to_string(token->getStartIndex()) + ".." +
         std::to_string(token->getStopIndex());
}

// Text and both end tokens in one string, so a single comparison covers them and a failure shows
// them side by side.
std::string nodeFields(antlr4::ParserRuleContext* node) {
  return ParserUtils::text(node) + " " + tokenFields(node->getStart()) + " / " + tokenFields(node->getStop());
}

// The node a usage keeps stands for the call's tree node, which the scan does not keep: the
// same text and the same first and last token fields, wherever the call sits.
TEST(PythonExtractor, UsageNodesCarryTheirTreeNodesFields) {
  // The sources vary where a call sits: alone, after an emoji and across several lines, nested in
  // arguments and in a comprehension, after a multi-line string without a final line feed, and
  // between syntax errors.
  const std::vector<std::string> sources = {
      "coll.find({'a': 1})\n",
      "x = 1  # caf\xC3\xA9 \xF0\x9F\x98\x80\nasync def f():\n    await coll.watch(\n        pipeline,  # stages\n    )\n",
      "f(coll.a(coll.b()), [x.coll.d(e) for e in coll.f])\n",
      "s = '''\n\xF0\x9F\x98\x80'''\ncoll.y(z[0])",
      "def f(:\n    coll.users.watch()\ncoll.find(q)\nx = (1,\n",
  };
  for (const std::string& source : sources) {
    ::testing::internal::CaptureStderr();
    // Stderr is captured only to keep the errors of the last source out of the test output; the
    // text is not looked at.
    const std::vector<IdentifierUsageInfo> usages =
        PythonExtractor()
            .getUsages(std::make_shared<ListedFiles>(std::vector<std::string>{writeSource("app.py", source)}),
                       ruleOf({"coll", {}, {}, {}, {}}), std::make_shared<CaptureStore>())
            .toVector();
    ::testing::internal::GetCapturedStderr();
    // The scan parses the text with a final line feed.
    antlr::python::testing::Parse parse(source.ends_with('\n') ? source : source + "\n");
    // Built by walking a tree that the test parses itself, parents before children. The comparison
    // at the end therefore also fixes the order in which the scan reports nested accesses.
    std::vector<std::string> inTree;
    preOrder(parse.fileInput(), [&](antlr4::tree::ParseTree* node) {
      auto* call = ruleNode<antlr::python::Python3Parser::Atom_exprContext>(
          node, antlr::python::Python3Parser::RuleAtom_expr);
      if (!call) return;
      // An access names a member after a ".", and here "coll" is its receiver or ends it.
      const auto trailers = call->trailer();
      // Drops nodes that merely contain an access. In `f(coll.a(coll.b()), ...)` the outer call
      // has "coll." in its text but no dotted trailer of its own, so it must not be expected.
      const bool access = std::any_of(trailers.begin(), trailers.end(), [](auto* t) { return t->DOT() && t->name(); });
      if (access && ParserUtils::text(call).find("coll.") != std::string::npos) inTree.push_back(nodeFields(call));
    });
    std::vector<std::string> kept;
    for (const IdentifierUsageInfo& usage : usages) {
      EXPECT_EQ(usage.identifier()->definition(), usage.context());
      kept.push_back(nodeFields(usage.context().get()));
    }
    // Two empty lists would be equal, so each source has to yield at least one usage.
    EXPECT_FALSE(kept.empty()) << literal(source);
    EXPECT_EQ(kept, inTree) << literal(source);
  }
}

// A road that walks whole trees may parse a file first; the rules that read it later find
// its usages and print none of its syntax lines again.
TEST(PythonExtractor, RulesAfterAWholeTreeRoadPrintNothingAgain) {
  const std::string path = writeSource("app.py", "def f(:\n    pass\ncoll.find(q)\n");
  auto files = std::make_shared<ListedFiles>(std::vector<std::string>{path});
  PythonExtractor extractor;
  ::testing::internal::CaptureStderr();
  // Reading the events forces the whole-tree parse first; the rule that follows uses the same
  // extractor and path.
  EXPECT_FALSE(extractor.emitEvents(files, std::make_shared<CaptureStore>()).toVector().empty());
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find("[PARSE WARNING] " + path + ":1:6"), std::string::npos) << printed;
  ::testing::internal::CaptureStderr();
  std::vector<std::string> found;
  for (const auto& usage : extractor.getUsages(files, ruleOf({"coll", "find", {}, {}, {}}), std::make_shared<CaptureStore>())) {
    found.push_back(ParserUtils::text(usage.context()) + "|" + spanOf(usage.context()));
  }
  // The error is still in the file, so silence means that it was already reported for this path.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(found, std::vector<std::string>{"coll.find(q)|3:0 .. 3:11"});
}

// The text names nothing of the type and has a syntax error. Empty stderr therefore shows that the
// file was turned away before parsing, which the empty usage list couldn't show.
TEST(PythonExtractor, PrefilterKeepsUnnamedFilesFromTheParser) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(usagesOf({"pymongo.MongoClient", {}, {}, {}, {}}, "def f(:\n"), std::vector<std::string>{});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace tolvane::check::extractors::python

namespace tolvane::check::extractors::python {
namespace {

// "kind line:col [salient]" of each event of one file, the "file" event with its text.
std::vector<std::string> eventsOf(const std::string& source) {
  // Uses names from the first block of this file, which is possible because both unnamed
  // namespaces are one.
  std::string path = writeSource("app.py", source);
  PythonExtractor extractor;
  std::vector<std::string> out;
  for (const CodeEvent& event : extractor.emitEvents(std::make_shared<ListedFiles>(std::vector<std::string>{path}),
                                                     std::make_shared<CaptureStore>())) {
    // Holds for each event in both directions: the file event has file scope, and nothing else
    // has.
    EXPECT_EQ(event.scope == CodeEvent::Scope::FILE, event.kind == "file");
    std::string line = event.kind.value_or("-") + " " + std::to_string(event.line) + ":" + std::to_string(event.col) +
                       (event.salient ? " salient" : "");
    // The text of the other events is left out to keep the table readable;
    // FunctionTextHoldsItsBody checks it on one example.
    if (event.kind == "file") line += " " + literal(event.text.value_or(""));
    out.push_back(line);
  }
  return out;
}

// Like PyCase but without a rule, since events are emitted for whatever the file holds.
struct EventCase {
  const char* name;
  std::string source;
  std::vector<std::string> expected;
};

void PrintTo(const EventCase& c, std::ostream* out) { *out << c.name << " in " << literal(c.source); }
// Has a name of its own and does not overload describe, so that passing it as an argument refers
// to one function.
std::string describeEvents(const EventCase& c) { return c.name; }

// Salience comes from a member access, not from a call: `print(x)` lacks it and `print(x.y)` has
// it. For a compound statement only the header counts if the body is on lines of its own; a body
// on the same line makes no event and lends its access to the compound. `x = 1; import os` gives
// one event, with the kind of its first part. An empty file still has its file event, with empty
// text.
const EventCase kEventCases[] = {
    {"CommentsOnly", "# one\n# two\n", {"file 1:0 \"# one\""}},
    {"EmptyFile", "", {"file 1:0 \"\""}},
    {"HeaderAccessIsSalientNotTheBody", "if a.ok():\n    y = 1\n",
     {"file 1:0 \"if a.ok():\"", "compound 1:0 salient", "assign 2:4"}},
    {"BodyAccessIsSalientNotTheHeader", "if x:\n    y.z()\n",
     {"file 1:0 \"if x:\"", "compound 1:0", "assign 2:4 salient"}},
    {"OneLineBodyIsNoStatementOfItsOwn", "if x: y.z()\n", {"file 1:0 \"if x: y.z()\"", "compound 1:0 salient"}},
    {"SimpleKinds", "import os.path\ndef f():\n    return a.b\nprint(x)\nprint(x.y)\nx = 1; import os\n",
     {"file 1:0 \"import os.path\"", "import 1:0", "compound 2:0", "flow 3:4 salient", "assign 4:0",
      "assign 5:0 salient", "assign 6:0"}},
    {"DecoratedFunctionStartsAtItsDecorator", "@cache\ndef f():\n    pass\n",
     {"file 1:0 \"@cache\"", "compound 1:0", "pass 3:4"}},
};

class PythonEvents : public ::testing::TestWithParam<EventCase> {};

// Order counts here as well: the file event first, then the statements as they come in the source,
// a compound before its body.
TEST_P(PythonEvents, KindsAndSalience) {
  const EventCase& c = GetParam();
  EXPECT_EQ(eventsOf(c.source), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PythonEvents, ::testing::ValuesIn(kEventCases),
                         namedAfter(kEventCases, describeEvents));

TEST(PythonEvents, FunctionTextHoldsItsBody) {
  const std::string path = writeSource("app.py", "def f():\n    return 1\n");
  PythonExtractor extractor;
  auto events = extractor.emitEvents(std::make_shared<ListedFiles>(std::vector<std::string>{path}),
                                     std::make_shared<CaptureStore>())
                    .toVector();
  // The file, the function and its return statement; the indexes below depend on this order.
  ASSERT_EQ(events.size(), 3u);
  // Texts are joined from tokens without the blanks between them, so `def f():` reads "deff():".
  EXPECT_EQ(events[1].text.value_or("").find("deff():"), 0u);
  EXPECT_NE(events[1].text.value_or("").find("return1"), std::string::npos);
  // The line feed that ends a simple statement is a token of it and so stays in its text.
  EXPECT_EQ(events[2].text, Text("return1\n"));
}

// Makes a new extractor for each call, so that only the store passed in can carry knowledge from
// one scan to the next.
std::vector<RawUsage> observed(const std::string& path, StorePtr store) {
  PythonExtractor extractor;
  return extractor.observeAllCalls(std::make_shared<ListedFiles>(std::vector<std::string>{path}), store).toVector();
}

// One usage per access node with its last member; a plain call gives none.
TEST(PythonObservedCalls, OneUsagePerAccessWithTheLastMember) {
  // `a.b().c()` is one access and is reported by its last member, unlike in Go, where each call of
  // a chain counts. `os.path` shows that no call is needed, and `db.x` that an access in the
  // arguments is reported on its own after the one around it.
  const std::string path = writeSource("app.py", "a.b().c()\nos.path\ncoll.find(db.x)\nf(x)\n");
  std::vector<std::string> found;
  for (const RawUsage& call : observed(path, std::make_shared<CaptureStore>())) {
    found.push_back(call.memberName.value_or("-") + " " + std::to_string(call.line) + ":" + std::to_string(call.col) +
                    " " + call.exprText.value_or(""));
  }
  EXPECT_EQ(found, (std::vector<std::string>{"c 1:0 a.b().c()", "path 2:0 os.path", "find 3:0 coll.find(db.x)",
                                             "x 3:10 db.x"}));
}

TEST(PythonObservedCalls, ReceiversTypedByWholeImportsAndStoredMatchesOfTheSameFile) {
  // Holds both ways of typing: `pm` through the import alias and `coll` through a stored match
  // whose text is on the right side of its assignment.
  const std::string source = "import pymongo as pm\nc = pm.MongoClient(uri)\ncoll = db.collection\ncoll.aggregate(p)\n";
  const std::string path = writeSource("app.py", source);
  const std::string other = writeSource("app.py", source);
  auto store = std::make_shared<CaptureStore>();
  PythonExtractor extractor;
  // The rule names `db` as the receiver is written, so `db.collection` is captured without any
  // import to type it.
  const TolvaneCheck capture = ruleOf({"db", "collection", {}, {}, {}});
  auto found =
      extractor.getUsages(std::make_shared<ListedFiles>(std::vector<std::string>{other}), capture, store).toVector();
  ASSERT_EQ(found.size(), 1u);
  // Only the match from the second copy goes into the store; the first copy is observed with this
  // same store at the end.
  store->getOrCreate(Text("PyMongoCollection"))->push_back(CheckMatch{capture, found[0]});
  using vsa::VsaEncoder;
  const auto typed = observed(other, store);
  // `pm.MongoClient`, `db.collection` and `coll.aggregate`, one for each access, in source order.
  ASSERT_EQ(typed.size(), 3u);
  // The alias is replaced by the module it stands for, so files that import the module under
  // different names give the same vector.
  EXPECT_EQ(typed[0].senseVector,
            VsaEncoder::encodeMethodInvocation(Text("pymongo"), Text("MongoClient"), std::vector<std::string>{"uri"}));
  EXPECT_EQ(typed[2].senseVector, VsaEncoder::encodeMethodInvocation(Text("PyMongoCollection"), Text("aggregate"),
                                                                     std::vector<std::string>{"p"}));
  // No match of this path is stored, so the receiver stays as written, "coll".
  EXPECT_EQ(observed(path, store)[2].senseVector,
            VsaEncoder::encodeMethodInvocation(Text("coll"), Text("aggregate"), std::vector<std::string>{"p"}));
}

}  // namespace
}  // namespace tolvane::check::extractors::python
