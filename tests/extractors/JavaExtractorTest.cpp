/*
 * Tests the Java extractor step by step: call chains on a rule's type, declared identifiers and
 * their scopes, references to them, the import gate, and finally whole queries through getUsages.
 * Most helpers parse a snippet of source, run one step and turn the usages into short strings, so
 * that a plain list comparison checks both content and order. A second group runs the same step
 * from the tree and again from the facts kept after the tree is let go, and requires equal
 * results. The query tests pass a CaptureStore from one rule to the next, because a rule may refer
 * to what an earlier one stored.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "JavaParser.h"
#include "ScanTestSupport.h"
#include "TestNames.h"
#include "check/extractors/java/JavaExtractor.h"
#include "check/extractors/java/JavaFileFacts.h"
#include "check/extractors/java/JavaTreeIndex.h"
#include "check/extractors/ParserUtils.h"
#include "check/extractors/SyntheticContext.h"
#include "check/platform/Failure.h"

namespace tolvane::check::extractors::java {
namespace {

using antlr::java::JavaParser;
using testing::ListedFiles;
using testing::makeRule;
using testing::RuleSpec;
using testing::spanOf;
using testing::writeSource;
using testnames::literal;
using testnames::namedAfter;

// The path stays with the tree because the extractor is given both, and usages are later checked
// for naming this very path as their source file.
struct Parsed {
  std::string path;
  Node tree;
};

// The file on disk and the text handed to the parser are the same string, so positions in the tree
// are positions in the file.
Parsed parseJava(const std::string& source, const std::string& name = "T.java") {
  std::string path = writeSource(name, source);
  return {path, JavaExtractor::parse(path, source)};
}

std::string describe(const IdentifierUsageInfo& usage) {
  return usage.memberName().value_or("<none>") + "|" + ParserUtils::text(usage.context());
}

// ---- Call chains without a typed variable ----

std::vector<std::string> directCalls(const std::string& type, const std::string& source) {
  // Runs the chain pass by itself, with no import gate in front of it, so a snippet needs an
  // import only where the pass reads the import table, as it does for bare calls.
  Parsed parsed = parseJava(source);
  auto parts = JavaExtractor::splitType(type);
  std::shared_ptr<const JavaExtractor::ImportTable> imports;
  // A gate list such as com.mongodb,org.bson has neither a package nor a short name, so it runs
  // with a null table. Other types get the table of the snippet's own imports.
  if (!parts.gateList) {
    imports = std::make_shared<const JavaExtractor::ImportTable>(JavaExtractor::importSites(parsed.tree));
  }
  std::vector<std::string> out;
  for (const auto& usage :
       JavaExtractor::extractDirectCalls(parsed.path, parsed.tree, type, parts.shortName, parts.packageName, imports)) {
    out.push_back(describe(usage));
  }
  return out;
}

// The expected strings are in the form of describe and in walk order, where a call comes before
// the receiver it is made on.
struct ChainCase {
  const char* name;
  std::string type;
  std::string source;
  std::vector<std::string> expected;
};

// GoogleTest calls this to show the parameter of a failed case; without it the report would fall
// back to the object's raw bytes.
void PrintTo(const ChainCase& c, std::ostream* out) {
  *out << c.name << ": " << c.type << " in " << literal(c.source);
}

std::string describe(const ChainCase& c) { return c.name; }

class JavaChains : public ::testing::TestWithParam<ChainCase> {};

// Whole lists are compared, so a missing site, an extra one and a changed order each fail the
// case.
TEST_P(JavaChains, YieldsTheSitesInWalkOrder) {
  const ChainCase& c = GetParam();
  EXPECT_EQ(directCalls(c.type, c.source), c.expected) << c.name;
}

const std::string kFilters = "com.mongodb.client.model.Filters";

// Rule types past the bytes a receiver's view keeps of either end, and a chain whose
// receiver is longer than both ends together.
std::string repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}
// These lengths are what the cases rest on. The prefix has 18 characters and each segment 8, so
// this type has 18 + 48 + 8 = 74 characters and the next one 18 + 120 + 12 = 150. Shortening them
// could bring the second back within what a view keeps and leave its cases without a purpose.
const std::string kLongType = "org.example.views." + repeated("segment.", 6) + "LongName";
const std::string kVeryLongType = "org.example.views." + repeated("segment.", 15) + "VeryLongName";
// Builds argument0 to argument29 joined by commas, 319 characters in all. These strings have to
// stay above the table that uses them, since objects at namespace scope in one source file are
// initialised in the order they are written.
const std::string kManyArguments = [] {
  std::string out;
  for (int i = 0; i < 30; ++i) out += (i ? "," : "") + std::string("argument") + std::to_string(i);
  return out;
}();

// The rules behind the cases: a receiver counts when its last name is the short name, whatever
// qualifies it, so other.pkg.Filters.eq(x) is a site for Filters too. FiltersX is not, but a
// created class may merely contain the name, as MongoClientFactory does. A bare name needs a
// static import, and an on-demand one from the same package admits even the argument x. The
// receiver alone is no site. For an imported package the member is the package's last segment, and
// for a gate list it is empty.
const ChainCase kJavaChains[] = {
    ChainCase{"static factory", kFilters, "class T { void m() { Filters.eq(field, 1); } }",
              {"eq|Filters.eq(field,1)"}},
    ChainCase{"a long qualified type and the chain on it", kLongType,
              "class T { void m() { " + kLongType + ".create(x).next(); } }",
              {"next|" + kLongType + ".create(x).next()", "create|" + kLongType + ".create(x)"}},
    ChainCase{"a type longer than a view's head, its whole text from head and tail", kVeryLongType,
              "class T { void m() { " + kVeryLongType + ".create(x); other." + kVeryLongType + ".create(x); } }",
              {"create|" + kVeryLongType + ".create(x)", "create|other." + kVeryLongType + ".create(x)"}},
    ChainCase{"a chain on a receiver longer than both ends of its view", kVeryLongType,
              "class T { void m() { " + kVeryLongType + ".create(" + kManyArguments + ").next(); } }",
              {"next|" + kVeryLongType + ".create(" + kManyArguments + ").next()",
               "create|" + kVeryLongType + ".create(" + kManyArguments + ")"}},
    ChainCase{"qualified receivers; inner references yield nothing", kFilters,
              "class T { void m() { com.mongodb.client.model.Filters.eq(x); other.pkg.Filters.eq(x); } }",
              {"eq|com.mongodb.client.model.Filters.eq(x)", "eq|other.pkg.Filters.eq(x)"}},
    ChainCase{"blanks", kFilters, "class T { void m() { Filters . eq ( x ); } }", {"eq|Filters.eq(x)"}},
    ChainCase{"explicit type arguments", kFilters, "class T { void m() { Filters.<Bson>eq(x); } }",
              {"eq|Filters.<Bson>eq(x)"}},
    ChainCase{"a variable receiver", kFilters, "class T { void m() { f.eq(x); } }", {}},
    ChainCase{"bare call after a static import", kFilters,
              "import static com.mongodb.client.model.Filters.eq;\nclass T { void m() { eq(field, 1); } }",
              {"eq|eq(field,1)"}},
    ChainCase{"bare call without a static import", kFilters, "class T { void m() { eq(field, 1); } }", {}},
    ChainCase{"static import on demand of any class of the package admits every bare name", kFilters,
              "import static com.mongodb.client.model.Sorts.*;\nclass T { void m() { near(x); } }",
              {"near|near(x)", "x|x"}},
    ChainCase{"builder chain, outermost call first", "com.mongodb.client.model.Collation",
              "class T { void m() { Collation.builder().locale(locale).build(); } }",
              {"build|Collation.builder().locale(locale).build()", "locale|Collation.builder().locale(locale)",
               "builder|Collation.builder()"}},
    ChainCase{"constructor expression and the call on it", "com.mongodb.client.model.IndexOptions",
              "class T { void m() { new IndexOptions().unique(true); } }",
              {"unique|newIndexOptions().unique(true)", "IndexOptions|IndexOptions()"}},
    ChainCase{"creations of a document, also as an array", "org.bson.Document",
              "class T { void m() { Object a = new Document(\"$facet\", x); Object b = new Document[2]; } }",
              {"Document|Document(\"$facet\",x)", "Document|Document[2]"}},
    ChainCase{"a created name that contains the short name roots a chain", "com.mongodb.client.MongoClient",
              "class T { void m() { new MongoClientFactory().create(); } }",
              {"create|newMongoClientFactory().create()"}},
    ChainCase{"a constant", "com.mongodb.WriteConcern", "class T { Object w = WriteConcern.MAJORITY; }",
              {"MAJORITY|WriteConcern.MAJORITY"}},
    ChainCase{"a statically imported constant", "com.mongodb.WriteConcern",
              "import static com.mongodb.WriteConcern.MAJORITY;\nclass T { Object w = MAJORITY; }",
              {"MAJORITY|MAJORITY"}},
    ChainCase{"annotations", "org.springframework.transaction.annotation.Transactional",
              "class T { @Transactional void a() {} "
              "@org.springframework.transaction.annotation.Transactional void b() {} }",
              {"Transactional|@Transactional",
               "Transactional|@org.springframework.transaction.annotation.Transactional"}},
    ChainCase{"annotation with values", "org.springframework.data.mongodb.core.index.Indexed",
              "class T { @Indexed(unique = true) String email; }", {"Indexed|@Indexed(unique=true)"}},
    ChainCase{"gate list: imports under a piece, and any chain on a creation", "com.mongodb,org.bson",
              "import com.mongodb.client.MongoClient;\nimport org.bson.Document;\nimport java.util.List;\n"
              "import com.mongodbx.Y;\nclass T { void m() { new Foo().bar(); } }",
              {"|importcom.mongodb.client.MongoClient;", "|importorg.bson.Document;", "bar|newFoo().bar()"}},
    ChainCase{"package rule: imports of the package and below", "org.springframework.data.mongodb",
              "import org.springframework.data.mongodb.core.MongoTemplate;\n"
              "import org.springframework.data.mongodb.*;\nimport org.springframework.data.mongodbx.Y;\n"
              "class T { void m() { mongodb(x); } }",
              {"mongodb|importorg.springframework.data.mongodb.core.MongoTemplate;",
               "mongodb|importorg.springframework.data.mongodb.*;"}},
    ChainCase{"a longer name is not the class; a chain on the factory is", kFilters,
              "class T { void m() { FiltersX.eq(x); Filters.where(a).near(b); } }",
              {"near|Filters.where(a).near(b)", "where|Filters.where(a)"}},
    ChainCase{"no site", kFilters, "class T { void m() { other(); } }", {}}};
INSTANTIATE_TEST_SUITE_P(Cases, JavaChains, ::testing::ValuesIn(kJavaChains), namedAfter(kJavaChains, describe));

// A pass on a file's facts alone, once its tree is let go: finding nothing needs no tree,
// a use found asks for it, and an import declaration, once made a node of its own, is the
// same node without the tree, with the declaration's text and tokens.
TEST(JavaFileFacts, PassesOnTheFactsAloneAskForTheTreeOnlyToHandOutNodes) {
  // The source holds one thing for each question below: an import for the gate list, a declared
  // field, a short chain on Filters, and a chain whose receiver is too long for its view.
  Parsed parsed = parseJava("import com.mongodb.client.MongoClient;\nclass T { Object o; void m() { Filters.eq(x); " + kVeryLongType +
                            ".create(" + kManyArguments + ").next(); } }");
  std::shared_ptr<JavaFileFacts> facts = JavaFileFacts::of(parsed.tree);
  // Passing a null tree stands for a file whose tree is gone. The result is read to its end inside
  // the lambda, so a request for the tree surfaces here and not at a later use.
  auto calls = [&](const Node& tree, const std::string& type) {
    auto parts = JavaExtractor::splitType(type);
    return JavaExtractor::extractDirectCalls(parsed.path, tree, *facts, type, parts.shortName, parts.packageName,
                                             facts->imports(), JavaExtractor::UsageDemand{})
        .toVector();
  };
  EXPECT_TRUE(calls(nullptr, "com.mongodb.client.MongoCollection").empty());
  EXPECT_TRUE(calls(nullptr, kLongType).empty());
  // Filters.eq(x) is a use, and handing it out takes a node, which a null tree cannot give.
  EXPECT_THROW(calls(nullptr, kFilters), JavaFileFacts::TreeNeeded);
  // The chain's receiver is read from the tree.
  EXPECT_THROW(calls(nullptr, kVeryLongType + "x"), JavaFileFacts::TreeNeeded);
  // The type with an x added does not occur in the source, yet the shortened view cannot rule it
  // out. With the tree at hand the full receiver is read and the answer is an empty list.
  EXPECT_TRUE(calls(parsed.tree, kVeryLongType + "x").empty());
  // This has to run before the pass with the tree. That pass creates the node for the import, and
  // from then on the same question can be answered without a tree, as the end of this test shows.
  EXPECT_THROW(calls(nullptr, "com.mongodb,org.bson"), JavaFileFacts::TreeNeeded);

  std::vector<IdentifierUsageInfo> withTree = calls(parsed.tree, "com.mongodb,org.bson");
  ASSERT_EQ(withTree.size(), 1u);
  const Node& import = withTree[0].context();
  // The import's node is one the extractor made itself, not a node of the parse tree, and it
  // serves as both the usage's context and its identifier's definition.
  ASSERT_NE(dynamic_cast<SyntheticContext*>(import.get()), nullptr);
  EXPECT_EQ(withTree[0].identifier()->definition(), import);
  auto* declaration = dynamic_cast<JavaParser::CompilationUnitContext*>(parsed.tree.get())->importDeclaration(0);
  EXPECT_EQ(import->getText(), declaration->getText());
  EXPECT_EQ(ParserUtils::text(import), ParserUtils::text(declaration));
  // The first and last tokens are checked field by field because a finding's span and text are
  // read from them. The copy has to hold the same values as the tree's own tokens.
  for (auto [copy, original] : {std::pair{import->getStart(), declaration->getStart()},
                                std::pair{import->getStop(), declaration->getStop()}}) {
    EXPECT_EQ(copy->getLine(), original->getLine());
    EXPECT_EQ(copy->getCharPositionInLine(), original->getCharPositionInLine());
    EXPECT_EQ(copy->getTokenIndex(), original->getTokenIndex());
    EXPECT_EQ(copy->getStartIndex(), original->getStartIndex());
    EXPECT_EQ(copy->getStopIndex(), original->getStopIndex());
    EXPECT_EQ(copy->getType(), original->getType());
    EXPECT_EQ(copy->getText(), original->getText());
  }
  // Slimmed for a tree that is gone, the facts answer the passes as before.
  facts->forgetTree();
  EXPECT_TRUE(calls(nullptr, "com.mongodb.client.MongoCollection").empty());
  EXPECT_THROW(calls(nullptr, kFilters), JavaFileFacts::TreeNeeded);
  std::vector<IdentifierUsageInfo> without = calls(nullptr, "com.mongodb,org.bson");
  ASSERT_EQ(without.size(), 1u);
  // Compares the nodes themselves, not their texts: the import's node made earlier is handed out
  // again instead of a second copy.
  EXPECT_EQ(without[0].context(), import);
  EXPECT_EQ(without[0], withTree[0]);
  // The field o is declared with type Object, so the identifier pass has a hit, and its definition
  // would have to be a tree node.
  EXPECT_THROW(JavaExtractor::extractIdentifiers(parsed.path, nullptr, *facts, "java.lang.Object", "Object"),
               JavaFileFacts::TreeNeeded);
}

// Everything a reader of a usage sees of its node: kind (tree or own), text, and the fields
// of the first and last tokens.
std::string seenOf(const Node& node) {
  // Usages may come without a definition, and a null node must not be read for its tokens.
  if (!node) return "<none>";
  // Both texts are recorded since they come by different routes. A token then reads as
  // line:column#index@start-stop, followed by its type, channel and text, so a wrong offset shows
  // up even where the text is right.
  std::string out = ParserUtils::text(node) + "|" + node->getText();
  for (antlr4::Token* token : {node->getStart(), node->getStop()}) {
    out += "|" + std::to_string(token->getLine()) + ":" + std::to_string(token->getCharPositionInLine()) + "#" +
           std::to_string(token->getTokenIndex()) + "@" + std::to_string(token->getStartIndex()) + "-" +
           std::to_string(token->getStopIndex()) + " t" + std::to_string(token->getType()) + " c" +
           std::to_string(token->getChannel()) + " " + token->getText();
  }
  return out;
}

// One string per usage: file, member, type and identifier, then the context and definition nodes
// in full. The identifier is read without a check, so this helper takes only usages that have one.
std::vector<std::string> seenOf(const std::vector<IdentifierUsageInfo>& usages) {
  std::vector<std::string> out;
  for (const auto& usage : usages) {
    out.push_back(usage.sourceFile().value_or("") + " " + usage.memberName().value_or("<none>") + " " +
                  usage.identifier()->type().value_or("") + "/" + usage.identifier()->identifier().value_or("") +
                  " context " + seenOf(usage.context()) + " definition " + seenOf(usage.identifier()->definition()));
  }
  return out;
}

// The member is a prefix that a use must start with; nullopt asks for uses of any member.
struct FactsCase {
  const char* name;
  std::string type;
  std::string source;
  Text member;
};
void PrintTo(const FactsCase& c, std::ostream* os) { *os << c.name; }

class JavaFactsAlone : public ::testing::TestWithParam<FactsCase> {};

// Once a file's tree is gone, a rule that finds uses in it makes them from the file's text
// lexed again: what every reader sees of them is what the tree gives, with no parse.
TEST_P(JavaFactsAlone, UsesMadeFromTheTextAreTheTreesUses) {
  // The order of the steps is the point: collect from the tree, let it go, see that nothing can be
  // handed out, attach the text, and collect again.
  const FactsCase& c = GetParam();
  Parsed parsed = parseJava(c.source);
  const std::string text = c.source;
  std::shared_ptr<JavaFileFacts> facts = JavaFileFacts::of(parsed.tree);
  auto parts = JavaExtractor::splitType(c.type);
  // keptNodesServe says whether the rule can work with nodes the extractor makes itself. With
  // false it wants nodes of the tree, and having the text does not help.
  auto calls = [&](const Node& tree, bool keptNodesServe) {
    return JavaExtractor::extractDirectCalls(parsed.path, tree, *facts, c.type, parts.shortName, parts.packageName,
                                             facts->imports(), JavaExtractor::UsageDemand{c.member, keptNodesServe})
        .toVector();
  };
  std::vector<IdentifierUsageInfo> fromTree = calls(parsed.tree, false);
  // Without this check two empty lists would compare equal and the case would prove nothing.
  ASSERT_FALSE(fromTree.empty());
  facts->forgetTree();
  // Without the text, or for a rule that reads tree nodes, only the tree serves.
  EXPECT_THROW(calls(nullptr, true), JavaFileFacts::TreeNeeded);
  // The facts get a pointer to the string, so the string has to stay alive and unchanged until
  // forgetText.
  facts->readTextFrom(&text);
  EXPECT_THROW(calls(nullptr, false), JavaFileFacts::TreeNeeded);
  std::vector<IdentifierUsageInfo> fromText = calls(nullptr, true);
  // The text is detached before the comparison, so the nodes made from it must by now carry what
  // their readers ask for.
  facts->forgetText();
  EXPECT_EQ(seenOf(fromText), seenOf(fromTree));
  for (const auto& usage : fromText) {
    EXPECT_NE(dynamic_cast<SyntheticContext*>(usage.context().get()), nullptr) << describe(usage);
  }
}

// Each source upsets a simple count of tokens or offsets in its own way. The first has a comment
// and line breaks inside the chain. The last has characters of two and four bytes in UTF-8, and 81
// literals in a row, enough for the lexer to join them into one token, which shifts the index of
// the tokens after them.
const FactsCase kFactsAlone[] = {
    {"static factory and the chain on it", kFilters,
     "class T { void m() {\n  Filters.eq(field, /* one */ 1)\n    .and(x); } }", std::nullopt},
    {"member prefix passes over the others", kFilters, "class T { void m() { Filters.in(a); Filters.eq(b); } }",
     Text("e")},
    {"statically imported call and name", kFilters,
     "import static com.mongodb.client.model.Filters.*;\nclass T { Object o = and(eq(\"a\", 1), ASCENDING); }",
     std::nullopt},
    {"creation and annotation", "org.bson.Document",
     "import org.bson.Document;\n@Document class T { Object a = new Document(\"$facet\", x); }", std::nullopt},
    {"receiver past the view's bounds", kVeryLongType,
     "class T { void m() { " + kVeryLongType + ".create(" + kManyArguments + ").next(); } }", std::nullopt},
    {"text beyond ASCII and a literal run", kFilters,
     "class T { int[] n = {" + repeated("1,", 80) + "2}; void m() { Filters.eq(\"\u00e9\U0001F600\", n); } }",
     std::nullopt},
};
INSTANTIATE_TEST_SUITE_P(Cases, JavaFactsAlone, ::testing::ValuesIn(kFactsAlone),
                         namedAfter(kFactsAlone, [](const FactsCase& c) { return std::string(c.name); }));

