// The JavaScript usage extractor's analyses on small programs, case tables by concern.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ScanTestSupport.h"
#include "TestNames.h"
#include "check/extractors/javascript/JavaScriptExtractor.h"
#include "check/extractors/javascript/JsKeptNode.h"
#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"
#include "check/platform/Utf.h"
#include "check/run/Main.h"

namespace tolvane::check::extractors::javascript {
namespace {

using JS = JavaScriptExtractor;
using testing::ListedFiles;
using testing::writeBeside;
using testing::writeSource;
using testing::makeRule;

// A parsed program under a path of its own, so that the process-wide caches never mix tests.
struct Program {
  // The path is made up: parse() hands the text straight to the parser and writes no file. A test
  // that needs other files to find the program on disk has to use writeSource instead.
  std::string path;
  Node tree;
};

// The trees live for the process, as a scan's do: the indexes kept by node address
// assume that no later tree takes the address of one that is gone.
Program parse(const std::string& code, const std::string& name = "app.js") {
  // The count runs on across the tests of the process, so two programs of the same name still
  // differ in path: "./t0/src/app.js", then "./t1/src/app.js". Tests that spell out expected
  // module paths must therefore work out the directory from the path they were given.
  static int counter = 0;
  static std::vector<Node> kept;
  Program p;
  p.path = "./t" + std::to_string(counter++) + "/src/" + name;
  p.tree = JS::parseProgram(p.path, code);
  // This copy shares ownership of the tree. Without it the last owner would go with the test's
  // Program, and the parser's nodes with it, while process-wide indexes might still hold their
  // addresses.
  kept.push_back(p.tree);
  return p;
}

std::vector<std::string> names(const std::vector<Identifier>& identifiers) {
  std::vector<std::string> out;
  for (const auto& identifier : identifiers) out.push_back(identifier.identifier().value_or("<none>"));
  return out;
}

// The node at which a text first starts in the program, breadth first, by exact text.
Ctx* nodeSpelled(const Program& p, const std::string& spelled) {
  // Several nested nodes can cover the same tokens and so have the same text. Breadth first, the
  // outermost of them comes first: "client=mk()" gives the variable declaration, not something
  // inside it. Where a text occurs more than once, the highest occurrence wins, not the earliest
  // in the file.
  for (Ctx* node : tree::breadthFirst(p.tree.get())) {
    if (tree::textIs(node, spelled)) return node;
  }
  return nullptr;
}

// The nodes spelled like a name are those the plain walk finds with textIs, in its order:
// nested and repeated spellings, names as long as others, nodes the error recovery left
// without tokens of their own, and on a clean tree texts longer than a shape's length.
TEST(JsTreeSpelling, SpelledAsIsTheWalkFilteredByText) {
  // With its quotes the literal has 70,002 characters, more than a 16-bit length can express. A
  // lookup that compared only a stored length would confuse or lose it, so it must fall back on
  // the text.
  const std::string literal = "'" + std::string(70000, 'w') + "'";
  // Here "dc" is as long as "db" and starts with the same letter, "(db)" wraps one use in a longer
  // text, and the unclosed condition makes the parser recover, which leaves nodes with missing or
  // skipped tokens.
  Program p = parse(
      "const db = client.db('x');\n"
      "(db).collection('users');\n"
      "dc.collection(db);\n"
      "function f(db) { return db.users; }\n"
      "if (db { x( = ; }\n"
      "var after = db;\n");
  Program clean = parse("const big = " + literal + ";\nconst db = big; db.find(" + literal + ");\n");
  // Enough nodes for many buckets, and names about as long as the longest kept.
  const std::string longest(64, 'n'), longer(65, 'n');
  // The 64-letter name is written twice, as a declared name and as an initializer, and the
  // 65-letter one once. The lower bounds on both at the end of the test rest on these counts.
  std::string code = "const " + longest + " = 1, " + longer + " = " + longest + ";\n";
  // The receiver cycles through db0 to db6, so seven names are repeated many times over, while the
  // declared names and the string literals differ with each number. One program thus has both
  // crowded and sparse spellings.
  auto statement = [](int i) {
    const std::string n = std::to_string(i);
    return "const v" + n + " = db" + std::to_string(i % 7) + ".collection('c" + n + "');\n";
  };
  for (int i = 0; i < 300; ++i) code += statement(i);
  // The same string is extended after this parse: this program ends with statement 299, while the
  // next one holds these 300 statements and goes on to number 5999.
  Program many = parse(code);
  // More nodes than 16 bits count.
  for (int i = 300; i < 6000; ++i) code += statement(i);
  Program most = parse(code);
  // This checks the test's own premise. If a grammar change made fewer nodes for the same text,
  // the program would no longer pass the 16-bit limit, and the comparison below would succeed
  // without trying that case.
  ASSERT_GT(tree::breadthFirst(most.tree.get()).size(), 65536u);
  for (const Program* program : {&p, &clean, &many, &most}) {
    // Names missing from a program are asked for as well: "v17" and "'c299'" exist in the two
    // generated programs but not in the first two, where both sides must come out empty. The empty
    // name asks for nodes whose text is empty.
    for (const std::string& name :
         std::vector<std::string>{"db", "dc", "db.users", "client.db('x')", "x", "", "nothing", "big", literal,
                                  "db.find(" + literal + ")", "db3", "v17", "db3.collection('c3')", "'c299'",
                                  longest, longer, longest + ";"}) {
      std::vector<Ctx*> walked;
      for (Ctx* node : tree::breadthFirst(program->tree.get())) {
        if (tree::textIs(node, name)) walked.push_back(node);
      }
      // The vectors hold pointers, so equality demands the same nodes in the same order, not just
      // as many of them. The message cuts the name to 20 characters, or the long literal would
      // print in full.
      EXPECT_EQ(tree::spelledAs(program->tree.get(), name), walked) << name.substr(0, 20);
    }
  }
  // The comparison above would also hold if both sides found nothing, so a floor is set. The
  // source writes db seven times as a name of its own: declaration, parenthesised use, argument,
  // parameter, receiver of users, condition and last initializer.
  EXPECT_GE(tree::spelledAs(p.tree.get(), "db").size(), 7u);
  EXPECT_GE(tree::spelledAs(clean.tree.get(), literal).size(), 2u);
  EXPECT_TRUE(tree::plainTree(clean.tree.get()));
  // Among the numbers 0 to 299, those that leave 3 when divided by 7 are 3, 10 and so on up to
  // 297, which makes 43 statements on db3. It is a lower bound because one written name may be
  // covered by more than one node.
  EXPECT_GE(tree::spelledAs(many.tree.get(), "db3").size(), 43u);
  EXPECT_GE(tree::spelledAs(many.tree.get(), longest).size(), 2u);
  EXPECT_GE(tree::spelledAs(many.tree.get(), longer).size(), 1u);
}

// The table's text of a node is the general reader's, on clean trees and on trees whose
// recovery dropped tokens, made some up or left error leaves. Trees live for the process,
// as the tables keyed by their input streams assume.
TEST(JsTreeSpelling, PlainTextIsTheGeneralReadersText) {
  static std::vector<Program> kept;
  for (const char* code : {"const q = { $text: { $search: 'x' } }; /* c */ coll.find(q);\n",
                           "coll.find({ a: [1, 2,, 3] }).toArray(); // done\n",
                           "if (db { x( = ; }\nvar after = { k: db };\n",
                           "coll.find({ a: 1 ;\nfunction f( { return }\n",
                           "let = = {;\n"}) {
    // The reference is used only within this round of the loop. The next emplace_back may move the
    // vector's elements, which would leave a reference kept longer dangling.
    const Program& p = kept.emplace_back(parse(code));
    for (Ctx* node : tree::breadthFirst(p.tree.get())) {
      // An ASSERT, unlike an EXPECT, leaves the test at the first difference, so one broken table
      // does not print a failure for every node of the tree.
      ASSERT_EQ(tree::plainText(node), ParserUtils::text(node)) << code;
      // The walk yields rule nodes alone, so the leaves are reached through the children. That
      // matters on the last three programs, where recovery leaves error leaves and tokens it made
      // up.
      for (auto* child : node->children) ASSERT_EQ(tree::plainText(child), ParserUtils::text(child)) << code;
    }
  }
  // Null counts as a node without text, so a caller may pass on a missing node and compare the
  // result as usual.
  EXPECT_EQ(tree::plainText(nullptr), "");
}

// Rule kinds.

TEST(JsRuleKinds, RootTypes) {
  // The second argument is the part of the type before its last dot. The cases with a slash are
  // project paths and come out false whatever follows the dot: "a/b.c" is refused just as
  // "src/x.js" is.
  EXPECT_FALSE(JS::isRootType("object", "object"));
  EXPECT_FALSE(JS::isRootType("src/x.js", "src/x"));
  EXPECT_FALSE(JS::isRootType("a/b.c", "a/b"));
  EXPECT_FALSE(JS::isRootType("chain#x$db", "chain#x$db"));
  // A type without a dot is its own package part, and such a bare name counts as a root. That
  // makes "object" above a special case: it has the same form and is still refused.
  EXPECT_TRUE(JS::isRootType("MongoCollection", "MongoCollection"));
  EXPECT_TRUE(JS::isRootType("mongodb.MongoClient", "mongodb"));
  EXPECT_FALSE(JS::isRootType(".x", ""));
  // The one-argument form splits the type itself.
  EXPECT_FALSE(JS::isRootType(".x"));
  EXPECT_TRUE(JS::isRootType("mongodb.MongoClient"));
}

TEST(JsRuleKinds, LiteralOnlyPatterns) {
  // A dollar sign at the very start does not make these patterns regular expressions, nor do
  // colons, quotes, hyphens or a blank. In the list below, a dollar sign further inside does:
  // "$near:" is a literal, "a$b" is not.
  for (const char* literal : {"$vectorSearch", "$near:", "unique:true", "collation:", "index:'text'", "MONGODB-AWS",
                              "new Code"}) {
    EXPECT_TRUE(JS::isLiteralSemanticsOnly(std::string(literal))) << literal;
  }
  for (const char* pattern : {"$x$", "a$b", ".*\\$\\*\\*.*", ""}) {
    EXPECT_FALSE(JS::isLiteralSemanticsOnly(std::string(pattern))) << pattern;
  }
  // A rule without a pattern has no literal to search for, so the answer is no, just as for the
  // empty pattern above.
  EXPECT_FALSE(JS::isLiteralSemanticsOnly(std::nullopt));
}

// The file filter reads a text without its blanks in place; it answers as the search in
// the stripped copy does.
TEST(JsRuleKinds, TextWithoutBlanksIsSearchedInPlace) {
  struct Case {
    const char* text;
    const char* part;
  };
  // In "uunique:true" and "aab" a match begun at the first letter fails, and the search must start
  // again one letter later. Only the text loses its blanks, so "a b" is not found in "a b", while
  // the empty part is found anywhere. The last text is written as two adjacent strings because the
  // b would otherwise be read as a further digit of the hex escape.
  for (const Case& c : std::vector<Case>{{"{ unique :\ttrue }", "unique:true"},
                                         {"{ unique : false, x: true }", "unique:true"},
                                         {"uunique:true", "unique:true"},
                                         {"un\vi\fq\ru\ne: true", "unique:true"},
                                         {"unique: tru", "unique:true"},
                                         {"$ vector Search", "$vectorSearch"},
                                         {"a b", "a b"},
                                         {"", "a"},
                                         {"x", ""},
                                         {"aab", "ab"},
                                         {"a\xC2\xA0" "b", "ab"}}) {
    // The expected answer is computed from the stripped copy, not written down in the table, so
    // the test pins the two ways to each other whatever characters count as blanks.
    EXPECT_EQ(JS::holdsWithoutWhitespace(c.text, c.part),
              JS::withoutWhitespace(c.text).find(c.part) != std::string::npos)
        << c.text << " / " << c.part;
  }
}

TEST(JsRuleKinds, PackagePatternsCompileOnceOrNotAtAll) {
  const platform::Pattern* first = JS::compiledPackage("src/db.*");
  ASSERT_NE(first, nullptr);
  // Equal pointers show that the second asking gets the object already compiled. Comparing what
  // the two patterns match would not tell it from a second compilation.
  EXPECT_EQ(JS::compiledPackage("src/db.*"), first);
  // The open bracket is never closed, so this is no valid regular expression and null is returned
  // instead of an exception. The repeated asking checks that the failure is answered the same way
  // once it has been seen.
  EXPECT_EQ(JS::compiledPackage("a(b"), nullptr);
  EXPECT_EQ(JS::compiledPackage("a(b"), nullptr);
}

// Raw literal text search.

struct RawCase {
  const char* name;
  const char* text;
  // A pattern without a blank is also searched for in the collapsed view; one with a blank is
  // tried in the code view alone. The test body below makes that choice.
  const char* pattern;
  std::vector<int> hits;  // UTF-16 indices into the text
};

std::string describeRaw(const RawCase& c) { return c.name; }
void PrintTo(const RawCase& c, std::ostream* os) { *os << c.name; }

// Counting in "q({ $near" gives 4 for the dollar sign. In the last case the accented letter takes
// one UTF-16 unit, the emoji two and the blank one, which is 4 again, though the bytes before it
// number seven. For "aa" in "aaa" the hit at 0 is followed by another letter and dropped, and the
// one at 1 ends the text and stays. "::" ends in a colon, so both overlapping hits count. "new
// Code" rejects the call with two blanks and the longer name CodeX.
const RawCase kRawCases[] = {
    {"near operator", "q({ $near: [0, 0] })", "$near:", {4}},
    {"quoted operator is not the plain form", "q({ '$near': 1 })", "$near:", {}},
    {"space before colon only in collapsed view", "q({ $near : x })", "$near:", {4}},
    {"line comment", "x; // $near: 1\n", "$near:", {}},
    {"block comment", "/* $near: */ x", "$near:", {}},
    {"inside string", "s = '$near:'", "$near:", {5}},
    {"slashes in string stay", "const s = 'a//b'; t = 1", "a//b", {11}},
    {"unterminated block comment", "a; /* $near: ", "$near:", {}},
    {"found in both views once", "snapshot:true", "snapshot:true", {0}},
    {"spaced found in collapsed", "snapshot: true", "snapshot:true", {0}},
    {"pattern with space needs the space", "new Code(x); new  Code(y); new CodeX()", "new Code", {0}},
    {"tail test rejects a longer name", "$nearSphere: 1", "$near", {}},
    {"tail test allows a colon", "$near: 1", "$near", {0}},
    {"overlapping", ":::", "::", {0, 1}},
    {"tail test inside a run", "aaa", "aa", {1}},
    {"utf16 positions", "\xC3\xA9\xF0\x9F\x98\x80 $near:", "$near:", {4}},
};

class JsRawHits : public ::testing::TestWithParam<RawCase> {};

TEST_P(JsRawHits, HitsInCodeAndCollapsedViews) {
  const RawCase& c = GetParam();
  std::u16string pattern = platform::toUtf16(c.pattern);
  // The set merges what both views find: "snapshot:true" is seen in each of them at index 0 and
  // must be reported once. It also puts the positions in ascending order, as the table lists them.
  std::set<std::int32_t> hits;
  // The view leaves comments out but keeps the way back to the original positions. This is why the
  // expected indices count in the text as written, and why a marker inside a comment gives no hit.
  JS::CodeView view = JS::codeViewOf(platform::toUtf16(c.text));
  JS::collectRawHits(view, pattern, hits);
  // The collapsed view has its blanks closed up, so "$near : x" reads as "$near:" there and is
  // still reported at 4, its place in the original. A pattern that contains a blank cannot occur
  // in that view and is not tried.
  if (std::string(c.pattern).find(' ') == std::string::npos) JS::collectRawHits(JS::collapsedOf(view), pattern, hits);
  EXPECT_EQ(std::vector<int>(hits.begin(), hits.end()), c.hits);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsRawHits, ::testing::ValuesIn(kRawCases), testnames::namedAfter(kRawCases, describeRaw));

// Spans of raw hits: lines from 1, columns from 0 after the line feed, the end counted by the
// pattern's length from the start.
TEST(JsRawSearch, SpansOverLineEndsAndCollapsedHits) {
  std::string path = writeSource("raw.js", "a = 1;\r\nq({ $near: [0] });\nsnapshot:\ntrue;\n");
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
  TolvaneCheck::Fields fields;
  fields.objectType = "object";
  TolvaneCheck near(fields);
  std::vector<std::string> spans;
  for (const char* pattern : {"$near:", "snapshot:true"}) {
    for (const auto& usage : JS::patternLeafTextSearch(manager, near, "object", "object", pattern)) {
      // A raw hit comes from a text search, not from a parsed expression, yet its context must
      // carry start and stop tokens like a parser node, because whoever prints a usage reads its
      // span from them.
      const Ctx* context = usage.context().get();
      spans.push_back(std::to_string(context->start->getLine()) + ":" +
                      std::to_string(context->start->getCharPositionInLine()) + "-" +
                      std::to_string(context->stop->getLine()) + ":" +
                      std::to_string(context->stop->getCharPositionInLine()) + " " + usage.context()->getText());
      EXPECT_EQ(usage.sourceFile(), path);
      // A hit in the text has no receiver and no property, so it names no member.
      EXPECT_FALSE(usage.memberName());
    }
  }
  EXPECT_EQ(spans, (std::vector<std::string>{"2:4-2:9 $near:", "3:0-4:2 snapshot:true"}));
}

TEST(JsRawSearch, FilesWithoutTheGateOrThePackageAreSkipped) {
  // The file names mongoose in its comment, which is enough for the gate, and it contains the
  // searched text. What it lacks is the word mongodb, so the first rule finds nothing.
  std::string path = writeSource("gate.js", "// mongoose\nx({ $near: 1 });\n");
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
  TolvaneCheck::Fields fields;
  fields.objectType = "mongodb.Decimal128";
  fields.fileGate = "mongoose";
  EXPECT_TRUE(JS::patternLeafTextSearch(manager, TolvaneCheck(fields), "mongodb", "mongodb.Decimal128", "$near:")
                  .toVector()
                  .empty());
  // Nothing but the object type changes; the gate stays in force. For "object" there is no package
  // that the text would have to mention, so the same file now gives its one hit.
  fields.objectType = "object";
  EXPECT_EQ(JS::patternLeafTextSearch(manager, TolvaneCheck(fields), "object", "object", "$near:").toVector().size(), 1u);
}

// A file's text is searched for the literal the same way whether it is asked first or again,
// when only what was kept of its first search rules texts out.
TEST(JsRawSearch, AFileAskedAgainAnswersAsAtFirst) {
  const std::string code = "q({ $near: [0] });\nsnapshot:\ntrue;\nlog('gone: ' + x);\n";
  // Both ways to no use are covered: "gone:" does stand in the text, inside a string literal,
  // while "absent:" is nowhere in it. The second pattern is found only across a line end, so an
  // answer kept from the first search must not rule it out.
  const struct {
    const char* pattern;
    std::size_t uses;
  } cases[] = {{"$near:", 1}, {"snapshot:true", 1}, {"gone:", 0}, {"absent:", 0}};
  TolvaneCheck::Fields fields;
  fields.objectType = "object";
  const TolvaneCheck rule(fields);
  int file = 0;
  for (const auto& c : cases) {
    // A new file manager is made on each call, so anything that carries over from one asking to
    // the next is kept for the file, not in the manager.
    auto uses = [&](const std::string& path, const char* pattern) {
      auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
      return JS::patternLeafTextSearch(manager, rule, "object", "object", pattern).toVector().size();
    };
    // Each case gets a file of its own. With one file shared by the cases, only the first case
    // would really be a first asking.
    const std::string once = writeSource("again-" + std::to_string(file++) + ".js", code);
    EXPECT_EQ(uses(once, c.pattern), c.uses) << c.pattern << " first";
    EXPECT_EQ(uses(once, c.pattern), c.uses) << c.pattern << " again";
    const std::string other = writeSource("again-" + std::to_string(file++) + ".js", code);
    // The result is dropped on purpose. The call only makes the file one that was already
    // searched, for a different literal, before the pattern of the case is asked.
    uses(other, "other:");
    EXPECT_EQ(uses(other, c.pattern), c.uses) << c.pattern << " after another literal";
  }
}

// A plain literal that the text holds only once its comments are gone passes the file test,
// on the first ask of the file and on later ones.
TEST(JsFileTest, LiteralAcrossACommentPassesOnEveryAsk) {
  // With the comment gone the text reads "ab:cd", which the raw text does not contain. "ab:cdx"
  // agrees with it up to the last letter and must still fail, and "cd" is there either way.
  const std::string text = "q = { ab/* note */:cd };\n";
  const struct {
    const char* pattern;
    bool passes;
  } cases[] = {{"ab:cd", true}, {"zz:yy", false}, {"cd", true}, {"ab:cdx", false}};
  CaptureStore store;
  int file = 0;
  for (const auto& c : cases) {
    TolvaneCheck::Fields fields;
    fields.objectType = "object";
    fields.pattern = c.pattern;
    const TolvaneCheck rule(fields);
    // The path need not exist, since the text is passed in. It has to differ per case, because
    // what is kept of the first asking belongs to the file, and a shared path would turn the later
    // cases into repeated askings.
    const std::string path = "./literal-across-comment/" + std::to_string(file++) + ".js";
    // The first round works from the text itself, the second may use what the first left behind. A
    // shortcut that looked only at the text with its comments would reject "ab:cd".
    for (int ask = 0; ask < 2; ++ask) {
      EXPECT_EQ(JS::fileMayMatch(store, "object", path, false, rule, "object", "object", text), c.passes)
          << c.pattern << " ask " << ask;
    }
  }
}

// Scopes.

TEST(JsScopes, DeclarationsBindInTheirFunction) {
  Program p = parse(
      "function outer(a, { b, c: d }, ...rest) {\n"
      "  if (x) { var v = 1; let l = 2; }\n"
      "  for (const i of xs) {}\n"
      "  try {} catch (e) {}\n"
      "  function inner() { const deep = 1; }\n"
      "  class K { m(p) { const inMethod = 1; } }\n"
      "  const o = { f(q) { const inObjectMethod = 1; } };\n"
      "}\n"
      "const arrow = y => 0; const none = () => 0;\n");
  Ctx* function = nullptr;
  // The walk meets the outer function before inner, which lies deeper, so stopping at the first
  // function declaration gives outer.
  for (Ctx* node : tree::breadthFirst(p.tree.get())) {
    if (tree::is<tree::JsParser::FunctionDeclarationContext>(node)) {
      function = node;
      break;
    }
  }
  ASSERT_NE(function, nullptr);
  std::set<std::string> bound = JS::scopeBindings(p.path, p.tree, function);
  // In the pattern "c: d" the name c is only a property and d is bound. Names declared in blocks,
  // loops and catch clauses count for the whole function, hence l, i and e. The body of inner and
  // the class method keep their own names, so deep, p and inMethod are missing. For the method of
  // the object literal the result differs: inObjectMethod is listed, its parameter q is not.
  EXPECT_EQ(bound, (std::set<std::string>{"K", "a", "b", "d", "e", "i", "inObjectMethod", "inner", "l", "o", "rest", "v"}));
  std::set<std::string> top = JS::scopeBindings(p.path, p.tree, p.tree.get());
  // The names inside outer stay out, and so does y, the parameter of the arrow function. Only the
  // variables that hold the arrows and the function itself belong to the top level.
  EXPECT_EQ(top, (std::set<std::string>{"arrow", "none", "outer"}));
}

TEST(JsScopes, FindAllKeepsTheSeedsOwnScope) {
  Program p = parse(
      "const client = make();\n"
      "function use(client) { client.close(); }\n"
      "client.connect();\n");
  Ctx* declaration = nullptr;
  for (Ctx* node : tree::breadthFirst(p.tree.get())) {
    if (tree::is<tree::JsParser::VariableDeclarationContext>(node)) declaration = node;
  }
  // The declaration node given here decides the scope. The parameter of use has the same name, and
  // the uses inside that function must not be taken for uses of this client.
  Identifier seed(p.path, "T", "client", nodeOf(p.tree, declaration));
  std::vector<long> lines;
  for (const Node& node : JS::findAll(p.tree, seed)) lines.push_back(static_cast<long>(node->start->getLine()));
  // The declaration's assignable and the top-level use (its expression and identifier nodes).
  EXPECT_EQ(lines, (std::vector<long>{1, 3}));
  Identifier unscoped(p.path, "T", "client", Node());
  // A seed without a defining node has no scope to compare with, so the parameter and the uses
  // inside the function are found too: six nodes in place of two.
  EXPECT_EQ(JS::findAll(p.tree, unscoped).size(), 6u);
  EXPECT_EQ(JS::rootName("db.collection.find"), "db");
  // The root is what stands before the first dot. Here nothing does, and the result is an empty
  // string rather than the whole text.
  EXPECT_EQ(JS::rootName(".x"), "");
  // Seeds without a defining node share one key, so their memo entries stay apart from those of
  // seeds that have a scope.
  EXPECT_EQ(JS::scopeKey(nullptr), "*");
}

// Memo caches hand a shared computation to each asking seed as its own.
TEST(JsMemos, ReferencesAreReboundToTheAskingSeed) {
  Program p = parse("const db = mk();\ndb.find();\nfunction f(db) { db.insert(); }\n");
  Ctx* declaration = nullptr;
  for (Ctx* node : tree::breadthFirst(p.tree.get())) {
    if (tree::is<tree::JsParser::VariableDeclarationContext>(node)) declaration = node;
  }
  // The two seeds differ in nothing but their type, so they ask for the same computation. If the
  // kept result were handed out as it is, the second would receive usages that carry type A.
  Identifier first(p.path, "A", "db", nodeOf(p.tree, declaration));
  Identifier second(p.path, "B", "db", nodeOf(p.tree, declaration));
  auto a = JS::memoReferences(p.path, p.tree, first);
  auto b = JS::memoReferences(p.path, p.tree, second);
  ASSERT_EQ(a.size(), 2u);  // db.find and db, not the parameter's uses
  ASSERT_EQ(b.size(), a.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].identifier(), first);
    EXPECT_EQ(b[i].identifier(), second);
    // The contexts are the same node objects although the identifiers differ: only the seed is
    // exchanged, and the places found are shared.
    EXPECT_EQ(a[i].context().get(), b[i].context().get());
  }
  // Without a scope the uses in both scopes are kept: another key.
  EXPECT_EQ(JS::memoReferences(p.path, p.tree, Identifier(p.path, "A", "db", Node())).size(), 4u);
  // An alias list is kept per defining node; asking again hands out the same aliases.
  EXPECT_EQ(JS::memoAliases(p.path, p.tree, first), JS::memoAliases(p.path, p.tree, first));
  // An absent type argument and the text "null" make one key: the second asking gets what
  // the first computed, the function that returns more than the bare name without a type.
  Program r = parse("const db = mk();\nfunction g() { return db.x; }\n");
  Ctx* made = nullptr;
  for (Ctx* node : tree::breadthFirst(r.tree.get())) {
    if (!made && tree::is<tree::JsParser::VariableDeclarationContext>(node)) made = node;
  }
  Identifier seed(r.path, "A", "db", nodeOf(r.tree, made));
  const auto untyped = JS::memoReturns(r.path, r.tree, seed, std::nullopt);
  // Since g returns db.x and not db itself, its result does not take over the seed's type A. It
  // takes the type passed in the call, which here is none.
  ASSERT_EQ(untyped.size(), 1u);
  EXPECT_EQ(untyped[0].identifier(), Text("g"));
  EXPECT_EQ(untyped[0].type(), std::nullopt);
  EXPECT_EQ(JS::memoReturns(r.path, r.tree, seed, std::string("null")), untyped);
  // This type makes another key, so the result is computed for it and not taken from the untyped
  // asking above.
  EXPECT_EQ(JS::memoReturns(r.path, r.tree, seed, std::string("T"))[0].type(), Text("T"));
}

