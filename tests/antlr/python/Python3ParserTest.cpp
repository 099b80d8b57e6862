/*
 * Feeds Python sources to the grammar and compares trees, error messages and console output with
 * written expectations. There are two ways in: Parse drives the lexer and parser directly on the
 * text as given, while ParserUtils runs them as the scan does, on the warm road and on the
 * reference road in turn. Tables of cases feed the parameterised tests, and one table serves two
 * suites, for the shape of a node and for the agreement of the roads. The road is a setting that
 * outlives a test, so each loop over the roads ends by putting it back to false. The last tests
 * nest code past the depth guard and just inside it, on a stack of the default size.
 */
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "PyTestSupport.h"
#include "TestNames.h"
#include "antlr/OnStack.h"
#include "check/antlr/SlimTokens.h"
#include "check/extractors/ParserUtils.h"
#include "check/platform/Failure.h"

namespace tolvane::check::antlr::python {
namespace {

using P = Python3Parser;
using testing::Parse;
using testnames::namedAfter;

std::string inMatch(const std::string& head) { return "match x:\n    case " + head + ":\n        pass\n"; }

// A tree shape: the first node of `rule` in the file's tree, rendered briefly (a node of one
// child stands as that child) or in full.
struct ShapeCase {
  const char* what;
  std::string source;
  // The search is in preorder, so where the rule nests in itself the outermost node is the one
  // compared. For "a + b * c" and RuleExpr that is the whole sum, with the product inside it.
  std::size_t rule;
  // True keeps the chain of one-child rules between a statement and its name, as the yield
  // statement case spells out. False collapses such chains and keeps the expected text readable.
  bool full;
  // In brief form the sought node can itself collapse. A simple_stmt with one child is expected as
  // "(expr_stmt ...", without the name of the rule that was looked up.
  const char* expected;
};

// GoogleTest finds this overload through the argument's namespace and uses it when it prints a
// parameter. A failure then shows the Python source as a literal and not the bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << testnames::literal(c.source); }
std::string describeShape(const ShapeCase& c) { return c.what; }

// Instantiated twice, with the prefixes Parts and NewerPython, so a change to the test body
// touches both tables.
class TreeShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(TreeShapes, FromTheParts) {
  const ShapeCase& c = GetParam();
  Parse parse(c.source);
  auto* root = parse.fileInput();
  // A mismatch here does not stop the test, so a source that fails to parse shows its messages and
  // its repaired tree in the same run.
  EXPECT_EQ(parse.errors.messages, std::vector<std::string>{});
  // The result is null when the rule occurs nowhere in the tree. The assertion after it has to end
  // the test, since render reads through the pointer.
  auto* node = testing::firstOf(root, c.rule);
  ASSERT_NE(node, nullptr) << "no " << parse.parser.getRuleNames()[c.rule];
  EXPECT_EQ(testing::render(parse.parser.getRuleNames(), node, !c.full), c.expected);
}

// An expected text can be traced from the source. In "a + b * c" the outer expr has three
// children: a, the plus and a second expr. The chains of single children above the names a, b and
// c collapse to the names, while the second expr has three children of its own and stays, which
// gives "(expr a + (expr b * c))". Tokens are parted by one blank, so an empty call reads "( )"
// and closes its trailer with one more bracket.
const ShapeCase kShapes[] = {
    // Statements.
    {"assignment chain", "a = b = f()\n", P::RuleExpr_stmt, false, "(expr_stmt a = b = (atom_expr f (trailer ( ))))"},
    {"yield on the right", "x = yield y\n", P::RuleExpr_stmt, false, "(expr_stmt x = (yield_expr yield y))"},
    {"starred target", "a, *b = c\n", P::RuleExpr_stmt, false,
     "(expr_stmt (testlist_star_expr a , (star_expr * b)) = c)"},
    {"annotated assignment", "x: int = 1\n", P::RuleExpr_stmt, false, "(expr_stmt x (annassign : int = 1))"},
    {"augmented assignment", "x //= 2\n", P::RuleExpr_stmt, false, "(expr_stmt x //= 2)"},
    {"trailing comma target", "x, = f()\n", P::RuleExpr_stmt, false,
     "(expr_stmt (testlist_star_expr x ,) = (atom_expr f (trailer ( ))))"},
    {"two statements on a line", "a = 1; b = 2\n", P::RuleSimple_stmts, false,
     "(simple_stmts (expr_stmt a = 1) ; (expr_stmt b = 2) NEWLINE)"},
    {"yield statement", "yield x\n", P::RuleSimple_stmt, true,
     "(simple_stmt (flow_stmt (yield_stmt (yield_expr yield (yield_arg (testlist (test (or_test (and_test (not_test "
     "(comparison (expr (atom_expr (atom (name x)))))))))))))))"},
    {"match call annotated", "match(x): int\n", P::RuleStmt, false,
     "(simple_stmts (expr_stmt (atom_expr match (trailer ( x ))) (annassign : int)) NEWLINE)"},
    {"match statement with parenthesised subject", "match(x):\n    case 1:\n        pass\n", P::RuleStmt, false,
     "(match_stmt match (atom ( x )) : NEWLINE INDENT (case_block case 1 : (block NEWLINE INDENT (simple_stmts pass "
     "NEWLINE) DEDENT)) DEDENT)"},
    {"match as a name", "match = 1\nmatch.foo\n", P::RuleFile_input, false,
     "(file_input (simple_stmts (expr_stmt match = 1) NEWLINE) (simple_stmts (atom_expr match (trailer . foo)) "
     "NEWLINE) "
     "EOF)"},
    {"relative import dots only", "from .... import x\n", P::RuleImport_from, false,
     "(import_from from ... . import x)"},
    {"relative import with a name", "from ...m import (a as b,\n c,)\n", P::RuleImport_from, false,
     "(import_from from ... m import ( (import_as_names (import_as_name a as b) , c ,) ))"},
    {"import names", "import a.b as c, d\n", P::RuleImport_name, false,
     "(import_name import (dotted_as_names (dotted_as_name (dotted_name a . b) as c) , d))"},
    {"parameter list", "def f(a, b=1, *c, d, e=2, **g,): pass\n", P::RuleTypedargslist, false,
     "(typedargslist a , b = 1 , * c , d , e = 2 , ** g ,)"},
    {"bare star parameters", "def f(*, a: int = 1, **k): pass\n", P::RuleTypedargslist, false,
     "(typedargslist * , (tfpdef a : int) = 1 , ** k)"},
    {"decorated async definition", "@d.e(1, k=2)\n\n# c\n@g\nasync def f() -> int: pass\n", P::RuleDecorated, false,
     "(decorated (decorators (decorator @ (dotted_name d . e) ( (arglist 1 , (argument k = 2)) ) NEWLINE) (decorator @ "
     "g "
     "NEWLINE)) (async_funcdef async (funcdef def f (parameters ( )) -> int : (simple_stmts pass NEWLINE))))"},
    {"async definition", "async def f(): pass\n", P::RuleCompound_stmt, false,
     "(async_stmt async (funcdef def f (parameters ( )) : (simple_stmts pass NEWLINE)))"},
    {"if elif else in one node", "if a: x\nelif b: y\nelif c: z\nelse: w\n", P::RuleIf_stmt, false,
     "(if_stmt if a : (simple_stmts x NEWLINE) elif b : (simple_stmts y NEWLINE) elif c : (simple_stmts z NEWLINE) "
     "else "
     ": (simple_stmts w NEWLINE))"},
    {"try with all clauses", "try: a\nexcept (E, F) as e: b\nexcept: c\nelse: d\nfinally: e\n", P::RuleTry_stmt, false,
     "(try_stmt try : (simple_stmts a NEWLINE) (except_clause except (atom ( (testlist_comp E , F) )) as e) : "
     "(simple_stmts b NEWLINE) except : (simple_stmts c NEWLINE) else : (simple_stmts d NEWLINE) finally : "
     "(simple_stmts e NEWLINE))"},
    {"with two items", "with a as b, c as (d, e): pass\n", P::RuleWith_stmt, false,
     "(with_stmt with (with_item a as b) , (with_item c as (atom ( (testlist_comp d , e) ))) : (simple_stmts pass "
     "NEWLINE))"},
    {"for with star target and else", "for *a, b in c, d: x\nelse: y\n", P::RuleFor_stmt, false,
     "(for_stmt for (exprlist (star_expr * a) , b) in (testlist c , d) : (simple_stmts x NEWLINE) else : "
     "(simple_stmts y NEWLINE))"},
    // Patterns.
    {"wildcard is a capture", inMatch("_"), P::RulePatterns, true,
     "(patterns (pattern (or_pattern (closed_pattern (capture_pattern (pattern_capture_target (name _)))))))"},
    {"star wildcard is a capture", inMatch("a, *_"), P::RuleStar_pattern, true,
     "(star_pattern * (pattern_capture_target (name _)))"},
    {"open sequence", inMatch("a, b,"), P::RulePatterns, false,
     "(open_sequence_pattern a , (maybe_sequence_pattern b ,))"},
    {"mapping with rest", inMatch("{1: a, 'k': b, **rest,}"), P::RuleMapping_pattern, false,
     "(mapping_pattern { (items_pattern (key_value_pattern 1 : a) , (key_value_pattern 'k' : b)) , "
     "(double_star_pattern ** rest) , })"},
    {"class with positional and keyword", inMatch("mod.C(a | b, k=x as y)"), P::RuleClass_pattern, false,
     "(class_pattern (attr mod . C) ( (or_pattern a | b) , (keyword_pattern k = (as_pattern x as y)) ))"},
    {"group and sequence", inMatch("((a), b)"), P::RuleClosed_pattern, false,
     "(sequence_pattern ( (open_sequence_pattern (group_pattern ( a )) , b) ))"},
    {"complex literal", inMatch("-1 - 2j"), P::RuleLiteral_pattern, false,
     "(complex_number (signed_real_number - 1) - 2j)"},
    {"value pattern", inMatch("a.b.c | 'x' 'y'"), P::RuleOr_pattern, false,
     "(or_pattern (attr a . b . c) | (strings 'x' 'y'))"},
    {"tuple subject", "match *a, b,:\n    case x if a if b else c: pass\n", P::RuleMatch_stmt, false,
     "(match_stmt match (subject_expr (star_named_expression * a) , (star_named_expressions b ,)) : NEWLINE INDENT "
     "(case_block case x (guard if (test a if b else c)) : (simple_stmts pass NEWLINE)) DEDENT)"},
    // Expressions.
    {"sum and product", "a + b * c\n", P::RuleExpr, false, "(expr a + (expr b * c))"},
    {"prefix takes the power", "-x ** 2\n", P::RuleExpr, false, "(expr - (expr x ** 2))"},
    {"power groups from the left", "a ** b ** c\n", P::RuleExpr, false, "(expr (expr a ** b) ** c)"},
    {"power of a negative", "2 ** -x * y\n", P::RuleExpr, false, "(expr (expr 2 ** (expr - x)) * y)"},
    {"prefix run in one node", "- - x\n", P::RuleExpr, false, "(expr - - x)"},
    {"difference from the left", "a - b - c\n", P::RuleExpr, false, "(expr (expr a - b) - c)"},
    {"bitwise levels", "a | b ^ c & d << e\n", P::RuleExpr, false, "(expr a | (expr b ^ (expr c & (expr d << e))))"},
    {"comparison chain", "a < b < c\n", P::RuleComparison, false, "(comparison a < b < c)"},
    {"is not", "a is not b <> c\n", P::RuleComparison, false, "(comparison a (comp_op is not) b <> c)"},
    {"not binds loosely", "not a in b\n", P::RuleNot_test, false, "(not_test not (comparison a in b))"},
    {"conditional nests right", "a if b else c if d else e\n", P::RuleTest, false,
     "(test a if b else (test c if d else e))"},
    {"lambda", "lambda *, **k: 0\n", P::RuleLambdef, false, "(lambdef lambda (varargslist * , ** k) : 0)"},
    {"await with trailers", "await f(x)\n", P::RuleAtom_expr, false, "(atom_expr await f (trailer ( x )))"},
    {"trailers are siblings", "f(a)(b)[c].d\n", P::RuleAtom_expr, false,
     "(atom_expr f (trailer ( a )) (trailer ( b )) (trailer [ c ]) (trailer . d))"},
    {"adjacent strings in one atom", "'a' 'b'\n", P::RuleAtom, false, "(atom 'a' 'b')"},
    {"argument forms", "f(x=1, *a, **k, y for y in z, lambda q=1: q)\n", P::RuleArglist, false,
     "(arglist (argument x = 1) , (argument * a) , (argument ** k) , (argument y (comp_for for y in z)) , (lambdef "
     "lambda (varargslist q = 1) : q))"},
    {"slices", "a[1:2, ::3]\n", P::RuleSubscriptlist, false,
     "(subscriptlist (subscript_ 1 : 2) , (subscript_ : (sliceop : 3)))"},
    {"upper bound only", "a[:x]\n", P::RuleTrailer, false, "(trailer [ (subscript_ : x) ])"},
    {"nested comprehension", "[x for a in b if c for d in e]\n", P::RuleAtom, false,
     "(atom [ (testlist_comp x (comp_for for a in b (comp_if if c (comp_for for d in e)))) ])"},
    {"dict and set displays", "{**a, 'b': 1}, {*a, 1}, {lambda: 1: 2}\n", P::RuleTestlist_star_expr, false,
     "(testlist_star_expr (atom { (dictorsetmaker ** a , 'b' : 1) }) , (atom { (dictorsetmaker (star_expr * a) , 1) }) "
     ", "
     "(atom { (dictorsetmaker (lambdef lambda : 1) : 2) }))"},
};
INSTANTIATE_TEST_SUITE_P(Parts, TreeShapes, ::testing::ValuesIn(kShapes), namedAfter(kShapes, describeShape));

// The syntax of Python 3.8 to 3.14, and the forms of it that read as before.
const ShapeCase kNewerPython[] = {
    // Assignment expressions.
    {"assignment expression condition", "if n := f(x): pass\n", P::RuleTest, false,
     "(test n := (atom_expr f (trailer ( x ))))"},
    {"assignment expression argument", "f(y := 1, z)\n", P::RuleArglist, false, "(arglist (test y := 1) , z)"},
    {"assignment expression in a comprehension", "[y for x in z if (y := g(x))]\n", P::RuleComp_if, false,
     "(comp_if if (atom ( (test y := (atom_expr g (trailer ( x )))) )))"},
    {"assignment expression subscript", "a[i := 0]\n", P::RuleTrailer, false, "(trailer [ (test i := 0) ])"},
    {"assignment expression value is a conditional", "(x := a if b else c)\n", P::RuleAtom, false,
     "(atom ( (test x := (test a if b else c)) ))"},
    // Parameters.
    {"positional-only parameters", "def f(a, b=1, /, c=2, *, d): pass\n", P::RuleTypedargslist, false,
     "(typedargslist a , b = 1 , / , c = 2 , * , d)"},
    {"positional-only parameters alone", "def f(a, /,): pass\n", P::RuleTypedargslist, false,
     "(typedargslist a , / ,)"},
    {"positional-only lambda parameters", "lambda a, /, *b: a\n", P::RuleVarargslist, false,
     "(varargslist a , / , * b)"},
    {"starred annotation", "def f(*args: *Ts): pass\n", P::RuleTypedargslist, false,
     "(typedargslist * (tfpdef args : (star_expr * Ts)))"},
    // With statements.
    {"parenthesised with items", "with (open(a) as f, b as g,): pass\n", P::RuleWith_stmt, false,
     "(with_stmt with ( (with_item (atom_expr open (trailer ( a ))) as f) , (with_item b as g) , ) : (simple_stmts "
     "pass NEWLINE))"},
    {"parenthesised tuple stays one item", "with (a, b): pass\n", P::RuleWith_stmt, false,
     "(with_stmt with (atom ( (testlist_comp a , b) )) : (simple_stmts pass NEWLINE))"},
    {"parenthesised item with as after", "with (a) as b: pass\n", P::RuleWith_stmt, false,
     "(with_stmt with (with_item (atom ( a )) as b) : (simple_stmts pass NEWLINE))"},
    // Decorators.
    {"decorator of any expression", "@buttons[0].clicked.connect\ndef f(): pass\n", P::RuleDecorator, false,
     "(decorator @ (atom_expr buttons (trailer [ 0 ]) (trailer . clicked) (trailer . connect)) NEWLINE)"},
    {"decorator of a call of a call", "@a.b()()\nclass C: pass\n", P::RuleDecorator, false,
     "(decorator @ (atom_expr a (trailer . b) (trailer ( )) (trailer ( ))) NEWLINE)"},
    {"decorator of a dotted call stays dotted", "@a.b(c)\ndef f(): pass\n", P::RuleDecorator, false,
     "(decorator @ (dotted_name a . b) ( c ) NEWLINE)"},
    // Except clauses.
    {"except star", "try: pass\nexcept* (A, B) as e: pass\n", P::RuleExcept_clause, false,
     "(except_clause except * (atom ( (testlist_comp A , B) )) as e)"},
    {"except types without parentheses", "try: pass\nexcept A, B.C: pass\n", P::RuleExcept_clause, false,
     "(except_clause except A , (atom_expr B (trailer . C)))"},
    {"except star types without parentheses", "try: pass\nexcept* A, B,: pass\n", P::RuleExcept_clause, false,
     "(except_clause except * A , B ,)"},
    // Soft keywords as names.
    {"soft keywords as names", "case = match = type = _ = obj.case(case=1).type\n", P::RuleExpr_stmt, false,
     "(expr_stmt case = match = type = _ = (atom_expr obj (trailer . case) (trailer ( (argument case = 1) )) "
     "(trailer . type)))"},
    {"case in imports", "from case import case as match\n", P::RuleImport_from, false,
     "(import_from from case import (import_as_name case as match))"},
    {"case as a function name", "def case(type): pass\n", P::RuleFuncdef, false,
     "(funcdef def case (parameters ( type )) : (simple_stmts pass NEWLINE))"},
    {"case keyword in a class pattern", inMatch("C(case=1)"), P::RuleClass_pattern, false,
     "(class_pattern C ( (keyword_pattern case = 1) ))"},
    {"type call and subscript", "type(x)[0]\n", P::RuleAtom_expr, false,
     "(atom_expr type (trailer ( x )) (trailer [ 0 ]))"},
    {"type annotated", "type: int = 1\n", P::RuleExpr_stmt, false, "(expr_stmt type (annassign : int = 1))"},
    // Type statements and type parameters.
    // The soft keyword stands as the expression of an expression statement.
    {"type statement", "type X = int | None\n", P::RuleSimple_stmt, false,
     "(expr_stmt type (type_alias X = (expr int | None)))"},
    {"type statement with parameters", "type P[T: int = str, *Ts, **Q = [int]] = tuple[T, *Ts]\n", P::RuleType_alias,
     false,
     "(type_alias P (type_params [ (type_param T : int = str) , (type_param * Ts) , (type_param ** Q = (atom [ "
     "int ])) ]) = (atom_expr tuple (trailer [ (subscriptlist T , (star_expr * Ts)) ])))"},
    {"type statement among others", "x = 1; type match = list[x]\n", P::RuleSimple_stmts, false,
     "(simple_stmts (expr_stmt x = 1) ; (expr_stmt type (type_alias match = (atom_expr list (trailer [ x ])))) "
     "NEWLINE)"},
    {"generic function", "def f[T](x: T) -> T: pass\n", P::RuleFuncdef, false,
     "(funcdef def f (type_params [ T ]) (parameters ( (tfpdef x : T) )) -> T : (simple_stmts pass NEWLINE))"},
    {"generic class", "class C[T, *Ts](Base[T]): pass\n", P::RuleClassdef, false,
     "(classdef class C (type_params [ T , (type_param * Ts) ]) ( (atom_expr Base (trailer [ T ])) ) : "
     "(simple_stmts pass NEWLINE))"},
    // Starred items and values.
    {"starred return", "def f(): return *a, b\n", P::RuleReturn_stmt, false,
     "(return_stmt return (testlist (star_expr * a) , b))"},
    {"starred yield", "def f(): yield *a, b\n", P::RuleYield_expr, false,
     "(yield_expr yield (testlist (star_expr * a) , b))"},
    {"starred for iterable", "for x in *a, *b: pass\n", P::RuleFor_stmt, false,
     "(for_stmt for x in (testlist (star_expr * a) , (star_expr * b)) : (simple_stmts pass NEWLINE))"},
    {"starred augmented value", "x += *a, b\n", P::RuleExpr_stmt, false,
     "(expr_stmt x += (testlist (star_expr * a) , b))"},
    {"starred subscript", "a[*b]\n", P::RuleTrailer, false, "(trailer [ (star_expr * b) ])"},
    {"tuple annotated value", "x: tuple = 1, *a,\n", P::RuleAnnassign, false,
     "(annassign : tuple = 1 , (star_expr * a) ,)"},
    {"yield annotated value", "x: int = yield\n", P::RuleAnnassign, false, "(annassign : int = yield)"},
};
// The prefix has to differ from the one used for kShapes, because GoogleTest tells two
// instantiations of the same suite apart by it.
INSTANTIATE_TEST_SUITE_P(NewerPython, TreeShapes, ::testing::ValuesIn(kNewerPython),
                         namedAfter(kNewerPython, describeShape));

// The node types and accessors the Python extractor reads, by name and by token number.
TEST(ExtractorView, NodeTypesAndAccessors) {
  // Four simple statements, one for each form looked at below: an import, a chained assignment, an
  // annotated assignment and an augmented one. The indexes 0 to 3 used further down follow this
  // order.
  Parse parse("import a.b as c\nx = y = f(a, b = 1).g\nz: int = 1\nw += 2\n");
  auto* root = parse.fileInput();
  // The checks below read through accessors without testing each one for null, which holds only
  // for a tree without errors. That is why the test stops here on a message.
  ASSERT_EQ(parse.errors.messages, std::vector<std::string>{});
  auto stmts = root->stmt();
  ASSERT_EQ(stmts.size(), 4u);
  // Takes the first simple statement of statement i. A compound statement would have no
  // simple_stmts node and the call would go through null, so the source above must stay free of
  // them.
  auto simple = [&](std::size_t i) { return stmts[i]->simple_stmts()->simple_stmt(0); };

  auto* import = dynamic_cast<P::Import_stmtContext*>(simple(0)->children[0]);
  ASSERT_NE(import, nullptr);
  // getText joins the texts of the leaves, and blanks are not leaves, so the words run together.
  // Code that compares such text must expect "importa.basc" and not the text as written.
  EXPECT_EQ(import->getText(), "importa.basc");
  EXPECT_NE(import->import_name(), nullptr);
  // An accessor for the alternative that was not taken returns null, which is how the two import
  // forms are told apart.
  EXPECT_EQ(import->import_from(), nullptr);
  int status = 0;
  // With a null buffer __cxa_demangle allocates the result with malloc, so the name goes back
  // through std::free and not delete. The full name is compared, so moving the parser to another
  // namespace or renaming the rule fails here.
  char* name = abi::__cxa_demangle(typeid(*import).name(), nullptr, nullptr, &status);
  EXPECT_STREQ(name, "tolvane::check::antlr::python::Python3Parser::Import_stmtContext");
  std::free(name);

  auto* chain = dynamic_cast<P::Expr_stmtContext*>(simple(1)->children[0]);
  ASSERT_NE(chain, nullptr);
  // "x = y = f(a, b = 1).g" gives a flat node: the parts x, y and the value at indexes 0, 1 and 2,
  // with two ASSIGN tokens between them. The last part is the value and those before it are
  // targets. The "=" in "b = 1" is not counted, since it lies inside the argument.
  ASSERT_EQ(chain->testlist_star_expr().size(), 3u);
  EXPECT_EQ(chain->testlist_star_expr(2)->getText(), "f(a,b=1).g");
  ASSERT_EQ(chain->ASSIGN().size(), 2u);
  // The numbers are written out on purpose: 63 for ASSIGN here, 57 for OPEN_PAREN and 54 for DOT
  // below. ANTLR numbers tokens by their order in the grammar, so a token added ahead of these
  // shifts them, and code that compares by number would have to follow.
  EXPECT_EQ(chain->ASSIGN(0)->getSymbol()->getType(), 63u);
  // Preorder meets the outer atom_expr first, before those of the arguments a and b. The call and
  // the attribute access are then two sibling trailers of that one node, in source order.
  auto* call = dynamic_cast<P::Atom_exprContext*>(testing::firstOf(chain->testlist_star_expr(2), P::RuleAtom_expr));
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->atom()->getText(), "f");
  ASSERT_EQ(call->trailer().size(), 2u);
  EXPECT_EQ(call->trailer(0)->OPEN_PAREN()->getSymbol()->getType(), 57u);
  EXPECT_EQ(call->trailer(0)->arglist()->getText(), "a,b=1");
  // A trailer shows its kind by which accessor is not null. The call has OPEN_PAREN and an arglist
  // but no DOT, and the attribute after it has DOT and a name but no arglist.
  EXPECT_EQ(call->trailer(0)->DOT(), nullptr);
  EXPECT_EQ(call->trailer(1)->DOT()->getSymbol()->getType(), 54u);
  EXPECT_EQ(call->trailer(1)->name()->getText(), "g");
  EXPECT_EQ(call->trailer(1)->arglist(), nullptr);