// A file whose tree error recovery gave tokens of its own (a missing ";") is not its text's
// tokens: nodes come from the tree alone.
TEST(JavaFileFacts, ATreeWithConjuredTokensNeedsItself) {
  // The statement lacks its semicolon, and the parser's recovery adds a token that the text does
  // not contain. Lexing the text again would therefore give other tokens than the tree has, so
  // even a rule content with made nodes is sent back to the tree.
  const std::string source = "class T { void m() { Filters.eq(x) } }";
  Parsed parsed = parseJava(source);
  std::shared_ptr<JavaFileFacts> facts = JavaFileFacts::of(parsed.tree);
  auto parts = JavaExtractor::splitType(kFilters);
  auto calls = [&](const Node& tree) {
    return JavaExtractor::extractDirectCalls(parsed.path, tree, *facts, kFilters, parts.shortName, parts.packageName,
                                             facts->imports(), JavaExtractor::UsageDemand{std::nullopt, true})
        .toVector();
  };
  ASSERT_EQ(calls(parsed.tree).size(), 1u);
  facts->readTextFrom(&source);
  EXPECT_THROW(calls(nullptr), JavaFileFacts::TreeNeeded);
}

// The usage's type is the rule's full type although the source has just the short name, while
// identifier and definition hold the receiver as written.
TEST(JavaChains, UsageRecordsCarryTheRuleTypeAndTheReceiverAsDefinition) {
  Parsed parsed = parseJava("class T { void m() { Filters.eq(field, 1); } }");
  auto usages =
      JavaExtractor::extractDirectCalls(parsed.path, parsed.tree, kFilters, "Filters", "com.mongodb.client.model",
                                        std::make_shared<const JavaExtractor::ImportTable>())
          .toVector();
  ASSERT_EQ(usages.size(), 1u);
  // Lines count from 1 and columns from 0. The text before the call, "class T { void m() { ", has
  // 21 characters, and the closing parenthesis of the 20-character call stands at 40. The end is
  // the column where the last token starts.
  EXPECT_EQ(spanOf(usages[0].context()), "1:21 .. 1:40");
  EXPECT_EQ(usages[0].sourceFile(), parsed.path);
  EXPECT_EQ(usages[0].identifier()->type(), kFilters);
  EXPECT_EQ(usages[0].identifier()->identifier(), "Filters");
  EXPECT_EQ(ParserUtils::text(usages[0].identifier()->definition()), "Filters");
}

