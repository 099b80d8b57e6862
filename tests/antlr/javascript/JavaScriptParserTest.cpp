/*
 * Parses JavaScript sources and checks the trees, the error messages and the behaviour on very
 * deep input. A test builds a Parse from the text, calls program() and then reads the returned
 * root and errors.messages; the Parse stays in scope as long as nodes of its tree are read. The
 * helpers turn trees into something easy to compare: find and count look for node types,
 * statementKinds lists the top statements, and outline and shape give strings. Tables of cases pin
 * grouping, acceptance and newer syntax, and single tests cover semicolons, recovery and nesting.
 */
#include <gtest/gtest.h>

#include <deque>

#include "JsTestSupport.h"
#include "antlr/OnStack.h"
#include "TestNames.h"
#include "check/platform/Failure.h"

namespace tolvane::check::antlr::javascript {
namespace {

using testing::Parse;
using testing::shape;
using testing::typeName;
using P = JavaScriptParser;
using testnames::literal;
using testnames::namedAfter;

// The first node of type T, breadth first.
template <class T>
T* find(antlr4::tree::ParseTree* root) {
  std::deque<antlr4::tree::ParseTree*> pending{root};
  while (!pending.empty()) {
    auto* node = pending.front();
    pending.pop_front();
    // The cast also accepts classes derived from T, so asking for a rule's own context finds its
    // labelled alternatives too. The node is tested before its children are queued, so the root
    // itself can be the hit, and of two hits the one nearer the root wins, then the one further
    // left. If there is none the result is null, which callers have to check before using it.
    if (auto* hit = dynamic_cast<T*>(node)) return hit;
    for (auto* child : node->children) pending.push_back(child);
  }
  return nullptr;
}

// Counts the nodes of type T in the whole tree, the root included. The search goes on below a hit,
// so a T inside another T counts as well.
template <class T>
std::size_t count(antlr4::tree::ParseTree* root) {
  std::size_t n = 0;
  std::deque<antlr4::tree::ParseTree*> pending{root};
  while (!pending.empty()) {
    auto* node = pending.front();
    pending.pop_front();
    if (dynamic_cast<T*>(node)) ++n;
    for (auto* child : node->children) pending.push_back(child);
  }
  return n;
}

// The statements directly under the program, by node type of their one child.
std::vector<std::string> statementKinds(P::ProgramContext* root) {
  std::vector<std::string> kinds;
  // An empty program has no sourceElements node at all, so this gives an empty list and not a null
  // access.
  if (!root->sourceElements()) return kinds;
  for (auto* element : root->sourceElements()->sourceElement()) {
    auto* statement = element->statement();
    // A "?" holds the place of an element without a usable statement. The list so keeps one entry
    // per element, and its positions match those in the source.
    kinds.push_back(statement && !statement->children.empty() ? typeName(statement->children[0]) : "?");
  }
  return kinds;
}

// A one-line expression and the string that shape must give for it: the node type with its
// operands in brackets, and plain names as their own text.
struct ShapeCase {
  const char* source;
  const char* tree;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << literal(c.source) << " groups as " << c.tree; }

// Named after the grouping, which tells the cases apart better than their sources ("a - b - c",
// "a + b * c") do: "Additive_a_Multiplicative_b_c".
std::string describe(const ShapeCase& c) {
  // Each round erases the ten letters of "Expression" and searches on from the same place, because
  // the rest of the text has moved up to it. "AdditiveExpression(a,MultiplicativeExpression(b,c))"
  // becomes "Additive(a,Multiplicative(b,c))".
  std::string tree = c.tree;
  for (auto at = tree.find("Expression"); at != std::string::npos; at = tree.find("Expression", at)) {
    tree.erase(at, 10);
  }
  return tree;
}

class ExpressionShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ExpressionShape, GroupsAsTheLevelsSay) {
  Parse parse(std::string(GetParam().source) + "\n");
  auto* root = parse.program();
  // Comparing with an empty list, where empty() would do, makes GoogleTest print the messages
  // themselves when there are any.
  EXPECT_EQ(parse.errors.messages, std::vector<std::string>{});
  auto* statement = find<P::ExpressionStatementContext>(root);
  // This has to stop the test, since the next line goes through the pointer.
  ASSERT_NE(statement, nullptr);
  EXPECT_EQ(shape(statement->expressionSequence()), GetParam().tree) << GetParam().source;
}

// The expected trees follow the order of the grammar's levels, which is not that of the language
// everywhere. Conditionals group to the left, so "a ? b : c ? d : e" takes the first one as the
// condition of the second. '=' binds tighter than '+=', and a template takes the whole sum or
// assignment before it as its tag. A change in the order of the alternatives shows up here first.
const ShapeCase kLevels[] = {
    ShapeCase{"a - b - c", "AdditiveExpression(AdditiveExpression(a,b),c)"},
    ShapeCase{"a + b * c", "AdditiveExpression(a,MultiplicativeExpression(b,c))"},
    ShapeCase{"a ** b ** c", "PowerExpression(a,PowerExpression(b,c))"},
    ShapeCase{"a = b = c", "AssignmentExpression(a,AssignmentExpression(b,c))"},
    ShapeCase{"a += b = c", "AssignmentOperatorExpression(a,AssignmentExpression(b,c))"},
    ShapeCase{"a = b += c", "AssignmentOperatorExpression(AssignmentExpression(a,b),c)"},
    ShapeCase{"a ? b : c ? d : e", "TernaryExpression(TernaryExpression(a,b,c),d,e)"},
    ShapeCase{"a ? b : c = d", "AssignmentExpression(TernaryExpression(a,b,c),d)"},
    ShapeCase{"a ?? b + c", "CoalesceExpression(a,AdditiveExpression(b,c))"},
    ShapeCase{"a ?? b || c", "LogicalOrExpression(CoalesceExpression(a,b),c)"},
    ShapeCase{"a in b instanceof c", "InExpression(a,InstanceofExpression(b,c))"},
    ShapeCase{"-a ** b", "PowerExpression(UnaryMinusExpression(a),b)"},
    ShapeCase{"delete a.b", "DeleteExpression(MemberDotExpression(a,b))"},
    ShapeCase{"typeof a + b", "AdditiveExpression(TypeofExpression(a),b)"},
    // A braced arrow body that reads as an object literal is one.
    ShapeCase{"x => { f() }", "FunctionExpression(ObjectLiteralExpression(ArgumentsExpression(f,arguments)))"},
    ShapeCase{"async x => await f()", "FunctionExpression(AwaitExpression(ArgumentsExpression(f,arguments)))"},
    ShapeCase{"a.b.c(x)", "ArgumentsExpression(MemberDotExpression(MemberDotExpression(a,b),c),arguments)"},
    ShapeCase{"new Foo(x)", "NewExpression(ArgumentsExpression(Foo,arguments))"},
    ShapeCase{"new a.B(x).c",
              "NewExpression(MemberDotExpression(ArgumentsExpression(MemberDotExpression(a,B),arguments),c))"},
    ShapeCase{"new Foo", "NewExpression(Foo)"},
    ShapeCase{"new.target", "MetaExpression()"},
    ShapeCase{"import('m')", "ImportExpression('m')"},
    ShapeCase{"a + tag`t`", "TemplateStringExpression(AdditiveExpression(a,tag))"},
    ShapeCase{"x = tag`t`", "TemplateStringExpression(AssignmentExpression(x,tag))"},
    ShapeCase{"(a, b)", "ParenthesizedExpression(a,b)"},
    ShapeCase{"a?.b", "MemberDotExpression(a,b)"},
    ShapeCase{"this.#b", "MemberDotExpression(ThisExpression(),b)"},
    ShapeCase{"x.class + x.null + x.true", "AdditiveExpression(AdditiveExpression(MemberDotExpression(x,class),"
                                           "MemberDotExpression(x,null)),MemberDotExpression(x,true))"},
    ShapeCase{"a[b, c]", "MemberIndexExpression(a,b,c)"},
    ShapeCase{"x++ - --y", "AdditiveExpression(PostIncrementExpression(x),PreDecreaseExpression(y))"}};
INSTANTIATE_TEST_SUITE_P(Levels, ExpressionShape, ::testing::ValuesIn(kLevels), namedAfter(kLevels, describe));

TEST(JavaScriptParser, AwaitCallAndOptionalChainParts) {
  Parse parse("async function f() { await g() }\nx = a?.b\n");
  auto* root = parse.program();
  EXPECT_TRUE(parse.errors.messages.empty());
  // The call lies inside the await and not the other way round, so await applies to the result of
  // g().
  EXPECT_EQ(shape(find<P::AwaitExpressionContext>(root)), "AwaitExpression(ArgumentsExpression(g,arguments))");
  auto* member = find<P::MemberDotExpressionContext>(root);
  ASSERT_NE(member, nullptr);
  // Before a name, "?." arrives as the two tokens '?' and '.', so the '?' is a child of its own
  // between the object and the dot. Code that counts children has to allow for it.
  EXPECT_EQ(member->children[1]->getText(), "?");
  EXPECT_EQ(member->identifierName()->getText(), "b");
}

// The count serves only as zero or not zero: the test asks whether there was an error, not how
// many, so 1 stands for at least one.
struct ErrorCase {
  const char* source;
  std::size_t errors;
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
  *out << literal(c.source) << (c.errors > 0 ? " rejected" : " accepted");
}

// The empty source is tested by its first character and gets words of its own, since a test name
// cannot be made from no text.
std::string describe(const ErrorCase& c) { return *c.source ? c.source : "empty input"; }

class SyntaxErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(SyntaxErrors, CountAsTheGrammarDecides) {
  Parse parse(GetParam().source);
  parse.program();
  // Both sides are reduced to yes or no. Recovery may add further messages after the first, and a
  // case should not break when their number changes.
  EXPECT_EQ(parse.errors.messages.size() > 0, GetParam().errors > 0) << GetParam().source;
}

// The first two sources fail because a second statement follows on the same line without a
// semicolon. The last one fails for the same reason: an async function at statement level is read
// as an expression statement, as StatementChoices shows, and so needs an end before g().
const ErrorCase kRejected[] = {
    ErrorCase{"x = 1 y = 2\n", 1}, ErrorCase{"do x(); while (y) z()\n", 1},
    ErrorCase{"f(,);\n", 1}, ErrorCase{"x = [a b];\n", 1}, ErrorCase{"x = {a,,b};\n", 1},
    ErrorCase{"((...a,) => a);\n", 1}, ErrorCase{"((a,,) => a);\n", 1}, ErrorCase{"export *;\n", 1},
    // Still refused: an optional call with a blank after '?.', a call of a function named async.
    ErrorCase{"a?. (x);\n", 1}, ErrorCase{"async (x);\n", 1}, ErrorCase{"}\n", 1},
    ErrorCase{"try {}\n", 1}, ErrorCase{"switch (x) { default: default: }\n", 1},
    ErrorCase{"x = { 1n: 2 };\n", 1}, ErrorCase{"async function f(){} g();\n", 1}};
INSTANTIATE_TEST_SUITE_P(Rejected, SyntaxErrors, ::testing::ValuesIn(kRejected), namedAfter(kRejected, describe));

// The grammar takes more than the language does, and these cases hold it to that: "x = {,}", a
// namespace import without a name and a default import renamed with as all pass. Others pin where
// a statement may end without a semicolon: at a '}', at the end of the input, or at a line feed.
const ErrorCase kAccepted[] = {
    ErrorCase{"", 0}, ErrorCase{"{ x = 1 }\n", 0}, ErrorCase{"x = 1", 0},
    ErrorCase{"do x(); while (y)\nz()\n", 0}, ErrorCase{"obj.from; x = { from: 1 };\n", 0},
    ErrorCase{"f(a,);\n", 0}, ErrorCase{"x = [,,a,,b,];\n", 0}, ErrorCase{"x = {,};\n", 0},
    ErrorCase{"export { a }\nexport { b } from 'm'\n", 0},
    ErrorCase{"export const a = 1;\nexport default function () {}\n", 0},
    ErrorCase{"import x, * as ns from 'm'; import { default as d, a, } from 's'; import 'q';\n", 0},
    ErrorCase{"import * from 'm'; import x as y from 'm'; import {} from 'm';\n", 0},
    ErrorCase{"try {} catch {}\ntry {} catch ({ a, b }) {} finally {}\n", 0},
    ErrorCase{"for (;;) {}\nfor (let x = 0; x < 3; x++) y();\nfor await (const x of y) {}\n", 0},
    ErrorCase{"lbl: for (;;) { continue lbl; }\n", 0}, ErrorCase{"debugger\n", 0},
    ErrorCase{"class A extends B { #x = 1; #m() {} *#g() {} static async *m() {} }\n", 0},
    ErrorCase{"#!/usr/bin/env node\nx()\n", 0},
    ErrorCase{"a?.[0];\n", 0}, ErrorCase{"a?.(x);\n", 0}, ErrorCase{"const from = 1;\n", 0},
    ErrorCase{"class A { x; }\n", 0}, ErrorCase{"class A { static x = 1 }\n", 0}, ErrorCase{"((a,) => a);\n", 0},
    ErrorCase{"class A {\n  x\n  m() {}\n}\n", 0}, ErrorCase{"const async = 1;\n", 0},
    ErrorCase{"import('m', { with: { type: 'json' } });\n", 0}, ErrorCase{"export { a }; export { b };\n", 0},
    ErrorCase{"function* g() { const x = yield y; f(); }\n", 0},
    // Names that stay keywords, and a field name that the next line cannot end.
    ErrorCase{"let [a] = b;\n", 0}, ErrorCase{"class A {\n  get\n  x() {}\n}\n", 0}};
INSTANTIATE_TEST_SUITE_P(Accepted, SyntaxErrors, ::testing::ValuesIn(kAccepted), namedAfter(kAccepted, describe));

// A node as its children: tokens by their text, rule nodes by their type, with the text of a
// rule node that holds a single token ("IdentifierExpression:a").
std::string outline(antlr4::tree::ParseTree* node) {
  std::string out;
  // Only the direct children are shown, so a difference deeper in the tree does not reach the
  // string. A child without children, such as an Eos that matched no token, appears as its bare
  // type name.
  for (auto* child : node->children) {
    if (!out.empty()) out += ' ';
    if (dynamic_cast<antlr4::tree::TerminalNode*>(child)) {
      out += child->getText();
      continue;
    }
    out += typeName(child);
    // The text is added only if the token is the direct and only child. A property named by a
    // string therefore reads "PropertyName:'d'", while one named by a plain word has another rule
    // node in between and stays "PropertyName".
    if (child->children.size() == 1 && dynamic_cast<antlr4::tree::TerminalNode*>(child->children[0])) {
      out += ":" + child->getText();
    }
  }
  return out;
}

// Constructs of today's JavaScript, each with the outlines of the nodes of one type that
// show how it reads, in document order.
struct ConstructCase {
  // Used as it is for the test's name, so it must be unique in the table and made of letters,
  // digits and underscores only.
  const char* name;
  const char* source;
  // Compared with what typeName gives, which is the class name without "Context".
  const char* nodeType;
  std::vector<std::string> outlines;
};

void PrintTo(const ConstructCase& c, std::ostream* out) { *out << c.name << ": " << literal(c.source); }

class Constructs : public ::testing::TestWithParam<ConstructCase> {};

TEST_P(Constructs, ParseWithoutWarningsAsTheyRead) {
  const ConstructCase& c = GetParam();
  Parse parse(c.source);
  auto* root = parse.program();
  EXPECT_EQ(parse.errors.messages, std::vector<std::string>{});
  std::vector<std::string> outlines;
  // The walk takes in each rule node of the tree, nested ones included, and the whole list is
  // compared at the end. A node too many, for example a field read as two elements, fails the case
  // just as a missing one does.
  for (auto* node : antlr::testing::all<antlr4::ParserRuleContext>(root)) {
    if (typeName(node) == c.nodeType) outlines.push_back(outline(node));
  }
  EXPECT_EQ(outlines, c.outlines);
}

// Some lists are shorter or longer than the source suggests. In ClassFields the ';' after an
// initialised field is an element of its own, "EmptyStatement:;", while the ';' after a plain
// field belongs to the field. In NumericSeparators seven numbers give six outlines, because 1_0n
// is not a NumericLiteral node. In NestedTemplate the tagged template is missing, as it does not
// come under Literal.
const ConstructCase kConstructs[] = {
    {"TrailingCommaInParameters", "function f(a, b,) {}\nconst g = (a,) => a;\nclass C { m(x, y = 1,) {} }\n",
     "FormalParameterList",
     {"FormalParameterArg , FormalParameterArg ,", "FormalParameterArg ,", "FormalParameterArg , FormalParameterArg ,"}},
    {"LogicalAssignment", "a ?\?= b;\nc ||= d;\ne.f &&= g;\n", "AssignmentOperatorExpression",
     {"IdentifierExpression:a AssignmentOperator:?\?= IdentifierExpression:b",
      "IdentifierExpression:c AssignmentOperator:||= IdentifierExpression:d",
      "MemberDotExpression AssignmentOperator:&&= IdentifierExpression:g"}},
    {"ClassFields",
     "class A {\n  x;\n  static y;\n  #p;\n  static #q\n  #r\n  s = 1\n  static t = 2;\n  static #u = 3\n"
     "  static { init(); }\n  #m() {}\n  #w\n  run() {}\n  #v }\n",
     "ClassElement",
     {"x ;", "static y ;", "# p ;", "static # q", "# r", "PropertyName = LiteralExpression",
      "static PropertyName = LiteralExpression", "EmptyStatement:;", "static # PropertyName = LiteralExpression",
      "static Block", "MethodDefinition", "# w", "MethodDefinition", "# v"}},
    // A private field named get or set before a name on the next line keeps the older
    // reading, an accessor; before anything else it is a field.
    {"PrivateFieldNamedGet", "class A {\n  #get\n  x() {}\n  #set\n  #y\n}\n", "ClassElement",
     {"MethodDefinition", "# set", "# y"}},
    {"PrivateNameBeforeIn", "class A { #p = 1; static has(o) { return #p in o && o.#p > 0; } }\n", "InExpression",
     {"PrivateNameExpression in IdentifierExpression:o"}},
    {"PrivateAccessors", "class A { get #x() { return 1; } set #x(v) {} static get #y() { return 2; } }\n",
     "MethodDefinition",
     {"Getter ( ) { FunctionBody }", "Setter ( FormalParameterList ) { FunctionBody }", "Getter ( ) { FunctionBody }"}},
    {"OptionalCallAndIndex", "a?.(x);\nb?.[0];\nc.d?.(e)?.[f];\n", "Arguments", {"?.( Argument )", "?.( Argument )"}},
    {"OptionalIndex", "b?.[0];\nc.d?.(e)?.[f];\n", "MemberIndexExpression",
     {"IdentifierExpression:b ?.[ ExpressionSequence ]", "ArgumentsExpression ?.[ ExpressionSequence ]"}},
    {"ImportMeta", "const u = import.meta.url;\n", "MetaExpression", {"import . meta"}},
    {"DynamicImport", "import('m').then(f);\nasync function g() { return await import(`./${x}.js`); }\n",
     "ImportExpression", {"import ( LiteralExpression )", "import ( LiteralExpression )"}},
    {"NestedTemplate", "x = `a ${ `b ${c}` } d`;\ntag`e${ `f` }`;\n", "Literal",
     {"`a ${ `b ${c}` } d`"}},
    {"NumericSeparators", "x = [1_000_000, 0xff_ff, 0b1010_0101, 0o7_7, 1_0n, .5_5, 1e1_0];\n", "NumericLiteral",
     {"1_000_000", "0xff_ff", "0b1010_0101", "0o7_7", ".5_5", "1e1_0"}},
    {"RegularExpressionFlags", "x = [/a/d, /b/s, /[\\p{L}--[a-z]]/v, /c/dgimsuy];\n", "Literal",
     {"/a/d", "/b/s", "/[\\p{L}--[a-z]]/v", "/c/dgimsuy"}},
    {"HashBangLine", "#!/usr/bin/env node\n'use strict';\nmain();\n", "Program",
     {"#!/usr/bin/env node SourceElements <EOF>"}},
    {"FromAndAsAsNames", "function f(from, as) { const to = from; return as; }\n", "Assignable",
     {"from", "as", "to"}},
    {"AsyncGenerators",
     "'use strict';\nclass A {\n  async *stream(r) { for await (const x of r) { yield x; } }\n  *ids() { yield 1; }\n}\n"
     "const o = { async *g() { yield* h(); }, *k() { yield; } };\n",
     "YieldStatement",
     {"yield ExpressionSequence Eos:;", "yield ExpressionSequence Eos:;", "yield * ExpressionSequence Eos:;",
      "yield Eos:;"}},
    // Outside strict code a yield before an operand that no name takes is the keyword; before
    // a line break, '*', '(' or '[' it keeps the reading as a name.
    {"SloppyYield", "function* g() { const x = yield y; yield\nz; yield* w; yield(v); }\n", "YieldStatement",
     {"yield ExpressionSequence Eos:;"}},
    {"FieldsNamedOtherwise", "class A {\n  [k];\n  'a b';\n  1\n  ['c'] = 2;\n  'd' = 3\n  static [e];\n  async;\n}\n",
     "ClassElement",
     {"[ IdentifierExpression:k ] Eos:;", "'a b' Eos:;", "NumericLiteral:1 Eos", "PropertyName = LiteralExpression",
      "EmptyStatement:;", "PropertyName:'d' = LiteralExpression", "static [ IdentifierExpression:e ] Eos:;",
      "async Eos:;"}},
    // A plain word that a line break or '}' ends; 'get' before a line break still starts a getter.
    {"FieldsEndedByALineBreak", "class A {\n  x\n  static y\n  get\n  n() {}\n  z = 1\n  w }\n", "ClassElement",
     {"x", "static y", "MethodDefinition", "PropertyName = LiteralExpression", "w"}},
    {"ContextualNames",
     "function f(env, value, async) { if (async) return { async: async }; }\nvar let = 2, await = let + 1;\n"
     "const g = async => async.x;\n",
     "IdentifierExpression", {"async", "async", "let", "async"}},
    {"ImportAttributes",
     "import data from './d.json' with { type: 'json' };\nexport { x } from './x.js' with { type: 'json' };\n"
     "const m = import('./m.json', { with: { type: 'json' } });\n",
     "ImportFrom", {"from './d.json' with ObjectLiteral", "from './x.js' with ObjectLiteral"}}};
INSTANTIATE_TEST_SUITE_P(Today, Constructs, ::testing::ValuesIn(kConstructs),
                         [](const auto& info) { return std::string(info.param.name); });

// The trees the new alternatives give where they nest into older ones.
TEST(JavaScriptParser, ConstructsNestIntoTheNearestOlderNodes) {
  Parse parse(
      "a?.(x);\nb?.[0];\nc.d?.(e)?.[f];\n"
      "class A { static has(o) { return #p in o; } }\n"
      "x = from + as;\n");
  auto* root = parse.program();
  EXPECT_EQ(parse.errors.messages, std::vector<std::string>{});
  std::vector<std::string> shapes;
  // There are four expression statements here. The "#p in o" stands in a return statement, so it
  // is not in this list and is looked up by itself further down.
  for (auto* statement : antlr::testing::all<P::ExpressionStatementContext>(root)) {
    shapes.push_back(shape(statement->expressionSequence()));
  }
  EXPECT_EQ(shapes, (std::vector<std::string>{
                        "ArgumentsExpression(a,arguments)", "MemberIndexExpression(b,0)",
                        "MemberIndexExpression(ArgumentsExpression(MemberDotExpression(c,d),arguments),f)",
                        "AssignmentExpression(x,AdditiveExpression(from,as))"}));
  // The optional call's '(' keeps its text, so that the call reads as written.
  auto* call = find<P::ArgumentsExpressionContext>(root);
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->arguments()->getText(), "?.(x)");
  EXPECT_EQ(call->singleExpression()->getText(), "a");
  auto* in = find<P::InExpressionContext>(root);
  ASSERT_NE(in, nullptr);
  // The private name has a node type of its own on the left of in, where a bare '#p' is not an
  // ordinary expression.
  EXPECT_EQ(typeName(in->singleExpression(0)), "PrivateNameExpression");
  EXPECT_EQ(in->singleExpression(0)->getText(), "#p");
}