// Module paths and import sites.

TEST(JsModules, CanonicalAndNormalisedPaths) {
  EXPECT_EQ(JS::canonicalModulePath("./src/db.js"), "src/db");
  EXPECT_EQ(JS::canonicalModulePath("src/db.cjs"), "src/db");
  EXPECT_EQ(JS::canonicalModulePath("src/db.javascript"), "src/db");
  // The endings are tried in a fixed order, ".js" before ".mjs", and each one once. From
  // "x.mjs.js" both come off in turn. In "x.js.mjs" the ".js" is not at the end when its turn
  // comes, so only ".mjs" goes.
  EXPECT_EQ(JS::canonicalModulePath("x.mjs.js"), "x");
  EXPECT_EQ(JS::canonicalModulePath("x.js.mjs"), "x.js");
  // A relative path is resolved against the directory of the importing file: "./db.js" from
  // src/app.js becomes "src/db", and "../lib/db" leaves src and gives "lib/db". The ending is
  // dropped, so the three spellings of the same module meet in one key.
  EXPECT_EQ(JS::normalizeImport("src/app.js", "./db.js"), "src/db");
  EXPECT_EQ(JS::normalizeImport("src/app.js", "./db"), "src/db");
  EXPECT_EQ(JS::normalizeImport("src/app.js", "./db.mjs"), "src/db");
  EXPECT_EQ(JS::normalizeImport("src/app.js", "../lib/db"), "lib/db");
  EXPECT_EQ(JS::normalizeImport("app.js", "./db"), "db");
  EXPECT_EQ(JS::normalizeImport("src/app.js", "./db/index"), "src/db/index");
  // A "./" in the middle is enough for the path to be treated as relative, so src is put in front.
  // The next case has none and is returned unchanged, ending included.
  EXPECT_EQ(JS::normalizeImport("src/app.js", "pkg/./x"), "src/pkg/x");
  EXPECT_EQ(JS::normalizeImport("src/app.js", "pkg/x.js"), "pkg/x.js");
  // An absolute path is not joined with the importer's directory, but its ending still goes.
  EXPECT_EQ(JS::normalizeImport("src/app.js", "/abs/db.js"), "/abs/db");
  EXPECT_EQ(JS::normalizeImport("src/app.js", "mongodb"), "mongodb");
}