TEST(JavaChains, CreatorSpanStartsAtTheCreatedName) {
  Parsed parsed = parseJava("class T { Object a = new Document(\"$facet\", x); }");
  auto usages = JavaExtractor::extractDirectCalls(parsed.path, parsed.tree, "org.bson.Document", "Document",
                                                  "org.bson", std::make_shared<const JavaExtractor::ImportTable>())
                    .toVector();
  ASSERT_EQ(usages.size(), 1u);
  // The word new starts at column 21 and is left out, so the span begins with Document at 25 and
  // ends at the closing parenthesis at 45.
  EXPECT_EQ(spanOf(usages[0].context()), "1:25 .. 1:45");
}

// ---- Typed identifiers and their scope ----

std::string scopeName(IdentifierScope scope) {
  // There is no default branch, so a compiler that checks switches can point out an enumerator
  // added later. The question mark covers values outside the enumeration.
  switch (scope) {
    case IdentifierScope::LOCAL:
      return "LOCAL";
    case IdentifierScope::FILE:
      return "FILE";
    case IdentifierScope::PROJECT:
      return "PROJECT";
  }
  return "?";
}

// Gives name:SCOPE for each declaration found. The pass orders them by depth in the tree, which is
// hard to follow in a long source, so sorted is for tests that care about the set and not the
// order.
std::vector<std::string> identifiersOf(const std::string& type, const std::string& source, bool sorted = false) {
  Parsed parsed = parseJava(source);
  auto parts = JavaExtractor::splitType(type);
  std::vector<std::string> out;
  for (const auto& id : JavaExtractor::extractIdentifiers(parsed.path, parsed.tree, type, parts.shortName)) {
    out.push_back(*id.identifier() + ":" + scopeName(id.getScope()));
  }
  if (sorted) std::sort(out.begin(), out.end());
  return out;
}