  auto* annotated = dynamic_cast<P::Expr_stmtContext*>(simple(2)->children[0]);
  ASSERT_NE(annotated, nullptr);
  EXPECT_EQ(annotated->testlist_star_expr().size(), 1u);
  // In "z: int = 1" the "=" belongs to the annassign node, so the statement itself holds no ASSIGN
  // and only one testlist_star_expr. A reader that looks for ASSIGN alone would miss that a value
  // is given.
  EXPECT_TRUE(annotated->ASSIGN().empty());
  EXPECT_NE(annotated->annassign(), nullptr);
  auto* augmented = dynamic_cast<P::Expr_stmtContext*>(simple(3)->children[0]);
  ASSERT_NE(augmented, nullptr);
  EXPECT_TRUE(augmented->ASSIGN().empty());
  EXPECT_NE(augmented->augassign(), nullptr);
  // The value of "w += 2" stands in a testlist and not in a second testlist_star_expr, and the
  // operator in augassign. Target and value are therefore read through different accessors here,
  // unlike in a plain assignment.
  EXPECT_NE(augmented->testlist(), nullptr);
}

// Inputs the grammar refuses on purpose, with the first error reported, up to its list of
// expected tokens: the token where the parse fails.
struct RejectCase {
  const char* what;
  std::string source;
  // Written as CollectingListener stores it, with lines counted from 1 and columns from 0. Only
  // the first message is compared; what the parser reports while it recovers is left open.
  const char* firstError;
};

void PrintTo(const RejectCase& c, std::ostream* out) { *out << testnames::literal(c.source); }
std::string describeReject(const RejectCase& c) { return c.what; }

class Rejected : public ::testing::TestWithParam<RejectCase> {};

TEST_P(Rejected, ReportedAtTheToken) {
  Parse parse(GetParam().source);
  // The tree is not looked at. The call is needed because the parser reports errors only while it
  // runs.
  parse.fileInput();
  // Has to end the test when the source parses after all, because front() on an empty vector is
  // undefined.
  ASSERT_FALSE(parse.errors.messages.empty());
  std::string first = parse.errors.messages.front();
  first = first.substr(0, first.find(" expecting"));
  EXPECT_EQ(first, GetParam().firstError);
}

const RejectCase kRejected[] = {
    // Simple statements.
    {"print statement", "print x\n", "line 1:6 no viable alternative at input 'x'"},
    {"raise with comma", "raise E, v\n", "line 1:7 mismatched input ','"},
    {"import trailing comma", "import a,\n", "line 2:0 missing {'case', 'match', '_', NAME} at '\\n'"},
    {"global trailing comma", "global x,\n", "line 2:0 missing {'case', 'match', '_', NAME} at '\\n'"},
    // Two names begin only a type statement; any other first word fails as it did before
    // the statement was read.
    {"two names", "foo X = int\n", "line 1:4 no viable alternative at input 'X'"},
    {"type keyword as an attribute", "a.type X = int\n", "line 1:7 no viable alternative at input 'X'"},
    {"type statement without a value", "type X\n", "line 2:0 mismatched input '\\n'"},
    {"empty type parameters", "type X[] = int\n", "line 1:7 mismatched input ']'"},
    {"import star in parentheses", "from m import (*)\n", "line 1:15 mismatched input '*'"},
    {"assert three", "assert x, y, z\n", "line 1:11 mismatched input ','"},
    {"unclosed import list", "from m import (a, b\n", "line 2:0 mismatched input '<EOF>'"},
    // Compound statements.
    {"decorator before a statement", "@d\nx = 1\n", "line 2:0 mismatched input 'x'"},
    {"async before a statement", "async x = 1\n", "line 1:6 mismatched input 'x'"},
    {"try with else only", "try:\n    pass\nelse:\n    pass\n", "line 3:0 mismatched input 'else'"},
    {"default on star parameter", "def f(*a=1): pass\n", "line 1:8 mismatched input '='"},
    {"default before annotation", "def f(a=1: int): pass\n", "line 1:9 missing ')' at ':'"},
    {"with trailing comma", "with a, : pass\n", "line 1:8 mismatched input ':'"},
    {"parenthesised items with as after", "with (a as b) as c: pass\n", "line 1:14 mismatched input 'as'"},
    {"except star without a type", "try: pass\nexcept*: pass\n", "line 2:7 no viable alternative at input 'except*:'"},
    {"type parameters after the parameters", "def f()[T]: pass\n", "line 1:7 mismatched input '['"},
    // Match statements and patterns.
    {"starred subject alone", "match *x:\n    case 1: pass\n", "line 2:4 mismatched input ' '"},
    {"statement before a case", "match x:\n    pass\n    case 1: pass\n", "line 2:4 mismatched input 'pass'"},
    {"plus before a number", inMatch("+1"), "line 2:9 extraneous input '+'"},
    {"sign before the imaginary part", inMatch("1 + -2j"), "line 2:13 no viable alternative at input '1+-'"},
    {"three numbers", inMatch("1 - 2 - 3"), "line 2:15 mismatched input '-'"},
    {"two as", inMatch("x as y as z"), "line 2:16 mismatched input 'as'"},
    {"or after as", inMatch("x as y | z"), "line 2:16 mismatched input '|'"},
    {"lone star head", inMatch("*x"), "line 2:11 missing ',' at ':'"},
    {"star in group", inMatch("(*x)"), "line 2:12 no viable alternative at input '(*x)'"},
    {"empty sequence element", inMatch("[,]"), "line 2:10 no viable alternative at input '[,'"},
    {"dotted star", inMatch("[*a.b]"), "line 2:12 no viable alternative at input '[*a.'"},
    {"rest before item", inMatch("{**rest, 1: a}"), "line 2:18 no viable alternative at input '{**rest,1'"},
    {"name key", inMatch("{x: 1}"), "line 2:11 no viable alternative at input '{x:'"},
    {"positional after keyword", inMatch("C(k=1, a)"), "line 2:17 no viable alternative at input 'C(k=1,a)'"},
    // Expressions and trailers.
    {"starred or", "[*a or b]\n", "line 1:4 no viable alternative at input 'or'"},
    {"conditional without else", "x if y\n", "line 2:0 mismatched input '\\n'"},
    {"lambda annotation", "f(lambda a: int: a)\n", "line 1:15 missing ')' at ':'"},
    {"empty argument", "f(,)\n", "line 1:2 extraneous input ','"},
    {"starred keyword", "f(*a=1)\n", "line 1:4 missing ')' at '='"},
    {"empty subscript", "a[]\n", "line 1:2 mismatched input ']'"},
    {"comprehension over a tuple", "[x for x in y, z]\n", "line 1:13 missing ']' at ','"},
    {"comprehension over a conditional", "[x for x in a if b else c]\n", "line 1:19 mismatched input 'else'"},
    {"dict then set entry", "{1: 2, 3}\n", "line 1:8 mismatched input '}'"},
    {"set then dict entry", "{1, 2: 3}\n", "line 1:5 missing '}' at ':'"},
    {"yield from a tuple", "yield from a, b\n", "line 1:12 mismatched input ','"},
};
INSTANTIATE_TEST_SUITE_P(Parts, Rejected, ::testing::ValuesIn(kRejected), namedAfter(kRejected, describeReject));

// The parse as the parse services run it, with the runtime's console listener: its lines
// on standard error and the tree, the same on the warm road and on the reference road.
struct Parsed {
  // What the console listener wrote, line ends included; empty when the parse reported nothing.
  std::string stderrText;
  std::string tree;
};

// Runs on whichever road is set at the time of the call; callers choose it with
// setReferenceParsing. Standard error is captured around the parse alone, and GoogleTest allows
// one capture at a time, so a caller must not hold one open.
Parsed parseAsTheScanDoes(const std::string& text) {
  ::testing::internal::CaptureStderr();
  // The callback receives ownership of the character stream and passes it on with std::move. The
  // innermost lambda names the start rule, here the whole file.
  extractors::Node root = extractors::ParserUtils::parse(text, [](auto input) {
    return extractors::ParserUtils::runGrammar<Python3Lexer, Python3Parser>(
        std::move(input), std::nullopt, [](Python3Parser& parser) { return parser.file_input(); });
  });
  std::string err = ::testing::internal::GetCapturedStderr();
  // The parser on an empty text is made only for its table of rule names. The temporary lasts
  // until the end of the full expression, so the names stay valid while render runs. Render reads
  // through the root, so the text must be one for which parse returns a tree.
  return {err, testing::render(Parse("").parser.getRuleNames(), root.get(), true)};
}

// Where a new alternative fits the same tokens as an old one (a dotted decorator, a
// parenthesised with item), the scan's SLL attempt settles on the tree full prediction
// gives, without a console line.
class NewerPythonRoads : public ::testing::TestWithParam<ShapeCase> {};

// Compares whole trees with each other and not with a written one. The expected shape of one node
// of the same source is checked by TreeShapes, so this test adds that the roads agree on the rest
// of the file.
TEST_P(NewerPythonRoads, SameTreeOnBothRoads) {
  std::vector<std::string> trees;
  // Warm comes first and reference second, so trees[0] and trees[1] below are in that order.
  for (bool reference : {false, true}) {
    extractors::ParserUtils::setReferenceParsing(reference);
    Parsed parsed = parseAsTheScanDoes(GetParam().source);
    EXPECT_EQ(parsed.stderrText, "") << (reference ? "reference" : "warm");
    trees.push_back(parsed.tree);
  }
  // Later tests in the process would otherwise run on the reference road. The checks inside the
  // loop are of the EXPECT kind, so a mismatch does not return before this line.
  extractors::ParserUtils::setReferenceParsing(false);
  EXPECT_EQ(trees[0], trees[1]);
}

INSTANTIATE_TEST_SUITE_P(NewerPython, NewerPythonRoads, ::testing::ValuesIn(kNewerPython),
                         namedAfter(kNewerPython, describeShape));

// A kept tree's leaves are slim tokens that read as the lexer made them, those the
// lexer writes itself (line ends, indents, dedents, their texts its own) included.
TEST(Python3ParseRoad, KeptLeavesReadAsTheLexerMadeThem) {
  // Holds the layouts where the lexer writes tokens itself. The tab counts as eight columns and so
  // opens a block inside the one at four, the line break between the brackets gives no NEWLINE,
  // and the last line has no break of its own.
  const std::string source = "def f(a):\n    if a:\n\treturn [a,\n  1]\n    return 2\nx = f(1)";
  extractors::Node root = extractors::ParserUtils::parse(source, [](auto input) {
    return extractors::ParserUtils::runGrammar<Python3Lexer, Python3Parser>(
        std::move(input), std::nullopt, [](Python3Parser& parser) { return parser.file_input(); });
  });
  ASSERT_NE(root, nullptr);
  // Joins type, line and column, start and stop index and text into one string, so a difference in
  // any of them shows in the comparison of the two lists.
  auto described = [](const antlr4::Token* token) {
    return std::to_string(token->getType()) + " " + std::to_string(token->getLine()) + ":" +
           std::to_string(token->getCharPositionInLine()) + " " + std::to_string(token->getStartIndex()) + "-" +
           std::to_string(token->getStopIndex()) + " '" + token->getText() + "'";
  };
  // The line break is added because parse completes a text that lacks one; without it the lists
  // would differ at the end. This stream counts code points and the parse services count UTF-16
  // units, but the source is plain ASCII, so the indexes agree.
  antlr4::ANTLRInputStream input(source + "\n");
  Python3Lexer lexer(&input);
  antlr4::CommonTokenStream stream(&lexer);
  stream.fill();
  std::vector<std::string> lexed, leaves;
  for (antlr4::Token* token : stream.getTokens()) {
    // The parser is given tokens of the default channel only, so those on other channels have no
    // leaf to be compared with. The end of input is on the default channel and is a leaf of the
    // root.
    if (token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) lexed.push_back(described(token));
  }
  std::size_t own = 0;
  // Walks the tree with a stack of its own in place of recursion. Children are pushed from last to
  // first, so the first is popped next and the leaves come out in source order, as the lexer gave
  // them.
  std::vector<antlr4::tree::ParseTree*> pending{root.get()};
  while (!pending.empty()) {
    antlr4::tree::ParseTree* node = pending.back();
    pending.pop_back();
    for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) pending.push_back(*it);
    if (auto* leaf = dynamic_cast<antlr4::tree::TerminalNode*>(node)) {
      // Checks the type of the token as well as its content, since an ordinary token would
      // describe itself in the same way.
      ASSERT_NE(dynamic_cast<SlimToken*>(leaf->getSymbol()), nullptr);
      leaves.push_back(described(leaf->getSymbol()));
      std::size_t type = leaf->getSymbol()->getType();
      own += type == Python3Lexer::INDENT || type == Python3Lexer::DEDENT || type == Python3Lexer::NEWLINE;
    }
  }
  EXPECT_EQ(leaves, lexed);
  // This source gives nine such tokens: five line ends, two indents and two dedents. The bound
  // makes sure the comparison above covered tokens of this kind and did not pass on ordinary ones
  // alone.
  EXPECT_GE(own, 6u);
}

