// The grammar as a whole: vocabulary and rule tables, predicates, the parse road of a file
// with its warnings, the decision caches, and input nested too deeply for the stack.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "JavaGrammarSupport.h"
#include "antlr/OnStack.h"
#include "check/antlr/SlimTokens.h"
#include "check/antlr/ThreadCaches.h"
#include "check/extractors/ParserUtils.h"
#include "check/platform/Failure.h"

namespace tolvane::check::antlr::java::test {
namespace {

using JP = JavaParser;
namespace ParserUtils = extractors::ParserUtils;

// Pins token types as plain numbers. ANTLR numbers tokens in grammar order, so a token inserted in
// the middle of the grammar shifts those after it and fails here.
TEST(JavaVocabulary, TokenTypesTheExtractorTests) {
  std::vector<std::pair<std::size_t, std::size_t>> types{
      {JavaLexer::ABSTRACT, 1},       {JavaLexer::EXPORTS, 17},    {JavaLexer::MODULE, 31},
      {JavaLexer::NON_SEALED, 34},    {JavaLexer::OPEN, 35},       {JavaLexer::OPENS, 36},
      {JavaLexer::PERMITS, 38},       {JavaLexer::PRIVATE, 39},    {JavaLexer::PROVIDES, 41},
      {JavaLexer::RECORD, 43},        {JavaLexer::REQUIRES, 44},   {JavaLexer::SEALED, 46},
      {JavaLexer::STATIC, 48},        {JavaLexer::TO, 56},         {JavaLexer::TRANSITIVE, 58},
      {JavaLexer::USES, 60},          {JavaLexer::VAR, 61},        {JavaLexer::VOID, 62},
      {JavaLexer::WHEN, 64},          {JavaLexer::WITH, 66},       {JavaLexer::YIELD, 67},
      {JavaLexer::DECIMAL_LITERAL, 68}, {JavaLexer::TEXT_BLOCK, 77}, {JavaLexer::NULL_LITERAL, 78},
      {JavaLexer::LPAREN, 79},        {JavaLexer::ASSIGN, 88},     {JavaLexer::MUL, 105},
      {JavaLexer::ELLIPSIS, 125},     {JavaLexer::WS, 126},        {JavaLexer::LINE_COMMENT, 128},
      {JavaLexer::IDENTIFIER, 129}};
  for (auto [actual, expected] : types) EXPECT_EQ(actual, expected);
  // The parser has constants of its own, and they must agree with the lexer's, because it matches
  // on the type the lexer wrote into the token.
  EXPECT_EQ(static_cast<std::size_t>(JP::IDENTIFIER), 129u);
  EXPECT_EQ(static_cast<std::size_t>(JP::MUL), 105u);
}

TEST(JavaVocabulary, NamesAndDisplayNames) {
  // Empty input is enough: the test reads only the tables of the two objects and never asks for a
  // token.
  Utf16CharStream input("");
  JavaLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  JP parser(&tokens);
  const auto& lexerVocabulary = lexer.getVocabulary();
  const auto& parserVocabulary = parser.getVocabulary();
  EXPECT_EQ(lexerVocabulary.getMaxTokenType(), 129u);
  // Starts at 0, which is no token type, to check that both vocabularies give it no name.
  for (std::size_t type = 0; type <= 129; ++type) {
    EXPECT_EQ(lexerVocabulary.getSymbolicName(type), parserVocabulary.getSymbolicName(type)) << type;
    EXPECT_EQ(lexerVocabulary.getLiteralName(type), parserVocabulary.getLiteralName(type)) << type;
    // Types 0, 68 to 77 and 126 to 129 have no fixed spelling. So 74 (BOOL_LITERAL) has no literal
    // name, while 78 has 'null' although it follows the literals.
    bool literalLess = type == 0 || (type >= 68 && type <= 77) || type >= 126;
    EXPECT_EQ(lexerVocabulary.getLiteralName(type).empty(), literalLess) << type;
  }
  EXPECT_EQ(lexerVocabulary.getSymbolicName(0), "");
  EXPECT_EQ(lexerVocabulary.getLiteralName(34), "'non-sealed'");
  EXPECT_EQ(lexerVocabulary.getLiteralName(78), "'null'");
  EXPECT_EQ(lexerVocabulary.getLiteralName(125), "'...'");
  // The display name is the literal name where there is one and the symbolic name otherwise: 88
  // gives '=' in quotes, 74 falls back to BOOL_LITERAL.
  EXPECT_EQ(parserVocabulary.getDisplayName(88), "'='");
  EXPECT_EQ(parserVocabulary.getDisplayName(74), "BOOL_LITERAL");
  EXPECT_EQ(parserVocabulary.getDisplayName(129), "IDENTIFIER");

  // Rules count from 0 and token types from 1, so IDENTIFIER is type 129 but rule 128. The seven
  // rules after it, 129 to 135, are fragments and have no token type.
  EXPECT_EQ(lexer.getRuleNames().size(), 136u);
  EXPECT_EQ(lexer.getRuleNames()[128], "IDENTIFIER");
  EXPECT_EQ(lexer.getRuleNames()[135], "Letter");
  EXPECT_EQ(lexer.getChannelNames(), (std::vector<std::string>{"DEFAULT_TOKEN_CHANNEL", "HIDDEN"}));
  EXPECT_EQ(lexer.getModeNames(), (std::vector<std::string>{"DEFAULT_MODE"}));
}

// A rule's index is its place in this list, and the predicate tests below use such indexes as bare
// numbers. Inserting or moving a rule therefore has to show up here.
TEST(JavaVocabulary, RuleNamesInIndexOrder) {
  const std::string expected =
      "compilationUnit modularCompulationUnit packageDeclaration importDeclaration typeDeclaration modifier "
      "classOrInterfaceModifier variableModifier classDeclaration typeParameters typeParameter typeBound "
      "enumDeclaration enumConstants enumConstant enumBodyDeclarations interfaceDeclaration classBody "
      "interfaceBody classBodyDeclaration memberDeclaration methodDeclaration methodBody typeTypeOrVoid "
      "genericMethodDeclaration genericConstructorDeclaration constructorDeclaration "
      "compactConstructorDeclaration fieldDeclaration interfaceBodyDeclaration interfaceMemberDeclaration "
      "constDeclaration constantDeclarator interfaceMethodDeclaration interfaceMethodModifier "
      "genericInterfaceMethodDeclaration interfaceCommonBodyDeclaration variableDeclarators variableDeclarator "
      "variableDeclaratorId variableInitializer arrayInitializer classType packageName typeArgument "
      "qualifiedNameList formalParameters receiverParameter formalParameterList formalParameter lambdaLVTIList "
      "lambdaLVTIParameter qualifiedName literal integerLiteral floatLiteral altAnnotationQualifiedName "
      "annotation annotationFieldValues annotationFieldValue annotationValue elementValue "
      "elementValueArrayInitializer annotationTypeDeclaration annotationTypeBody "
      "annotationTypeElementDeclaration annotationTypeElementRest annotationMethodOrConstantRest "
      "annotationMethodRest annotationConstantRest defaultValue moduleDeclaration moduleDirective "
      "requiresModifier recordDeclaration recordHeader recordComponentList recordComponent recordBody block "
      "blockStatement localVariableDeclaration identifier typeIdentifier localTypeDeclaration statement "
      "catchClause catchType finallyBlock resourceSpecification resources resource switchBlockStatementGroup "
      "switchLabel forControl forInit enhancedForControl expressionList methodCall expression pattern "
      "componentPatternList componentPattern lambdaExpression lambdaParameters lambdaBody primary "
      "switchExpression switchLabeledRule guard casePattern switchRuleOutcome classOrInterfaceType creator "
      "createdName innerCreator arrayCreatorRest classCreatorRest explicitGenericInvocation "
      "typeArgumentsOrDiamond nonWildcardTypeArgumentsOrDiamond nonWildcardTypeArguments typeList typeType "
      "primitiveType typeArguments superSuffix explicitGenericInvocationSuffix arguments";
  Utf16CharStream input("");
  JavaLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  JP parser(&tokens);
  std::string actual;
  // Joins the names into one string so that a single comparison covers both the names and their
  // order.
  for (const std::string& name : parser.getRuleNames()) actual += (actual.empty() ? "" : " ") + name;
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(parser.getRuleNames().size(), 129u);
  // Indexes count from 0, so the last of 129 rules is 128. Rules 59 and 76 are the two that carry
  // hand-written predicates.
  EXPECT_EQ(JP::RuleAnnotationFieldValue, 59u);
  EXPECT_EQ(JP::RuleRecordComponentList, 76u);
  EXPECT_EQ(JP::RuleExpression, 99u);
  EXPECT_EQ(JP::RuleArguments, 128u);
}

// Checks where the grammar's predicates sit in the ATN, then calls sempred directly to see that
// each index reaches the right condition.
TEST(JavaPredicates, PlacesAndDispatch) {
  Utf16CharStream input("x = 1");
  JavaLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  JP parser(&tokens);

  // The two hand-written predicates, as the ATN numbers them.
  std::set<std::pair<std::size_t, std::size_t>> predicates;
  // Precedence predicates are only counted, since their transitions carry a precedence instead of
  // a rule and predicate index.
  std::size_t precedencePredicates = 0;
  for (auto* state : parser.getATN().states) {
    for (auto* transition : state->transitions) {
      if (auto* predicate = dynamic_cast<antlr4::atn::PredicateTransition*>(transition)) {
        predicates.insert({predicate->ruleIndex, predicate->predIndex});
      } else if (dynamic_cast<antlr4::atn::PrecedencePredicateTransition*>(transition)) {
        ++precedencePredicates;
      }
    }
  }
  // Each pair is rule index, then predicate index: annotationFieldValue (59) has predicate 0 and
  // recordComponentList (76) has predicate 1. The numbering runs across the whole grammar, which
  // is why the second does not start at 0 again.
  EXPECT_EQ(predicates, (std::set<std::pair<std::size_t, std::size_t>>{{59, 0}, {76, 1}}));
  // These seventeen are the predicates with the indexes 2 to 18, probed one by one below.
  EXPECT_EQ(precedencePredicates, 17u);

  // A name followed by '=' turns the first alternative off; other indexes and rules hold.
  EXPECT_FALSE(parser.sempred(nullptr, 59, 0));
  // Index 1 belongs to rule 76, so under rule 59 it selects no condition and the answer is true.
  EXPECT_TRUE(parser.sempred(nullptr, 59, 1));
  EXPECT_TRUE(parser.sempred(nullptr, 76, 1));  // no record component list is being parsed
  // Rule 5 (modifier) has no predicate at all, and the answer is again true.
  EXPECT_TRUE(parser.sempred(nullptr, 5, 0));

  // Predicates 2 to 18 hold exactly while their level reaches the precedence on the stack.
  std::vector<int> levels;
  JP::ExpressionContext context(nullptr, 0);
  for (std::size_t index = 2; index <= 18; ++index) {
    int level = -1;
    // A level passes while it is at least the precedence on top of the stack, so counting down
    // finds the level itself as the first hit. For level 14, the precedences 30 to 15 fail and 14
    // holds. If none holds, the result stays -1.
    for (int precedence = 30; precedence >= 0 && level < 0; --precedence) {
      // Entering the rule pushes the precedence that the predicate compares against.
      parser.enterRecursionRule(&context, 0, JP::RuleExpression, precedence);
      if (parser.sempred(&context, JP::RuleExpression, index)) level = precedence;
      // Pops the precedence again, so each probe starts from the same stack.
      parser.unrollRecursionContexts(nullptr);
    }
    levels.push_back(level);
  }
  // Listed by index, not by level: index 2 gives 14, index 14 gives 25 and index 18 gives 10,
  // which is the level left out between 11 and 9.
  EXPECT_EQ(levels, (std::vector<int>{14, 13, 12, 11, 9, 8, 7, 6, 5, 4, 3, 2, 25, 24, 22, 18, 10}));
}

// The predicate is false exactly when a name and then '=' come next, the form in which an
// annotation value is written as a pair.
TEST(JavaPredicates, IsNotIdentifierAssignLooksAtTwoTokens) {
  struct Case {
    std::string input;
    bool holds;
  };
  // The words record and yield count as names here, non-sealed does not. The comment after yield
  // is on the hidden channel and is passed over, and '==' is a token of its own, so it does not
  // pass for '='. In the last case the input ends after the name.
  for (const Case& c : std::vector<Case>{{"x = 1", false},
                                         {"record = 1", false},
                                         {"yield /* c */ = 1", false},
                                         {"x == 1", true},
                                         {"x + 1", true},
                                         {"1 = 2", true},
                                         {"non-sealed = 1", true},
                                         {"x", true}}) {
    Utf16CharStream input(c.input);
    JavaLexer lexer(&input);
    antlr4::CommonTokenStream tokens(&lexer);
    JP parser(&tokens);
    EXPECT_EQ(parser.IsNotIdentifierAssign(), c.holds) << c.input;
    // The predicate may only look ahead. If it consumed a token, the parse would go on from the
    // wrong place.
    EXPECT_EQ(tokens.index(), 0u) << c.input;
  }
}

TEST(JavaPredicates, VarargsRecordComponentBeforeAnotherIsReportedAtTheParenthesis) {
  // Prediction evaluates the predicate at the end of the component list, so the runtime
  // reports no viable alternative at the ')' rather than a failed predicate.
  Parse parse = parseUnit("record R(String... rest, int a) { }");
  // Columns count from 0: the list starts at 9, the comma is at 23, the name a at 29 and the
  // parenthesis at 30.
  EXPECT_EQ(parse.errors(), (std::vector<std::string>{"1:30 no viable alternative at input ')'"}));
  auto* record = first<JP::RecordDeclarationContext>(parse.root);
  ASSERT_NE(record, nullptr);
  // The error costs no component: the tree still holds both the varargs one and the one after it.
  EXPECT_EQ(first<JP::RecordComponentListContext>(record)->recordComponent().size(), 2u);

  // The counterpart: a varargs component that is last, or the only one, is accepted.
  for (std::string good : {"record R(int a, String... rest) { }", "record R(String... rest) { }"}) {
    EXPECT_TRUE(parseUnit(good).errors().empty()) << good;
  }
}

// Raises the exception by hand instead of through a parse, and checks the text the error handler
// makes of it.
TEST(JavaPredicates, FailedPrecedencePredicatesReadInJavaWording) {
  Utf16CharStream input("x");
  JavaLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  JP parser(&tokens);
  RecordingListener listener;
  parser.removeErrorListeners();
  parser.addErrorListener(&listener);
  // The exception's constructor looks at the first transition of the parser's current state, so
  // the parser must stand in a state that begins with a precedence predicate. The first such state
  // in the ATN will do.
  std::size_t state = 0;
  for (auto* candidate : parser.getATN().states) {
    if (!candidate->transitions.empty() &&
        dynamic_cast<antlr4::atn::PrecedencePredicateTransition*>(candidate->transitions[0])) {
      state = candidate->stateNumber;
      break;
    }
  }
  JP::ExpressionContext context(nullptr, 0);
  // Makes the local context the current one; the report takes the rule name "expression" from it.
  parser.enterRecursionRule(&context, state, JP::RuleExpression, 0);
  parser.setState(state);
  antlr4::FailedPredicateException failure(&parser, "precpred(_ctx, 14)");
  parser.getErrorHandler()->reportError(&parser, failure);
  // Leaves the rule again, so the parser no longer points to the context, which is a local
  // variable.
  parser.unrollRecursionContexts(nullptr);
  EXPECT_EQ(listener.errors, (std::vector<std::string>{"1:0 rule expression failed predicate: {precpred(_ctx, 14)}?"}));
}

// The parse road of the scan: UTF-16 input, the warning listener on lexer and parser, the
// start rule, the decision caches cleared.
extractors::Node parseFile(const std::string& text, const std::string& path) {
  // The stream made from the text is handed over by unique_ptr, so ownership passes through the
  // lambda into runGrammar. The path is needed for the start of the warning lines.
  return ParserUtils::parse(text, [&](std::unique_ptr<Utf16CharStream> input) {
    return ParserUtils::runGrammar<JavaLexer, JP>(std::move(input), path,
                                                  [](JP& parser) { return parser.compilationUnit(); });
  });
}

// What a token of a kept tree reads as, for comparing it with the lexer's own.
std::string described(const antlr4::Token* token) {
  // Gives index, type, line:column, start-stop and text. A file that opens with class gives index
  // 0, position 1:0 and range 0-4, with the type in between.
  return std::to_string(token->getTokenIndex()) + " " + std::to_string(token->getType()) + " " +
         std::to_string(token->getLine()) + ":" + std::to_string(token->getCharPositionInLine()) + " " +
         std::to_string(token->getStartIndex()) + "-" + std::to_string(token->getStopIndex()) + " '" +
         token->getText() + "'";
}

// The lexer on the thread's caches (and the edges it remembers in front of them) lexes as
// the runtime's own lexer does, also after its caches were emptied between two inputs.
TEST(JavaLexing, ThreadCachesLexAsThePlainLexer) {
  // Between them the texts cover operators, a string and a character with escapes, an annotation
  // type, a text block over several lines, and decimal, hexadecimal, octal and binary numbers.
  const std::vector<std::string> sources{
      "class A { int f(int[] a) { return a.length * 2 >>> 1; } } // end\n",
      "/* c */ @interface B { String v() default \"x\\ty\"; char c = '\\u0041'; long l = 0x1FL; }\n",
      "var s = \"\"\"\n  text block\n  \"\"\"; int x = 1_000 + 07 + 0b1;\n",
  };
  // The two runs differ only in the useThreadCaches call. Tokens are turned into strings inside
  // the lambda because their text is read from the input, which ends with it.
  auto lexed = [](const std::string& source, bool threadCaches) {
    antlr4::ANTLRInputStream input(source);
    JavaLexer lexer(&input);
    lexer.removeErrorListeners();
    if (threadCaches) antlr::useThreadCaches(lexer);
    std::vector<std::string> out;
    for (auto token = lexer.nextToken(); token->getType() != antlr4::Token::EOF; token = lexer.nextToken()) {
      out.push_back(described(token.get()));
    }
    return out;
  };
  // The second round lexes the same texts after the caches were emptied, so anything remembered
  // that still relied on the old states would show as a difference.
  for (int round = 0; round < 2; ++round) {
    for (const std::string& source : sources) EXPECT_EQ(lexed(source, true), lexed(source, false)) << source;
    antlr4::ANTLRInputStream empty("");
    JavaLexer lexer(&empty);
    antlr::useThreadCaches(lexer);
    // This lexer reads nothing. It is attached to the thread's caches just to empty them for the
    // lexers that come next.
    lexer.getInterpreter<antlr4::atn::LexerATNSimulator>()->clearDFA();
  }
}

// A kept tree reads slim copies of its tokens: every leaf, every rule's first and last
// token and every token label is one, and reads as the lexer's token did. A file error
// recovery mends (a conjured token) keeps that token too.
TEST(JavaParseRoad, KeptTreesReadSlimTokensAsTheLexerMadeThem) {
  // The first text is there for the token labels, the second makes recovery conjure a token, and
  // the third leaves a tree without any Java tokens.
  const std::vector<std::string> sources{
      "class A { int f(int[] a, Object o) { var b = -a[0] + a.length * 2; b++; boolean c = o instanceof String;\n"
      "  switch (k) { case RED: break; } return c ? b : 0; } }\n",
      "class B { void g() { int x = 1 } }\n",  // a ';' is missing
      "/* only */ // comments\n",
  };
  for (const std::string& source : sources) {
    ::testing::internal::CaptureStderr();
    extractors::Node root = parseFile(source, "Slim.java");
    ::testing::internal::GetCapturedStderr();
    ASSERT_NE(root, nullptr);
    // The lexer's default-channel tokens, by index.
    antlr4::ANTLRInputStream input(source + (source.ends_with("\n") ? "" : "\n"));
    JavaLexer lexer(&input);
    lexer.removeErrorListeners();
    antlr4::CommonTokenStream stream(&lexer);
    stream.fill();
    // Keyed by the index in the full stream, which also counts hidden tokens, so the keys have
    // gaps. The EOF token is on the default channel and is included.
    std::map<std::size_t, std::string> lexed;
    for (antlr4::Token* token : stream.getTokens()) {
      if (token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) lexed[token->getTokenIndex()] = described(token);
    }
    std::size_t leaves = 0, labels = 0;
    // A null token passes, as a rule may have no stop token or an unset label. The ASSERT inside
    // returns from this lambda only, and the walk goes on.
    auto check = [&](antlr4::Token* token, bool label) {
      if (!token) return;
      ASSERT_NE(dynamic_cast<SlimToken*>(token), nullptr) << described(token);
      // A token conjured by recovery has no index and no counterpart in the lexer's list, so only
      // its type is checked.
      if (token->getTokenIndex() != INVALID_INDEX) {
        // An index the lexer did not give makes the map return an empty string, and the comparison
        // fails as it should.
        EXPECT_EQ(described(token), lexed[token->getTokenIndex()]);
      }
      labels += label;
    };
    // An explicit stack instead of recursion; the order of the visits does not matter to the
    // checks.
    std::vector<antlr4::tree::ParseTree*> pending{root.get()};
    while (!pending.empty()) {
      antlr4::tree::ParseTree* node = pending.back();
      pending.pop_back();
      if (auto* leaf = dynamic_cast<antlr4::tree::TerminalNode*>(node)) {
        check(leaf->getSymbol(), false);
        // A leaf is its own slim token; only error recovery's nodes stay the runtime's.
        EXPECT_TRUE(typeid(*leaf) == typeid(SlimLeaf) || dynamic_cast<antlr4::tree::ErrorNode*>(leaf))
            << described(leaf->getSymbol());
        // For a leaf below the root the right side is false, so this demands that its parent is
        // set.
        EXPECT_EQ(leaf->parent == nullptr, node == root.get());
        ++leaves;
        continue;
      }
      auto* rule = dynamic_cast<antlr4::ParserRuleContext*>(node);
      ASSERT_NE(rule, nullptr);
      check(rule->start, false);
      check(rule->stop, false);
      // Collects the tokens of the direct children only, since a label must not point into a
      // deeper rule.
      std::vector<antlr4::Token*> children;
      for (auto* child : rule->children) {
        if (auto* leaf = dynamic_cast<antlr4::tree::TerminalNode*>(child)) children.push_back(leaf->getSymbol());
      }
      // A label is one of its rule's own leaves.
      auto label = [&](antlr4::Token* token) {
        if (!token) return;
        check(token, true);
        // Compares pointers, not text. A label that held a second copy of the token would read the
        // same and still fail here.
        EXPECT_NE(std::find(children.begin(), children.end(), token), children.end()) << described(token);
      };
      // Each labeled alternative has its own context class, so at most one of these casts succeeds
      // for a node. A token label added to the grammar needs its own line here to be checked.
      if (auto* e = dynamic_cast<JP::TernaryExpressionContext*>(rule)) label(e->bop);
      if (auto* e = dynamic_cast<JP::InstanceOfOperatorExpressionContext*>(rule)) label(e->bop);
      if (auto* e = dynamic_cast<JP::UnaryOperatorExpressionContext*>(rule)) label(e->prefix);
      if (auto* e = dynamic_cast<JP::PostIncrementDecrementOperatorExpressionContext*>(rule)) label(e->postfix);
      if (auto* e = dynamic_cast<JP::MemberReferenceExpressionContext*>(rule)) label(e->bop);
      if (auto* e = dynamic_cast<JP::BinaryOperatorExpressionContext*>(rule)) label(e->bop);
      if (auto* e = dynamic_cast<JP::SwitchLabelContext*>(rule)) label(e->enumConstantName);
      for (auto* child : node->children) pending.push_back(child);
    }
    // Without this, a tree with no leaves would pass the checks above unseen.
    EXPECT_GT(leaves, 0u);
    // The tree prints as the runtime's own leaves and tokens print it.
    ::testing::internal::CaptureStderr();
    Parse raw = parseUnit(source);
    ::testing::internal::GetCapturedStderr();
    // Both trees are printed through the same parser, which is needed only for the rule names.
    EXPECT_EQ(root->toStringTree(raw.parser.get()), raw.root->toStringTree(raw.parser.get()));
    EXPECT_EQ(root->getSourceInterval().toString(), raw.root->getSourceInterval().toString());
    // - + . * ++ instanceof ? (the case label parses as an expression)
    if (&source == &sources[0]) {
      // A null label passes silently above, so this count is what notices labels that got lost.
      EXPECT_EQ(labels, 7u);
    }
  }
}

// A labeled alternative replaces the node its rule began with; a finished parse keeps only
// the nodes its tree holds, and the tree reads as before.
TEST(JavaParseRoad, AFinishedParseKeepsOnlyItsTreesNodes) {
  Parse parse = parseUnit("class A { int f(int a) { return -a + a * 2 > 1 ? a.b().c : (int) a; } }\n");
  ASSERT_NE(parse.root, nullptr);
  // Printed before any node is dropped, to have something to compare the trimmed tree with.
  const std::string shape = parse.root->toStringTree(parse.parser.get());
  std::size_t nodes = 0;
  // Counts rule nodes and leaves alike, because nodesHeld is compared with the total.
  std::vector<antlr4::tree::ParseTree*> pending{parse.root};
  while (!pending.empty()) {
    antlr4::tree::ParseTree* node = pending.back();
    pending.pop_back();
    ++nodes;
    for (auto* child : node->children) pending.push_back(child);
  }
  // Taken before the trimming, so it still includes the nodes that labeled alternatives replaced.
  std::size_t made = parse.parser->nodesHeld();
  EXPECT_GT(made, nodes);  // the expressions' first nodes
  parse.parser->dropUnreachableNodes(parse.root);
  // Equality checks both directions: a higher number means leftovers, a lower one means that a
  // node of the tree was given up.
  EXPECT_EQ(parse.parser->nodesHeld(), nodes);
  EXPECT_EQ(parse.root->toStringTree(parse.parser.get()), shape);
  // Nothing more to give up the second time.
  parse.parser->dropUnreachableNodes(parse.root);
  EXPECT_EQ(parse.parser->nodesHeld(), nodes);
}

// Covers one error from the parser and one from the lexer, in the exact form of the printed lines.
TEST(JavaParseRoad, SyntaxErrorsBecomeWarningLinesAndTheTreeStays) {
  ::testing::internal::CaptureStderr();
  extractors::Node root = parseFile("package p; import a.b class A {}\n# class B {}", "src/A.java");
  // Capturing ends before the first expectation, so the text can be compared and later output goes
  // to stderr again.
  std::string warnings = ::testing::internal::GetCapturedStderr();
  // The import ends without a semicolon, and class at column 22 is the token that does not fit.
  // Tokens are fetched as the parser needs them, so this line comes before the lexer's complaint
  // about the second line.
  EXPECT_EQ(warnings,
            "[PARSE WARNING] src/A.java:1:22 mismatched input 'class' expecting {';', '.'}\n"
            "[PARSE WARNING] src/A.java:2:0 token recognition error at: '#'\n");
  ASSERT_TRUE(root);
  auto classes = all<JP::ClassDeclarationContext>(root.get());
  // Neither error costs a class: A follows the broken import and B the unknown character, and both
  // are in the tree.
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[1]->getStart()->getLine(), 2u);
}

TEST(JavaParseRoad, EmptyAndCommentOnlyFilesParseQuietly) {
  for (std::string text : {"", "// nothing here", "/* a */\n\n// b\n"}) {
    ::testing::internal::CaptureStderr();
    extractors::Node root = parseFile(text, "Empty.java");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << text;
    ASSERT_TRUE(root);
    // Comments are hidden and never enter the tree, so the single child is the EOF leaf.
    EXPECT_EQ(root->children.size(), 1u);
  }
}

TEST(JavaParseRoad, NonBmpTextGivesUtf16Columns) {
  ::testing::internal::CaptureStderr();
  // U+1F600 before the error takes two columns; as a letter it may start a name.
  extractors::Node root =
      parseFile("/* \xF0\x9F\x98\x80 */ class A { int \xF0\x9F\x98\x80x = 1; int y = ; }", "B.java");
  std::string warnings = ::testing::internal::GetCapturedStderr();
  // The two characters outside the basic plane take two columns each, which puts the second '=' at
  // 38. Counted in code points it would be 36.
  EXPECT_EQ(warnings, "[PARSE WARNING] B.java:1:38 extraneous input '=' expecting ';'\n");
  auto* field = first<JP::FieldDeclarationContext>(root.get());
  auto* name = field->variableDeclarators()->variableDeclarator(0)->variableDeclaratorId()->identifier();
  EXPECT_EQ(name->getText(), "\xF0\x9F\x98\x80x");
  // One such character precedes the name, in the comment, so the name starts at 23 rather than 22.
  EXPECT_EQ(name->getStart()->getCharPositionInLine(), 23u);
}

TEST(JavaParseRoad, ByteOrderMarkKeepsThePackageDeclaration) {
  ::testing::internal::CaptureStderr();
  extractors::Node root = parseFile("\xEF\xBB\xBFpackage p;\nimport a.B;\nclass A {}", "Bom.java");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  auto* unit = dynamic_cast<JP::CompilationUnitContext*>(root.get());
  ASSERT_NE(unit->packageDeclaration(), nullptr);
  // The mark is three bytes in the file but one UTF-16 unit, which takes column 0 and moves the
  // keyword to column 1.
  EXPECT_EQ(unit->packageDeclaration()->getStart()->getCharPositionInLine(), 1u);
  EXPECT_EQ(unit->importDeclaration().size(), 1u);
}

// A file that cannot be opened gives an empty string, not an error, so a caller that depends on
// the content has to check for that.
std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(TOLVANE_TEST_DIR) + "/antlr/java/fixtures/" + name, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

TEST(JavaParseRoad, ModernSampleParsesWithoutWarnings) {
  std::string sample = readFixture("Modern.java");
  // An empty text also parses without warnings, so a missing fixture must stop the test here.
  ASSERT_FALSE(sample.empty());
  ::testing::internal::CaptureStderr();
  extractors::Node root = parseFile(sample, "Modern.java");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  // Shows that the newer constructs were really recognised as such and not just passed over
  // quietly.
  EXPECT_FALSE(all<JP::RecordDeclarationContext>(root.get()).empty());
  EXPECT_FALSE(all<JP::SwitchLabeledRuleContext>(root.get()).empty());
}

// Threads parse side by side over the one prediction cache of the process while it is
// emptied under them (the reference road empties it after every file): every tree is the
// one a lone parse gives.
TEST(JavaParseRoad, ThreadsShareThePredictionCache) {
  std::vector<std::string> sources{readFixture("Modern.java")};
  // Twelve small classes that differ in names and numbers, full of conditionals, casts, call
  // chains and lambdas. With the fixture they make 13 texts.
  for (int i = 0; i < 12; ++i) {
    std::string n = std::to_string(i);
    sources.push_back("class C" + n + " { Object f(int a) { return a > " + n + " ? java.util.List.of(a, -a) : (Object) x" + n +
                      ".y().z[a++]; }\n  void g() { for (int i = 0; i < " + n + "; i++) { h(i -> i * " + n +
                      ", (a, b) -> { return a + b; }); } } }\n");
  }
  Parse namer = parseUnit("class N {}");  // its parser names the rules in printed trees
  // Worked out on this thread before the others start, so the expected trees come from parses that
  // nothing disturbed.
  std::vector<std::string> expected;
  for (const std::string& source : sources) {
    Parse lone = parseUnit(source);
    expected.push_back(lone.root->toStringTree(namer.parser.get()));
  }
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it. The rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (std::size_t round = 0; round < 3 && !failed; ++round) {
        for (std::size_t i = 0; i < sources.size(); ++i) {
          // Spreads the starting points over the 13 texts: in round 0 the threads begin at 0, 5,
          // 10, 2, 7, 12, 4 and 9, so they work on different texts at the same time.
          std::size_t at = (i + t * 5 + round) % sources.size();
          // One thread switches roads as it goes: the others predict while it empties the cache.
          if (t == 0) ParserUtils::setReferenceParsing(i % 3 == 0);
          extractors::Node root = parseFile(sources[at], "Shared.java");
          // A thread only sets the flag, and the expectation follows on the test's own thread
          // after the join. A set flag also keeps the threads from starting another round.
          if (!root || root->toStringTree(namer.parser.get()) != expected[at]) failed = true;
        }
      }
      if (t == 0) ParserUtils::setReferenceParsing(false);
    });
  }
  for (auto& thread : threads) thread.join();
  // Leaves the switch off for the tests that run after this one.
  ParserUtils::setReferenceParsing(false);
  EXPECT_FALSE(failed);
}