// The scope follows the declaration's own modifiers: private members are FILE, other members
// PROJECT, and variables inside bodies LOCAL. The field i is PROJECT although its class is
// private. Left out are parameters, the variable of a for-each loop, var declarations, methods
// without a body, and variables declared in a lambda. The variable settings is in the list because
// its type's name contains MongoClient.
TEST(JavaIdentifiers, DeclarationsWithTheirScopes) {
  const std::string source = R"(
class T {
  private MongoClient a;
  private static MongoClient b;
  MongoClient c;
  public MongoClient d;
  @Inject MongoClient e;
  private MongoClient f() { MongoClient g = null; return g; }
  void h(MongoClient p) { MongoClientSettings settings = null; Object o = null; var v = x(); }
  private static class Inner { MongoClient i; }
  MongoClient[] j, k;
  Runnable r = () -> { MongoClient inFieldLambda = null; };
  T() { MongoClient ctor = null; Runnable q = () -> { MongoClient inLocalLambda = null; }; }
  static { MongoClient staticInit = null; }
  { MongoClient instanceInit = null; }
  void n() { use(new Object() { MongoClient anonymous; }); for (MongoClient each : all) {} }
  interface I { default void x() { MongoClient inDefault = null; } MongoClient y(); }
}
)";
  EXPECT_EQ(identifiersOf("com.mongodb.client.MongoClient", source, true),
            (std::vector<std::string>{"a:FILE", "anonymous:PROJECT", "b:FILE", "c:PROJECT", "ctor:LOCAL", "d:PROJECT",
                                      "e:PROJECT", "f:FILE", "g:LOCAL", "i:PROJECT", "inDefault:LOCAL",
                                      "instanceInit:LOCAL", "j:PROJECT", "k:PROJECT", "settings:LOCAL",
                                      "staticInit:LOCAL"}));
}

// The walk goes level by level, so the field f comes before the locals although it is written
// after them.
TEST(JavaIdentifiers, OrderAndSharedDefinitions) {
  Parsed parsed = parseJava("class T { void m() { MongoCollection<Document> a = x, b; } MongoCollection<Document> f; }");
  auto ids = JavaExtractor::extractIdentifiers(parsed.path, parsed.tree, "com.mongodb.client.MongoCollection",
                                               "MongoCollection");
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0].identifier(), "f");  // nearer the root
  EXPECT_EQ(ids[1].identifier(), "a");
  EXPECT_EQ(ids[2].identifier(), "b");
  // Both names come from one declaration and share its node. Code that tells identifiers apart by
  // their definition alone would take a and b for the same one.
  EXPECT_EQ(ids[1].definition().get(), ids[2].definition().get());
  EXPECT_TRUE(dynamic_cast<JavaParser::LocalVariableDeclarationContext*>(ids[1].definition().get()));
  EXPECT_TRUE(dynamic_cast<JavaParser::FieldDeclarationContext*>(ids[0].definition().get()));
  EXPECT_EQ(ids[0].type(), "com.mongodb.client.MongoCollection");
  EXPECT_EQ(ids[0].sourceFile(), parsed.path);
}

TEST(JavaIdentifiers, TypeTexts) {
  // The short name is looked for anywhere in the declared type's text. A type argument inside Map
  // and the unrelated name MyMongoCollectionWrapper both match, while Object does not.
  EXPECT_EQ(identifiersOf("com.mongodb.client.MongoCollection",
                          "class T { com.mongodb.client.MongoCollection<Document> c; final MongoCollection<Document> "
                          "d; Map<String, MongoCollection<Document>> e; MyMongoCollectionWrapper w; Object o; }"),
            (std::vector<std::string>{"c:PROJECT", "d:PROJECT", "e:PROJECT", "w:PROJECT"}));
  // An empty short name matches every declared type: fields, locals, non-void methods.
  EXPECT_EQ(identifiersOf("com.mongodb,org.bson",
                          "class T { int a; String b() { long c = 0; return null; } void d() { var e = 1; } }"),
            (std::vector<std::string>{"a:PROJECT", "b:PROJECT", "c:LOCAL"}));
}

TEST(JavaIdentifiers, ScopeOfAbsentAndStoredDefinitions) {
  // Without a tree node there is nothing to read a scope from, so a missing definition and one
  // made by the extractor both fall back to PROJECT, the widest.
  EXPECT_EQ(Identifier("f", "t", "x", nullptr).getScope(), IdentifierScope::PROJECT);
  EXPECT_EQ(Identifier("f", "t", "x", std::make_shared<SyntheticContext>("s", 1, 0, 1, 1)).getScope(),
            IdentifierScope::PROJECT);
  Parsed parsed = parseJava("class T { void m() { db.getCollection(\"x\").find(); } }");
  auto calls = JavaExtractor::extractDirectCalls(parsed.path, parsed.tree, "pkg.db", "db", "pkg",
                                                 std::make_shared<const JavaExtractor::ImportTable>())
                   .toVector();
  ASSERT_FALSE(calls.empty());
  // Calls come outermost first, so the last one is db.getCollection("x"). Wrapped as an identifier
  // it takes its scope from its place inside the method body.
  EXPECT_EQ(calls.back().wrap().getScope(), IdentifierScope::LOCAL);
}

// ---- References ----

std::vector<std::string> referencesOf(const std::string& type, const std::string& source) {
  // Runs the identifier pass and then the reference pass for each identifier found. The
  // identifier's name goes in front, so a site reached from two declarations appears twice in the
  // list.
  Parsed parsed = parseJava(source);
  auto parts = JavaExtractor::splitType(type);
  std::vector<std::string> out;
  for (const auto& id : JavaExtractor::extractIdentifiers(parsed.path, parsed.tree, type, parts.shortName)) {
    for (const auto& usage : JavaExtractor::extractReferences(parsed.tree, id, parsed.path)) {
      out.push_back(*id.identifier() + ":" + describe(usage));
    }
  }
  return out;
}

struct ReferenceCase {
  const char* name;
  std::string body;  // statements of a method, after "MongoCollection<Document> coll = null;"
  std::vector<std::string> expected;
};

void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name << ": " << literal(c.body); }

std::string describe(const ReferenceCase& c) { return c.name; }

class JavaReferences : public ::testing::TestWithParam<ReferenceCase> {};

// The wrapper declares coll with a null initialiser, so the declaration adds no use of its own and
// the expected list speaks for the body alone.
TEST_P(JavaReferences, FindsTheUsesOfALocal) {
  const ReferenceCase& c = GetParam();
  std::string source = "class T { void m() { MongoCollection<Document> coll = null; " + c.body + " } }";
  EXPECT_EQ(referencesOf("com.mongodb.client.MongoCollection", source), c.expected) << c.name;
}

// References are matched by name, not by what the name is bound to. In the last case coll.length()
// counts although a String named coll has taken over, while the initialiser of a declaration of
// the same name is passed over. Sites come from the end of the source backwards, hence namespace
// before find. Parentheses, a leading this and method references like coll::find keep a receiver
// from being the bare name.
const ReferenceCase kJavaReferences[] = {
    ReferenceCase{"a call", "coll.find(filter);", {"coll:find|coll.find(filter)"}},
    ReferenceCase{"only the call on the name itself", "coll.find().sort(s);", {"coll:find|coll.find()"}},
    ReferenceCase{"receivers that are not the bare name",
                  "this.coll.find(); (coll).find(); getColl().find(); Runnable r = coll::find; foo(coll);", {}},
    ReferenceCase{"generic call and field access, from the end backwards",
                  "coll.<Document>find(); Object n = coll.namespace;",
                  {"coll:namespace|coll.namespace", "coll:find|coll.<Document>find()"}},
    ReferenceCase{"initialisers are searched",
                  "var it = coll.find(); FindIterable<Document> it2 = coll.find();",
                  {"coll:find|coll.find()", "coll:find|coll.find()"}},
    ReferenceCase{"a copy tracks nothing", "Object o = coll; o.find();", {}},
    ReferenceCase{"a nested redeclaration is searched, its own initialiser not",
                  "{ String coll = coll.toString(); coll.length(); }", {"coll:length|coll.length()"}}};
INSTANTIATE_TEST_SUITE_P(Cases, JavaReferences, ::testing::ValuesIn(kJavaReferences),
                         namedAfter(kJavaReferences, describe));

// The uses of the type's declarations whose member starts with `member`: from the tree,
// then from the facts alone once the tree is let go, with nodes made from the text.
struct BothWays {
  std::vector<std::string> tree, facts;
};
BothWays declaredUsesBothWays(const std::string& type, const std::string& source, const Text& member = std::nullopt) {
  Parsed parsed = parseJava(source);
  auto parts = JavaExtractor::splitType(type);
  std::vector<IdentifierUsageInfo> fromTree;
  for (const auto& id : JavaExtractor::extractIdentifiers(parsed.path, parsed.tree, type, parts.shortName)) {
    for (const auto& usage : JavaExtractor::extractReferences(parsed.tree, id, parsed.path)) {
      // The reference pass takes no member prefix, so it is applied by hand on this side. On the
      // facts' side the same prefix travels in the demand.
      if (!member || usage.memberName()->starts_with(*member)) fromTree.push_back(usage);
    }
  }
  std::shared_ptr<JavaFileFacts> facts = JavaFileFacts::of(parsed.tree);
  // From here on the tree is out of reach, and the uses have to be built from the text. The source
  // is attached by pointer and has to outlive the call below.
  facts->forgetTree();
  facts->readTextFrom(&source);
  std::vector<IdentifierUsageInfo> fromFacts =
      JavaExtractor::declaredUses(parsed.path, *facts, type, parts.shortName, JavaExtractor::UsageDemand{member, true});
  facts->forgetText();
  return {seenOf(fromTree), seenOf(fromFacts)};
}