// The type the base parser gives a word before the parse, from the tokens around it; a
// second run changes nothing.
TEST(JavaScriptParser, WordsTakeTheTypeTheirNeighboursShow) {
  struct Case {
    const char* source;
    // Counted from 0 and without blanks, line feeds and comments. In "f(async);" the tokens f and
    // '(' come first, so async is word 2.
    std::size_t word;  // among the default-channel tokens
    std::size_t type;
  };
  // The rows come in pairs that differ in one neighbour. "await (y)" keeps the keyword while
  // "await.y" makes it a name, and "yield x" is the keyword while "yield(x)" is not. For fields, x
  // before a line feed and another member becomes a FieldName, but not if the next line begins
  // with '=' or '(', nor inside an object literal or a method body.
  const Case cases[] = {
      {"f(async);", 2, P::ContextualName},
      {"x = { async: async };", 3, P::ContextualName},
      {"async function f() {}", 0, P::Async},
      {"x = async y => y;", 2, P::Async},
      {"x = async (y) => y;", 2, P::Async},
      {"x = { async *g() {} };", 3, P::Async},
      {"x = await y;", 2, P::Await},
      {"x = await (y);", 2, P::Await},
      {"x = await + 1;", 2, P::Await},
      {"x = await.y;", 2, P::ContextualName},
      {"let x;", 0, P::Let},
      {"let [a] = b;", 0, P::Let},
      {"let = 1;", 0, P::ContextualName},
      {"let(x);", 0, P::ContextualName},
      {"yield x;", 0, P::Yield},
      {"yield 1;", 0, P::Yield},
      {"yield* x;", 0, P::Identifier},
      {"yield(x);", 0, P::Identifier},
      {"yield\nx;", 0, P::Identifier},
      {"a.yield x;", 2, P::Identifier},
      {"class A {\n  x\n  m() {}\n}", 3, P::FieldName},
      {"class A {\n  static x }", 4, P::FieldName},
      {"class A {\n  get\n  x() {}\n}", 3, P::Identifier},
      {"class A {\n  x\n  = 1\n}", 3, P::Identifier},
      {"class A {\n  x\n  (y) {}\n}", 3, P::Identifier},
      {"class A extends (B) {\n  x\n}", 7, P::FieldName},
      {"o = {\n  x\n};", 3, P::Identifier},
      {"class A { m() {\n  x\n} }", 7, P::Identifier},
  };
  for (const Case& c : cases) {
    Parse parse(c.source);
    // The tokens are fetched by hand because this test never calls program(). The pointers
    // collected below stay those of the stream, so a type that prepareTokens changes is visible
    // through them.
    parse.tokens.fill();
    std::vector<antlr4::Token*> words;
    for (auto* token : parse.tokens.getTokens()) {
      if (token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) words.push_back(token);
    }
    ASSERT_LT(c.word, words.size()) << c.source;
    parse.parser.prepareTokens();
    EXPECT_EQ(words[c.word]->getType(), c.type) << c.source << " at " << words[c.word]->getText();
    std::vector<std::size_t> types;
    // The types after the first run are kept to compare the second with. That run meets words
    // already changed to ContextualName or FieldName, and has to recognise them as settled and not
    // judge them afresh.
    for (auto* word : words) types.push_back(word->getType());
    parse.parser.prepareTokens();
    for (std::size_t i = 0; i < words.size(); ++i) EXPECT_EQ(words[i]->getType(), types[i]) << c.source;
  }
}