TEST(JavaParseRoad, ClearedCachesGiveTheSameTree) {
  std::string sample = readFixture("Modern.java");
  Parse first = parseUnit(sample);
  std::string shape = first.root->toStringTree(first.parser.get());
  // parseUnit has already cleared the caches when it returns, so no decision may still hold a
  // state.
  for (const auto& dfa : first.parser->getInterpreter<antlr4::atn::ParserATNSimulator>()->decisionToDFA) {
    EXPECT_TRUE(dfa.states.empty());
  }
  // This parse starts from empty caches again and has to predict everything anew.
  Parse again = parseUnit(sample);
  EXPECT_EQ(again.root->toStringTree(again.parser.get()), shape);
}

using tolvane::testing::kDefaultStack;
using tolvane::testing::onStack;

// Reserves the full size first, as the callers ask for up to 100000 pieces.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Puts statements where the grammar accepts them. The class, the method and its block add a few
// levels of nesting of their own.
std::string inMethod(const std::string& body) { return "class A { void f() { " + body + " } }"; }

TEST(JavaNesting, TooDeepFailsWithStackOverflowError) {
  // Meant to lie far beyond the accepted depth, so that the parse must end in a Failure and not in
  // a crash of the process.
  const std::size_t n = 100000;
  // Each input nests through different rules. The type arguments are there because prediction
  // walks into them before any rule does, so the depth has to be noticed there too.
  std::vector<std::pair<std::string, std::string>> inputs{
      {"parentheses", inMethod("int x = " + repeat("(", n) + "1" + repeat(")", n) + ";")},
      {"type arguments, met by prediction first", inMethod("a" + repeat("<a", n) + repeat(">", n) + " x;")},
      {"blocks", inMethod(repeat("{", n) + repeat("}", n))},
      {"classes", "class A {" + repeat(" class B {", n) + repeat("}", n) + "}"}};
  for (const auto& [what, text] : inputs) {
    // Stays empty if nothing is thrown, so an input that parses to the end fails the comparison
    // below.
    std::string kind;
    onStack(kDefaultStack, [&] {
      try {
        Parse parse = parseUnit(text);
      } catch (const platform::Failure& failure) {
        kind = failure.kind();
      }
    });
    EXPECT_EQ(kind, platform::kStackOverflow) << what;
  }
  // The grammar's shared state is intact for the next file.
  EXPECT_TRUE(parseUnit(readFixture("Modern.java")).errors().empty());
}