// Runs the same table as the test above. Where that one expects an empty list, this one makes sure
// that the facts find nothing either.
TEST_P(JavaReferences, FindsTheSameUsesOnTheFactsAlone) {
  const ReferenceCase& c = GetParam();
  std::string source = "class T { void m() { MongoCollection<Document> coll = null; " + c.body + " } }";
  BothWays found = declaredUsesBothWays("com.mongodb.client.MongoCollection", source);
  EXPECT_EQ(found.facts, found.tree);
}

// The sources cover a field shared by two classes and a creation with the field's name, a member
// prefix that keeps a.close() and drops b.open(), a local declared in the head of a for loop, and
// a use in another method, where both ways have to agree on how far a local reaches.
TEST(JavaReferences, DeclaredUsesOnTheFactsAloneAreTheTreesUses) {
  const std::string client = "com.mongodb.client.MongoClient";
  for (const auto& [source, member] : std::vector<std::pair<std::string, Text>>{
           {"class T { private MongoClient client; void m(MongoClient client) { client.close(); } }\n"
            "class U { void n() { client.startSession(); new client(); } }",
            std::nullopt},
           {"class T { MongoClient a = x, b; MongoClient m() { a.close(); b.open(); return m.get(); } }", Text("c")},
           {"class T { void m() { for (MongoClient c = f(); c.ok(); ) { c.next(); } } }", std::nullopt},
           {"class T { void m() { MongoClient c = null; c.open(); } void n() { c.close(); } }", std::nullopt}}) {
    BothWays found = declaredUsesBothWays(client, source, member);
    // Two empty lists would be equal as well, so the tree has to find something first.
    EXPECT_FALSE(found.tree.empty()) << source;
    EXPECT_EQ(found.facts, found.tree) << source;
  }
  // A rule that reads tree nodes needs the tree only for a use it keeps.
  const std::string source = "class T { void m() { MongoClient c = null; c.close(); } }";
  Parsed parsed = parseJava(source);
  std::shared_ptr<JavaFileFacts> facts = JavaFileFacts::of(parsed.tree);
  facts->forgetTree();
  facts->readTextFrom(&source);
  // The only use is c.close(), which does not start with open. It is dropped before a node is
  // wanted, so nothing is thrown although the tree is gone.
  EXPECT_TRUE(JavaExtractor::declaredUses(parsed.path, *facts, client, "MongoClient",
                                          JavaExtractor::UsageDemand{Text("open"), false})
                  .empty());
  // Now the prefix fits close, the use is kept, and a demand that refuses made nodes can be met by
  // the tree alone.
  EXPECT_THROW(JavaExtractor::declaredUses(parsed.path, *facts, client, "MongoClient",
                                           JavaExtractor::UsageDemand{Text("cl"), false}),
               JavaFileFacts::TreeNeeded);
}

// The call coll.x() stands in the very declaration that introduces coll, so the list is empty
// although the name matches.
TEST(JavaReferences, OwnInitialiserIsNotSearched) {
  EXPECT_TRUE(referencesOf("com.mongodb.client.MongoCollection",
                           "class T { void m() { MongoCollection<Document> coll = coll.x(); } }")
                  .empty());
}

TEST(JavaReferences, MembersAreSearchedThroughTheWholeFile) {
  // The search covers both classes and runs from the end, so startSession in U comes before close
  // in T. The call on the parameter counts too, because it has the field's name.
  EXPECT_EQ(referencesOf("com.mongodb.client.MongoClient",
                         "class T { private MongoClient client; void m(MongoClient client) { client.close(); } }\n"
                         "class U { void n() { client.startSession(); } }"),
            (std::vector<std::string>{"client:startSession|client.startSession()", "client:close|client.close()"}));
  // A field and a local of one name both report the site.
  EXPECT_EQ(referencesOf("com.mongodb.client.MongoClient",
                         "class T { MongoClient client; void m() { MongoClient client = null; client.close(); } }"),
            (std::vector<std::string>{"client:close|client.close()", "client:close|client.close()"}));
}

TEST(JavaReferences, CallChainedOntoAStoredCall) {
  // Both stored calls have the same text, but just the first has a call chained onto it. The
  // second is assigned to c, and c.find() is not followed from there.
  Parsed parsed = parseJava(
      "class T { void m() { db.getCollection(\"x\").find(); MongoCollection c = db.getCollection(\"x\"); c.find(); } }");
  std::vector<IdentifierUsageInfo> stored;
  for (const auto& usage : JavaExtractor::extractDirectCalls(parsed.path, parsed.tree, "pkg.db", "db", "pkg",
                                                             std::make_shared<const JavaExtractor::ImportTable>())) {
    // The chain pass also returns the outer find, which must not be stored here: the test is about
    // what follows the getCollection calls.
    if (usage.memberName() == "getCollection") stored.push_back(usage);
  }
  ASSERT_EQ(stored.size(), 2u);
  std::vector<std::string> found;
  for (const auto& s : stored) {
    for (const auto& usage : JavaExtractor::extractReferences(parsed.tree, s.wrap(), "Other.java")) {
      found.push_back(describe(usage) + "@" + *usage.sourceFile());
    }
  }
  // The site lies in the definition's own file, whichever file is being scanned.
  EXPECT_EQ(found, std::vector<std::string>{"find|db.getCollection(\"x\").find()@" + parsed.path});
}

TEST(JavaReferences, CreationWithTheIdentifiersName) {
  Parsed parsed = parseJava("class T { void m() { new MongoClient(a); new MongoClient<>(); new com.mongodb.MongoClient(); } }");
  // With no definition the scope is PROJECT. The created name has to be the identifier exactly:
  // the form with a diamond and the one with a package are both passed over.
  Identifier id(parsed.path, "t", "MongoClient", nullptr);
  auto usages = JavaExtractor::extractReferences(parsed.tree, id, parsed.path);
  ASSERT_EQ(usages.size(), 1u);
  EXPECT_EQ(describe(usages[0]), "MongoClient|MongoClient(a)");
}

// ---- Imports and the import gate ----

// The index against a plain walk of the tree: every rule node's entry, its subtree, and
// its range of the reference order (depth first, last child first), which the reference
// pass reads for any block it starts from.
TEST(JavaIndex, EntriesAndReferenceRangesMatchAPlainWalk) {
  // The second source lacks a semicolon, so the index is also checked on a tree shaped by error
  // recovery.
  const std::vector<std::string> sources{
      "class A { void f(Coll c) { var x = c.find(a.b(new B())).first(); int y = 1, z = x.n;"
      "  for (var e : c.items(q.r)) { Object o = e.v(); o.w(new C(p.s)); } x.y.z(); } int g = h.i; }\n",
      "class B { void g() { int x = 1 } }\n",  // error recovery
      "class C { }\n",
  };
  for (const std::string& source : sources) {
    ::testing::internal::CaptureStderr();
    Parsed parsed = parseJava(source, "Index.java");
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(parsed.tree, nullptr);
    const JavaTreeIndex& index = JavaTreeIndex::of(parsed.tree);
    // Rule nodes first child first, and the reference kinds last child first.
    std::vector<antlr4::tree::ParseTree*> preorder, mirror;
    // The plain model of the index: a node gets its number when first reached, before its
    // children. Terminals are left out, so they take no number.
    std::function<void(antlr4::tree::ParseTree*)> pre = [&](antlr4::tree::ParseTree* node) {
      if (dynamic_cast<antlr4::tree::TerminalNode*>(node)) return;
      preorder.push_back(node);
      for (auto* child : node->children) pre(child);
    };
    pre(parsed.tree.get());
    // The three kinds of node that the reference pass stops at. A kind added to the index has to
    // be added here too, or the two orders stop matching.
    auto referenceKind = [](antlr4::tree::ParseTree* node) {
      return dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(node) ||
             dynamic_cast<JavaParser::ObjectCreationExpressionContext*>(node) ||
             dynamic_cast<JavaParser::LocalVariableDeclarationContext*>(node);
    };
    std::map<antlr4::tree::ParseTree*, std::pair<std::uint32_t, std::uint32_t>> ranges;
    // A node's range is half open and covers its whole subtree: the list's size before the visit,
    // then its size after the last child. A subtree without reference nodes gets an empty range
    // whose two ends are equal.
    std::function<void(antlr4::tree::ParseTree*)> mirrored = [&](antlr4::tree::ParseTree* node) {
      if (dynamic_cast<antlr4::tree::TerminalNode*>(node)) return;
      auto first = static_cast<std::uint32_t>(mirror.size());
      if (referenceKind(node)) mirror.push_back(node);
      for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) mirrored(*it);
      ranges[node] = {first, static_cast<std::uint32_t>(mirror.size())};
    };
    mirrored(parsed.tree.get());
    // Has to stop the test on a mismatch, since the loops below use positions of one list to index
    // the other.
    ASSERT_EQ(index.entries().size(), preorder.size());
    std::vector<antlr4::tree::ParseTree*> ordered;
    // The reference order holds entry numbers, not nodes, so it is turned into nodes before the
    // comparison.
    for (std::uint32_t entry : index.referenceOrder()) ordered.push_back(index.entries()[entry].node);
    EXPECT_EQ(ordered, mirror);
    for (std::uint32_t e = 0; e < preorder.size(); ++e) {
      const auto& entry = index.entries()[e];
      EXPECT_EQ(entry.node, preorder[e]);
      EXPECT_EQ(index.entryOf(preorder[e]), e);
      // The subtree ends where the next node outside it starts.
      std::uint32_t end = e + 1;
      // Climbs from the candidate through its parents until it meets the node in question. In
      // preorder a subtree is one unbroken stretch, so the first node without that ancestor marks
      // the end; for the root this is the size of the list.
      while (end < preorder.size() && [&] {
               for (auto* at = preorder[end]; at; at = at->parent) {
                 if (at == preorder[e]) return true;
               }
               return false;
             }()) {
        ++end;
      }
      EXPECT_EQ(entry.end, end) << e;
      EXPECT_EQ(index.referenceRange(e), ranges[preorder[e]]) << ParserUtils::text(preorder[e]);
    }
    // A leaf has no entry.
    auto* leaf = parsed.tree->children.front();
    while (!leaf->children.empty()) leaf = leaf->children.front();
    EXPECT_EQ(index.entryOf(leaf), JavaTreeIndex::kNone);
  }
}