struct RecoveryCase {
  const char* what;
  std::string source;
  // The full console text, with a line break after each message and the lists of expected tokens
  // kept, unlike in RejectCase.
  std::string stderrText;
  // The whole file in brief form. A leaf marked with ! is a token that the parser took in while
  // recovering and that fits no rule there.
  std::string tree;
};

void PrintTo(const RecoveryCase& c, std::ostream* out) { *out << testnames::literal(c.source); }
std::string describeRecovery(const RecoveryCase& c) { return c.what; }

class Recovery : public ::testing::TestWithParam<RecoveryCase> {};

// Both roads are held to the same written text and tree, so their agreement follows without
// comparing them to each other.
TEST_P(Recovery, ConsoleLinesAndTreeOnBothRoads) {
  for (bool reference : {false, true}) {
    extractors::ParserUtils::setReferenceParsing(reference);
    Parsed parsed = parseAsTheScanDoes(GetParam().source);
    EXPECT_EQ(parsed.stderrText, GetParam().stderrText) << (reference ? "reference" : "warm");
    EXPECT_EQ(parsed.tree, GetParam().tree) << (reference ? "reference" : "warm");
  }
  extractors::ParserUtils::setReferenceParsing(false);
}

// What may stand at the top level, as the runtime lists it.
const std::string kTopLevel =
    "{<EOF>, STRING, NUMBER, 'assert', 'async', 'await', 'break', 'case', 'class', 'continue', 'def', 'del', 'False', "
    "'for', "
    "'from', 'global', 'if', 'import', 'lambda', 'match', 'None', 'nonlocal', 'not', 'pass', 'raise', 'return', "
    "'True', 'try', '_', 'while', 'with', 'yield', NEWLINE, NAME, '...', '*', '(', '[', '+', '-', '~', '{', '@'}";