TEST(JsModules, ImportSitesInWalkOrder) {
  // Forms that must not count are mixed in: a concatenated or variable argument, no argument, two
  // arguments, require called on another object, the dynamic import and the re-export. None of
  // their modules may appear in the list.
  Program p = parse(
      "function f() { const c = require('./nested'); }\n"
      "const a = require(\"mongodb\");\n"
      "const t = require(`mongodb`);\n"
      "import { MongoClient } from 'mongodb';\n"
      "import 'side';\n"
      "require('a' + 'b'); require(name); require(); require('a', 'b'); obj.require('a');\n"
      "import('dyn'); export * from 'reexported';\n"
      "require(`x${y}`);\n");
  std::vector<std::string> paths;
  for (const auto& site : JS::importSitesOf(p.path, p.tree)) paths.push_back(site.normalizedModulePath);
  // Module paths are kept without the leading "./", so two characters are skipped and the file
  // name is cut off: "./t7/src/app.js" gives "t7/src".
  std::string dir = p.path.substr(2, p.path.rfind('/') - 2);
  // Breadth first: the import blocks and the bare require lie higher than the declarations.
  EXPECT_EQ(paths, (std::vector<std::string>{"mongodb", "side", "x${y}", "mongodb", "mongodb", dir + "/nested"}));
  // Addresses are compared, not contents: the sites of a program are collected once and the same
  // list is handed out again, so callers may hold references into it.
  EXPECT_EQ(&JS::importSitesOf(p.path, p.tree), &JS::importSitesOf(p.path, p.tree));
}

struct ImportCase {
  const char* code;
  // The type is split at its last dot into the package and the name looked for in it:
  // "mongodb.MongoClient" asks for MongoClient from mongodb.
  const char* type;
  std::vector<std::string> identifiers;  // name:type
};

std::string describeImport(const ImportCase& c) { return std::string(c.code) + " " + c.type; }
void PrintTo(const ImportCase& c, std::ostream* os) { *os << testnames::literal(c.code); }

// The form of the import decides name and type. A named import keeps its local name and gets the
// package alone, as in MC:mongodb, while a destructured require gets the full type. A variable
// that holds the whole module has the wanted name appended: m becomes "m.MongoClient". A renamed
// destructured require gives nothing, nor does an import of another name. The last row asks for a
// project module with "*", where named imports have the bare module and the others keep ".*".
const ImportCase kImportCases[] = {
    {"import { MongoClient } from 'mongodb';", "mongodb.MongoClient", {"MongoClient:mongodb"}},
    {"import { MongoClient as MC } from 'mongodb';", "mongodb.MongoClient", {"MC:mongodb"}},
    {"import { Db } from 'mongodb';", "mongodb.MongoClient", {}},
    {"import mongodb from 'mongodb';", "mongodb.MongoClient", {"mongodb:mongodb"}},
    {"import * as mongo from 'mongodb';", "mongodb.MongoClient", {}},
    {"import * as MongoClient from 'mongodb';", "mongodb.MongoClient", {"MongoClient:mongodb.MongoClient"}},
    {"import D, { MongoClient } from 'mongodb';", "mongodb.MongoClient", {"D:mongodb", "MongoClient:mongodb"}},
    {"import {} from 'mongodb';", "mongodb.MongoClient", {}},
    {"import 'mongodb';", "mongodb.MongoClient", {"mongodb:mongodb"}},
    {"const { MongoClient } = require('mongodb');", "mongodb.MongoClient", {"MongoClient:mongodb.MongoClient"}},
    {"const { MongoClient: MC } = require('mongodb');", "mongodb.MongoClient", {}},
    {"const m = require('mongodb');", "mongodb.MongoClient", {"m.MongoClient:mongodb.MongoClient"}},
    {"const MongoClient = require('mongodb').MongoClient;", "mongodb.MongoClient",
     {"MongoClient.MongoClient:mongodb.MongoClient"}},
    {"let m; m = require('mongodb');", "mongodb.MongoClient", {"m.MongoClient:mongodb.MongoClient"}},
    {"module.exports = require('mongodb');", "mongodb.MongoClient", {}},
    {"require('mongodb');", "mongodb.MongoClient", {}},
    {"const handler = () => { require('mongodb') };", "mongodb.MongoClient", {"handler.MongoClient:mongodb.MongoClient"}},
    {"const c = require('mongodb/lib/cursor');", "mongodb.MongoClient", {}},
    {"import { a, b as c } from './lib'; import * as ns from './lib'; const { d } = require('./lib'); const w = require('./lib');",
     "src/lib.*", {"a:src/lib", "c:src/lib", "ns:src/lib.*", "d:src/lib.*", "w.*:src/lib.*"}},
};

class JsImportForms : public ::testing::TestWithParam<ImportCase> {};

TEST_P(JsImportForms, ComposedIdentifiers) {
  const ImportCase& c = GetParam();
  Program p = parse(c.code);
  std::string type = c.type;
  std::string dir = p.path.substr(2, p.path.rfind('/') - 2);
  std::string prefix = "src/";
  // The table writes project modules as "src/...", but the program lies in a numbered directory
  // and its imports resolve there. For program 9, "src/lib.*" has to be asked for as
  // "t9/src/lib.*".
  if (type.rfind(prefix, 0) == 0) type = dir + "/" + type.substr(prefix.size());
  // The last dot separates the two parts, so "t9/src/lib.*" gives the module "t9/src/lib" and the
  // name "*".
  std::string packageName = type.substr(0, type.rfind('.'));
  std::string last = type.substr(type.rfind('.') + 1);
  std::vector<std::string> got;
  for (const auto& identifier : JS::extractImportsIndexed(p.path, p.tree, packageName, last, type)) {
    std::string t = *identifier.type();
    // The numbered directory is turned back into src, so that the expected values in the table do
    // not depend on how many programs were parsed before.
    if (t.rfind(dir, 0) == 0) t = "src" + t.substr(dir.size());
    got.push_back(*identifier.identifier() + ":" + t);
  }
  EXPECT_EQ(got, c.identifiers);
}

INSTANTIATE_TEST_SUITE_P(Forms, JsImportForms, ::testing::ValuesIn(kImportCases),
                         testnames::namedAfter(kImportCases, describeImport));

TEST(JsImports, BindingMapOfEveryForm) {
  Program p = parse(
      "import D, { A, B as C } from 'm';\n"
      "import * as NS from 'm';\n"
      "const x = require('r');\n"
      "const { P, Q: R } = require('r');\n"
      "const y = require('r').z;\n"
      "import * from 'bad';\n");
  std::vector<std::string> got;
  for (const auto& [name, binding] : JS::importedBindingsOf(p.path, p.tree)) {
    got.push_back(name + "=" + binding.module + ":" + binding.exported.value_or("-"));
  }
  // The key is the local name and the value the exported one, so renaming shows as C=m:B and
  // R=r:Q. A dash marks a name for the whole module. The variable y holds a property of the
  // module, not the module, and has no entry; neither has the last import, which gives no name.
  EXPECT_EQ(got, (std::vector<std::string>{"D=m:default", "A=m:A", "C=m:B", "NS=m:-", "x=r:-", "P=r:P", "R=r:Q"}));
}