TEST(JavaImports, TableOfDeclarations) {
  Parsed parsed = parseJava(
      "import com.mongodb.client.MongoClient;\nimport com.mongodb.client.MongoClient;\nimport org.bson.*;\n"
      "import static com.mongodb.client.model.Filters.eq;\nimport static com.mongodb.client.model.Sorts.*;\n"
      "import Foo;\nclass T {}");
  auto table = JavaExtractor::importSites(parsed.tree);
  // Names keep their duplicates and their order, and an on-demand import is listed without its
  // star. In the set of packages below the repeated import leaves one entry, and Foo, which has no
  // package, leaves none.
  EXPECT_EQ(table.importNames,
            (std::vector<std::string>{"com.mongodb.client.MongoClient", "com.mongodb.client.MongoClient", "org.bson",
                                      "com.mongodb.client.model.Filters.eq", "com.mongodb.client.model.Sorts", "Foo"}));
  // The on-demand import records its own package as well as the parent.
  EXPECT_EQ(table.importedPackages, (std::set<std::string>{"com.mongodb.client", "org", "org.bson",
                                                           "com.mongodb.client.model.Filters",
                                                           "com.mongodb.client.model"}));
  EXPECT_EQ(table.staticSingleNames, (std::set<std::string>{"com.mongodb.client.model.Filters.eq"}));
  EXPECT_EQ(table.staticWildcardRoots, (std::set<std::string>{"com.mongodb.client.model.Sorts"}));
}

TEST(JavaImports, CoverageOfPackages) {
  // The imported package comes first, the rule's second. They fit when they are equal or one lies
  // below the other, counted in whole segments, so com.mongodbx does not fit com.mongodb. An
  // import from a package of one segment, such as org, is too broad to cover what lies below it,
  // and the empty package covers just itself.
  EXPECT_TRUE(JavaExtractor::importCoversPackage("com.mongodb.client", "com.mongodb.client"));
  EXPECT_TRUE(JavaExtractor::importCoversPackage("com.mongodb.client", "com.mongodb.client.model"));
  EXPECT_TRUE(JavaExtractor::importCoversPackage("com.mongodb.client", "com.mongodb"));
  EXPECT_FALSE(JavaExtractor::importCoversPackage("org", "org.bson"));
  EXPECT_FALSE(JavaExtractor::importCoversPackage("com.mongodbx", "com.mongodb"));
  EXPECT_FALSE(JavaExtractor::importCoversPackage("", "com"));
  EXPECT_TRUE(JavaExtractor::importCoversPackage("", ""));
}

// The gate is optional: nullopt means that the rule names no import gate and the package test
// decides alone.
struct GateCase {
  const char* name;
  std::string source;
  std::string type;
  platform::Text importGate;
  bool passes;
};

void PrintTo(const GateCase& c, std::ostream* out) {
  *out << c.name << ": " << c.type << (c.importGate ? " gated by " + literal(*c.importGate) : "") << " in "
       << literal(c.source) << (c.passes ? " passes" : " is held back");
}

std::string describe(const GateCase& c) { return c.name; }

class JavaImportGate : public ::testing::TestWithParam<GateCase> {};

// The gate is given the import table and the raw source, because a type may also pass by being
// spelled out in the text without an import.
TEST_P(JavaImportGate, Decides) {
  const GateCase& c = GetParam();
  Parsed parsed = parseJava(c.source);
  auto parts = JavaExtractor::splitType(c.type);
  EXPECT_EQ(JavaExtractor::importGatePasses(parsed.path, JavaExtractor::importSites(parsed.tree), c.source,
                                            parts.packageName, c.type, c.importGate),
            c.passes)
      << c.name;
}

const std::string kClientImport = "import com.mongodb.client.MongoClient;\nclass T {}";

// Two tests in a row. First the rule's package must be covered by an import, or the full type must
// appear in the text outside import lines; a type without a package passes this step. Then, if the
// rule has an import gate, some import must lie in or below one of its comma-separated packages.
// Neither makes up for the other, as the last case shows. Import lines are recognised by text
// alone, so even one inside a block comment hides the type named on it.
const GateCase kJavaImportGate[] = {
    GateCase{"ancestor import covers a sub-package", kClientImport, kFilters, {}, true},
    GateCase{"equal package", kClientImport, "com.mongodb.client.MongoClient", {}, true},
    GateCase{"import below the rule's package", kClientImport, "com.mongodb.MongoCredential", {}, true},
    GateCase{"on-demand import of the rule's own package", "import org.bson.*;\nclass T {}",
             "org.bson.Document", {}, true},
    GateCase{"on-demand import of a parent package", "import com.mongodb.client.*;\nclass T {}",
             "com.mongodb.client.MongoClient", {}, true},
    GateCase{"a one-segment package covers nothing", "import com.Foo;\nclass T {}", "com.mongodb.X", {}, false},
    GateCase{"full type in code", "class T { com.mongodb.client.MongoClient c; }",
             "com.mongodb.client.MongoClient", {}, true},
    GateCase{"full type in a comment", "// see com.mongodb.client.MongoClient\nclass T {}",
             "com.mongodb.client.MongoClient", {}, true},
    GateCase{"full type only on an import line of a block comment",
             "/*\n  import com.mongodb.client.MongoClient here\n*/\nclass T {}",
             "com.mongodb.client.MongoClient", {}, false},
    GateCase{"only the short name", "class T { MongoClient c; }", "com.mongodb.client.MongoClient", {}, false},
    GateCase{"type without a package", "class T { Transactional t; }", "Transactional", {}, true},
    GateCase{"import gate under its package",
             "import org.springframework.transaction.annotation.Transactional;\n"
             "import org.springframework.data.mongodb.core.MongoTemplate;\nclass T {}",
             "org.springframework.transaction.annotation.Transactional",
             "org.springframework.data.mongodb", true},
    GateCase{"import gate needs a dot after the gate's name",
             "import org.springframework.transaction.annotation.Transactional;\n"
             "import org.springframework.data.mongodbx.Foo;\nclass T {}",
             "org.springframework.transaction.annotation.Transactional",
             "org.springframework.data.mongodb", false},
    GateCase{"import gate with blanks and an empty entry",
             "import org.springframework.transaction.annotation.Transactional;\n"
             "import org.springframework.data.mongodb.*;\nclass T {}",
             "org.springframework.transaction.annotation.Transactional",
             " org.other , ,  org.springframework.data.mongodb ", true},
    GateCase{"import gate does not save a failed package test",
             "import org.springframework.data.mongodb.core.MongoTemplate;\nclass T {}",
             "org.springframework.transaction.annotation.Transactional",
             "org.springframework.data.mongodb", false}};