// Two cases show how recovery goes. In ")x = 1" the token after the bracket can begin a statement,
// so the bracket alone is dropped as an error leaf and the rest parses as usual. In "else:" the
// next token is a colon, which cannot begin one, so the start rule gives up and the remaining
// tokens become error leaves, with no EOF leaf at the end.
const RecoveryCase kRecovery[] = {
    {"empty file", "", "", "(file_input NEWLINE EOF)"},
    {"blank lines", "\n\n\n", "", "(file_input NEWLINE NEWLINE EOF)"},
    {"double semicolon", "a = 1;;\nb = 2\n", "line 1:6 no viable alternative at input ';;'\n",
     "(file_input (simple_stmts (expr_stmt a = 1) !; !;) NEWLINE (simple_stmts (expr_stmt b = 2) NEWLINE) EOF)"},
    {"indented first line", "  x = 1\ny = 2\n",
     "line 1:2 extraneous input '  ' expecting " + kTopLevel + "\nline 1:0 extraneous input '\\n' expecting " +
         kTopLevel + "\n",
     "(file_input NEWLINE !INDENT (simple_stmts (expr_stmt x = 1) NEWLINE) !DEDENT (simple_stmts (expr_stmt y = 2) "
     "NEWLINE) EOF)"},
    {"else at the top level", "x = 1\nelse: pass\n", "line 2:0 extraneous input 'else' expecting " + kTopLevel + "\n",
     "(file_input (simple_stmts (expr_stmt x = 1) NEWLINE) !else !: (simple_stmts pass NEWLINE) EOF)"},
    {"first token dropped", ")x = 1\n", "line 1:0 extraneous input ')' expecting " + kTopLevel + "\n",
     "(file_input !) (simple_stmts (expr_stmt x = 1) NEWLINE) EOF)"},
    {"input that begins with else", "else:\n", "line 1:0 mismatched input 'else' expecting " + kTopLevel + "\n",
     "(file_input !else !: !NEWLINE)"},
    // A last line of blanks closes the block, however wide it is.
    {"blank line as wide as the block", "def f():\n    return 1\n    \n", "",
     "(file_input (funcdef def f (parameters ( )) : (block NEWLINE INDENT (simple_stmts (return_stmt return 1) "
     "NEWLINE) DEDENT)) NEWLINE EOF)"},
    {"blank line wider than the block", "def f():\n    return 1\n        ", "",
     "(file_input (funcdef def f (parameters ( )) : (block NEWLINE INDENT (simple_stmts (return_stmt return 1) "
     "NEWLINE) DEDENT)) NEWLINE EOF)"},
};
INSTANTIATE_TEST_SUITE_P(Parts, Recovery, ::testing::ValuesIn(kRecovery), namedAfter(kRecovery, describeRecovery));