// The counterpart of the test above: nesting just under the limit must get through without
// exhausting the stack it is given.
TEST(JavaNesting, DeepestAcceptedNestingFitsTheDefaultStack) {
  struct Case {
    std::string what;
    std::string text;
    std::size_t stack;
    bool clean;
  };
  // The 40 levels held back leave room for the rules around and below the repeated part, such as
  // class, method, block, declaration and the innermost expression.
  std::size_t limit = JavaParserBase::kMaxDepth - 40;
  // The space after each minus matters, since two in a row would lex as '--'. The second case
  // lacks its operand, so the error is met and recovered from at the deepest point.
  std::vector<Case> cases{
      {"prefix operators", inMethod("int x = " + repeat("- ", limit) + "1;"), kDefaultStack, true},
      {"prefix operators, recovering", inMethod("int x = " + repeat("- ", limit) + ";"), kDefaultStack, false},
      // Right-nested conditionals cost the most stack per level (the parser's frame and
      // prediction's walk back out of them) and take long to predict: half the levels
      // on half the stack stand for the whole.
      {"conditionals", inMethod("x = " + repeat("a ? b : ", limit / 2) + "c;"), kDefaultStack / 2, true}};
  for (const Case& c : cases) {
    std::vector<std::string> errors;
    // The errors are copied out, because the Parse they belong to ends inside the lambda.
    onStack(c.stack, [&] { errors = parseUnit(c.text).errors(); });
    EXPECT_EQ(errors.empty(), c.clean) << c.what;
  }
}

}  // namespace
}  // namespace tolvane::check::antlr::java::test