TEST(JavaScriptParser, AutomaticSemicolons) {
  {
    Parse parse("function f() { return\nx }\n");
    auto* root = parse.program();
    EXPECT_TRUE(parse.errors.messages.empty());
    auto* ret = find<P::ReturnStatementContext>(root);
    ASSERT_NE(ret, nullptr);
    // With the line feed straight before x, return ends on its own line and returns nothing. The x
    // then forms the one expression statement that is counted below.
    EXPECT_EQ(ret->expressionSequence(), nullptr);
    EXPECT_EQ(count<P::ExpressionStatementContext>(root), 1u);
  }
  {
    // White space after the line feed: notLineTerminator holds and x is returned.
    Parse parse("function f() { return\n  x }\n");
    auto* root = parse.program();
    EXPECT_TRUE(parse.errors.messages.empty());
    auto* ret = find<P::ReturnStatementContext>(root);
    ASSERT_NE(ret, nullptr);
    ASSERT_NE(ret->expressionSequence(), nullptr);
    EXPECT_EQ(ret->expressionSequence()->getText(), "x");
  }
  {
    Parse parse("x\n++y\n");
    auto* root = parse.program();
    EXPECT_TRUE(parse.errors.messages.empty());
    // The line feed separates the two, so '++' belongs to y on the next line and not to x. Read
    // the other way, x++ would leave y as the second statement.
    EXPECT_EQ(statementKinds(root), (std::vector<std::string>{"ExpressionStatement", "ExpressionStatement"}));
    EXPECT_NE(find<P::PreIncrementExpressionContext>(root), nullptr);
    EXPECT_EQ(find<P::PostIncrementExpressionContext>(root), nullptr);
  }
  {
    Parse parse("for (;;) { break\nlbl }\n");
    auto* root = parse.program();
    EXPECT_TRUE(parse.errors.messages.empty());
    // The word on the next line is not taken as the label of break; it becomes a statement of its
    // own, and the source still parses without an error.
    EXPECT_EQ(find<P::BreakStatementContext>(root)->Identifier(), nullptr);
  }
  {
    // The last statement ends at the end of input, whose token both eos and the root hold.
    Parse parse("x = 1");
    auto* root = parse.program();
    auto* eos = find<P::EosContext>(root);
    ASSERT_NE(eos, nullptr);
    EXPECT_EQ(eos->getText(), "<EOF>");
    EXPECT_EQ(root->getText(), "x=1<EOF><EOF>");
    // Before a '}' the statement ends with an empty eos.
    Parse block("{ x = 1 }");
    auto* blockRoot = block.program();
    EXPECT_TRUE(block.errors.messages.empty());
    ASSERT_NE(find<P::EosContext>(blockRoot), nullptr);
    // An eos node exists even if it matched nothing, so code reading its first child has to check
    // for this case.
    EXPECT_TRUE(find<P::EosContext>(blockRoot)->children.empty());
  }
}