// Only a name bound to the whole module holds its value: not a default, named or destructured
// import, nor an import of another module.
TEST(JsImports, WholeModuleValueWhereTheModuleIsImportedWhole) {
  // The late assignment to f and the require inside g are the border cases. Only variables that
  // receive the module in their declaration count, at any depth, so inner is expected and f is
  // not. Its path "./lib.js" comes to the same module as "./lib".
  Program p = parse(
      "const a = require('./lib');\n"
      "import * as ns from './lib';\n"
      "const { b } = require('./lib');\n"
      "import d, { e } from './lib';\n"
      "let f; f = require('./lib');\n"
      "function g() { const inner = require('./lib.js'); }\n"
      "const other = require('./other');\n");
  const std::string module = p.path.substr(2, p.path.rfind('/') - 2) + "/lib";
  std::vector<std::string> got;
  for (const auto& usage : JS::moduleValueUsages(p.path, p.tree, module, module + ".*")) {
    // The member is printed with a stand-alone mark for absence, so the two adjacent colons in the
    // expected lines mean a member that is present and empty, not one that is missing.
    got.push_back(*usage.identifier()->identifier() + "@" + tree::text(usage.context().get()) + ":" +
                  usage.memberName().value_or("<none>") + ":" + *usage.identifier()->type());
  }
  const std::string type = module + ".*";
  EXPECT_EQ(got, (std::vector<std::string>{"ns@*asnsfrom'./lib';::" + type, "a@require('./lib')::" + type,
                                           "inner@require('./lib.js')::" + type}));
}

// Aliases, objects, call sites, references, returns.

Identifier seedNamed(const Program& p, const std::string& name, const std::string& definedAs) {
  // The seed is tied to the node with the given text, which fixes its scope. The type is the same
  // "T" throughout, so a test can see whether a result inherited it.
  return Identifier(p.path, "T", name, nodeOf(p.tree, nodeSpelled(p, definedAs)));
}

// Two tables share this type. For the alias cases the last field lists the aliases, for the object
// cases the names of the objects found; the latter leave the defining text empty, as their seeds
// have no scope.
struct FlowCase {
  const char* name;
  const char* code;
  const char* seed;
  const char* definedAs;  // the text of the seed's defining node
  std::vector<std::string> aliases;
};

std::string describeFlow(const FlowCase& c) { return c.name; }
void PrintTo(const FlowCase& c, std::ostream* os) { *os << c.name; }

// What connect returns is the client again, so c is an alias, while the result of db is not. A
// connect callback hands the client over as its second parameter and a then callback as its first.
// Arguments go to parameters by position: in f(x, y) the y is number two and reaches b, although
// the first parameter is a pattern without a name. A class called without new passes nothing to
// its constructor. In the cycle a is found again through b, and the search ends there.
const FlowCase kAliasCases[] = {
    {"copies chain", "const client = mk(); const a = client; const b = a;", "client", "client=mk()", {"a", "b"}},
    {"connect result", "const client = mk(); const c = await client.connect(); const d = client.db('a');", "client",
     "client=mk()", {"c"}},
    {"member targets", "const client = mk(); this.client = client; holder.x.y = client; arr[0] = client;", "client",
     "client=mk()", {"this.client", "holder.x.y"}},
    {"destructuring binds nothing", "const client = mk(); const { db } = client;", "client", "client=mk()", {}},
    {"assignment later", "const client = mk(); let a; a = client;", "client", "client=mk()", {"a"}},
    {"cycle ends", "a = b; b = a;", "a", "", {"b", "a"}},
    {"parameter shadows", "const client = mk(); function f(client) { const a = client; }", "client", "client=mk()", {}},
    {"connect callback", "MongoClient.connect(uri, function (err, client) { client.db('a'); });", "MongoClient", "",
     {"client"}},
    {"then callback", "const client = mk(); client.connect().then(c => c.db('a'));", "client", "client=mk()", {"c"}},
    {"callback under new", "new MongoClient(uri).connect((err, c) => 0);", "MongoClient", "", {"c"}},
    {"named handler is no callback", "const p = mk(); p.then(handler);", "p", "p=mk()", {}},
    {"connect callback too short", "const client = mk(); client.connect(function (err) {});", "client", "client=mk()",
     {}},
    {"direct call", "const client = mk(); function save(c, x) {} save(client, 1);", "client", "client=mk()", {"c"}},
    {"pattern position is empty", "function f({ a }, b) {} f(x, y);", "y", "", {"b"}},
    {"rest parameter", "function f(a, ...rest) {} f(x, y, z);", "y", "", {}},
    {"constructor", "class Repo { constructor(db) {} } new Repo(database); Repo(other);", "database", "", {"db"}},
    {"other scope", "function outer() { function save(c) {} } save(client);", "client", "", {}},
    {"arrow callable", "const run = async (c) => {}; run(client);", "client", "", {"c"}},
    {"this member seed", "const c = this.client;", "this.client", "", {"c"}},
};

class JsAliasClosure : public ::testing::TestWithParam<FlowCase> {};

TEST_P(JsAliasClosure, AliasesInDiscoveryOrder) {
  const FlowCase& c = GetParam();
  Program p = parse(c.code);
  // An empty defining text means a seed without a node, which matches the name in any scope. With
  // a text, the seed is bound to that declaration, as the shadowing case needs.
  Identifier seed = *c.definedAs ? seedNamed(p, c.seed, c.definedAs) : Identifier(p.path, "T", c.seed, Node());
  std::vector<Identifier> aliases = JS::extractAliases(p.path, p.tree, seed);
  EXPECT_EQ(names(aliases), c.aliases);
  // An alias stands for the same object, so it has to carry the seed's type on; rules look values
  // up by that type.
  for (const auto& alias : aliases) EXPECT_EQ(alias.type(), "T");
}

INSTANTIATE_TEST_SUITE_P(Cases, JsAliasClosure, ::testing::ValuesIn(kAliasCases),
                         testnames::namedAfter(kAliasCases, describeFlow));

// An object whose creation is destructured, or a result that is thrown away, leaves no name to
// follow and gives nothing. The two copies are reported under the name that was copied, hence
// client twice. The nested assignment gives client for its inner part and y for its outer one.
const FlowCase kObjectCases[] = {
    {"new in declaration", "const client = new MongoClient(uri);", "MongoClient", "", {"client"}},
    {"new to member", "this.client = new MongoClient(uri);", "MongoClient", "", {"this.client"}},
    {"new to identifier", "client = new MongoClient(uri);", "MongoClient", "", {"client"}},
    {"new destructured", "const { db } = new MongoClient(uri);", "MongoClient", "", {}},
    {"inline call", "await MongoClient.connect(uri);", "MongoClient", "", {}},
    {"call result", "const client = await MongoClient.connect(uri);", "MongoClient", "", {"client"}},
    {"copy", "const c2 = client; x = client;", "client", "", {"client", "client"}},
    {"nested assignment", "y = x = client;", "client", "", {"client", "y"}},
    {"returned function", "const db = getDb();", "getDb", "", {"db"}},
};

class JsObjects : public ::testing::TestWithParam<FlowCase> {};

TEST_P(JsObjects, ObjectsOfASeed) {
  const FlowCase& c = GetParam();
  Program p = parse(c.code);
  Identifier seed(p.path, "mongodb", c.seed, Node());
  EXPECT_EQ(names(JS::extractObjects(p.path, p.tree, seed, "MongoClient", "mongodb.MongoClient")), c.aliases);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsObjects, ::testing::ValuesIn(kObjectCases),
                         testnames::namedAfter(kObjectCases, describeFlow));

TEST(JsObjects, ObjectLiteralsOfTheObjectType) {
  Program p = parse(
      "const opts = { unique: true };\n"
      "coll.createIndex({ a: 1 }, { unique: true });\n"
      "coll.aggregate([{ $facet: { x: [] } }]);\n"
      "const r = f({ unique: true });\n"
      "const q = { a: { unique: true } };\n");
  // The name "object" does not occur in the program. It makes the search return literals by their
  // form instead of following a variable.
  Identifier seed(p.path, "object", "object", Node());
  std::vector<std::string> got;
  for (const auto& object : JS::extractObjects(p.path, p.tree, seed, "object", "object")) {
    got.push_back(object.identifier().value_or("-") + "@" + tree::text(object.definition().get()));
  }
  // The program writes eight object literals, and there are eight entries. A literal inside a
  // variable's initializer belongs to that variable, so q stands twice, for the outer and the
  // inner one. Passing a literal to f does not make it r's value: it stays nameless, as do the
  // arguments of createIndex. The literal under $facet is reported with its property, key
  // included.
  EXPECT_EQ(got, (std::vector<std::string>{"opts@opts={unique:true}", "q@q={a:{unique:true}}", "-@{a:1}",
                                           "-@{unique:true}", "-@{unique:true}", "q@q={a:{unique:true}}",
                                           "-@{$facet:{x:[]}}", "-@$facet:{x:[]}"}));
}

// Rules on literals after a file's first visit: a rule whose pattern the file's object facts
// show no use to pass gives nothing without the file's tree; one that may accept, and any rule
// on a file with recovered syntax (no facts), gives what it gives on a first visit.
struct ObjectFactCase {
  const char* name;
  const char* code;
  const char* pattern;
  bool plain;
  // This is the answer after a first visit by another rule. True promises no usage, it only says
  // that none could be ruled out: the case with recovered syntax expects true here and still no
  // usage.
  bool mayAccept;
  std::size_t usages;
};

std::string describeObjectFact(const ObjectFactCase& c) { return c.name; }
void PrintTo(const ObjectFactCase& c, std::ostream* os) { *os << c.name; }

// Before the accepted $search, each character is passed only if no $text followed by a $search
// starts there. So "{$search:1}" matches alone, but "$text:{$search:1}" fails at its first
// character. The test after the name keeps longer names such as $searchable from counting as
// $search.
const char* const kSearchPattern = "(?:(?!\\$text[\\s\\S]*\\$search(?![\\w$]))[\\s\\S])*\\$search(?![\\w$])[\\s\\S]*";

// The third and fourth cases differ in the key alone. The inner literal "{$search:'x'}" would pass
// by itself in both; under $text the key rejects it, under $match it does not. Facts that kept
// literals without their keys could not tell the two apart.
const ObjectFactCase kObjectFactCases[] = {
    {"no literal passes", "const opts = { unique: true };\ncoll.createIndex({ a: 1 }, opts);\n", ".*\\$geoNear.*",
     true, false, 0},
    {"a named literal and its reference", "const opts = { unique: true };\ncoll.createIndex({ a: 1 }, opts);\n",
     ".*unique:true.*", true, true, 2},
    {"the key rejects the literal", "p = { $text: { $search: 'x' } };\ncoll.find(p);\n", kSearchPattern, true, false,
     0},
    {"the key passes with the literal", "p = { $match: { $search: 'x' } };\ncoll.find(p);\n", kSearchPattern, true,
     true, 6},
    {"recovered syntax", "if (db { x( = ; }\nconst p = { $search: 1 };\n", ".*\\$geoNear.*", false, true, 0},
};

class JsObjectFacts : public ::testing::TestWithParam<ObjectFactCase> {};

TEST_P(JsObjectFacts, LaterRulesOnLiterals) {
  const ObjectFactCase& c = GetParam();
  TolvaneCheck::Fields fields;
  fields.objectType = "object";
  fields.storeAsType = "Captured";
  fields.pattern = c.pattern;
  const TolvaneCheck rule(fields);
  fields.pattern = "\\$neverWritten";
  // Built from the same fields, the primer differs from the rule in its pattern alone. That
  // pattern occurs in none of the programs, so the visit reports nothing and merely leaves behind
  // what is learnt about the file.
  const TolvaneCheck primer(fields);
  auto uses = [&rule](const std::string& path) {
    std::vector<std::string> out;
    auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{path});
    // Extractor and store are new on every call, so usages stored earlier cannot play a part; what
    // may carry over is the state kept for the process.
    for (const auto& usage : JavaScriptExtractor().getUsages(manager, rule, std::make_shared<CaptureStore>())) {
      // The file's name is left out of the line, because the lists of two files with the same text
      // are compared at the end.
      out.push_back(testing::spanOf(usage.context()) + " " + usage.memberName().value_or("-") + " " +
                    tree::text(usage.context().get()));
    }
    return out;
  };
  const std::string first = writeSource("first.js", c.code);
  const std::vector<std::string> firstVisit = uses(first);
  EXPECT_EQ(firstVisit.size(), c.usages);
  const std::string later = writeSource("later.js", c.code);
  auto store = std::make_shared<CaptureStore>();
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{later});
  // This visit has to come before the question below, which is answered from the facts it gathers.
  // A file that no rule had visited would have none.
  EXPECT_TRUE(JavaScriptExtractor().getUsages(manager, primer, store).toVector().empty());
  EXPECT_EQ(tree::plainTree(JS::parsedProgram(later).get()), c.plain);
  EXPECT_EQ(JS::objectUseMayBeAccepted(rule, *store, later), c.mayAccept);
  // Skipping work must not change an answer: the rule as second visitor gives the same spans,
  // members and texts as it gave on a file nobody had visited.
  EXPECT_EQ(uses(later), firstVisit);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsObjectFacts, ::testing::ValuesIn(kObjectFactCases),
                         testnames::namedAfter(kObjectFactCases, describeObjectFact));

struct ReferenceCase {
  const char* code;
  const char* seed;
  std::vector<std::string> usages;  // member or "-", then "@" and the context's text
};