INSTANTIATE_TEST_SUITE_P(Cases, JavaImportGate, ::testing::ValuesIn(kJavaImportGate),
                         namedAfter(kJavaImportGate, describe));

TEST(JavaImports, StrippedTextDropsImportLinesOnly) {
  std::string path = writeSource("S.java", "");
  // The text passed in is what gets stripped; the file on disk is empty. Lines are judged one by
  // one: leading blanks are allowed, but the word import has to be followed by a space, so the
  // line with a tab stays. The carriage return at the end is kept as well.
  EXPECT_EQ(JavaExtractor::strippedImports(path, "import a.B;\n  import static c.D.e;\nimport\tx.Y;\nclass T {}\r\n"),
            "import\tx.Y;\nclass T {}\r\n");
}

// ---- Type split ----

TEST(JavaTypeSplit, Parts) {
  // Shows the three parts as list or type, package and short name, so that an empty part is
  // visible between the bars.
  auto split = [](const std::string& type) {
    auto p = JavaExtractor::splitType(type);
    return std::string(p.gateList ? "list" : "type") + "|" + p.packageName + "|" + p.shortName;
  };
  EXPECT_EQ(split("com.mongodb.client.MongoClient"), "type|com.mongodb.client|MongoClient");
  EXPECT_EQ(split("Transactional"), "type||Transactional");
  // A comma makes it a gate list, for which both names stay empty.
  EXPECT_EQ(split("com.mongodb,org.bson"), "list||");
  EXPECT_EQ(split("com.x.Outer$Inner"), "type|com.x|Outer.Inner");
  // The trailing dot adds no empty segment: the short name becomes the last segment that has text,
  // which then also stays part of the package.
  EXPECT_EQ(split("com.mongodb."), "type|com.mongodb|mongodb");
  EXPECT_EQ(split("org.springframework.data.mongodb"), "type|org.springframework.data|mongodb");
  EXPECT_EQ(split(""), "type||");
  EXPECT_EQ(split("com. mongodb.X"), "type|com.mongodb|X");
  // With dots alone there is no segment to take a name from, and that is an error. The empty type
  // above is accepted and gives two empty parts.
  EXPECT_THROW(JavaExtractor::splitType("..."), platform::Failure);
}

// ---- The whole road through getUsages ----

std::vector<std::string> scan(const RuleSpec& spec, const std::vector<std::string>& files,
                              StorePtr store = std::make_shared<CaptureStore>()) {
  JavaExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(files);
  std::vector<std::string> out;
  for (const auto& usage : extractor.getUsages(manager, makeRule(spec), store)) out.push_back(describe(usage));
  return out;
}

TEST(JavaRoad, MemberIsAPrefix) {
  std::string file = writeSource(
      "R.java", "import com.mongodb.ReadPreference;\n"
                "class T { Object a = ReadPreference.secondaryPreferred(); Object b = ReadPreference.primary(); }");
  // The prefix secondary fits secondaryPreferred, while primary() on the same type is dropped.
  EXPECT_EQ(scan({"com.mongodb.ReadPreference", "secondary", {}, {}, {}}, {file}),
            std::vector<std::string>{"secondaryPreferred|ReadPreference.secondaryPreferred()"});
}

TEST(JavaRoad, ShortNameInACommentIsParsedThenGated) {
  // The first file has the short name alone, in a comment and in code, but neither an import nor
  // the full type, so the gate holds it back. In the second file the full name in a comment is
  // enough to let the call through.
  std::string gated = writeSource("G.java", "// uses Filters\nclass T { void m() { Filters.eq(x); } }");
  std::string spelled = writeSource("S.java", "// com.mongodb.client.model.Filters\nclass T { void m() { Filters.eq(x); } }");
  EXPECT_TRUE(scan({kFilters, "eq", {}, {}, {}}, {gated}).empty());
  EXPECT_EQ(scan({kFilters, "eq", {}, {}, {}}, {spelled}), std::vector<std::string>{"eq|Filters.eq(x)"});
}

TEST(JavaRoad, ChainUsagesComeBeforeReferencesAndFilesInOrder) {
  const std::string source = "import com.mongodb.client.model.IndexOptions;\n"
                             "class T { void m() { IndexOptions o = new IndexOptions(); o.unique(true); } }";
  std::string first = writeSource("A.java", source);
  std::string second = writeSource("B.java", source);
  JavaExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{first, second});
  std::vector<std::string> found;
  for (const auto& usage : extractor.getUsages(manager, makeRule({"com.mongodb.client.model.IndexOptions", {}, {}, {}, {}}),
                                               std::make_shared<CaptureStore>())) {
    found.push_back(describe(usage) + "@" + (*usage.sourceFile() == first ? "A" : "B"));
  }
  // The order is file by file, and within a file the chain pass comes first. Grouping by pass
  // instead would put B's creation before A's o.unique(true).
  EXPECT_EQ(found, (std::vector<std::string>{"IndexOptions|IndexOptions()@A", "unique|o.unique(true)@A",
                                             "IndexOptions|IndexOptions()@B", "unique|o.unique(true)@B"}));
}

TEST(JavaRoad, PatternsSeeTheContextText) {
  std::string file = writeSource("P.java", "import com.mongodb.client.model.IndexOptions;\n"
                                           "class T { void m() { new IndexOptions().unique(true); new IndexOptions().unique(flag); } }");
  // The pattern holds for plain text too. Read as a regular expression, its parentheses would form
  // a group and ask for "uniquetrue", which does not occur.
  EXPECT_EQ(scan({"com.mongodb.client.model.IndexOptions", "unique", "unique(true)", {}, {}}, {file}),
            std::vector<std::string>{"unique|newIndexOptions().unique(true)"});
  // The lookahead turns away the literals true and false and lets a variable through. The word
  // boundary limits this to the whole words, so a name that merely starts with true would still be
  // reported.
  EXPECT_EQ(scan({"com.mongodb.client.model.IndexOptions", "unique", R"(.*\.unique\((?!true\b|false\b).*)", {}, {}},
                 {file}),
            std::vector<std::string>{"unique|newIndexOptions().unique(flag)"});
}

TEST(JavaRoad, FilesWithoutTheTypeAreNeverParsedAndASecondRuleParsesNothingAgain) {
  std::string unrelated = writeSource("U.java", "class U { void m() { broken( } }");
  // A semicolon is missing between the two calls. Recovery keeps both in the tree, so each rule
  // finds its call in spite of the warning.
  std::string broken = writeSource("B.java", "import com.mongodb.client.model.Filters;\n"
                                             "class T { void m() { Filters.eq(x) Filters.and(y); } }");
  ::testing::internal::CaptureStderr();
  auto first = scan({kFilters, "eq", {}, {}, {}}, {unrelated, broken});
  std::string firstErr = ::testing::internal::GetCapturedStderr();
  ::testing::internal::CaptureStderr();
  auto second = scan({kFilters, "and", {}, {}, {}}, {unrelated, broken});
  std::string secondErr = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first, std::vector<std::string>{"eq|Filters.eq(x)"});
  EXPECT_EQ(second, std::vector<std::string>{"and|Filters.and(y)"});
  EXPECT_NE(firstErr.find("[PARSE WARNING] " + broken + ":2:"), std::string::npos) << firstErr;
  // The unrelated file has a syntax error too, so parsing it would have left a warning with its
  // path. The absence of one shows that it was skipped for not containing Filters.
  EXPECT_EQ(firstErr.find(unrelated), std::string::npos) << firstErr;
  // The second scan has an extractor of its own and still writes no warning, so the parse of the
  // first scan is kept somewhere that outlives an extractor.
  EXPECT_EQ(secondErr, "");
}

TEST(JavaRoad, TypeOfOnlyDotsFailsTheQuery) {
  JavaExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{});
  // The list of files is empty, so the failure comes from the type itself, and it is thrown by the
  // call, before the result is read. A rule with no type at all, below, is no error and finds
  // nothing.
  EXPECT_THROW(extractor.getUsages(manager, makeRule({"..", {}, {}, {}, {}}), std::make_shared<CaptureStore>()),
               platform::Failure);
  EXPECT_TRUE(extractor.getUsages(manager, makeRule({{}, {}, {}, {}, {}}), std::make_shared<CaptureStore>())
                  .toVector()
                  .empty());
}