// The two assignments stand on one line of text apart from what is put between them. Without a
// line terminator the second cannot start and the parser reports an error, so an empty error list
// means that one was found. A line feed counts inside a block comment too, and so does U+2028,
// while a comment without one is looked through like a blank.
TEST(JavaScriptParser, LineTerminatorAheadLooksThroughBlanksAndBlockComments) {
  struct Case {
    const char* between;
    bool endsStatement;
  };
  for (auto [between, ends] : {Case{"\n", true}, Case{"\n  ", true}, Case{"\r\n", true}, Case{" // c\n", true},
                               Case{"/*\n*/", true}, Case{"/*\n*/ ", true}, Case{"\n/* c */ ", true},
                               Case{"/* c */", false}, Case{" /* c */ ", false}, Case{"/*\xE2\x80\xA8*/", true},
                               Case{"\n/* a */ /* b */ ", true}, Case{" /* a */ /* b */ ", false}, Case{" ", false}}) {
    Parse parse(std::string("a = 1") + between + "b = 2\n");
    parse.program();
    EXPECT_EQ(parse.errors.messages.empty(), ends) << '"' << between << '"';
  }
}

TEST(JavaScriptParser, FailedPredicatesAreWordedWithBraces) {
  struct Case {
    const char* source;
    const char* message;
  };
  // The wording is pinned to the letter, with the rule's name and the predicate in braces. "set
  // a() {}" is reported by the getter rule: without a parameter it does not fit a setter, and the
  // getter is then refused because the word is not get.
  for (auto [source, message] :
       {Case{"throw\nx\n", "rule throwStatement failed predicate: {this.notLineTerminator()}?"},
        Case{"for (x lbl y) {}\n", "rule iterationStatement failed predicate: {this.p(\"of\")}?"},
        Case{"x = { set a() {} }\n", "rule getter failed predicate: {this.p(\"get\")}?"},
        Case{"class A { set a() {} }\n", "rule getter failed predicate: {this.p(\"get\")}?"}}) {
    Parse parse(source);
    parse.program();
    ASSERT_FALSE(parse.errors.messages.empty()) << source;
    // A message starts with its position, as in "1:15 missing ...", so the text after the first
    // blank is compared and the cases need no columns.
    EXPECT_EQ(parse.errors.messages[0].substr(parse.errors.messages[0].find(' ') + 1), message) << source;
  }
  // The predicate of a left-recursive rule is tried by calling the function directly, with no
  // source that would make it fail. The text handed in has no braces; the result adds both them
  // and the rule's name.
  EXPECT_EQ(JavaScriptBaseParser::failedPredicateMessage("singleExpression", "precpred(_ctx, 27)",
                                                         "failed predicate: precpred(_ctx, 27)?"),
            "rule singleExpression failed predicate: {precpred(_ctx, 27)}?");
}