std::string describeReference(const ReferenceCase& c) { return c.code; }
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << testnames::literal(c.code); }

// One written use gives two entries where a member is read: the member expression with its name,
// and the bare name with a dash. A member in brackets keeps its quotes. In the third row the
// arrow's parameter counts as a use, since the seed has no scope. A seed that is itself a member,
// this.db, is reported once, without a bare entry.
const ReferenceCase kReferenceCases[] = {
    {"db.collection('users');", "db", {"collection@db.collection", "-@db"}},
    {"db['collection'];", "db", {"'collection'@db['collection']", "-@db"}},
    {"f(db); g(db => 0);", "db", {"-@db", "-@db"}},
    {"getDb().collection('x');", "getDb", {"collection@getDb().collection", "-@getDb"}},
    {"this.db.collection('x');", "this.db", {"collection@this.db.collection"}},
    // Uses at several depths come breadth first, whatever their order in the text.
    {"if (ok) { g(h(db)); }\nf(db.a, () => db().b);\nconst x = [db['k'], db];", "db",
     {"a@db.a", "-@db", "'k'@db['k']", "-@db", "b@db().b", "-@db", "-@db", "-@db"}},
    // A tree the error recovery repaired is read the same way.
    {"db.a( ; if (db { db.b(); }", "db", {"a@db.a", "-@db", "-@db", "b@db.b", "-@db"}},
};

class JsReferences : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(JsReferences, ShapesOfUse) {
  const ReferenceCase& c = GetParam();
  Program p = parse(c.code);
  std::vector<std::string> got;
  // Without a defining node the seed takes uses from every scope, so the cases depend on the shape
  // of the expressions and not on where names are declared.
  for (const auto& usage : JS::extractReferencesByName(p.tree, Identifier(p.path, "T", c.seed, Node()))) {
    got.push_back(usage.memberName().value_or("-") + "@" + tree::text(usage.context().get()));
  }
  EXPECT_EQ(got, c.usages);
}

INSTANTIATE_TEST_SUITE_P(Cases, JsReferences, ::testing::ValuesIn(kReferenceCases),
                         testnames::namedAfter(kReferenceCases, describeReference));

// The usage of a stored position: its context is the first node spelled so.
IdentifierUsageInfo storedAt(const Program& p, const std::string& spelled) {
  Node context = nodeOf(p.tree, nodeSpelled(p, spelled));
  return IdentifierUsageInfo(p.path, Identifier(p.path, "S", "client", Node()), "db", context);
}

TEST(JsChase, EnclosingMemberAndReceivingVariables) {
  Program p = parse(
      "client.db('app').collection('users').find({});\n"
      "function f() { return client.db('b'); }\n"
      "const db = client.db('c');\n"
      "this.db = client.db('d');\n"
      "const x = wrap(client.db('e'));\n"
      "client.withSession(async (session) => {});\n"
      "client.withSession(opts);\n");
  // The larger program spells "client.db" five times, and the search by text would give the
  // highest one, not the one in the chain. Here it occurs once.
  Program chain = parse("client.db('app').collection('users').find({});");
  auto enclosing = JS::extractReferenceIfFound(storedAt(chain, "client.db"));
  ASSERT_TRUE(enclosing);
  // The stored position is the member expression "client.db". The call around it is passed over,
  // and the next member read on its result is reported, which is collection.
  EXPECT_EQ(enclosing->memberName(), "collection");
  // This call is returned from the function and no member is read on it, so there is no enclosing
  // reference.
  EXPECT_FALSE(JS::extractReferenceIfFound(storedAt(p, "client.db('b')")));
  std::vector<std::string> got;
  for (const char* at : {"client.db('c')", "client.db('d')", "client.db('e')", "client.withSession",
                         "client.withSession(opts)"}) {
    Node context = nodeOf(p.tree, nodeSpelled(p, at));
    // The text "client.withSession" occurs twice, and a search by text would find the first call
    // again. Finding the second call whole and taking its first child gives its callee. The cast
    // is needed because children may also be plain tokens.
    if (std::string(at) == "client.withSession(opts)") context = nodeOf(p.tree, dynamic_cast<Ctx*>(context->children[0]));
    IdentifierUsageInfo stored(p.path, std::nullopt, "x", context);
    for (const auto& variable : JS::getVariableIfFound(stored, "S")) got.push_back(*variable.identifier());
    // The bar closes the results of one position. Without it, a position that yields nothing could
    // not be told from its neighbours; the last call passes a variable instead of a function, so
    // two bars follow each other.
    got.push_back("|");
  }
  // The callback's own parameter receives the session, even in an async arrow. For the value
  // wrapped in another call, the variable that takes the outer result is reported, so x is in the
  // list.
  EXPECT_EQ(got, (std::vector<std::string>{"db", "|", "this.db", "|", "x", "|", "session", "|", "|"}));
}

TEST(JsReturns, FunctionsReturningTheSeed) {
  Program p = parse(
      "const client = mk();\n"
      "function getClient() { return client; }\n"
      "function getDb() { return client.db('app'); }\n"
      "const connect = async () => client;\n"
      "const open = async () => { await client.connect(); return client; };\n"
      "function awaited() { return await client; }\n"
      "function twice() { if (x) return client; return client; }\n"
      "function b() { return getClient(); }\n"
      "function c() { return b(); }\n"
      "const g = function named() { return client; };\n"
      "function other(client) { return client; }\n"
      "class K { get() { return this.client; } }\n");
  Identifier seed = seedNamed(p, "client", "client=mk()");
  // The set collects the functions already handled while the search goes on from one function to
  // those that return its result. It starts empty, or functions would be missing from the result.
  std::set<const Ctx*> visited;
  std::vector<std::string> got;
  for (const auto& identifier : JS::processReturns(p.tree, seed, "B", visited)) {
    got.push_back(*identifier.identifier() + ":" + identifier.type().value_or("-"));
  }
  // Breadth first: the expression-bodied arrow lies higher than the return statements.
  EXPECT_EQ(got, (std::vector<std::string>{"connect:T", "getClient:T", "b:B", "c:B", "getDb:B", "awaited:B", "twice:T",
                                           "open:T", "named:T"}));
}

TEST(JsReturns, MutualRecursionEnds) {
  // Each function returns the other's result, so following returns would run in a circle. Once a
  // and b have both been visited nothing new is found, and each is reported once.
  Program p = parse("function a() { return client || b(); } function b() { return a(); }");
  std::set<const Ctx*> visited;
  EXPECT_EQ(names(JS::processReturns(p.tree, Identifier(p.path, "T", "client", Node()), std::nullopt, visited)),
            (std::vector<std::string>{"a", "b"}));
}


// Exports.

struct ExportNamesCase {
  const char* code;
  const char* binding;
  std::vector<std::string> names;
};

std::string describeExportNames(const ExportNamesCase& c) { return c.code; }
void PrintTo(const ExportNamesCase& c, std::ostream* os) { *os << testnames::literal(c.code); }

// A star means that the binding is the whole module. Assigning to exports itself only changes a
// local variable in Node.js modules, so it exports nothing. A longer path counts by its last part:
// "module.exports.a.b" gives b. Computed and bracketed names are not resolved, and a spread counts
// under the binding's own name. In the case before the last, client is a local of f and not the
// one exported.
const ExportNamesCase kExportNameCases[] = {
    {"const client = mk(); module.exports = client;", "client", {"*"}},
    {"const client = mk(); module.exports = (await client);", "client", {"*"}},
    {"const client = mk(); exports = client;", "client", {}},
    {"const client = mk(); module.exports = { client, db: client };", "client", {"client", "db"}},
    {"const client = mk(); module.exports = { ...client };", "client", {"client"}},
    {"const client = mk(); module.exports = { [k]: client };", "client", {}},
    {"const client = mk(); module.exports['client'] = client;", "client", {}},
    {"const client = mk(); exports.client = client;", "client", {"client"}},
    {"const client = mk(); module.exports.a.b = client;", "client", {"b"}},
    {"export const client = mk();", "client", {"client"}},
    {"export const { client } = mk();", "client", {}},
    {"const client = mk(); export { client as db };", "client", {"db"}},
    {"const client = mk(); export { client };", "client", {"client"}},
    {"const client = mk(); export default client;", "client", {"default"}},
    {"function f() { const client = mk(); } module.exports = client;", "client", {}},
    {"const client = mk(); export * from './x';", "client", {}},
};

class JsExportNames : public ::testing::TestWithParam<ExportNamesCase> {};

TEST_P(JsExportNames, NamesOfATopLevelBinding) {
  const ExportNamesCase& c = GetParam();
  Program p = parse(c.code);
  Ctx* definition = nullptr;
  for (Ctx* node : tree::breadthFirst(p.tree.get())) {
    auto* declaration = tree::as<tree::JsParser::VariableDeclarationContext>(node);
    // The first declaration is taken and later ones are ignored. A program without one, or an
    // assignment before it, would leave the binding without a scope.
    if (declaration && !definition) definition = node;
  }
  Identifier binding(p.path, "T", c.binding, nodeOf(p.tree, definition));
  EXPECT_EQ(JS::exportNamesOf(p.path, p.tree, binding), c.names);
}

INSTANTIATE_TEST_SUITE_P(Forms, JsExportNames, ::testing::ValuesIn(kExportNameCases),
                         testnames::namedAfter(kExportNameCases, describeExportNames));

TEST(JsExports, ContainersSubtreesAndFunctions) {
  Program p = parse(
      "export const a = 1, b = 2;\n"
      "export function connect() { return 1; }\n"
      "export class Repo { find() {} limit = 5; }\n"
      "export { a as b2 };\n"
      "export * from './x';\n"
      "export default client;\n"
      "y = somemodule.z; w = someModule.z; x += module.exports; exportsList.a = 1;\n"
      "function open() {} module.exports = { open };\n"
      "function outer() { function open() {} }\n");
  std::vector<std::string> roots;
  for (const auto& group : JS::exportGroupsOf(p.path, p.tree)) {
    // Twelve characters are enough to tell the containers apart and keep the expected lines short:
    // "export const a = 1, b = 2;" is cut to "exportconsta".
    std::string line = tree::text(group.container.get()).substr(0, 12) + ":";
    for (const auto& subtree : group.subtrees) line += " " + tree::text(subtree.exported.get());
    roots.push_back(line);
  }
  // What is listed under a container is the part worth following: both declarations of the first
  // line, the body of the function and not the function itself, the members of the class. The
  // re-export has a container but nothing under it. The compound assignment and the object named
  // exportsList form no group.
  EXPECT_EQ(roots, (std::vector<std::string>{"exportconsta: a=1 b=2", "exportfuncti: return1;",
                                             "exportclassR: find(){} 5", "export{aasb2: a", "export*from':",
                                             "exportdefaul: client", "y=somemodule: y=somemodule.z",
                                             "module.expor: module.exports={open}"}));
  // The program has two functions of this name, one at the top and one inside outer. Only the
  // first can be the one that module.exports refers to.
  EXPECT_TRUE(JS::exportedFunction(p.path, p.tree, "open"));
  // Repo is exported, but it is a class; the lookup answers for functions alone.
  EXPECT_FALSE(JS::exportedFunction(p.path, p.tree, "Repo"));
  EXPECT_TRUE(JS::exportedFunction(p.path, p.tree, "connect"));
  EXPECT_FALSE(JS::exportedFunction(p.path, p.tree, "missing"));
}

struct PathCase {
  const char* code;
  const char* spelled;  // the node whose path is asked: the last node spelled so, breadth first
  std::vector<std::string> path;
};

std::string describePath(const PathCase& c) { return c.code; }
void PrintTo(const PathCase& c, std::ostream* os) { *os << testnames::literal(c.code); }

// A list with one empty name and an empty list differ: the first says that the node is the whole
// module, the second that no exported path leads to it. Each part of an assigned member path is
// kept, so "exports.repo.coll" gives two names, while a nested object literal gives the innermost
// key alone. For a plain variable the path is the variable's name.
const PathCase kPathCases[] = {
    {"module.exports.client = client;", "client", {"client"}},
    {"module.exports = x;", "x", {""}},
    {"exports = x;", "x", {}},
    {"var coll = f();", "f()", {"coll"}},
    {"module.exports = { [k]: client };", "client", {}},
    {"module.exports = { repo: { coll } };", "coll", {"coll"}},
    {"module.exports = { ...client };", "client", {"client"}},
    {"module.exports['client'] = client;", "client", {}},
    {"export default client;", "client", {}},
    {"exports.repo.coll = coll;", "coll", {"repo", "coll"}},
    {"this.client = client;", "client", {}},
    {"module.exportsList.a = client;", "client", {}},
    {"export { coll as c };", "coll", {"coll"}},
};

class JsAssignmentPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(JsAssignmentPaths, PathOfTheNode) {
  const PathCase& c = GetParam();
  Program p = parse(c.code);
  Ctx* node = nullptr;
  for (Ctx* candidate : tree::breadthFirst(p.tree.get())) {
    // Each match replaces the one before, so the last node remains. In "exports.repo.coll = coll"
    // this selects a node on the right-hand side, whose path is wanted, and not the member name on
    // the left.
    if (tree::textIs(candidate, c.spelled)) node = candidate;
  }
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(JS::assignmentPath(node), c.path);
}

INSTANTIATE_TEST_SUITE_P(Forms, JsAssignmentPaths, ::testing::ValuesIn(kPathCases),
                         testnames::namedAfter(kPathCases, describePath));

// The lib/store table: the chain of derived rules per export path, the last link storing
// under the stored type.
TEST(JsBridge, DerivedRulesOfTheWorkedTable) {
  auto chain = [](const std::vector<std::string>& path, const Text& stored) {
    std::vector<std::string> out;
    // Each rule is printed as object type, member and the type it stores under. The links can then
    // be read as a chain: what one rule stores, the next one must name as its object.
    for (const auto& rule : JS::derivedRules("lib/store", path, "lib/store.js", stored)) {
      out.push_back(*rule.objectType() + " / " + *rule.objectMember() + " / " + *rule.storeAsType());
      // Derived rules have no place in a rule file, which the number shows. They carry the
      // exporting file so that a usage can be traced to the module that caused it.
      EXPECT_EQ(rule.ruleNumber(), -1);
      EXPECT_EQ(rule.sourceFile(), "lib/store.js");
    }
    return out;
  };
  EXPECT_EQ(chain({"coll"}, "MongoCollection"), (std::vector<std::string>{"lib/store.* / coll / MongoCollection"}));
  // The first link catches repo on the module and stores it as "lib/store.repo". The second looks
  // for coll on that type and stores the final one. If the names of the two did not agree exactly,
  // the chain would break without any error.
  EXPECT_EQ(chain({"repo", "coll"}, "MongoCollection"),
            (std::vector<std::string>{"lib/store / repo / lib/store.repo", "lib/store.repo.* / coll / MongoCollection"}));
  // An empty part stands for the module itself. It still gives a rule, with an empty member,
  // whereas the empty path below gives none.
  EXPECT_EQ(chain({""}, "MongoCollection"), (std::vector<std::string>{"lib/store.* /  / MongoCollection"}));
  EXPECT_TRUE(chain({}, "MongoCollection").empty());
  // Without a stored type the last link has no final name to use. It stores under the path
  // reached, and its object type lacks the ".*".
  EXPECT_EQ(chain({"coll"}, std::nullopt), (std::vector<std::string>{"lib/store / coll / lib/store.coll"}));
  // The empty first part adds nothing to the object type of the next link, so both rules start
  // from "lib/store" again.
  EXPECT_EQ(chain({"", "a"}, std::nullopt),
            (std::vector<std::string>{"lib/store /  / lib/store.", "lib/store / a / lib/store.a"}));
}

TEST(JsBridge, MarkerMakesItOncePerBindingAndStoredType) {
  Program p = parse("const client = mk(); export default client;");
  auto store = std::make_shared<CaptureStore>();
  Identifier binding(p.path, "T", "client", Node());
  // With no files listed there is nobody who could import the export. The calls below can
  // therefore be judged by the marker alone.
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{});
  EXPECT_TRUE(JS::processExports(p.tree, binding, manager, store, "A").empty());
  EXPECT_TRUE(store->contains("__da2210_processExports__:" + p.path + ":client:A"));
  EXPECT_TRUE(JS::processExports(p.tree, binding, manager, store, std::nullopt).empty());
  // A missing stored type is written as "null" in the marker, so this asking has a key apart from
  // the one for type A and is not taken for done.
  EXPECT_TRUE(store->contains("__da2210_processExports__:" + p.path + ":client:null"));
  // A module.exports binding without a defining node: marked, nothing derived.
  EXPECT_TRUE(JS::processExports(p.tree, Identifier(p.path, "T", "module.exports", Node()), manager, store, "A").empty());
  EXPECT_TRUE(store->contains("__da2210_processExports__:" + p.path + ":module.exports:A"));

  // An export that reaches an importer: the first asking stores the importer's use, a second
  // one with the same file, name and stored type runs nothing more; another stored type does.
  const std::string exporter = writeSource("a.js", "const client = mk();\nmodule.exports.client = client;\n");
  // The importer must lie beside the exporter, because its "./a" is resolved against its own
  // directory.
  const std::string importer = exporter.substr(0, exporter.rfind('/')) + "/b.js";
  std::ofstream(importer) << "const { client } = require('./a');\nclient.find();\n";
  Node tree = JS::parseProgram(exporter, "const client = mk();\nmodule.exports.client = client;\n");
  Ctx* declaration = nullptr;
  for (Ctx* node : tree::breadthFirst(tree.get())) {
    if (!declaration && tree::is<tree::JsParser::VariableDeclarationContext>(node)) declaration = node;
  }
  Identifier exported(exporter, "T", "client", nodeOf(tree, declaration));
  auto both = std::make_shared<ListedFiles>(std::vector<std::string>{exporter, importer});
  auto bridged = std::make_shared<CaptureStore>();
  // The derived rules include no pack: the rule source is never read.
  run::Main::setServer([](const std::string&) { return rules::FileFunction(); });
  // The result is not looked at; the effect of the call is what the derived rules put into the
  // store under the requested type.
  JS::processExports(tree, exported, both, bridged, "MongoCollection");
  auto stored = bridged->get("MongoCollection");
  ASSERT_TRUE(stored);
  const std::size_t once = stored->size();
  // Without this check the comparisons below would hold just as well for a store that stayed
  // empty.
  ASSERT_GT(once, 0u);
  EXPECT_EQ(*(*stored)[0].match.sourceFile(), importer);
  EXPECT_TRUE(JS::processExports(tree, exported, both, bridged, "MongoCollection").empty());
  // The size shows that the second call added nothing. An empty return value alone would not show
  // it, since usages reach the store as a side effect.
  EXPECT_EQ(bridged->get("MongoCollection")->size(), once);
  JS::processExports(tree, exported, both, bridged, "Other");
  ASSERT_TRUE(bridged->get("Other"));
  EXPECT_EQ(bridged->get("Other")->size(), once);
}

// Cross-file root seeds.

std::vector<std::string> seedLines(const CaptureStore& store, const std::string& dir) {
  std::vector<std::string> out;
  // If nothing was seeded the key is absent and the list stays empty, so a test can compare with
  // an empty vector in that case too.
  if (auto list = store.get("__crossfile_root_seeds__:javascript:mongodb.MongoClient")) {
    for (const auto& seed : *list) {
      std::string file = *seed.match.sourceFile();
      // The file is cut to its name by dropping the directory and the slash after it. The seeded
      // name is stored as the member of the match: "b.js:c" means that c in b.js holds the tracked
      // value.
      out.push_back(file.substr(dir.size() + 1) + ":" + *seed.match.memberName());
    }
  }
  return out;
}

TEST(JsCrossFileSeeds, ImportersAreRequeuedAsTheyReceiveSeeds) {
  std::string a = writeSource("a.js",
                              "const { MongoClient } = require('mongodb');\n"
                              "const client = new MongoClient(u);\nmodule.exports = client;\n");
  std::string dir = a.substr(0, a.rfind('/'));
  auto write = [&a](const std::string& name, const std::string& code) { return writeBeside(a, name, code); };
  std::string b = write("b.js", "const c = require('./a');\nexports.shared = c;\n");
  // Two names receive the same value here. The destructured one holds it directly, while db holds
  // the whole module and reaches it through its property, which is why it is seeded as
  // "db.shared".
  std::string c = write("c.js", "const { shared } = require('./b');\nconst db = require('./b');\n");
  std::string d = write("d.js", "// mongodb\nconst x = require('./a');\nfunction use(m) {}\nmodule.exports = { use };\n");
  // In the second order the file that creates the client comes last. The importers have then been
  // passed without a seed, and the result is complete only if receiving one puts them back in the
  // queue.
  for (const auto& order : {std::vector<std::string>{a, b, c, d}, std::vector<std::string>{d, b, c, a}}) {
    // A store remembers that its seeding is done, so each order needs a new one. With a shared
    // store the second round would do nothing and still show the first round's seeds.
    auto store = std::make_shared<CaptureStore>();
    auto manager = std::make_shared<ListedFiles>(order);
    JS::ensureCrossFileRootSeeds(manager, "mongodb.MongoClient", "mongodb", "MongoClient", store);
    // a.js tracks client and its alias module.exports: both reach b.js and d.js. d.js mentions the
    // package; taken before a.js, it is taken again once its count grew.
    std::vector<std::string> expected =
        order.front() == a ? std::vector<std::string>{"b.js:c", "d.js:x", "b.js:c", "d.js:x", "c.js:shared", "c.js:db.shared"}
                           : std::vector<std::string>{"d.js:x", "b.js:c", "d.js:x", "b.js:c", "c.js:shared", "c.js:db.shared"};
    EXPECT_EQ(seedLines(*store, dir), expected);
    EXPECT_TRUE(store->contains("__crossfile_root_seeds__:javascript:done:mongodb.MongoClient"));
    std::vector<std::string> roots;
    for (const auto& root : JS::crossFileRootSeeds(c, "mongodb.MongoClient", *store)) roots.push_back(*root.identifier());
    // Both share the node of c.js's first import site: by name, whichever order the files came in.
    EXPECT_EQ(roots, (std::vector<std::string>{"db.shared", "shared"}));
    // Done once per store.
    std::size_t before = store->get("__crossfile_root_seeds__:javascript:mongodb.MongoClient")->size();
    JS::ensureCrossFileRootSeeds(manager, "mongodb.MongoClient", "mongodb", "MongoClient", store);
    EXPECT_EQ(store->get("__crossfile_root_seeds__:javascript:mongodb.MongoClient")->size(), before);
  }
}

// A later seeding of the package, its trees gone, parses again only the files whose import
// sites, known from their first parse, import it, and those its seeds reach: the seeds are
// those of the first.
TEST(JsCrossFileSeeds, ASecondSeedingParsesAgainOnlyTheFilesThatCanHoldSeeds) {
  std::string a = writeSource("a.js",
                              "const { MongoClient } = require('mongodb');\n"
                              "const client = new MongoClient(u);\nmodule.exports = client;\n");
  std::string dir = a.substr(0, a.rfind('/'));
  std::string b = writeBeside(a, "b.js", "// mongodb, through ./a\nconst c = require('./a');\nc.db();\n");
  std::string d = writeBeside(a, "d.js", "// mongodb\nconst x = require('./other');\n");
  // The file that creates the client comes last, so b.js is reached while it has no seed yet and
  // must be taken up again afterwards.
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{d, b, a});
  TreeCache saved = std::move(state().parseTreeCache);
  // With both limits at zero the cache keeps no tree but the one in use, so going back to a file
  // forces a parse that the counter records. The real cache is set aside meanwhile.
  state().parseTreeCache = TreeCache(0, 0);
  auto first = std::make_shared<CaptureStore>();
  JS::ensureCrossFileRootSeeds(manager, "mongodb.MongoClient", "mongodb", "MongoClient", first);
  const std::size_t reparsed = state().parseTreeCache.reparses();
  auto second = std::make_shared<CaptureStore>();
  JS::ensureCrossFileRootSeeds(manager, "mongodb.MongoClient", "mongodb", "MongoClient", second);
  // The counter runs on over both seedings, so the first one's share is subtracted.
  const std::size_t reparsedAgain = state().parseTreeCache.reparses() - reparsed;
  // The cache is shared by the whole process and must be put back before later tests run. It is
  // done ahead of the checks, when the count has already been read.
  state().parseTreeCache = std::move(saved);
  // client and its alias module.exports both reach b.js.
  EXPECT_EQ(seedLines(*first, dir), (std::vector<std::string>{"b.js:c", "b.js:c"}));
  EXPECT_EQ(seedLines(*second, dir), seedLines(*first, dir));
  // a.js imports the package: parsed again. b.js receives its seed, and its tree, the last
  // one used, is still held; d.js, which only names the package, and b.js before its seed,
  // are not asked for.
  EXPECT_EQ(reparsedAgain, 1u);
}

