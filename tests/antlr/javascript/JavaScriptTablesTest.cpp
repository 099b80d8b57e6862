#include <gtest/gtest.h>

#include "JsTestSupport.h"
#include "check/antlr/CompactConfigSet.h"
#include "check/antlr/ThreadCaches.h"
#include "check/extractors/ParserUtils.h"

namespace tolvane::check::antlr::javascript {
namespace {

using P = JavaScriptParser;

TEST(JavaScriptTables, RulesDecisionsAndVocabulary) {
  Utf16CharStream input("x\n");
  JavaScriptLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  P parser(&tokens);
  const auto& rules = parser.getRuleNames();
  ASSERT_EQ(rules.size(), 73u);
  EXPECT_EQ(rules[0], "program");
  EXPECT_EQ(rules[19], "expressionStatement");
  EXPECT_EQ(rules[21], "iterationStatement");
  EXPECT_EQ(rules[58], "singleExpression");
  EXPECT_EQ(rules[60], "anoymousFunction");
  EXPECT_EQ(rules[70], "getter");
  EXPECT_EQ(rules[72], "eos");
  EXPECT_EQ(parser.getATN().getNumberOfDecisions(), 122u);
  EXPECT_EQ(parser.getATN().ruleToStartState.size(), 73u);
  // One precedence decision: the operator loop of singleExpression.
  std::size_t precedenceDecisions = 0;
  for (auto& dfa : parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->decisionToDFA) {
    if (dfa.isPrecedenceDfa()) {
      ++precedenceDecisions;
      EXPECT_EQ(dfa.atnStartState->ruleIndex, 58u);
    }
  }
  EXPECT_EQ(precedenceDecisions, 1u);

  const auto& vocabulary = parser.getVocabulary();
  EXPECT_EQ(vocabulary.getMaxTokenType(), 130u);
  EXPECT_EQ(vocabulary.getLiteralName(0), "");
  EXPECT_EQ(vocabulary.getSymbolicName(0), "");
  EXPECT_EQ(vocabulary.getLiteralName(5), "'['");
  EXPECT_EQ(vocabulary.getLiteralName(9), "'{'");
  EXPECT_EQ(vocabulary.getLiteralName(59), "'null'");
  EXPECT_EQ(vocabulary.getLiteralName(107), "'implements'");
  EXPECT_EQ(vocabulary.getLiteralName(115), "'yield'");
  for (size_t type : {1u, 4u, 60u, 69u, 116u, 123u}) EXPECT_EQ(vocabulary.getLiteralName(type), "") << type;
  for (size_t type = 5; type <= 115; ++type) {
    if (type >= 60 && type <= 69) continue;
    EXPECT_FALSE(vocabulary.getLiteralName(type).empty()) << type;
  }
  EXPECT_EQ(vocabulary.getSymbolicName(37), "Equals_");
  EXPECT_EQ(vocabulary.getSymbolicName(42), "BitXOr");
  EXPECT_EQ(vocabulary.getSymbolicName(55), "BitXorAssign");
  EXPECT_EQ(vocabulary.getSymbolicName(58), "ARROW");
  EXPECT_EQ(vocabulary.getSymbolicName(63), "OctalIntegerLiteral");
  EXPECT_EQ(vocabulary.getSymbolicName(123), "UnexpectedCharacter");
  // Newer tokens follow, so that the older types keep their numbers; the last two are
  // never produced (their text comes as a '(' or a '[').
  EXPECT_EQ(vocabulary.getLiteralName(124), "'?\?='");
  EXPECT_EQ(vocabulary.getLiteralName(125), "'&&='");
  EXPECT_EQ(vocabulary.getLiteralName(126), "'||='");
  EXPECT_EQ(vocabulary.getSymbolicName(127), "OptionalCallParen");
  EXPECT_EQ(vocabulary.getSymbolicName(128), "OptionalIndexBracket");
  // Types that only the base parser gives, to words it reads from their neighbours.
  EXPECT_EQ(vocabulary.getSymbolicName(129), "ContextualName");
  EXPECT_EQ(vocabulary.getSymbolicName(130), "FieldName");
  EXPECT_EQ(vocabulary.getDisplayName(10), "'}'");
  EXPECT_EQ(vocabulary.getDisplayName(116), "Identifier");
  // The lexer shares the vocabulary, but for the two types it never makes.
  EXPECT_EQ(lexer.getVocabulary().getMaxTokenType(), 128u);
  for (size_t type = 0; type <= 128; ++type) {
    EXPECT_EQ(lexer.getVocabulary().getSymbolicName(type), vocabulary.getSymbolicName(type)) << type;
    EXPECT_EQ(lexer.getVocabulary().getLiteralName(type), vocabulary.getLiteralName(type)) << type;
  }

  // The token types the extractor and the base parser test.
  EXPECT_EQ(P::Identifier, 116u);
  EXPECT_EQ(P::StringLiteral, 117u);
  EXPECT_EQ(P::TemplateStringLiteral, 118u);
  EXPECT_EQ(P::As, 96u);
  EXPECT_EQ(P::LineTerminator, 120u);
  EXPECT_EQ(P::MultiLineComment, 2u);
  EXPECT_EQ(P::WhiteSpaces, 119u);
  EXPECT_EQ(P::OpenBrace, 9u);
  EXPECT_EQ(P::Function, 87u);
}

// A parser over the text, moved past its first `skip` default-channel tokens.
struct Positioned {
  Positioned(const std::string& text, int skip) : parse(text) {
    parse.tokens.fill();
    for (int i = 0; i < skip; ++i) parse.tokens.consume();
  }
  bool sempred(size_t rule, size_t predicate) { return parse.parser.sempred(nullptr, rule, predicate); }
  testing::Parse parse;
};

TEST(JavaScriptTables, PredicateIndexes) {
  EXPECT_FALSE(Positioned("{", 0).sempred(19, 0));       // notOpenBraceAndNotFunction
  EXPECT_FALSE(Positioned("function", 0).sempred(19, 0));
  EXPECT_TRUE(Positioned("async", 0).sempred(19, 0));
  EXPECT_TRUE(Positioned("of x", 1).sempred(21, 1));     // p("of")
  EXPECT_FALSE(Positioned("off x", 1).sempred(21, 1));
  for (size_t rule = 23, index = 2; rule <= 26; ++rule, ++index) {  // notLineTerminator
    EXPECT_FALSE(Positioned("a\nb", 1).sempred(rule, index)) << rule;
    EXPECT_TRUE(Positioned("a b", 1).sempred(rule, index)) << rule;
  }
  EXPECT_FALSE(Positioned("a\nb", 1).sempred(34, 6));
  EXPECT_TRUE(Positioned("#x;", 0).sempred(42, 7));      // fieldWithoutInitializer
  EXPECT_FALSE(Positioned("#x = 1", 0).sempred(42, 7));
  for (size_t index = 8; index <= 12; ++index) {         // n("static")
    EXPECT_TRUE(Positioned("static", 0).sempred(42, index)) << index;
    EXPECT_FALSE(Positioned("Static", 0).sempred(42, index)) << index;
  }
  EXPECT_TRUE(Positioned("get x", 1).sempred(70, 38));   // p("get")
  EXPECT_FALSE(Positioned("get x", 1).sempred(71, 39));  // p("set")
  EXPECT_TRUE(Positioned("a\nb", 1).sempred(72, 40));    // lineTerminatorAhead
  EXPECT_FALSE(Positioned("a b", 1).sempred(72, 40));
  EXPECT_TRUE(Positioned("a; b", 2).sempred(72, 40));    // ... or right after a ';'
  EXPECT_TRUE(Positioned("a }", 1).sempred(72, 41));     // closeBrace
  EXPECT_FALSE(Positioned("a b", 1).sempred(72, 41));
  // Precedence tests pass at precedence 0, the level the rule is entered with.
  for (size_t index = 13; index <= 37; ++index) {
    if (index == 34 || index == 36) continue;
    EXPECT_TRUE(Positioned("a", 0).sempred(58, index)) << index;
  }
  EXPECT_FALSE(Positioned("a\n++", 1).sempred(58, 34));  // notLineTerminator before '++'
  EXPECT_FALSE(Positioned("a\n--", 1).sempred(58, 36));
  // Unknown rules and indexes answer true.
  EXPECT_TRUE(Positioned("{", 0).sempred(0, 0));
  EXPECT_TRUE(Positioned("{", 0).sempred(19, 5));
  EXPECT_TRUE(Positioned("a\nb", 1).sempred(72, 99));
}

TEST(JavaScriptTables, LineTestsAtTheStartOfTheStream) {
  // Nothing precedes the first token: the tests answer false and read nothing outside the stream.
  Positioned first("a", 0);
  EXPECT_FALSE(first.parse.parser.here(P::LineTerminator));
  EXPECT_FALSE(first.parse.parser.lineTerminatorAhead());
  EXPECT_FALSE(first.parse.parser.prev("a"));
  Positioned afterBlank(" a", 0);
  EXPECT_FALSE(afterBlank.parse.parser.lineTerminatorAhead());
}

// Both parse roads give the same tree and warnings; the warm one keeps its predictions
// for the next file, the reference one leaves none behind.
TEST(JavaScriptTables, ParsesThroughTheFoundationHelpers) {
  auto cachedStates = [] {
    testing::Parse probe("");
    return antlr::sharedCaches(probe.parser.getATN()).stateCount();
  };
  std::vector<std::string> trees;
  for (bool reference : {false, true}) {
    extractors::ParserUtils::setReferenceParsing(reference);
    ::testing::internal::CaptureStderr();
    extractors::Node root = extractors::ParserUtils::parse(std::string("x = 1 y = 2"), [](auto input) {
      return extractors::ParserUtils::runGrammar<JavaScriptLexer, P>(std::move(input), std::string("src/a.js"),
                                                                     [](P& parser) { return parser.program(); });
    });
    std::string warnings = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(root, nullptr);
    EXPECT_NE(dynamic_cast<P::ProgramContext*>(root.get()), nullptr);
    EXPECT_EQ(warnings, "[PARSE WARNING] src/a.js:1:6 no viable alternative at input 'y'\n");
    trees.push_back(root->toStringTree());
    if (reference) {
      EXPECT_EQ(cachedStates(), 0u);
    } else {
      EXPECT_GT(cachedStates(), 0u);
    }
  }
  extractors::ParserUtils::setReferenceParsing(false);
  EXPECT_EQ(trees[0], trees[1]);
}

// The cache keeps its states' configurations compactly: a parse that reads them, on the
// way to a prediction or to a syntax error, gets the tree, the errors and the prediction
// work of the parse that made them, and a failing decision whose input finished its rule
// still picks the alternative that did (the errors after an unfinished call).
TEST(JavaScriptTables, CachedStatesPredictAsTheirMakingDid) {
  struct Case {
    std::string text;
    std::vector<std::string> errors;
  };
  const std::vector<Case> cases{
      {"f(a, (b) => { return c.d(e, function () { g ? h : i; }); });\nclass K extends L { m() { super.m(); } }", {}},
      {"let [a, , b] = c; for (const k of o) { if (k) { break } }", {}},
      {"x = 1 y = 2", {"1:6 no viable alternative at input 'y'"}},
      {"f(a b)", {"1:1 no viable alternative at input '('", "1:5 no viable alternative at input ')'"}},
      {"x = [1 2]", {"1:7 extraneous input '2' expecting ']'"}},
      {"a(b, (c) => { return d.e( ; }",
       {"1:1 no viable alternative at input '('", "1:24 no viable alternative at input '('",
        "1:29 missing ')' at '<EOF>'"}},
  };
  struct Outcome {
    std::string tree;
    std::vector<std::string> errors;
    std::size_t work = 0;
  };
  auto parse = [](const std::string& text) {
    testing::Parse parse(text);
    Outcome outcome;
    outcome.tree = parse.parser.program()->toStringTree(&parse.parser);
    outcome.errors = parse.errors.messages;
    outcome.work = parse.parser.predictionWork();
    return outcome;
  };
  for (const Case& c : cases) {
    testing::Parse("").program();  // empties the caches
    Outcome cold = parse(c.text);
    Outcome warm = parse(c.text);
    EXPECT_EQ(cold.errors, c.errors) << c.text;
    EXPECT_EQ(warm.errors, c.errors) << c.text;
    EXPECT_EQ(warm.tree, cold.tree) << c.text;
    EXPECT_EQ(warm.work, cold.work) << c.text;
  }
  // The states of SLL steps are compact states, the start states the runtime's with
  // compact sets.
  std::size_t compactStates = 0, compactSets = 0;
  testing::Parse probe("");
  const SharedCaches& caches = antlr::sharedCaches(probe.parser.getATN());
  for (const auto& dfa : caches.decisionToDFA) {
    for (auto* state : dfa.states) compactSets += dynamic_cast<CompactConfigSet*>(state->configs.get()) != nullptr;
  }
  for (const auto& states : caches.kept) {
    for (const auto& [hash, state] : states) {
      EXPECT_EQ(state->configs, nullptr);
      EXPECT_EQ(state->hashCode(), hash);
      ++compactStates;
    }
  }
  EXPECT_GT(compactStates, 0u);
  EXPECT_GT(compactSets, 0u);
}

}  // namespace
}  // namespace tolvane::check::antlr::javascript