TEST(JavaScriptParser, ProgramChildren) {
  Parse empty("");
  auto* root = empty.program();
  // An empty source gives no SourceElements node, only the end-of-file token, so the child count
  // is checked before that child is read.
  ASSERT_EQ(root->children.size(), 1u);
  EXPECT_EQ(root->children[0]->getText(), "<EOF>");
  Parse hashBang("// c\n#!/usr/bin/env node\nx\n");
  root = hashBang.program();
  EXPECT_TRUE(hashBang.errors.messages.empty());
  ASSERT_NE(root->HashBangLine(), nullptr);
  // The comment before the line is on the hidden channel and leaves no node, so the line is still
  // the first child.
  EXPECT_EQ(root->children[0], root->HashBangLine());
}

TEST(JavaScriptParser, StatementChoices) {
  Parse parse(
      "async function f() {}\n"
      "function g() {}\n"
      "class A {}\n"
      "{}\n"
      "import('m');\n"
      "export default class {}\n");
  auto* root = parse.program();
  EXPECT_TRUE(parse.errors.messages.empty());
  // Several starts fit more than one statement. "async function" ends up as an expression and not
  // as a declaration, "{}" is a block and not an object literal, and import followed by '(' is an
  // expression and not an import statement.
  EXPECT_EQ(statementKinds(root),
            (std::vector<std::string>{"ExpressionStatement", "FunctionDeclaration", "ClassDeclaration", "Block",
                                      "ExpressionStatement", "ExportDefaultDeclaration"}));
  // The search goes level by level from left to right, so this is the async function and not the
  // import call, which stands at the same depth further on.
  auto* first = find<P::ExpressionStatementContext>(root);
  auto* function = dynamic_cast<P::FunctionExpressionContext*>(first->expressionSequence()->singleExpression(0));
  ASSERT_NE(function, nullptr);
  EXPECT_NE(dynamic_cast<P::FunctionDeclContext*>(function->anoymousFunction()), nullptr);
  auto* exported = find<P::ExportDefaultDeclarationContext>(root);
  ASSERT_NE(exported, nullptr);
  // The numbers of rules follow their order in the grammar. A rule added before this one shifts
  // the number here and in the other getRuleIndex checks.
  EXPECT_EQ(exported->getRuleIndex(), 12u);
  EXPECT_NE(dynamic_cast<P::ClassExpressionContext*>(exported->singleExpression()), nullptr);
}