TEST(JsCrossFileSeeds, ArgumentsOfImportedFunctionsSeedTheirParameters) {
  std::string lib = writeSource("lib.js", "function fn(a, b, c) {}\nmodule.exports = { fn };\n");
  std::string dir = lib.substr(0, lib.rfind('/'));
  std::string app = dir + "/app.js";
  std::ofstream(app) << "const { MongoClient } = require('mongodb');\nconst { fn } = require('./lib');\n"
                        "const lib = require('./lib');\nconst client = new MongoClient(u);\n"
                        "fn(client, other, client);\nlib.fn(client);\nfn(client, 1, 2, client);\n";
  auto store = std::make_shared<CaptureStore>();
  JS::ensureCrossFileRootSeeds(std::make_shared<ListedFiles>(std::vector<std::string>{app, lib}),
                               "mongodb.MongoClient", "mongodb", "MongoClient", store);
  // Arguments reach parameters by position. The first call passes client as numbers one and three,
  // which seeds a and c. The call through the module object seeds a again. In the last call client
  // also stands in fourth place, where the function has no parameter, so only a is added.
  EXPECT_EQ(seedLines(*store, dir), (std::vector<std::string>{"lib.js:a", "lib.js:c", "lib.js:a", "lib.js:a"}));
}

// With a cache that holds only the tree in use, a file's tree goes once the scan moves on and
// is parsed again when a rule comes back to it; the memos and indexes made on the first tree
// must neither keep it nor answer for the new one: the seeds and usages stay the same.
TEST(JsTreeCache, TreesParsedAgainGiveTheSameSeedsAndUsages) {
  // Derived rules run over the project with no rule files of their own.
  run::Main::setServer([](const std::string&) { return rules::FileFunction(); });
  // Both limits are sizes in bytes: the first for trees in general, the second for those of files
  // that are asked for often. The run returns what was found, how often files were parsed again,
  // and whether the first file's tree was still held at the end.
  auto run = [](std::size_t heldBytes, std::size_t oftenBytes) {
    std::string a = writeSource("a.js",
                                "const { MongoClient } = require('mongodb');\n"
                                "const client = new MongoClient(u);\nmodule.exports = client;\n"
                                "client.db('x').watch();\nconst coll = client.db('x').collection('c');\n"
                                "coll.aggregate([{ $vectorSearch: {} }]);\nclient.close();\n");
    std::string dir = a.substr(0, a.rfind('/'));
    auto write = [&a](const std::string& name, const std::string& code) { return writeBeside(a, name, code); };
    std::string b = write("b.js", "const c = require('./a');\nexports.shared = c;\nc.db('y').watch();\n");
    std::string c = write("c.js", "const { shared } = require('./b');\nshared.db('z').watch();\n"
                                  "const pipeline = [{ $vectorSearch: {} }];\n");
    std::string d = write("d.js", "// mongodb\nconst x = require('./a');\nfunction use(m) { m.db('w').watch(); }\n"
                                  "use(x);\nmodule.exports = { use };\n");
    TreeCache saved = std::move(state().parseTreeCache);
    // The cache is exchanged before anything is parsed, so the number read at the end belongs to
    // this run alone.
    state().parseTreeCache = TreeCache(heldBytes, oftenBytes);
    auto store = std::make_shared<CaptureStore>();
    auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{a, b, c, d});
    std::vector<std::string> out;
    JavaScriptExtractor extractor;
    // The second pass asks the same rules with the same store. By then the scan has moved past the
    // files, so under the small limits their trees are gone, and memos made on the old trees are
    // put to the test.
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& rule : {makeRule({"mongodb.MongoClient", "db.watch", std::nullopt, std::nullopt, std::nullopt}),
                               makeRule({"mongodb.MongoClient", "close", std::nullopt, std::nullopt, std::nullopt}),
                               makeRule({"mongodb.MongoClient", "db", std::nullopt, std::nullopt, std::nullopt}),
                               makeRule({"object", std::nullopt, "$vectorSearch", std::nullopt, std::nullopt})}) {
        for (const auto& usage : extractor.getUsages(manager, rule, store).toVector()) {
          const auto* node = usage.context().get();
          out.push_back(usage.sourceFile()->substr(dir.size() + 1) + ":" + usage.memberName().value_or("-") + "@" +
                        std::to_string(node && node->start ? node->start->getLine() : 0));
        }
      }
    }
    for (const auto& seed : seedLines(*store, dir)) out.push_back("seed " + seed);
    // Counter and first tree have to be read before the saved cache returns, because the move that
    // follows replaces the cache they are read from.
    const std::size_t reparses = state().parseTreeCache.reparses();
    // Nothing but the cache held the first file's tree.
    const bool firstKept = state().parseTreeCache.peek(a) != nullptr;
    state().parseTreeCache = std::move(saved);
    return std::make_tuple(out, reparses, firstKept);
  };
  // One gibibyte is far more than the trees of four short files need, so nothing is dropped for
  // lack of room.
  constexpr std::size_t kEvery = std::size_t{1} << 30;
  // This run never drops a tree and therefore sets the expected result. Its zero reparses show
  // that the other counts come from the limits and not from the scan.
  auto [held, heldReparses, heldKept] = run(kEvery, 0);
  auto [parsedAgain, reparses, kept] = run(1, 0);
  // The files asked for often are held, the others parsed again.
  auto [often, oftenReparses, oftenKept] = run(0, kEvery);
  EXPECT_EQ(heldReparses, 0u);
  EXPECT_TRUE(heldKept);
  EXPECT_GT(reparses, 0u);
  EXPECT_FALSE(kept);
  EXPECT_GT(oftenReparses, 0u);
  // Holding the often used files has to save work against the run that holds almost nothing,
  // though some files are still parsed again.
  EXPECT_LT(oftenReparses, reparses);
  // Usages reached through the seeds of other files are among them.
  EXPECT_NE(std::find(held.begin(), held.end(), "d.js:db@3"), held.end());
  EXPECT_EQ(parsedAgain, held);
  EXPECT_EQ(often, held);
}

// Argument types.

// A rule on the collection's uses whose call passes a value stored as "Pipeline".
TolvaneCheck pipelineRule() {
  TolvaneCheck::Fields fields;
  fields.objectType = "MongoCollection";
  fields.matchArgumentType = "Pipeline";
  return TolvaneCheck(fields);
}

// The lines of the program's `coll.aggregate` uses that the rule's argument-type filter keeps.
std::vector<int> keptAggregateLines(const TolvaneCheck& rule, const CaptureStore& store, const Program& p) {
  std::vector<int> kept;
  for (Ctx* node : tree::breadthFirst(p.tree.get())) {
    auto* dot = tree::as<tree::JsParser::MemberDotExpressionContext>(node);
    // The text is compared as well as the node's kind, so member expressions on other receivers,
    // or with other names, are passed over.
    if (!dot || !tree::textIs(dot, "coll.aggregate")) continue;
    IdentifierUsageInfo usage(p.path, std::nullopt, "aggregate", nodeOf(p.tree, node));
    // The line of the member expression identifies the call, as the programs below write one
    // aggregate per line.
    if (JS::argumentTypeMatches(rule, store, usage)) kept.push_back(static_cast<int>(node->start->getLine()));
  }
  return kept;
}

TEST(JsArgumentTypes, StoredValuesInTheCall) {
  Program p = parse(
      "const pipeline = [{ $vectorSearch: {} }];\n"
      "coll.aggregate([{ $vectorSearch: {} }]);\n"
      "coll.aggregate(pipeline);\n"
      "coll.aggregate([{ $match: {} }]);\n"
      "coll.aggregate(require('./stages'));\n"
      "coll.aggregate;\n");
  Ctx* literal = nullptr;
  int seen = 0;
  for (Ctx* node : tree::breadthFirst(p.tree.get())) {
    if (tree::is<tree::JsParser::ObjectLiteralContext>(node) && tree::textIs(node, "{$vectorSearch:{}}") && ++seen == 2) {
      literal = node;
    }
  }
  ASSERT_NE(literal, nullptr);
  auto store = std::make_shared<CaptureStore>();
  const TolvaneCheck rule = pipelineRule();
  // A rule that asks for an argument type accepts no call as long as nothing is stored under it.
  EXPECT_TRUE(keptAggregateLines(rule, *store, p).empty());
  // Three kinds of stored match follow, one for each way a call can pass the value: by the
  // literal's own node, by a variable's name without a node, and by the file that a required
  // module comes from.
  store->getOrCreate("Pipeline")->push_back(
      {rule, IdentifierUsageInfo(p.path, std::nullopt, std::nullopt, nodeOf(p.tree, literal))});
  store->getOrCreate("Pipeline")->push_back(
      {rule, IdentifierUsageInfo(p.path, Identifier(p.path, "o", "pipeline", Node()), std::nullopt, Node())});
  // The leading "./" stays here, unlike in the module path tests, because stored matches carry the
  // file's path as the scan knows it.
  std::string dir = p.path.substr(0, p.path.rfind('/'));
  store->getOrCreate("Pipeline")->push_back(
      {rule, IdentifierUsageInfo(dir + "/stages.js", std::nullopt, std::nullopt, Node())});
  EXPECT_EQ(keptAggregateLines(rule, *store, p), (std::vector<int>{2, 3, 5}));
  TolvaneCheck::Fields plain;
  plain.objectType = "MongoCollection";
  // The usage has no context at all and still passes: without a requested argument type the filter
  // does not look at the call.
  EXPECT_TRUE(JS::argumentTypeMatches(TolvaneCheck(plain), *store,
                                      IdentifierUsageInfo(p.path, std::nullopt, std::nullopt, Node())));
}

// Stored matches.

// Programs whose every rule node is found again by its place: chains of nodes over the same
// tokens, nodes the error recovery left without tokens, a file that is one expression.
struct PlaceCase {
  const char* name;
  const char* code;
};
// The single name is the hardest case for telling nodes apart, since many nested nodes then start
// and end on the same token. A place made of the two ends alone would be the same for all of them.
const PlaceCase kPlaceCases[] = {
    {"chains", "const db = client.db('app');\nclient.db('a').collection('b').find({ $search: { q: 1 } });\n"
               "module.exports = { db, f: (x) => ((x)) };\n"},
    {"recovered", "const a = client.db(;\nfunction f( { return [1, , 2] }\nclass {\n"},
    {"oneExpression", "x"},
};
class JsNodePlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(JsNodePlaces, EveryNodeIsFoundInItsTreeAndInAParseMadeAgain) {
  const PlaceCase& c = GetParam();
  Program p = parse(c.code);
  // Path and text are the same, so the second parse builds nodes that correspond one to one by
  // their order in the walk, although their addresses differ.
  Program again{p.path, JS::parseProgram(p.path, c.code)};
  const std::vector<Ctx*> nodes = tree::breadthFirst(p.tree.get());
  const std::vector<Ctx*> others = tree::breadthFirst(again.tree.get());
  // The loop uses one index for both lists, so their lengths must agree before it starts.
  ASSERT_EQ(nodes.size(), others.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const NodePlace place = NodePlace::of(nodes[i]);
    EXPECT_EQ(place.in(p.tree.get()), nodes[i]) << i << " " << tree::plainText(nodes[i]);
    // A place taken in one tree has to lead to the counterpart in another parse of the text.
    // Stored matches rely on this once their own tree is gone.
    EXPECT_EQ(place.in(again.tree.get()), others[i]) << i << " " << tree::plainText(nodes[i]);
    EXPECT_TRUE(place == NodePlace::of(others[i])) << i;
    // Neighbours in the walk are often alike in text and span, so their places are compared. The
    // first node has no neighbour before it.
    if (i > 0) {
      EXPECT_FALSE(place == NodePlace::of(nodes[i - 1])) << i;
    }
  }
}
INSTANTIATE_TEST_SUITE_P(Programs, JsNodePlaces, ::testing::ValuesIn(kPlaceCases),
                         testnames::namedAfter(kPlaceCases, [](const PlaceCase& c) { return std::string(c.name); }));

// A file of the parse cache: its path, text and the tree the cache holds.
struct CachedFile {
  std::string path;
  std::string code;
  // The cache is only looked into, nothing is parsed, so the result is null once the tree has been
  // dropped.
  Node tree() const { return state().parseTreeCache.peek(path); }
  // Stands for a cache that let the tree go and parsed the file again. The tree let go lives
  // on, as parse() keeps its trees.
  void parseAgain() const {
    static std::vector<Node> kept;
    // The old tree must be put aside before the cache entry is replaced. The cache may be its last
    // owner, and its nodes would then be freed.
    kept.push_back(tree());
    state().parseTreeCache.put(path, JS::parseProgram(path, code), code.size());
  }
};
CachedFile cached(const std::string& name, const std::string& code) {
  CachedFile file{writeSource(name, code), code};
  // The file is written first and then parsed through the cache, which leaves its tree there.
  // parse() above goes past the cache, so its programs would not do for tests of kept matches.
  EXPECT_TRUE(JS::parsedProgram(file.path));
  return file;
}