TEST(JavaRoad, ArgumentTypeKeepsCallsThatPassAStoredUsage) {
  std::string file = writeSource("M.java",
                                 "import com.mongodb.client.MongoCollection;\n"
                                 "class T { void m() { MongoCollection<Document> coll = null; "
                                 "coll.aggregate(pipeline); coll.aggregate(other); coll.namespace(); } }");
  RuleSpec rule{"com.mongodb.client.MongoCollection", "aggregate", {}, "Pipeline", {}};
  EXPECT_EQ(scan(rule, {file}).size(), 2u);  // nothing stored under Pipeline: all kept
  auto store = std::make_shared<CaptureStore>();
  // What the match offers is the identifier pipeline. It comes from another file and has no
  // definition, and it still selects the call, as the argument is compared by name.
  store->getOrCreate("Pipeline")->push_back(CheckMatch{
      makeRule({"x", {}, {}, {}, {}}),
      IdentifierUsageInfo("Elsewhere.java", Identifier("Elsewhere.java", "x", "pipeline", nullptr), "m",
                          std::make_shared<SyntheticContext>("s", 1, 0, 1, 1))});
  // The same rule now keeps one call of the two: aggregate(other) passes a name that is not
  // stored.
  EXPECT_EQ(scan(rule, {file}, store), std::vector<std::string>{"aggregate|coll.aggregate(pipeline)"});
}

// Stores what a rule finds under a name, as a capture rule does.
void capture(const RuleSpec& spec, const std::vector<std::string>& files, const std::string& storeAs,
             const StorePtr& store, const std::string& onlyMember) {
  JavaExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(files);
  auto rule = makeRule(spec);
  // Fetched before the loop, so the name exists in the store even if nothing is found.
  auto list = store->getOrCreate(storeAs);
  for (const auto& usage : extractor.getUsages(manager, rule, store)) {
    // The rule's member is a prefix or may be missing, so the exact name is checked here to keep
    // the other calls of a chain out of the store.
    if (usage.memberName() == onlyMember) list->push_back(CheckMatch{rule, usage});
  }
}

TEST(JavaRoad, StoredTypeRoadFollowsStoredCallsInTheirFiles) {
  std::string a = writeSource("A.java", "import com.mongodb.client.MongoClients;\n"
                                        "class A { void m() { MongoClients.create().getDatabase(\"d\").getCollection(\"x\").find(); } }");
  std::string b = writeSource("B.java", "class B { void m() { coll.find(); } }");
  auto store = std::make_shared<CaptureStore>();
  capture({"com.mongodb.client.MongoClients", "getCollection", {}, {}, {}}, {a, b}, "StoredCollection", store,
          "getCollection");
  ASSERT_EQ(store->get("StoredCollection")->size(), 1u);
  JavaExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{a, b});
  // The type of this rule is the name of a stored list, not a Java type. The query starts from the
  // stored getCollection call and returns the call chained onto it. The call coll.find() in the
  // other file has no link to it and is not reported.
  auto usages = extractor.getUsages(manager, makeRule({"StoredCollection", "find", {}, {}, {}}), store).toVector();
  ASSERT_EQ(usages.size(), 1u);
  EXPECT_EQ(describe(usages[0]), "find|MongoClients.create().getDatabase(\"d\").getCollection(\"x\").find()");
  EXPECT_EQ(usages[0].sourceFile(), a);
}

TEST(JavaRoad, IdentifierStoredFromAnotherFileReportsTheScannedFile) {
  // The %s is a mark for the class name, filled in below so that the two files differ in nothing
  // else.
  const std::string source = "import x.Helper;\nclass %s { Object h = new Helper(); void m() { Helper.run(); } }";
  auto withName = [&](const char* name) {
    std::string s = source;
    s.replace(s.find("%s"), 2, name);
    return s;
  };
  std::string a = writeSource("A.java", withName("A"));
  std::string b = writeSource("B.java", withName("B"));
  auto store = std::make_shared<CaptureStore>();
  // Stores the two creations, one per file. Helper.run() is a usage of the type as well, but its
  // member is not Helper, so it stays out.
  capture({"x.Helper", {}, {}, {}, {}}, {a, b}, "StoredHelper", store, "Helper");
  ASSERT_EQ(store->get("StoredHelper")->size(), 2u);
  JavaExtractor extractor;
  auto manager = std::make_shared<ListedFiles>(std::vector<std::string>{a, b});
  std::vector<std::string> files;
  for (const auto& usage : extractor.getUsages(manager, makeRule({"StoredHelper", "run", {}, {}, {}}), store)) {
    files.push_back(*usage.sourceFile() == a ? "A" : *usage.sourceFile() == b ? "B" : "?");
  }
  // Each file's Helper.run() is reached from both stored creators, and names that file.
  EXPECT_EQ(files, (std::vector<std::string>{"A", "A", "B", "B"}));
}

TEST(JavaRoad, StoredUsageWithoutIdentifierEndsThatFileWithAWarning) {
  std::string a = writeSource("A.java", "class A { void m() { x.y(); } }");
  auto store = std::make_shared<CaptureStore>();
  store->getOrCreate("Stored")->push_back(CheckMatch{
      makeRule({"x", {}, {}, {}, {}}),
      IdentifierUsageInfo(a, std::nullopt, "m", std::make_shared<SyntheticContext>("s", 1, 0, 1, 1))});
  ::testing::internal::CaptureStderr();
  auto found = scan({"Stored", {}, {}, {}, {}}, {a}, store);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(found.empty());
  // Tests the beginning of the message up to the opening parenthesis, which leaves the reason
  // given inside it free to change.
  EXPECT_EQ(err.rfind("extraction failed in " + a + " \xE2\x80\x94 the file's remaining usages are skipped (", 0), 0u)
      << err;
}

// ---- Long runs of literals ----

// The array initializers of a parse in source order, each as its elements' texts.
std::vector<std::vector<std::string>> initializers(antlr4::tree::ParseTree* node) {
  // An initializer is recorded before those nested in it, so the inner list of a table shows up
  // twice: as the text of an element, then as a list of its own.
  std::vector<std::vector<std::string>> out;
  if (auto* initializer = dynamic_cast<JavaParser::ArrayInitializerContext*>(node)) {
    std::vector<std::string> elements;
    for (auto* element : initializer->variableInitializer()) elements.push_back(ParserUtils::text(element));
    out.push_back(std::move(elements));
  }
  for (auto* child : node->children) {
    for (auto& inner : initializers(child)) out.push_back(std::move(inner));
  }
  return out;
}

// A generated table's literals reach the tree as one token per run, with the texts of the
// nodes around it as they were; a short run, the literals before an element that is no
// literal, and lists that are no initializer keep a token per literal.
TEST(JavaLiteralRuns, LongRunsOfAnInitializerAreOneToken) {
  // For instance, a count of 3 with an empty prefix and ", " gives "0, 1, 2".
  auto list = [](int count, const std::string& prefix, const std::string& comma) {
    std::string out;
    for (int i = 0; i < count; ++i) out += (i ? comma : "") + prefix + std::to_string(i);
    return out;
  };
  std::vector<std::string> each;
  // The 63 literals of array e stay separate while the 64 in array c become one element, which
  // pins the length at which joining starts from both sides.
  for (int i = 0; i < 63; ++i) each.push_back(std::to_string(i));
  // Array b adds negative numbers, comments between the elements and a trailing comma, none of
  // which break the run. In d the 80 literals before x.y() are joined and the single 2 after it
  // stays alone. The arguments of g are no initializer, so they have no list in the result.
  std::string source = "class T {\n  int[] a = {" + list(100, "", ", ") + "};\n  int[] b = new int[] {" +
                       list(70, "-", ",\n /* x */ ") + ", };\n  int[][] c = {{" + list(64, "", ", ") + "}, {" +
                       list(3, "", ", ") + "}};\n  int[] d = {" + list(80, "", ", ") + ", x.y(), 2};\n  int[] e = {" +
                       list(63, "", ", ") + "};\n  Object f = g(" + list(100, "", ", ") + ");\n}\n";
  Parsed parsed = parseJava(source);
  EXPECT_EQ(initializers(parsed.tree.get()),
            (std::vector<std::vector<std::string>>{{list(100, "", ",")},
                                                   {list(70, "-", ",")},
                                                   {"{" + list(64, "", ",") + "}", "{0,1,2}"},
                                                   {list(64, "", ",")},
                                                   {"0", "1", "2"},
                                                   {list(80, "", ","), "x.y()", "2"},
                                                   each}));
  // The file's text is its tokens' texts end to end, as without the runs.
  std::string tokens;
  for (std::size_t i = 0; i < source.size(); ++i) {
    // The comment is 7 characters long, so the index lands on the character after it, which the
    // next line then judges like any other.
    if (source.compare(i, 7, "/* x */") == 0) i += 7;
    if (source[i] != ' ' && source[i] != '\n') tokens += source[i];
  }
  // The tree's text ends with the end-of-file token, whose text is <EOF>.
  EXPECT_EQ(ParserUtils::text(parsed.tree), tokens + "<EOF>");
}

}  // namespace
}  // namespace tolvane::check::extractors::java
