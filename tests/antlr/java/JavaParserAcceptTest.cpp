/*
 * Checks which Java snippets the parser takes without a syntax error and which it refuses. Each
 * table row names a place, a snippet and a verdict; placed() wraps the snippet into a whole source
 * file, parseUnit() parses that, and the recorded errors decide the result. One parameterized test
 * serves all the tables, which are grouped by the construct they probe. The verdicts concern
 * grammar alone, so several accepted rows are programs a Java compiler would turn down for their
 * meaning.
 */
#include <gtest/gtest.h>

#include <string>

#include "JavaGrammarSupport.h"
#include "TestNames.h"

namespace tolvane::check::antlr::java::test {
namespace {

// The verdict covers the wrapped file as a whole. A row that left out its last field would be
// value-initialized to false and so expect a rejection, which is why every row spells it out.
struct AcceptCase {
  // The same text can change verdict with its place: "default void log() { }" is refused as a
  // class member and accepted in an interface.
  Place place;
  std::string snippet;
  bool accepted;
};

// The switch has no default label, so compilers that warn about unhandled enumerators can point
// here when a Place is added.
const char* placeName(Place place) {
  switch (place) {
    case Place::Unit:
      return "unit";
    case Place::ClassMember:
      return "class member";
    case Place::InterfaceMember:
      return "interface member";
    case Place::AnnotationMember:
      return "annotation member";
    case Place::Statement:
      return "statement";
    case Place::Expression:
      return "expression";
  }
  // Reached only by a value that matches none of the enumerators.
  return "?";
}

// Shows place, quoted snippet and verdict in GoogleTest's messages. It is found through the
// namespace of AcceptCase and has to stay there.
void PrintTo(const AcceptCase& c, std::ostream* out) {
  *out << placeName(c.place) << " " << testnames::literal(c.snippet) << (c.accepted ? " accepted" : " rejected");
}

// Puts the verdict in front of the snippet, so the empty compilation unit reads "accepts nothing"
// instead of leaving a bare prefix.
std::string describe(const AcceptCase& c) {
  return (c.accepted ? "accepts " : "rejects ") + (c.snippet.empty() ? "nothing" : c.snippet);
}

// All the suites below instantiate this one fixture, so a change to its test body affects every
// table.
class AcceptTable : public ::testing::TestWithParam<AcceptCase> {};

TEST_P(AcceptTable, SyntaxErrorsOnlyWhereExpected) {
  const AcceptCase& c = GetParam();
  // Positions in the parse count from the wrapped text. A statement snippet begins at column 21
  // and an expression snippet at column 32, after "class T { void m() { Object v = ". The result
  // is held in a local because errors() reads from the listener it owns.
  Parse parse = parseUnit(placed(c.place, c.snippet));
  if (c.accepted) {
    // Prints the recorded errors, since an accepted row often packs several constructs into one
    // snippet and the verdict alone wouldn't show which one failed.
    EXPECT_TRUE(parse.errors().empty()) << ::testing::PrintToString(parse.errors());
  } else {
    // Any error satisfies a rejected row, wherever it arises. Keep such a snippet down to a single
    // flaw, or a second mistake could hide that the intended one has become legal.
    EXPECT_FALSE(parse.errors().empty());
  }
}

// These stand for the accepted field and keep the verdict short at the end of each row.
constexpr bool ok = true;
constexpr bool bad = false;
using P = Place;
using testnames::namedAfter;

// clang-format off
const AcceptCase kCompilationUnits[] = {
  AcceptCase{P::Unit, "", ok},
  AcceptCase{P::Unit, "// only a comment\n/* and another */", ok},
  AcceptCase{P::Unit, ";import a.B;;class C {};", ok},
  AcceptCase{P::Unit, "@Deprecated package p; @Deprecated class A {}", ok},
  AcceptCase{P::Unit, "public @interface A {}", ok},
  AcceptCase{P::Unit, "import a.B; module m { requires transitive; }", ok},
  AcceptCase{P::Unit, "open module m.n { requires static transitive a; exports p to q, r; opens p; uses s.S; "
                      "provides s.S with t.T, u.U; }", ok},
  AcceptCase{P::Unit, "module to.with {}", ok},
  AcceptCase{P::Unit, "import static a;", ok},
  AcceptCase{P::Unit, "import module.record.var;", ok},
  AcceptCase{P::Unit, "void f() {}", bad},
  AcceptCase{P::Unit, "volatile class A {}", bad},
  AcceptCase{P::Unit, "import module m;", bad},
  AcceptCase{P::Unit, "class A {} }", bad}
};
// Unit snippets are parsed unwrapped. The row "class A {} }" shows that leftover input counts as
// an error, so the rule doesn't stop quietly after the last type. The suite prefix must differ for
// each instantiation of AcceptTable.
INSTANTIATE_TEST_SUITE_P(CompilationUnits, AcceptTable, ::testing::ValuesIn(kCompilationUnits),
                         namedAfter(kCompilationUnits, describe));

// Clause order and punctuation are enforced, while sense is not: permits before implements fails,
// yet "extends int[]" and "sealed non-sealed" together pass. In enums a lone or trailing comma is
// fine, but the doubled comma in "A,, B" is not.
const AcceptCase kTypeDeclarations[] = {
  AcceptCase{P::Unit, "class var {} interface record {} enum yield { A }", ok},
  AcceptCase{P::Unit, "class A extends int[] {}", ok},
  AcceptCase{P::Unit, "class C implements I permits D {}", ok},
  AcceptCase{P::Unit, "class C permits D implements I {}", bad},
  AcceptCase{P::Unit, "sealed interface S permits A, B {} non-sealed class B extends S {}", ok},
  AcceptCase{P::Unit, "private static sealed non-sealed class A {}", ok},
  AcceptCase{P::Unit, "class A<T extends @N B & C> {}", ok},
  AcceptCase{P::Unit, "enum E {} enum F { , } enum G { ; } enum H { A, B, } enum I { A, B, ; }", ok},
  AcceptCase{P::Unit, "enum E { A(1) { void f() {} }, @Deprecated B; void f() {} }", ok},
  AcceptCase{P::Unit, "enum E { A,, B }", bad},
  AcceptCase{P::Unit, "interface I { default void f() {} }", ok},
  AcceptCase{P::Unit, "interface I { {} }", bad},
  AcceptCase{P::Unit, "record Pair<A, B>(A first, B second) implements Comparable<Pair<A, B>> { }", ok},
  AcceptCase{P::Unit, "record Range(int lo, int hi) extends Base { }", bad}
};
INSTANTIATE_TEST_SUITE_P(TypeDeclarations, AcceptTable, ::testing::ValuesIn(kTypeDeclarations),
                         namedAfter(kTypeDeclarations, describe));

// Covers three kinds of body, whose rules differ. An interface field needs an initializer, so "int
// LIMIT;" fails there, although "static int count;" passes in a class. A receiver parameter has to
// come first and can't be final. An annotation after a parameter's type must be followed by "..."
// or brackets, hence "String @A [] x" passes and "String @A x" doesn't.
const AcceptCase kMembers[] = {
  AcceptCase{P::ClassMember, "; static { count = 0; } { count = 0; } static int count;", ok},
  AcceptCase{P::ClassMember, "int[] grid()[] { return null; } void reset()[] { }", ok},
  AcceptCase{P::ClassMember, "void close() throws IOException, a.b.SQLException;", ok},
  AcceptCase{P::ClassMember, "void close() throws @NonNull IOException;", bad},
  AcceptCase{P::ClassMember, "default void log() { }", bad},
  AcceptCase{P::ClassMember, "<T> Box(T value) { } Box(int size) throws IOException { this.size = size; }", ok},
  AcceptCase{P::ClassMember, "int a = 1, b[] = {1, 2,}, c; int[][] m = {{1}, {}};", ok},
  AcceptCase{P::ClassMember, "int[] e = {,};", bad},
  AcceptCase{P::ClassMember, "void f(Foo this, int a) {} Inner(Outer Outer.this) {} void g(@A Foo this) {}", ok},
  AcceptCase{P::ClassMember, "void f(int a, Foo this) {}", bad},
  AcceptCase{P::ClassMember, "void f(final Foo this) {}", bad},
  AcceptCase{P::ClassMember, "void f(int @A ... xs) {} void g(String @A [] x) {} void h(int... a, int... b) {}", ok},
  AcceptCase{P::ClassMember, "void f(String @A x) {}", bad},
  AcceptCase{P::ClassMember, "record.Foo x; List<int> l; Map<String, List<Integer>> m;", ok},
  AcceptCase{P::ClassMember, "Foo.var x;", bad},
  AcceptCase{P::ClassMember, "Outer Inner x;", bad},
  AcceptCase{P::ClassMember, "List<> l;", bad},
  AcceptCase{P::InterfaceMember, "default void log() { } public default void a() {} default public void b() {}", ok},
  AcceptCase{P::InterfaceMember, "private int size() { return 1; }", ok},
  AcceptCase{P::InterfaceMember, "default private int size() { return 1; }", bad},
  AcceptCase{P::InterfaceMember, "int LIMIT = 5, SIZES[] = {1, 2}; <T> T get(T a, T b); <T> @Nullable T get();", ok},
  AcceptCase{P::InterfaceMember, "int LIMIT;", bad},
  AcceptCase{P::AnnotationMember, "String value() default NONE; int[] v() default {1, 2}; int MAX = 10, MIN = 0;", ok},
  AcceptCase{P::AnnotationMember, "class B {}; ; enum E { X } record R(int x) {} @interface B {}", ok},
  AcceptCase{P::AnnotationMember, "String value(int x);", bad},
  AcceptCase{P::AnnotationMember, "void run();", bad},
  AcceptCase{P::AnnotationMember, "int value()[];", bad},
  AcceptCase{P::AnnotationMember, "<T> T value();", bad},
  AcceptCase{P::AnnotationMember, "default String value();", bad},
  AcceptCase{P::AnnotationMember, "String value() default;", bad}
};
// Wrapping happens per row, not per member: "int[] e = {,};" is parsed as "class T { int[] e =
// {,}; }", and a row with several members puts them all into one body.
INSTANTIATE_TEST_SUITE_P(Members, AcceptTable, ::testing::ValuesIn(kMembers),
                         namedAfter(kMembers, describe));

// Many rows probe words that are keywords only in some positions. "record = 3;" is an assignment
// and "sealed s;" a declaration, but "record r;" fails. A local var takes one name with no
// brackets and no brace initializer, whereas the for-each header accepts "var x[]". For switch,
// arrow and colon labels may be mixed in one body, and a last label may lack both.
const AcceptCase kStatements[] = {
  AcceptCase{P::Statement, "int yield = 0; String record = s; var var = 1; sealed s; record = 3;", ok},
  AcceptCase{P::Statement, "var x;", bad},
  AcceptCase{P::Statement, "var a = 1, b = 2;", bad},
  AcceptCase{P::Statement, "var x[] = a;", bad},
  AcceptCase{P::Statement, "var a = {1, 2};", bad},
  AcceptCase{P::Statement, "when w;", bad},
  AcceptCase{P::Statement, "record r;", bad},
  AcceptCase{P::Statement, "var[] a;", bad},
  AcceptCase{P::Statement, "yield v; yield (v); yield -1; yield = 1; yield++; yield: for (;;) {}", ok},
  AcceptCase{P::Statement, "record Point(int x, int y) { } final class Local { } interface Shape { } "
                           "enum Color { RED } public static class L { }", ok},
  AcceptCase{P::Statement, "@interface Marker { }", bad},
  AcceptCase{P::Statement, "try { } finally { } try (in) { } try (var in = open(); Out out = make();) { }", ok},
  AcceptCase{P::Statement, "try { } f();", bad},
  AcceptCase{P::Statement, "try (this.in) { }", bad},
  AcceptCase{P::Statement, "try { } catch (final IOException | SQLException e) { }", ok},
  AcceptCase{P::Statement, "switch (k) { case 1: f(); break; default: g(); } switch (k) { case 1 } "
                           "switch (k) { } switch (k) { case 1: f(); case 2: }", ok},
  AcceptCase{P::Statement, "switch (k) { case A, B: f(); } switch (k) { case 1 -> f(); }; "
                           "switch (k) { case 1 -> a(); case 2: b(); }", ok},
  AcceptCase{P::Statement, "switch (o) { case null, default -> f(); } switch (o) { case String s when s.isEmpty() "
                           "-> f(); case Point(int x, var y) -> g(); case A a, b -> h(); default -> { } }", ok},
  AcceptCase{P::Statement, "for (int i = 0, n = a.length; i < n; i++, n--) ; for (;;) ; for (var e : list) ; "
                           "for (var x[] : a) ;", ok},
  AcceptCase{P::Statement, "outer: for (;;) { continue outer; } if (a) if (b) f(); else g();", ok},
  AcceptCase{P::Statement, "this(a, b); super(); 1 + 2; a;", ok},
  AcceptCase{P::Statement, "assert a : b; do f(); while (x); synchronized (l) { } throw e; return;", ok}
};
// The wrapper puts these snippets in a void method, so "this(a, b);" and "super();" pass outside a
// constructor. Plain expressions such as "1 + 2;" pass as statements too.
INSTANTIATE_TEST_SUITE_P(Statements, AcceptTable, ::testing::ValuesIn(kStatements),
                         namedAfter(kStatements, describe));

// The wrapper supplies the semicolon, so snippets must not end in one. "x > > 2" is accepted as a
// shift because the lexer emits each ">" separately and the parser doesn't see the blank between
// them. "new int[]" fails for want of a size or an initializer; "new int[n][]" and "new int[] {1,
// 2}" supply one. Lambda parameters are either all bare names or all typed, so "(a, int b)" fails,
// and in "(var) -> 1" the word var is itself the name.
const AcceptCase kExpressions[] = {
  AcceptCase{P::Expression, "a = b = c", ok},
  AcceptCase{P::Expression, "a ? b : c ? d : e", ok},
  AcceptCase{P::Expression, "x >> 2 + (x >>> 2) + (x << 2) + (x > > 2)", ok},
  AcceptCase{P::Expression, "(int) x + y", ok},
  AcceptCase{P::Expression, "(@A String) x", ok},
  AcceptCase{P::Expression, "String::valueOf", ok},
  AcceptCase{P::Expression, "int[]::new", ok},
  AcceptCase{P::Expression, "ArrayList::<String>new", ok},
  AcceptCase{P::Expression, "o instanceof final String s", ok},
  AcceptCase{P::Expression, "o instanceof Point(int a, int b) && a > b", ok},
  AcceptCase{P::Expression, "new ArrayList<>()", ok},
  AcceptCase{P::Expression, "new <String>Foo(s)", ok},
  AcceptCase{P::Expression, "new Runnable() { public void run() {} }", ok},
  AcceptCase{P::Expression, "new int[] {1, 2}", ok},
  AcceptCase{P::Expression, "new int[n][]", ok},
  AcceptCase{P::Expression, "new int(5)", ok},
  AcceptCase{P::Expression, "new var()", ok},
  AcceptCase{P::Expression, "new a.b<X>.C()", ok},
  AcceptCase{P::Expression, "new int[]", bad},
  AcceptCase{P::Expression, "new @A Foo()", bad},
  AcceptCase{P::Expression, "outer.new Inner<>(x)", ok},
  AcceptCase{P::Expression, "outer.new a.B()", bad},
  AcceptCase{P::Expression, "Outer.super.m(1) + Outer.super.f", ok},
  AcceptCase{P::Expression, "Foo.class.getName() + int[].class + void.class + a.b.C.class + List<String>.class", ok},
  AcceptCase{P::Expression, "<T>this(x)", ok},
  AcceptCase{P::Expression, "x -> y -> x + y", ok},
  AcceptCase{P::Expression, "(int a, String b) -> a", ok},
  AcceptCase{P::Expression, "(final var a, var b) -> a", ok},
  AcceptCase{P::Expression, "(var) -> 1", ok},
  AcceptCase{P::Expression, "(a, int b) -> a", bad},
  AcceptCase{P::Expression, "switch (k) { case 1 -> 2; default -> { yield 3; } }", ok},
  AcceptCase{P::Expression, "\"\"\"\n  text\n  \"\"\"", ok},
  AcceptCase{P::Expression, ")", bad}
};
INSTANTIATE_TEST_SUITE_P(Expressions, AcceptTable, ::testing::ValuesIn(kExpressions),
                         namedAfter(kExpressions, describe));

// Each row annotates a field f. A trailing comma is allowed inside braces, as in "{1,}", but not
// in the argument list, so "@A(1,)" fails. Named and positional arguments may be mixed, and a
// comment between name and "=" has no effect because it travels on the hidden channel.
const AcceptCase kAnnotations[] = {
  AcceptCase{P::ClassMember, "@A(1, 2) @B(x = 1, 2) @C({1,}) @D({,}) @E(x = {}) @F(@G) @H(x = @I(1)) int f;", ok},
  AcceptCase{P::ClassMember, "@A(1,) int f;", bad},
  AcceptCase{P::ClassMember, "@A(x =) int f;", bad},
  AcceptCase{P::ClassMember, "@A(x /* note */ = 1) @B(1 = 2) int f;", ok}
};
INSTANTIATE_TEST_SUITE_P(Annotations, AcceptTable, ::testing::ValuesIn(kAnnotations),
                         namedAfter(kAnnotations, describe));
// clang-format on

}  // namespace
}  // namespace tolvane::check::antlr::java::test