TEST(JsStoredMatches, KeptUsagesHoldNoTreeAndResolveIntoTheLiveOne) {
  CachedFile file = cached("app.js", "const db = client.db('app');\nthis.x = client.db('b');\n");
  Program first{file.path, file.tree()};
  Ctx* call = nodeSpelled(first, "client.db('b')");
  Ctx* holder = nodeSpelled(first, "db=client.db('app')");
  ASSERT_TRUE(call && holder);
  // The number of owners is noted before any usage refers to the tree, so it can be compared after
  // the usage is gone.
  const long holders = first.tree.use_count();
  // The optional lets the test destroy this usage in the middle. As a plain variable it would hold
  // the tree until the end and hide whether the kept copy does so too.
  auto usage = std::make_optional<IdentifierUsageInfo>(
      file.path, Identifier(file.path, "Db", "db", nodeOf(first.tree, holder)), "db", nodeOf(first.tree, call));
  const IdentifierUsageInfo kept = JS::keptUsage(*usage);
  // Context and definition are both nodes of the tree, so both have to be replaced. One that
  // stayed as it was would keep the whole tree alive.
  ASSERT_TRUE(dynamic_cast<const KeptJsNode*>(kept.context().get()));
  ASSERT_TRUE(dynamic_cast<const KeptJsNode*>(kept.identifier()->definition().get()));
  // What the printers read.
  EXPECT_EQ(ParserUtils::text(kept.context()), "client.db('b')");
  EXPECT_EQ(kept.context()->start->getLine(), 2u);
  // Counting from 0, "this.x" takes columns 0 to 5, then come a blank, the equals sign and another
  // blank, so client starts at 9.
  EXPECT_EQ(kept.context()->start->getCharPositionInLine(), 9u);
  // While the tree is the cache's, resolution gives back the very nodes.
  EXPECT_TRUE(JS::liveUsage(kept) == *usage);
  // The kept usage holds the tree no more.
  usage.reset();
  // The count is back to where it was before the usage, although the kept copy still exists. The
  // copy therefore owns no part of the tree.
  EXPECT_EQ(first.tree.use_count(), holders);
  file.parseAgain();
  // In the first round the cache holds a newer tree of the file, in the second none, and resolving
  // then has to parse the file again from disk.
  for (bool erased : {false, true}) {
    if (erased) state().parseTreeCache.erase(file.path);
    // Resolving comes before the tree is asked for: in the second round it is this call that puts
    // the tree into the cache, and the next line would give null without it.
    const IdentifierUsageInfo live = JS::liveUsage(kept);
    const Node program = file.tree();
    ASSERT_TRUE(live.context() && live.identifier()->definition());
    EXPECT_EQ(JS::programOf(live.context().get()), program.get());
    EXPECT_EQ(JS::programOf(live.identifier()->definition().get()), program.get());
    EXPECT_TRUE(tree::textIs(live.context().get(), "client.db('b')"));
    std::vector<std::string> variables;
    for (const auto& variable : JS::getVariableIfFound(live, "Db")) variables.push_back(*variable.identifier());
    // Following the value works on the resolved node as on a fresh one. The kept node has no
    // parents in a tree, so this step needs the live usage.
    EXPECT_EQ(variables, (std::vector<std::string>{"this.x"}));
    EXPECT_EQ(JS::liveUsage(kept).context().get(), live.context().get());
  }
  // A node of a tree the cache does not hold, and a node of no tree, stay as they are.
  Program loose = parse("a.b();\n");
  const Node looseNode = nodeOf(loose.tree, nodeSpelled(loose, "a.b"));
  // The program was parsed past the cache, so a replaced node could not be found again through it.
  // Handing back the same node keeps it usable.
  EXPECT_EQ(JS::keptNode(looseNode, loose.path, std::nullopt).get(), looseNode.get());
  EXPECT_FALSE(JS::keptNode(Node(), loose.path, std::nullopt));
}

TEST(JsStoredMatches, StoredArgumentsMatchInAParseMadeAgain) {
  CachedFile file = cached("app.js", "coll.aggregate([{ $vectorSearch: {} }]);\ncoll.aggregate([]);\n");
  const TolvaneCheck rule = pipelineRule();
  auto store = std::make_shared<CaptureStore>();
  Program first{file.path, file.tree()};
  store->getOrCreate("Pipeline")->push_back(
      {rule, JS::keptUsage(IdentifierUsageInfo(file.path, std::nullopt, std::nullopt,
                                               nodeOf(first.tree, nodeSpelled(first, "{$vectorSearch:{}}"))))});
  auto lines = [&](const Program& p) { return keptAggregateLines(rule, *store, p); };
  EXPECT_EQ(lines(first), (std::vector<int>{1}));
  file.parseAgain();
  EXPECT_EQ(lines(Program{file.path, file.tree()}), (std::vector<int>{1}));
  // The tree the cache let go is no tree of the file now: its nodes match no kept node.
  EXPECT_TRUE(lines(first).empty());
}

// In a tree the cache holds, the filter reads only the matches that can meet the call: the
// file's own, the nodes of no kept place, and the files the arguments import. The list
// grows between uses.
TEST(JsStoredMatches, StoredArgumentsInTheCachedTreeOfTheFile) {
  // Each aggregate call is to be matched by a different kind of stored value, and the store is
  // filled step by step below. The expected lines grow by one each time, which shows what every
  // added match contributes.
  CachedFile file = cached("app.js",
                           "const pipeline = [{ $vectorSearch: {} }];\n"
                           "coll.aggregate([{ $vectorSearch: {} }]);\n"
                           "coll.aggregate(pipeline);\n"
                           "coll.aggregate([{ $match: {} }]);\n"
                           "coll.aggregate(require('./stages'));\n"
                           "coll.aggregate([{ $out: 'x' }]);\n");
  CachedFile other = cached("other.js", "coll.aggregate([{ $vectorSearch: {} }]);\n");
  const TolvaneCheck rule = pipelineRule();
  auto store = std::make_shared<CaptureStore>();
  const Program app{file.path, file.tree()};
  const Program second{other.path, other.tree()};
  // The store is captured by reference and asked anew on each call. An index of the stored list
  // made on an earlier call has to notice the matches added since.
  auto lines = [&]() { return keptAggregateLines(rule, *store, app); };
  auto add = [&](const IdentifierUsageInfo& usage) { store->getOrCreate("Pipeline")->push_back({rule, usage}); };
  // The other file's literal, kept: it stands in no call of this file.
  add(JS::keptUsage(IdentifierUsageInfo(other.path, std::nullopt, std::nullopt,
                                        nodeOf(second.tree, nodeSpelled(second, "{$vectorSearch:{}}")))));
  // The literals of both files have the same text, so this stays empty only if the file of a kept
  // node counts and not just its spelling.
  EXPECT_TRUE(lines().empty());
  // This file's literal in the call, kept.
  const std::vector<Ctx*> literals = [&] {
    std::vector<Ctx*> out;
    for (Ctx* node : tree::breadthFirst(app.tree.get())) {
      if (tree::is<tree::JsParser::ObjectLiteralContext>(node) && tree::textIs(node, "{$vectorSearch:{}}")) out.push_back(node);
    }
    return out;
  }();
  // The second entry is used as the call's literal below; fewer than two would read past the end
  // of the list.
  ASSERT_EQ(literals.size(), 2u);
  add(JS::keptUsage(IdentifierUsageInfo(app.path, std::nullopt, std::nullopt, nodeOf(app.tree, literals[1]))));
  EXPECT_EQ(lines(), (std::vector<int>{2}));
  // A stored name of this file, spelled in a call.
  add(IdentifierUsageInfo(app.path, Identifier(app.path, "o", "pipeline", Node()), std::nullopt, Node()));
  EXPECT_EQ(lines(), (std::vector<int>{2, 3}));
  // A node of this tree filed under another file: no kept place, so read whatever its file.
  add(IdentifierUsageInfo(other.path, std::nullopt, std::nullopt, nodeOf(app.tree, nodeSpelled(app, "{$match:{}}"))));
  EXPECT_EQ(lines(), (std::vector<int>{2, 3, 4}));
  // A match of the file the call's argument requires.
  std::string dir = file.path.substr(0, file.path.rfind('/'));
  add(IdentifierUsageInfo(dir + "/stages.js", std::nullopt, std::nullopt, Node()));
  EXPECT_EQ(lines(), (std::vector<int>{2, 3, 4, 5}));
  // A kept node of this file filed under another.
  add(IdentifierUsageInfo(other.path, std::nullopt, std::nullopt,
                          JS::keptNode(nodeOf(app.tree, nodeSpelled(app, "{$out:'x'}")), file.path, std::nullopt)));
  EXPECT_EQ(lines(), (std::vector<int>{2, 3, 4, 5, 6}));
}

TEST(JsStoredMatches, CrossFileSeedsAreKeptAndResolved) {
  std::string a = writeSource("a.js",
                              "const { MongoClient } = require('mongodb');\n"
                              "const client = new MongoClient(u);\nmodule.exports = client;\n");
  std::string b = a.substr(0, a.rfind('/')) + "/b.js";
  const std::string code = "const c = require('./a');\nc.db();\n";
  std::ofstream(b) << code;
  auto store = std::make_shared<CaptureStore>();
  JS::ensureCrossFileRootSeeds(std::make_shared<ListedFiles>(std::vector<std::string>{a, b}), "mongodb.MongoClient",
                               "mongodb", "MongoClient", store);
  auto seeds = store->get("__crossfile_root_seeds__:javascript:mongodb.MongoClient");
  ASSERT_TRUE(seeds && !seeds->empty());
  // Seeds outlast the trees of the files they were found in, so they are stored as kept nodes. A
  // plain node here would hold the importer's tree for as long as the store lives.
  for (const CheckMatch& seed : *seeds) EXPECT_TRUE(dynamic_cast<const KeptJsNode*>(seed.match.context().get()));
  // The file filter asks for seeds without finding their nodes.
  EXPECT_TRUE(JS::hasCrossFileRootSeeds(b, "mongodb.MongoClient", *store));
  // Seeds are filed under the file that receives the value. The exporter finds its client through
  // its own import of the package and gets none.
  EXPECT_FALSE(JS::hasCrossFileRootSeeds(a, "mongodb.MongoClient", *store));
  EXPECT_TRUE(JS::crossFileRootSeeds(a, "mongodb.MongoClient", *store).empty());
  CachedFile file{b, code};
  for (bool again : {false, true}) {
    // The first round resolves in the tree of the seeding, the second in a new one. A root that
    // still pointed into the old tree would fail the comparison with the cached program below.
    if (again) file.parseAgain();
    std::vector<std::string> roots;
    for (const Identifier& root : JS::crossFileRootSeeds(b, "mongodb.MongoClient", *store)) {
      roots.push_back(*root.identifier() + "@" + tree::plainText(root.definition().get()));
      EXPECT_EQ(JS::programOf(root.definition().get()), file.tree().get());
    }
    // The value reaches b.js by two ways, as client and as module.exports, yet c comes back as a
    // single root.
    EXPECT_EQ(roots, (std::vector<std::string>{"c@c=require('./a')"}));
  }
}

}  // namespace
}  // namespace tolvane::check::extractors::javascript

namespace tolvane::check::extractors::javascript {
namespace {

// The pattern of js-search-capture must answer on the object literals real projects hold,
// however large: a match and a miss over 16 MB.
TEST(JsSearchCapturePattern, AnswersOnSixteenMegabyteLiterals) {
  const std::string pattern = "(?:(?!\\$text[\\s\\S]*\\$search(?![\\w$]))[\\s\\S])*\\$search(?![\\w$])[\\s\\S]*";
  std::string stages = "[";
  const std::string stage = "{ $match: { status: 'open', qty: { $gt: 1 } } },\n";
  while (stages.size() < 16u * 1024 * 1024) stages += stage;
  // The accepted name stands at the very end, so the pattern has to step over more than 16 million
  // characters, testing for $text at each dollar sign on the way, before it can match.
  const std::string hit = stages + "{ $search: { index: 'default' } }]";
  // The text has no $search of its own, only a longer name that starts with it. The whole literal
  // has to be read before the answer can be no.
  const std::string miss = stages + "{ $searchable: true }]";
  // The first character is cut from the stages because the array is opened anew in front of them.
  // $text now stands at one end and $search at the other, so the check made at $text must look
  // across the whole literal to reject it.
  const std::string textFirst = "[{ $text: 1 }," + stages.substr(1) + "{ $search: {} }]";
  EXPECT_TRUE(TolvaneCheck::matchesOrContains(hit, pattern));
  EXPECT_FALSE(TolvaneCheck::matchesOrContains(miss, pattern));
  EXPECT_FALSE(TolvaneCheck::matchesOrContains(textFirst, pattern));
}

}  // namespace
}  // namespace tolvane::check::extractors::javascript