TEST(JavaScriptParser, GettersSettersAndMethods) {
  Parse parse(
      "x = { get a() { return 1 }, set a(v) {}, get: 1, async: 2, f() {}, async g() {}, *h() {}, [k]: v, s, ...r };\n"
      "class C { get a() {} set a(v) {} get() {} static() {} static m() {} }\n");
  auto* root = parse.program();
  // The message is only read if the check fails, so messages[0] is not touched when the list is
  // empty.
  EXPECT_TRUE(parse.errors.messages.empty()) << parse.errors.messages[0];
  auto* object = find<P::ObjectLiteralContext>(root);
  ASSERT_NE(object, nullptr);
  std::vector<std::string> kinds;
  for (auto* property : object->propertyAssignment()) kinds.push_back(typeName(property));
  // The words get and async are property names when a ':' follows them, so "get: 1" is an ordinary
  // assignment. A spread such as "...r" shares its node type with the shorthand s.
  EXPECT_EQ(kinds, (std::vector<std::string>{"PropertyGetter", "PropertySetter", "PropertyExpressionAssignment",
                                             "PropertyExpressionAssignment", "FunctionProperty", "FunctionProperty",
                                             "FunctionProperty", "PropertyExpressionAssignment", "PropertyShorthand",
                                             "PropertyShorthand"}));
  auto* body = find<P::ClassTailContext>(root);
  ASSERT_EQ(body->classElement().size(), 5u);
  EXPECT_NE(body->classElement(0)->methodDefinition()->getter(), nullptr);
  EXPECT_NE(body->classElement(1)->methodDefinition()->setter(), nullptr);
  // "get() {}" is a method called get. The word alone does not make a getter; it takes a property
  // name after it.
  EXPECT_EQ(body->classElement(2)->methodDefinition()->getter(), nullptr);
  EXPECT_EQ(body->classElement(2)->methodDefinition()->propertyName()->getText(), "get");
  EXPECT_EQ(body->classElement(3)->methodDefinition()->propertyName()->getText(), "static");
  // Outside strict mode the modifier static is an Identifier token of the element.
  EXPECT_EQ(body->classElement(4)->Identifier().size(), 1u);
  EXPECT_EQ(body->classElement(0)->Identifier().size(), 0u);
}