// Token streams that end without a final line break, as the lexer gives them for a text the
// parse services have not completed.
TEST(Recovery, InputWithoutFinalLineBreak) {
  struct Case {
    std::string source;
    // Whole messages with their lists of expected tokens; an empty list means the text must parse
    // without error.
    std::vector<std::string> errors;
    std::string tree;
  };
  // "x = 1" fails because nothing stands between the 1 and the end of input where the grammar
  // wants a line end. An open block changes that: at the end of input the lexer writes a NEWLINE
  // and one DEDENT for each open level, so the function body parses cleanly, and the two nested
  // ifs get one NEWLINE and two DEDENTs.
  const Case cases[] = {
      // The root of one child, the EOF leaf, stands as that child.
      {"", {}, "EOF"},
      {"x = 1", {"line 1:5 mismatched input '<EOF>' expecting {NEWLINE, ';'}"}, "(file_input (expr_stmt x = 1) EOF)"},
      {"def f():\n    return 1", {}, "(file_input (funcdef def f (parameters ( )) : (block NEWLINE INDENT "
                                       "(simple_stmts (return_stmt return 1) NEWLINE) DEDENT)) EOF)"},
      {"if a:\n  if b:\n    c", {}, "(file_input (if_stmt if a : (block NEWLINE INDENT (if_stmt if b : (block NEWLINE "
                                    "INDENT (simple_stmts c NEWLINE) DEDENT)) DEDENT)) EOF)"},
  };
  for (const Case& c : cases) {
    // Uses Parse and not the parse services, which would complete the text with a line break and
    // hide what is tested here.
    Parse parse(c.source);
    auto* root = parse.fileInput();
    EXPECT_EQ(parse.errors.messages, c.errors) << c.source;
    EXPECT_EQ(testing::render(parse.parser.getRuleNames(), root, true), c.tree) << c.source;
  }
}

std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  // Reserves the exact length, so long inputs are built without reallocation: 100000 times
  // "lambda: " is 800000 characters. With times at 0 the result is empty.
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Nesting past the depth guard fails that file alone, with the guard's failure, in the
// scan's per-file frame, on the scan's stack; the next file parses as ever.
TEST(PythonNesting, TooDeepFailsTheFileAlone) {
  const std::size_t n = 100000;
  std::string blocks;
  // Each block costs four rule levels: well past the guard, one blank more per level.
  for (std::size_t level = 0; level < 1500; ++level) blocks += std::string(level, ' ') + "if a:\n";
  // The body stands one blank deeper than the last if, which is at 1499. At four rules for each
  // block the 1500 levels come to 6000, against the 4000 named in the expected message. Each level
  // is one blank wider than the one before, so the indents of the ifs alone add up to 1124250
  // characters, and a higher count makes the text grow with its square.
  blocks += std::string(1500, ' ') + "pass\n";
  // The first string of each pair becomes part of a file name as well as of the failure message,
  // so it must hold only characters a file name may have.
  const std::vector<std::pair<std::string, std::string>> inputs{
      {"parentheses", "x = " + repeat("(", n) + "1" + repeat(")", n) + "\n"},
      {"brackets", "x = " + repeat("[", n) + "1" + repeat("]", n) + "\n"},
      {"braces", "x = " + repeat("{", n) + "1" + repeat("}", n) + "\n"},
      {"not", "x = " + repeat("not ", n) + "1\n"},
      {"lambda", "x = " + repeat("lambda: ", n) + "1\n"},
      {"blocks", blocks}};
  // A directory of this run's own: runs side by side must not share the files.
  const std::string dir = ::testing::TempDir() + "python-nesting-" + std::to_string(::getpid()) + "/";
  std::filesystem::create_directories(dir);
  const std::string good = dir + "good.py";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the file is read. The deep files below are written in the same way.
  std::ofstream(good) << "import pymongo\nclient = pymongo.MongoClient()\n";
  extractors::ParserFunction python = [](std::unique_ptr<Utf16CharStream> input) {
    return extractors::ParserUtils::runGrammar<Python3Lexer, Python3Parser>(
        std::move(input), std::nullopt, [](Python3Parser& parser) { return parser.file_input(); });
  };
  // Gives a single 1 for a parsed tree, whatever the tree holds, so the collected numbers tell how
  // many files got as far as extraction.
  std::function<platform::Seq<int>(const extractors::Node&)> one = [](const extractors::Node&) {
    return platform::Seq<int>::of({1});
  };
  // Accepts whatever it is given, so this predicate turns neither file away. A deep file has to
  // reach the parser for the guard to be tested.
  std::function<bool(const std::string&)> accept = [](const std::string&) { return true; };
  for (bool reference : {false, true}) {
    extractors::ParserUtils::setReferenceParsing(reference);
    for (const auto& [what, text] : inputs) {
      const std::string deep = dir + "deep_" + what + ".py";
      std::ofstream(deep) << text;
      // Declared outside the lambda because the values are needed after the work on the other
      // stack has ended.
      std::vector<int> got;
      ::testing::internal::CaptureStderr();
      tolvane::testing::onStack(tolvane::testing::kDefaultStack, [&] {
        // The deep file goes first and the good one second in one sequence, so the good file shows
        // that the failure before it did not end the run.
        auto all =
            extractors::ParserUtils::extractIfMatches<int>(deep, nullptr, nullptr, accept, python, one)
                .concat(extractors::ParserUtils::extractIfMatches<int>(good, nullptr, nullptr, accept, python, one));
        // Collects the values inside the lambda, so that whatever the sequence still has to do
        // happens on the stack under test and within the capture.
        got = all.toVector();
      });
      std::string err = ::testing::internal::GetCapturedStderr();
      // One value is expected from two files: the deep file gives none and the good file gives its
      // 1.
      EXPECT_EQ(got, std::vector<int>{1}) << what;
      // Compared for equality, so the failure must be reported once and the good file must add
      // nothing. The three escaped bytes are the UTF-8 form of a long dash. The number of rules is
      // written out, so a change of the guard's limit has to be made here too.
      EXPECT_EQ(err, "extraction failed in " + deep +
                         " \xE2\x80\x94 the file's remaining usages are skipped (StackOverflowError: Python nesting "
                         "deeper than 4000 rules)\n")
          << what;
      std::filesystem::remove(deep);
    }
  }
  extractors::ParserUtils::setReferenceParsing(false);
  std::filesystem::remove_all(dir);
}