TEST(JavaScriptParser, NodesAndAccessors) {
  Parse parse(
      "import a from 'm';\n"
      "import { b as c } from 'n';\n"
      "import * from 'o';\n"
      "var d = 1, e, [f] = g;\n"
      "for (const x of y) {}\n"
      "h = (p) => p;\n"
      "function q() {}\n"
      "k(l);\n");
  auto* root = parse.program();
  EXPECT_TRUE(parse.errors.messages.empty());
  EXPECT_EQ(root->getRuleIndex(), 0u);
  // The alias holds both names in the order written, so b, the name in the module, comes first and
  // c, the local one, second. The default import on the line before has no such list.
  auto* aliases = find<P::ModuleItemsContext>(root)->aliasName(0);
  ASSERT_EQ(aliases->identifierName().size(), 2u);
  EXPECT_EQ(aliases->identifierName(0)->getText(), "b");
  auto* ns = find<P::ImportNamespaceContext>(root);
  // The grammar lets a namespace import go without its name, and both accessors then give null.
  EXPECT_EQ(ns->As(), nullptr);
  EXPECT_EQ(ns->identifierName(), nullptr);
  auto declarations = find<P::VariableDeclarationListContext>(root)->variableDeclaration();
  ASSERT_EQ(declarations.size(), 3u);
  // The declaration of e has no initialiser, which shows as null. The third one has a pattern, not
  // a name, on its left side.
  EXPECT_EQ(declarations[1]->singleExpression(), nullptr);
  EXPECT_NE(declarations[2]->assignable()->arrayLiteral(), nullptr);
  auto* forOf = find<P::ForOfStatementContext>(root);
  ASSERT_NE(forOf, nullptr);
  // A labelled alternative reports the number of the rule it belongs to, so the several kinds of
  // loop share this one and only the class tells them apart.
  EXPECT_EQ(forOf->getRuleIndex(), 21u);
  auto* arrow = find<P::ArrowFunctionContext>(root);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->getRuleIndex(), 60u);
  EXPECT_EQ(find<P::FunctionBodyContext>(root)->children.size(), 0u);
  auto* assignment = find<P::AssignmentExpressionContext>(root);
  EXPECT_EQ(assignment->singleExpression(0)->getText(), "h");
  // Asking for an operand past the last one gives null and does not throw; an assignment has two,
  // numbered 0 and 1.
  EXPECT_EQ(assignment->singleExpression(2), nullptr);
  // A bare identifier argument is a singleExpression, never the Identifier token.
  auto* argument = find<P::ArgumentContext>(root);
  EXPECT_NE(argument->singleExpression(), nullptr);
  EXPECT_EQ(argument->Identifier(), nullptr);
  EXPECT_EQ(find<P::EosContext>(root)->getRuleIndex(), 72u);
}

TEST(JavaScriptParser, RecoveryLeavesPlainNodesAndMissingTokens) {
  Parse parse("x = ;\nf(\n");
  auto* root = parse.program();
  EXPECT_FALSE(parse.errors.messages.empty());
  // Where no alternative could be chosen the base node stays.
  bool plain = false;
  std::deque<antlr4::tree::ParseTree*> pending{root};
  while (!pending.empty()) {
    auto* node = pending.front();
    pending.pop_front();
    // typeid compares the exact class. dynamic_cast, as find uses it, would also accept each
    // labelled alternative, since these derive from the same context, and the check would pass on
    // any ordinary expression.
    plain = plain || typeid(*node) == typeid(P::SingleExpressionContext);
    for (auto* child : node->children) pending.push_back(child);
  }
  EXPECT_TRUE(plain);
  Parse missing("if (a) { x = 1;");
  missing.program();
  ASSERT_FALSE(missing.errors.messages.empty());
  // The source is 15 characters long, and columns count from 0, so the missing brace is reported
  // right after the last ';'.
  EXPECT_EQ(missing.errors.messages[0], "1:15 missing '}' at '<EOF>'");
}

struct NestingCase {
  const char* name;
  const char* open;
  // May be empty, as for the negations, which nest without anything to close them.
  const char* close;
};

void PrintTo(const NestingCase& c, std::ostream* out) {
  *out << c.name << ": " << literal(c.open) << " ... " << literal(c.close);
}

class DeepNesting : public ::testing::TestWithParam<NestingCase> {};

TEST_P(DeepNesting, FailsCleanlyInsteadOfOverflowingTheStack) {
  const NestingCase& c = GetParam();
  std::string text = "x = ";
  // 100,000 levels are far more than the parser accepts. If it went on with a call per level, the
  // thread's stack would run out and the whole test program would end, not just this test.
  for (int i = 0; i < 100000; ++i) text += c.open;
  text += "1";
  for (int i = 0; i < 100000; ++i) text += c.close;
  text += ";\n";
  Parse parse(text);
  try {
    parse.program();
    // Reaching this line means that the parse ended normally. Syntax errors alone do not satisfy
    // the test either: the limit has to be reported as a Failure, and the handler then checks its
    // kind.
    FAIL() << "no failure";
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.kind(), platform::kStackOverflow);
  }
}

const NestingCase kBrackets[] = {{"parentheses", "(", ")"},
                                 {"array literals", "[", "]"},
                                 {"negations", "!", ""},
                                 {"object literals", "{a:", "}"}};
INSTANTIATE_TEST_SUITE_P(Brackets, DeepNesting, ::testing::ValuesIn(kBrackets),
                         namedAfter(kBrackets, [](const NestingCase& c) { return std::string(c.name); }));

// Prediction looks ahead through these before the parser descends: with only the parser's
// count to stop them they ran for minutes, and nested methods then overflowed the stack.
TEST(JavaScriptParser, NestingMetByPredictionFirstFailsCleanly) {
  // Repeats the whole opening text, so for "x = (a, " each level is an assignment inside the
  // brackets of the one before, with inner at the centre and as many closing texts behind it.
  auto nest = [](const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += open;
    text += inner;
    for (int i = 0; i < 100000; ++i) text += close;
    return text + "\n";
  };
  for (const std::string& text : {nest("{", "", "}"), nest("class A { m() {", "", "} }"),
                                  nest("x = (a, ", "1", ")"), nest("x = function() { return ", "1", "}")}) {
    Parse parse(text);
    try {
      parse.program();
      // Unlike FAIL, this does not leave the function, so the remaining texts are still tried.
      ADD_FAILURE() << "no failure: " << text.substr(0, 40);
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(failure.kind(), platform::kStackOverflow) << text.substr(0, 40);
    }
  }
  // An ordinary source parsed right after the failures shows that they left nothing behind, such
  // as a depth count still raised, that would stop the next parse.
  Parse next("x = [1, 2];\n");
  next.program();
  EXPECT_TRUE(next.errors.messages.empty());
}

// Each level of a callback passed to a call is ambiguous with a new statement up to its
// end; prediction must settle that without revisiting every path (it used to double
// per level, so forty levels would not finish).
TEST(JavaScriptParser, DeeplyNestedCallbacksParse) {
  std::string text = "x();";
  // Built from the inside out: each round wraps the text so far in one more callback. With work
  // doubling per level, 40 levels would cost about a million million steps.
  for (int i = 0; i < 40; ++i) text = "f(function(){ " + text + " })";
  Parse nested(text + "\n");
  nested.program();
  EXPECT_TRUE(nested.errors.messages.empty());
}

// After a syntax error prediction falls out of each of the 3,000 nested operators in turn,
// several steps per level, 12,000 steps deep: with a call per step the parse needed about
// 4 MB of stack, past what the parser's own 3,000 levels take (about 2.2 MB). The steps
// have a stack of their own; 3 MB is enough.
TEST(JavaScriptParser, PredictionFallingOutOfDeepNestingNeedsNoThreadStack) {
  std::string text = "async function f() {\n  await User.";
  for (int i = 0; i < 3000; ++i) text += "<-";
  text += "updateOne({ _id: id });\n}\n";
  std::vector<std::string> errors;
  // The size is 3 times 2 to the 20th, or 3,145,728 bytes. The parser is created, used and
  // destroyed on that stack, so the messages are copied to a list outside before it goes.
  tolvane::testing::onStack(std::size_t{3} << 20, [&] {
    Parse parse(text);
    parse.program();
    errors = parse.errors.messages;
  });
  // The source is broken on purpose, so a parse without messages would mean that the prediction in
  // question never ran. Getting here at all shows that the stack was large enough.
  EXPECT_FALSE(errors.empty());
}

TEST(JavaScriptParser, NestingBelowTheGuardParses) {
  // The other side of the limit: 1,900 nested pairs have to parse where DeepNesting's 100,000 have
  // to fail. A lower limit or a deeper count per bracket would show here.
  Parse parens("x = " + std::string(1900, '(') + "1" + std::string(1900, ')') + ";\n");
  parens.program();
  EXPECT_TRUE(parens.errors.messages.empty());
  std::string blocks = "if (a) {} else if (b) {} else {}\n";
  for (int i = 0; i < 40; ++i) blocks = "if (a) { " + blocks + " }\n";
  Parse nested(blocks);
  nested.program();
  EXPECT_TRUE(nested.errors.messages.empty());
  // Siblings do not add up, labelled alternatives included.
  std::string siblings;
  // Each loop opens several levels and closes them again. If leaving a rule did not give its level
  // back, a thousand such loops would add up to a depth that the source does not have.
  for (int i = 0; i < 1000; ++i) siblings += "for (;;) { x = (a ? b : c).d(e, f); }\n";
  Parse many(siblings);
  many.program();
  EXPECT_TRUE(many.errors.messages.empty());
  // Long chains are loops, not nesting.
  std::string chain = "a";
  // The chain has 40,000 links, many times the depth at which nesting is refused. The operators
  // group to the left, so the parser can add each link in a loop without calling itself. The tree
  // it builds is still that deep, which matters to code that walks it by recursion.
  for (int i = 0; i < 20000; ++i) chain += ".b";
  for (int i = 0; i < 20000; ++i) chain += " + 1";
  Parse loop(chain + ";\n");
  loop.program();
  EXPECT_TRUE(loop.errors.messages.empty());
}

}  // namespace
}  // namespace tolvane::check::antlr::javascript