// Nesting just inside the guard parses on the scan's stack, whichever construct nests.
TEST(PythonNesting, DeepestAcceptedNestingFitsTheDefaultStack) {
  // The margin of 40 leaves room for the rules above and below the nested part. With the limit of
  // 4000 that the guard's message names, this gives 3960.
  const std::size_t limit = Python3ParserBase::kMaxDepth - 40;
  std::string blocks;
  for (std::size_t level = 0; level < limit / 4; ++level) blocks += std::string(level, ' ') + "if a:\n";
  // A quarter of the limit, since each block takes four rules: 990 levels make 3960. The counts in
  // the table follow the same idea: "not" takes one rule for each repeat and gets the whole limit,
  // while "lambda: " takes two and gets half of it less 10, so 1970 repeats make 3940.
  blocks += std::string(limit / 4, ' ') + "pass\n";
  // One parenthesis costs eleven rules on the way down to the next one.
  const std::size_t parens = limit / 11;
  const std::vector<std::pair<std::string, std::string>> inputs{
      {"not", "x = " + repeat("not ", limit) + "1\n"},
      {"lambda", "x = " + repeat("lambda: ", limit / 2 - 10) + "1\n"},
      {"parentheses", "x = " + repeat("(", parens) + "1" + repeat(")", parens) + "\n"},
      {"calls", "x = " + repeat("f(", parens) + "1" + repeat(")", parens) + "\n"},
      {"blocks", blocks}};
  for (bool reference : {false, true}) {
    extractors::ParserUtils::setReferenceParsing(reference);
    for (const auto& [what, text] : inputs) {
      // A starting text that is not empty makes the check below fail if the lambda ends before it
      // stores the captured output. An empty string would pass as a parse without warnings.
      std::string err = "not parsed";
      tolvane::testing::onStack(tolvane::testing::kDefaultStack, [&] {
        ::testing::internal::CaptureStderr();
        // The tree is not kept: the test asks only that the parse comes to its end on this stack
        // and writes nothing to standard error.
        extractors::ParserUtils::parse(text, [](auto input) {
          return extractors::ParserUtils::runGrammar<Python3Lexer, Python3Parser>(
              std::move(input), std::nullopt, [](Python3Parser& parser) { return parser.file_input(); });
        });
        err = ::testing::internal::GetCapturedStderr();
      });
      EXPECT_EQ(err, "") << what;
    }
  }
  extractors::ParserUtils::setReferenceParsing(false);
}

}  // namespace
}  // namespace tolvane::check::antlr::python
