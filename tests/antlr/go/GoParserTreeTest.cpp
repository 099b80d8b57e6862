// The Go parser's trees: rule names and indexes, the shapes of the Part's examples, the
// inputs it rejects, the parse road through ParserUtils, and nesting too deep for the stack.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GoTestSupport.h"
#include "TestNames.h"
#include "check/antlr/SlimTokens.h"
#include "check/extractors/ParserUtils.h"
#include "check/platform/Failure.h"

namespace tolvane::check::antlr::go::test {
namespace {

using testnames::literal;
namespace ParserUtils = extractors::ParserUtils;

// The literal list pins the order of the rule names, because a node's rule index is a position in
// this list. If a rule moves in the grammar, the joined text changes here before an index is
// compared with a wrong name further down.
TEST(GoParserTables, RuleNamesInIndexOrder) {
  const std::string expected =
      "sourceFile packageClause packageName identifier importDecl importSpec importPath declaration constDecl "
      "constSpec identifierList expressionList typeDecl typeSpec aliasDecl typeDef typeParameters typeParameterDecl "
      "typeElement typeTerm functionDecl methodDecl receiver varDecl varSpec block statementList statement "
      "simpleStmt expressionStmt sendStmt incDecStmt assignment assign_op shortVarDecl labeledStmt returnStmt "
      "breakStmt continueStmt gotoStmt fallthroughStmt deferStmt ifStmt switchStmt exprSwitchStmt exprCaseClause "
      "exprSwitchCase typeSwitchStmt typeSwitchGuard typeCaseClause typeSwitchCase typeList selectStmt commClause "
      "commCase recvStmt forStmt condition forClause rangeClause goStmt type_ typeArgs typeName typeLit arrayType "
      "arrayLength elementType pointerType interfaceType sliceType mapType channelType methodSpec functionType "
      "signature result parameters parameterDecl expression primaryExpr conversion operand literal basicLit "
      "integer operandName qualifiedIdent compositeLit literalType literalValue elementList keyedElement key "
      "element structType fieldDecl string_ embeddedField functionLit index slice_ typeAssertion arguments "
      "methodExpr eos";
  Parse parse("package p\n");
  EXPECT_EQ(joined(parse.parser.getRuleNames()), expected);
  EXPECT_EQ(parse.parser.getRuleNames().size(), 106u);
  // Token type 0 is ANTLR's invalid type, so the first entry of the token names stands for no real
  // token.
  EXPECT_EQ(parse.parser.getTokenNames()[0], "<INVALID>");
  // Every node answers the index of its rule.
  Parse file(
      "package p\nimport \"fmt\"\ntype S[T any] struct{ A int `t`; *B }\nfunc (r *S[T]) M(a ...int) (e error) {\n"
      "  x := <-ch; ch <- 1; x++; y, z = 1, 2\n  for i := 0; i < 3; i++ { go f() }\n  switch v := x.(type) { case "
      "nil: }\n  select { default: }\n  defer fmt.Println(s[1:2], m[\"k\"], []int{1}, func() {})\n  return nil\n}\n");
  // The tree is built by this call, so the errors are read after it. The source above is chosen
  // for breadth: generics, channels, loops, both kinds of statement switch and a deferred call put
  // many different rules into one tree.
  auto* root = file.sourceFile();
  EXPECT_TRUE(file.errors().empty()) << joined(file.errors(), "\n");
  const auto& names = file.parser.getRuleNames();
  std::size_t rules = 0;
  for (auto* node : all<antlr4::ParserRuleContext>(root)) {
    // A fatal assertion, because the next line indexes the name list with this value and would
    // read past its end.
    ASSERT_LT(node->getRuleIndex(), names.size());
    std::string name = names[node->getRuleIndex()];
    // Rule names start in lower case and node type names in upper case, so sourceFile becomes
    // SourceFile and type_ becomes Type_. The cast to unsigned char is needed because toupper is
    // undefined for negative char values.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    EXPECT_EQ(typeName(node), name);
    ++rules;
  }
  // Keeps the loop from passing on next to nothing: with an empty or stunted tree its checks would
  // hold trivially.
  EXPECT_GT(rules, 100u);
}

// The children of one node: rule nodes by type name, tokens by text in quotes.
std::string children(antlr4::tree::ParseTree* node) {
  // Looks one level down and no further, which keeps the expected strings of the tables short. For
  // `s[i+1]` the Index node gives "'[' Expression ']'", whatever the inner expression holds.
  std::vector<std::string> parts;
  for (auto* child : node->children) {
    if (auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(child)) {
      auto* token = terminal->getSymbol();
      // A statement end can be a line feed, a semicolon or similar text, so its token prints as
      // EOS without quotes. The expected strings depend on the difference between EOS, the token,
      // and Eos, the rule node around it. A semicolon lexed as a token of its own type keeps its
      // quotes, as in "Statement Eos ';' Statement Eos".
      parts.push_back(token->getType() == GoLexer::EOS ? "EOS" : "'" + token->getText() + "'");
    } else {
      parts.push_back(typeName(child));
    }
  }
  return joined(parts);
}

// Where a snippet stands in a file.
enum class Place { File, TopLevel, Body };

std::string placed(Place place, const std::string& snippet) {
  switch (place) {
    case Place::File:
      return snippet;
    case Place::TopLevel:
      return "package p\n" + snippet + "\n";
    case Place::Body:
      return "package p\nimport (\"mongo\"; \"bson\")\nfunc f() {\n" + snippet + "\n}\n";
  }
  // Reached only by a value outside the three enumerators; it gives the function a return on that
  // path too.
  return snippet;
}

// One row of a tree table. The full flag comes last and has a default, so a row that compares only
// direct children can leave it out.
struct ShapeCase {
  const char* name;
  Place place;
  std::string snippet;
  std::string node;  // type name of the node looked at, its first occurrence in document order
  std::string expected;  // its children, or with full=true its whole subtree
  bool full = false;
};

// googletest finds this overload through the namespace of its argument and uses it when it
// describes a parameter. Without it a failure would show the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name << ": " << literal(c.snippet); }

// Holds no state; it exists so that kShapes and kAccepted can both run through the one test body
// below.
class GoTreeShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(GoTreeShapes, Shape) {
  const ShapeCase& c = GetParam();
  Parse parse(placed(c.place, c.snippet));
  auto* root = parse.sourceFile();
  // Not fatal, so that an unexpected parse error and the tree that came out of it are reported
  // together.
  EXPECT_TRUE(parse.errors().empty()) << joined(parse.errors(), "\n");
  antlr4::tree::ParseTree* node = nullptr;
  for (auto* candidate : all<antlr4::tree::ParseTree>(root)) {
    // Parents come before their children in this walk, so the first match is the outermost one.
    // For `a + b * c` the first Expression is the whole sum, not the operand a. Leaves are passed
    // over, as rows name rule nodes.
    if (!dynamic_cast<antlr4::tree::TerminalNode*>(candidate) && typeName(candidate) == c.node) {
      node = candidate;
      break;
    }
  }
  // The row's node name is printed because a null here usually means that the snippet took another
  // road through the grammar, or that the name in the row is misspelt.
  ASSERT_NE(node, nullptr) << c.node;
  EXPECT_EQ(c.full ? shape(node) : children(node), c.expected);
}

// An Eos with nothing in parentheses in a full shape is a rule node that matched no token, as
// before a closing brace. A line feed after a name ends the statement, so in `switch x\n{}` the x
// is a SimpleStmt followed by Eos and not the switch's expression. Some trees settle what syntax
// alone leaves open: `a[i]` is read as TypeArgs because i could be a type, while in `s[i+1]` the
// bracket can hold no type and gives an Index.
const ShapeCase kShapes[] = {
    // A fluent chain on a variable: one primary expression, a method-expression head.
    {"fluent chain", Place::Body, "client.Database(\"d\").Collection(\"c\").Find(ctx, f)", "PrimaryExpr",
     "MethodExpr Arguments '.' 'Collection' Arguments '.' 'Find' Arguments"},
    {"fluent chain head", Place::Body, "client.Database(\"d\").Collection(\"c\").Find(ctx, f)", "MethodExpr",
     "MethodExpr(Type_(TypeName('client')) '.' 'Database')", true},
    {"imported package head", Place::Body, "mongo.Connect(ctx, o)", "PrimaryExpr",
     "PrimaryExpr(Operand(OperandName('mongo')) '.' 'Connect' Arguments('(' ExpressionList(Expression(PrimaryExpr("
     "Operand(OperandName('ctx')))) ',' Expression(PrimaryExpr(Operand(OperandName('o'))))) ')'))", true},
    {"err head", Place::Body, "err.Error()", "PrimaryExpr", "Operand '.' 'Error' Arguments"},
    {"dotted receiver", Place::Body, "a.b.c(x)", "MethodExpr",
     "MethodExpr(Type_(TypeName(QualifiedIdent('a' '.' 'b'))) '.' 'c')", true},
    {"type assertion on a variable", Place::Body, "v.(T)", "PrimaryExpr", "Operand TypeAssertion"},
    {"pointer type", Place::TopLevel, "var c *mongo.Collection", "Type_",
     "Type_(TypeLit(PointerType('*' Type_(TypeName(QualifiedIdent('mongo' '.' 'Collection'))))))", true},
    {"generic type", Place::TopLevel, "var m Map[string, int]", "Type_",
     "Type_(TypeName('Map') TypeArgs('[' TypeList(Type_(TypeName('string')) ',' Type_(TypeName('int'))) ']'))", true},
    {"make", Place::Body, "make([]int, 0, 10)", "Arguments", "'(' Type_ ',' ExpressionList ')'"},
    {"make list", Place::Body, "make([]int, 0, 10)", "ExpressionList", "Expression ',' Expression"},
    {"call with spread", Place::Body, "f(x, y...)", "Arguments", "'(' ExpressionList '...' ')'"},
    {"struct tags", Place::TopLevel, "type S struct{ A int \"tag\"; *B }", "StructType",
     "StructType('struct' '{' FieldDecl(IdentifierList('A') Type_(TypeName('int')) String_('\"tag\"')) Eos(EOS) "
     "FieldDecl(EmbeddedField('*' TypeName('B'))) Eos '}')", true},
    {"empty struct", Place::TopLevel, "var s struct{}", "StructType", "'struct' '{' '}'"},
    {"three-part for", Place::Body, "for i := 0; i < n; i++ {}", "ForClause",
     "SimpleStmt Eos Expression Eos SimpleStmt"},
    {"for clause statement ends", Place::Body, "for i := 0; i < n; i++ {}", "Eos", "EOS"},
    {"endless for", Place::Body, "for {}", "ForStmt", "'for' Block"},
    {"empty for clause", Place::Body, "for ;; {}", "ForClause", "Eos Eos"},
    {"range", Place::Body, "for k, v := range m {}", "RangeClause", "IdentifierList ':=' 'range' Expression"},
    {"bare range", Place::Body, "for range ch {}", "RangeClause", "'range' Expression"},
    {"condition loop", Place::Body, "for x < 3 {}", "ForStmt", "'for' Condition Block"},
    {"type switch", Place::Body, "switch x := v.(type) { case int: default: }", "TypeSwitchGuard",
     "'x' ':=' PrimaryExpr '.' '(' 'type' ')'"},
    {"type switch clauses", Place::Body, "switch x := v.(type) { case int: default: }", "TypeSwitchStmt",
     "'switch' TypeSwitchGuard '{' TypeCaseClause TypeCaseClause '}'"},
    {"case nil", Place::Body, "switch v.(type) { case nil, error: }", "TypeList", "'nil' ',' Type_"},
    {"empty switch", Place::Body, "switch {}", "ExprSwitchStmt", "'switch' '{' '}'"},
    {"switch with init", Place::Body, "switch x := f(); x {}", "ExprSwitchStmt",
     "'switch' SimpleStmt Eos Expression '{' '}'"},
    {"switch on the next line", Place::Body, "switch x\n{}", "ExprSwitchStmt", "'switch' SimpleStmt Eos '{' '}'"},
    {"select", Place::Body, "select { case v := <-ch: default: }", "CommClause", "CommCase ':' StatementList"},
    {"select receive", Place::Body, "select { case v := <-ch: default: }", "RecvStmt",
     "IdentifierList ':=' Expression"},
    {"if with init", Place::Body, "if err := f(); err != nil {} else {}", "IfStmt",
     "'if' SimpleStmt EOS Expression Block 'else' Block"},
    {"else if", Place::Body, "if a {} else if b {}", "IfStmt", "'if' Expression Block 'else' IfStmt"},
    {"filled eos", Place::Body, "x := 1\ny()", "StatementList", "Statement Eos Statement Eos"},
    {"empty eos before the brace", Place::TopLevel, "func f() error { return err }", "Block",
     "Block('{' StatementList(Statement(ReturnStmt('return' ExpressionList(Expression(PrimaryExpr(Operand("
     "OperandName('err'))))))) Eos) '}')", true},
    {"statement after a semicolon", Place::Body, "x++;; y++", "StatementList", "Statement Eos ';' Statement Eos"},
    {"label", Place::Body, "L:\nfor {}", "LabeledStmt", "'L' ':' Statement"},
    {"short variable declaration", Place::Body, "x := f(a)", "ShortVarDecl", "IdentifierList ':=' ExpressionList"},
    {"compound assignment", Place::Body, "x += 1", "Assign_op", "'+' '='"},
    {"send", Place::Body, "ch <- v", "SendStmt", "Expression '<-' Expression"},
    {"grouped const", Place::TopLevel, "const ( A = iota; B )", "ConstDecl",
     "'const' '(' ConstSpec Eos ConstSpec Eos ')'"},
    {"grouped import", Place::File, "package p\nimport (\n\t\"fmt\"\n\t\"os\")\n", "ImportDecl",
     "'import' '(' ImportSpec Eos ImportSpec Eos ')'"},
    {"package only", Place::File, "package main", "SourceFile", "PackageClause Eos '<EOF>'"},
    {"package and import on one line", Place::File, "package main; import \"fmt\"\n", "SourceFile",
     "PackageClause Eos ImportDecl Eos '<EOF>'"},
    {"method", Place::TopLevel, "func (r *T) M() {}", "MethodDecl", "'func' Receiver 'M' Signature Block"},
    {"function without a body", Place::TopLevel, "func f() int", "FunctionDecl", "'func' 'f' Signature"},
    {"generic type parameters", Place::TopLevel, "type S[T any] struct{}", "TypeDef", "'S' TypeParameters Type_"},
    {"array type, not type parameters", Place::TopLevel, "type A [N]int", "TypeDef", "'A' Type_"},
    {"named result", Place::TopLevel, "func f() (err error) {}", "Result", "Parameters"},
    {"parameters", Place::TopLevel, "func f(a, b int) {}", "ParameterDecl", "IdentifierList Type_"},
    {"interface", Place::TopLevel, "type I interface{ M(); ~int | string }", "InterfaceType",
     "'interface' '{' MethodSpec Eos TypeElement Eos '}'"},
    {"receive-only channel", Place::TopLevel, "var c <-chan T", "ChannelType", "'<-' 'chan' ElementType"},
    {"send-only channel", Place::TopLevel, "var c chan<- chan int", "ChannelType", "'chan' '<-' ElementType"},
    {"composite literal", Place::Body, "bson.M{\"a\": 1, \"b\": x}", "LiteralValue", "'{' ElementList '}'"},
    {"keyed element", Place::Body, "bson.M{\"a\": 1, \"b\": x}", "KeyedElement", "Key ':' Element"},
    {"three-index slice", Place::Body, "s[1:2:3]", "Slice_", "'[' Expression ':' Expression ':' Expression ']'"},
    {"index", Place::Body, "s[i+1]", "Index", "'[' Expression ']'"},
    {"index or type arguments", Place::Body, "a[i]", "Operand", "OperandName TypeArgs"},
    {"binary precedence", Place::Body, "a + b * c", "Expression",
     "Expression(Expression(PrimaryExpr(Operand(OperandName('a')))) '+' Expression(Expression(PrimaryExpr(Operand("
     "OperandName('b')))) '*' Expression(PrimaryExpr(Operand(OperandName('c'))))))", true},
    {"star before a selector", Place::Body, "*p.f", "PrimaryExpr", "MethodExpr"},
    {"unary star", Place::Body, "*p", "Expression", "'*' Expression"},
    {"conversion", Place::Body, "[]byte(s)", "PrimaryExpr", "Conversion"},
    {"function literal call", Place::Body, "func() {}()", "PrimaryExpr", "Operand Arguments"},
};
// googletest allows only letters, digits and underscores in a test name and wants the names of one
// instantiation to differ, so the readable row names pass through namedAfter, which is given the
// whole table.
INSTANTIATE_TEST_SUITE_P(Shapes, GoTreeShapes, ::testing::ValuesIn(kShapes),
                         testnames::namedAfter(kShapes, [](const ShapeCase& c) { return std::string(c.name); }));

// Valid Go that the grammar used to reject, and the neighbouring input that it read
// before, whose trees stay as they were. Imports: minio-go/v7 (package minio), yaml.v3
// (package yaml) and k8s.io/api/core/v1 (package v1).
const std::string kVersionedImports =
    "package p\nimport (\n\t\"github.com/minio/minio-go/v7\"\n\t\"gopkg.in/yaml.v3\"\n"
    "\t\"k8s.io/api/core/v1\"\n)\nfunc f() {\n";
// Rows that use kVersionedImports are whole files: that string ends inside an open function body,
// so the row must close the brace itself and take Place::File. The string must also stay defined
// above this table, because the rows concatenate it during static initialisation, which runs in
// order of definition. Rows come in contrasting pairs: `mongo.make(1, b...)` gives a plain
// ExpressionList because 1 can be no type, and `mongo.make(a, b...)` still gives Type_ first
// because a can be one.
const ShapeCase kAccepted[] = {
    // A method or package function named make or new, with arguments that are no type.
    {"a method named make", Place::Body, "z.make(1)", "PrimaryExpr",
     "PrimaryExpr(MethodExpr(Type_(TypeName('z')) '.' 'make') Arguments('(' ExpressionList(Expression(PrimaryExpr("
     "Operand(Literal(BasicLit(Integer('1'))))))) ')'))", true},
    {"a method named new with a composite literal", Place::Body, "x.new(T{})", "Arguments",
     "Arguments('(' ExpressionList(Expression(PrimaryExpr(Operand(Literal(CompositeLit(LiteralType(TypeName('T')) "
     "LiteralValue('{' '}'))))))) ')')", true},
    {"a package function named make", Place::Body, "mongo.make(1, b...)", "Arguments",
     "'(' ExpressionList '...' ')'"},
    {"a type still first after a package function named make", Place::Body, "mongo.make(a, b...)", "Arguments",
     "'(' Type_ ',' ExpressionList '...' ')'"},
    {"a method named new with a type", Place::Body, "x.new(T)", "Arguments", "'(' Type_ ')'"},
    {"new with a type", Place::Body, "new(T)", "Arguments", "'(' Type_ ')'"},
    {"make with a type", Place::Body, "make(T, n)", "Arguments", "'(' Type_ ',' ExpressionList ')'"},
    // A parenthesised type literal that ends in a qualified name, before a conversion's
    // argument: a method expression on the type literal, with no call of its own.
    {"parenthesised slice of a qualified type", Place::Body, "a := ([]*types2.Package)(nil)", "PrimaryExpr",
     "PrimaryExpr(Operand('(' Expression(PrimaryExpr(MethodExpr(Type_(TypeLit(SliceType('[' ']' ElementType(Type_("
     "TypeLit(PointerType('*' Type_(TypeName('types2'))))))))) '.' 'Package'))) ')') Arguments('(' ExpressionList("
     "Expression(PrimaryExpr(Operand(Literal(BasicLit('nil')))))) ')'))", true},
    {"parenthesised channel of a qualified type", Place::Body, "b := (chan unsafe.Pointer)(nil)", "MethodExpr",
     "MethodExpr(Type_(TypeLit(ChannelType('chan' ElementType(Type_(TypeName('unsafe')))))) '.' 'Pointer')", true},
    {"parenthesised map of a qualified type", Place::Body, "m := (map[unsafe.Pointer]unsafe.Pointer)(nil)",
     "MethodExpr", "Type_ '.' 'Pointer'"},
    {"parenthesised function type", Place::Body, "c := (func() mongo.Cursor)(f)", "MethodExpr", "Type_ '.' 'Cursor'"},
    {"parenthesised receive-only channel", Place::Body, "c := (<-chan mongo.Cursor)(ch)", "MethodExpr",
     "Type_ '.' 'Cursor'"},
    {"parenthesised slice type", Place::Body, "d := ([]int)(nil)", "PrimaryExpr", "Conversion"},
    {"parenthesised map of a qualified key", Place::Body, "e := (map[unsafe.Pointer]int)(nil)", "PrimaryExpr",
     "Conversion"},
    {"composite literal of a slice of a qualified type", Place::Body, "s := []mongo.Cursor{}", "PrimaryExpr",
     "Operand"},
    {"conversion to a slice type", Place::Body, "b := []byte(s)", "PrimaryExpr", "Conversion"},
    {"function literal", Place::Body, "f := func() mongo.Cursor { return c }", "PrimaryExpr", "Operand"},
    {"parenthesised pointer", Place::Body, "c := (*T)(nil)", "PrimaryExpr", "Operand Arguments"},
    {"method expression on a pointer", Place::Body, "(*T).M", "PrimaryExpr", "Operand '.' 'M'"},
    // nil declared as a variable, as the builtin package's documentation does.
    {"nil declared", Place::TopLevel, "var nil Type", "VarSpec", "VarSpec('nil' Type_(TypeName('Type')))", true},
    {"nil declared with a value", Place::TopLevel, "var nil = 1", "VarSpec", "'nil' '=' ExpressionList"},
    // A rune above U+FFFF.
    {"rune above U+FFFF", Place::Body, "r := '\xF0\x9F\x98\x80'", "BasicLit",
     "BasicLit(Integer(''\xF0\x9F\x98\x80''))", true},
    // Packages whose clause's name is not the last element of their path.
    {"composite literal of a major-version package", Place::File,
     kVersionedImports + "o := &minio.Options{Secure: true}\n}\n", "LiteralType",
     "LiteralType(TypeName(QualifiedIdent('minio' '.' 'Options')))", true},
    {"selector on a gopkg.in package", Place::File, kVersionedImports + "yaml.Unmarshal(b, &v)\n}\n", "PrimaryExpr",
     "Operand '.' 'Unmarshal' Arguments"},
    {"composite literal of a package named after its version", Place::File, kVersionedImports + "p := v1.Pod{}\n}\n",
     "CompositeLit", "LiteralType LiteralValue"},
    // In a header the brace after a name opens the block, as Go reads it.
    {"if on a package's variable", Place::File, kVersionedImports + "if minio.Debug {}\n}\n", "IfStmt",
     "IfStmt('if' Expression(PrimaryExpr(Operand(OperandName('minio')) '.' 'Debug')) Block('{' StatementList '}'))",
     true},
    {"if on a name", Place::Body, "if a {}", "IfStmt", "'if' Expression Block"},
    {"for over a package's variable", Place::File, kVersionedImports + "for range yaml.Items {\nf()\n}\n}\n",
     "RangeClause", "'range' Expression"},
};
// A second instantiation of the same fixture; its prefix must differ from Shapes, since the prefix
// is what tells the two sets of tests apart.
INSTANTIATE_TEST_SUITE_P(Accepted, GoTreeShapes, ::testing::ValuesIn(kAccepted),
                         testnames::namedAfter(kAccepted, [](const ShapeCase& c) { return std::string(c.name); }));

// Labelled elements are kept in fields as well as among the children.
TEST(GoTreeShapes, LabelledFields) {
  // One snippet serves several labels. The receive in the select clause is a RecvStmt and not a
  // ShortVarDecl, so the first ShortVarDecl found further down is `z := -a * b`.
  Parse parse(placed(Place::Body, "for ; i < n; i++ {}\nch <- v\nselect { case x := <-c: }\n"
                                  "type S struct{ A int `t`; B int }\nz := -a * b"));
  auto* root = parse.sourceFile();
  auto* clause = first<GoParser::ForClauseContext>(root);
  ASSERT_NE(clause, nullptr);
  // The header starts with a semicolon, so there is no init statement. The label is what tells the
  // two simple statements apart: with one of them missing, the first SimpleStmt child is `i++`,
  // the post statement.
  EXPECT_EQ(clause->initStmt, nullptr);
  ASSERT_NE(clause->postStmt, nullptr);
  EXPECT_EQ(clause->postStmt->getText(), "i++");
  auto* send = first<GoParser::SendStmtContext>(root);
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->channel->getText(), "ch");
  auto* recv = first<GoParser::RecvStmtContext>(root);
  ASSERT_NE(recv, nullptr);
  EXPECT_EQ(recv->recvExpr->getText(), "<-c");
  auto fields = all<GoParser::FieldDeclContext>(root);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0]->tag->getText(), "`t`");
  // A label whose part is absent from the source stays null, so callers have to test it before
  // use.
  EXPECT_EQ(fields[1]->tag, nullptr);
  // The walk gives the outer expression first: element 0 is `-a * b` with its mul_op, element 1 is
  // its left operand `-a` with its unary_op. The unary minus binds tighter, so it sits below the
  // product.
  auto expressions = all<GoParser::ExpressionContext>(first<GoParser::ShortVarDeclContext>(root));
  ASSERT_GE(expressions.size(), 2u);
  EXPECT_EQ(expressions[0]->mul_op->getText(), "*");
  EXPECT_EQ(expressions[1]->unary_op->getText(), "-");
  // An expression fills the operator label of the alternative that matched and leaves the others
  // null, which is how a reader of the tree can tell which kind of expression it has.
  EXPECT_EQ(expressions[0]->add_op, nullptr);
  // The accessors the extractor reads.
  Parse imports("package p\nimport (\n\tm \"math\"\n\t. \"strings\"\n)\nvar a, b = 1, 2\n");
  auto* file = imports.sourceFile();
  // The first spec has an alias and the second a dot. The alias is reached through packageName,
  // the dot through its own token accessor, and DOT() is null where no dot was written.
  auto specs = first<GoParser::ImportDeclContext>(file)->importSpec();
  ASSERT_EQ(specs.size(), 2u);
  EXPECT_EQ(specs[0]->packageName()->identifier()->IDENTIFIER()->getText(), "m");
  EXPECT_EQ(specs[0]->DOT(), nullptr);
  EXPECT_NE(specs[1]->DOT(), nullptr);
  EXPECT_EQ(specs[1]->importPath()->string_()->getText(), "\"strings\"");
  auto* spec = first<GoParser::VarSpecContext>(file);
  EXPECT_EQ(spec->identifierList()->IDENTIFIER().size(), 2u);
  EXPECT_NE(spec->ASSIGN(), nullptr);
  // getText joins the tokens under a node, and blanks are not among them, so `1, 2` reads back as
  // "1,2".
  EXPECT_EQ(spec->expressionList()->getText(), "1,2");
}

// The firstError field is the start of the message and not all of it. "5:0 " pins just the
// position, and a text that ends in "expecting {" leaves the long list of expected tokens open.
struct RejectCase {
  const char* name;
  Place place;
  std::string snippet;
  std::string firstError;
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.name << ": " << literal(c.snippet); }

class GoRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(GoRejects, FirstError) {
  const RejectCase& c = GetParam();
  Parse parse(placed(c.place, c.snippet));
  auto* root = parse.sourceFile();
  // ANTLR recovers from syntax errors instead of giving up, so a rejected input still has to
  // return a tree along with its errors.
  ASSERT_NE(root, nullptr);
  ASSERT_FALSE(parse.errors().empty());
  // Only the first error is compared, since later ones can follow from the parser's recovery. On a
  // mismatch the full list is printed.
  EXPECT_EQ(parse.errors().front().substr(0, c.firstError.size()), c.firstError) << joined(parse.errors(), "\n");
}

const RejectCase kRejects[] = {
    {"no package clause", Place::File, "import \"fmt\"\n", "1:0 mismatched input 'import' expecting 'package'"},
    {"import after a declaration", Place::TopLevel, "var x = 1\nimport \"fmt\"",
     "3:0 extraneous input 'import' expecting {<EOF>, 'const', 'func', 'type', 'var'}"},
    {"two statements on a line", Place::Body, "a := 1 b := 2", "4:7 no viable alternative at input 'b'"},
    {"a token no statement end comes before", Place::Body, "x := 1 else",
     "4:7 rule eos failed predicate: {this.closingBracket()}?"},
    {"short declaration of a selector", Place::Body, "a.b := 1", "4:4 mismatched input ':=' expecting '.'"},
    {"prefix increment", Place::Body, "++x", "4:0 mismatched input '++' expecting '}'"},
    {"else on the next line", Place::Body, "if f() {}\nelse {}", "5:0 "},
    {"method type parameters", Place::TopLevel, "func (r R) M[T any]() {}", "2:12 missing '(' at '['"},
    {"array of dots as a type", Place::TopLevel, "var a [...]int", "2:7 no viable alternative at input '[...'"},
    {"make of a number", Place::Body, "make(1)", "4:5 no viable alternative at input '1'"},
    {"new of a number", Place::Body, "new(1)", "4:4 no viable alternative at input '1'"},
    {"composite literal closed on its own line", Place::Body, "x := []int{\n1\n}",
     "5:1 extraneous input '\\n' expecting {'}', ','}"},
    {"empty statement", Place::Body, "x++;;", "5:0 mismatched input '}' expecting {"},
    {"three-index slice without its last bound", Place::Body, "s[1:2:]", "4:6 mismatched input ']' expecting {"},
    {"type switch guard with '='", Place::Body, "switch t = x.(type) {}",
     "4:14 no viable alternative at input 'switch t = x.(type'"},
};
INSTANTIATE_TEST_SUITE_P(Rejects, GoRejects, ::testing::ValuesIn(kRejects),
                         testnames::namedAfter(kRejects, [](const RejectCase& c) { return std::string(c.name); }));

// The parse road of the scan: the appended line feed, the console listener's lines, the
// same tree on the warm and the reference road.
TEST(GoParseRoad, WarmAndReferenceRoadsAgree) {
  // The first source has no final line feed. The second holds deliberate mistakes, so the two
  // roads are compared in error recovery and messages too, and not just on valid input.
  const std::vector<std::string> sources{
      "package p\nimport \"fmt\"\nfunc main() { fmt.Println(x.y(1)) }",
      "package p\nfunc f() {\n  a := 1 b := 2\n  x := []int{\n1\n}\n  @\n}\nvar after = make([]int, 1)\n",
      // Selectors, calls, conversions and method expressions on names that are no import,
      // and a body of plain assignments.
      "package p\nimport \"example.com/m\"\nfunc f(c *C) {\n  c.Do(a, b.c(d))\n  v := T.Method(t)\n"
      "  w := (*T).M\n  y := m.T(1)\n  s := c.F.G(h(i), j)\n  _ = []m.T(nil)\n  var z T = T(c.x)\n"
      "  a = b\n  a = b\n  a = b\n  a = b\n  a = b\n  a = b\n  a = b\n  a = b\n  a = b\n  a = b\n"
      "  a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1;a=1\n}\n",
  };
  for (const auto& source : sources) {
    std::vector<std::string> results;
    for (bool reference : {false, true}) {
      // The setting stays in force after the call, so both loop passes set it explicitly, false
      // first and then true.
      ParserUtils::setReferenceParsing(reference);
      ::testing::internal::CaptureStderr();
      // The lambda takes its input as auto because ParserUtils::parse decides the type it hands
      // over. The inner lambda names the start rule, so the same road could begin at another rule.
      extractors::Node root = ParserUtils::parse(source, [](auto input) {
        return ParserUtils::runGrammar<GoLexer, GoParser>(std::move(input), std::nullopt,
                                                         [](GoParser& parser) { return parser.sourceFile(); });
      });
      // The capture is closed before the fatal assertion below, which may leave the test.
      // googletest allows one stderr capture at a time, and an open one would break the next.
      std::string err = ::testing::internal::GetCapturedStderr();
      ASSERT_NE(root, nullptr);
      // Messages and tree are joined into one string, so a difference in either makes the
      // comparison fail.
      results.push_back(err + shape(root.get()));
    }
    // Puts the default road back, both for the parse below and for tests that run later in this
    // process.
    ParserUtils::setReferenceParsing(false);
    EXPECT_EQ(results[0], results[1]);
  }
  ::testing::internal::CaptureStderr();
  extractors::Node broken = ParserUtils::parse(sources[1], [](auto input) {
    return ParserUtils::runGrammar<GoLexer, GoParser>(std::move(input), std::nullopt,
                                                     [](GoParser& parser) { return parser.sourceFile(); });
  });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.substr(0, err.find('\n')), "line 3:9 no viable alternative at input 'b'");
  EXPECT_NE(err.find("line 7:2 token recognition error at: '@'"), std::string::npos) << err;
}

// The operator labels of a kept tree's expressions are slim tokens, each one of its
// expression's own leaves.
TEST(GoParseRoad, OperatorLabelsReadSlimTokens) {
  // The source needs one operator of each labelled kind. By precedence == is at the top, + below
  // it, then *, then the unary minus, so four different expressions carry one label apiece.
  extractors::Node root = ParserUtils::parse("package p\nfunc f() { x := -a * b + c == d }\n", [](auto input) {
    return ParserUtils::runGrammar<GoLexer, GoParser>(std::move(input), std::nullopt,
                                                     [](GoParser& parser) { return parser.sourceFile(); });
  });
  ASSERT_NE(root, nullptr);
  std::vector<std::string> seen;
  // An explicit stack instead of recursion. It takes the last child first, so labels are not met
  // in source order, which is why they are sorted before the comparison.
  std::vector<antlr4::tree::ParseTree*> pending{root.get()};
  while (!pending.empty()) {
    antlr4::tree::ParseTree* node = pending.back();
    pending.pop_back();
    for (auto* child : node->children) pending.push_back(child);
    auto* expression = dynamic_cast<GoParser::ExpressionContext*>(node);
    if (!expression) continue;
    for (antlr4::Token* label : {expression->unary_op, expression->mul_op, expression->add_op, expression->rel_op}) {
      if (!label) continue;
      EXPECT_NE(dynamic_cast<SlimToken*>(label), nullptr);
      bool ownLeaf = false;
      for (auto* child : expression->children) {
        auto* leaf = dynamic_cast<antlr4::tree::TerminalNode*>(child);
        // Compares pointers, not text: the label has to be the very token object held by a leaf of
        // this expression. A separate token with the same text would fail here.
        ownLeaf = ownLeaf || (leaf && leaf->getSymbol() == label);
      }
      EXPECT_TRUE(ownLeaf) << label->getText();
      seen.push_back(label->getText());
    }
  }
  std::sort(seen.begin(), seen.end());
  // Sorted by character code. The exact list also shows that no label was lost and none was seen
  // twice.
  EXPECT_EQ(seen, (std::vector<std::string>{"*", "+", "-", "=="}));
}

// Reserves the final size first, so the large nesting inputs are built without repeated
// reallocation; zero times gives an empty string.
std::string repeat(const std::string& piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct NestingCase {
  const char* name;
  std::string text;
};

// Prints the name alone, because the texts run to hundreds of thousands of characters.
void PrintTo(const NestingCase& c, std::ostream* os) { *os << c.name; }

class GoDeepNesting : public ::testing::TestWithParam<NestingCase> {};

// The failure has to arrive as an exception that can be caught, on both roads, before the real
// stack runs out. If the guard were missing, the process would crash and take the remaining tests
// with it.
TEST_P(GoDeepNesting, FailsWithTheGuardsError) {
  const NestingCase& c = GetParam();
  for (bool reference : {false, true}) {
    ParserUtils::setReferenceParsing(reference);
    try {
      ParserUtils::parse(c.text, [](auto input) {
        return ParserUtils::runGrammar<GoLexer, GoParser>(std::move(input), std::string("deep.go"),
                                                         [](GoParser& parser) { return parser.sourceFile(); });
      });
      // Reached when the parse returns normally, which would mean that the input was not nested
      // deeply enough to trip the guard.
      ADD_FAILURE() << "no failure";
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(failure.kind(), platform::kStackOverflow);
      EXPECT_EQ(std::string(failure.what()), "StackOverflowError: Go nesting deeper than 4000 rules");
    }
  }
  ParserUtils::setReferenceParsing(false);
  // A small parse after the exceptions shows that unwinding out of the middle of a deep parse
  // leaves nothing behind that disturbs the next one.
  Parse next("package p\nvar x = f(1)\n");
  next.sourceFile();
  EXPECT_TRUE(next.errors().empty());
}

// 25 times the limit of 4000 rules named in the expected message, so a row exceeds it even if a
// nesting level costs a single rule.
const std::size_t kDeep = 100000;
// Every row recurses through a different part of the grammar. The blank in "- " matters: without
// it the lexer would join two minus signs into the decrement token and no nested negation would
// arise. The first row is used again by FailsOneFileAlone.
const NestingCase kNesting[] = {
    {"parentheses", "package p\nvar x = " + repeat("(", kDeep) + "1" + repeat(")", kDeep) + "\n"},
    {"blocks", "package p\nfunc f() " + repeat("{", kDeep) + repeat("}", kDeep) + "\n"},
    {"slice types", "package p\nvar x " + repeat("[]", kDeep) + "int\n"},
    {"function literals", "package p\nvar x = " + repeat("func() {", kDeep) + repeat("}", kDeep) + "\n"},
    {"negations", "package p\nvar x = " + repeat("- ", kDeep) + "1\n"},
};
INSTANTIATE_TEST_SUITE_P(Nesting, GoDeepNesting, ::testing::ValuesIn(kNesting),
                         testnames::namedAfter(kNesting, [](const NestingCase& c) { return std::string(c.name); }));

// time/tzdata/zipdata.go is one constant of 7,099 strings joined by '+': the left-recursive
// expression makes a tree as deep as the chain is long, which parses within the guard (the
// chain is a loop, not a recursion) and which the walks take without recursion.
TEST(GoDeepNesting, LongOperatorChainMakesADeepTree) {
  std::string text = "package tzdata\n\nconst zipdata = \"PK\"";
  // With the first string this makes 7,099 in total, as the loop adds 7,098. The number after \x
  // runs from 10 to 99, so it has two digits, which is what Go's hex escape takes. The + stands
  // before the line break because a line that ends in a string would end the statement.
  for (int i = 1; i < 7099; ++i) text += " +\n\t\"\\x" + std::to_string(10 + i % 90) + "\"";
  text += "\n";
  for (bool reference : {false, true}) {
    ParserUtils::setReferenceParsing(reference);
    ::testing::internal::CaptureStderr();
    extractors::Node root = ParserUtils::parse(text, [](auto input) {
      return ParserUtils::runGrammar<GoLexer, GoParser>(std::move(input), std::string("zipdata.go"),
                                                       [](GoParser& parser) { return parser.sourceFile(); });
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_NE(root, nullptr);
    auto strings = all<GoParser::String_Context>(root.get());
    ASSERT_EQ(strings.size(), 7099u);
    std::size_t depth = 0;
    // The chain leans left, so the first string lies deepest, and climbing the parent links from
    // it measures the depth. With 7,098 operators the result passes 7,000, well above the guard's
    // 4000, which shows that the guard does not count the depth of the finished tree.
    for (antlr4::tree::ParseTree* node = strings.front(); node; node = node->parent) ++depth;
    EXPECT_GT(depth, 7000u);
    // Blanks and the line breaks after + are gone from the tree's text, but line feeds that end a
    // statement are tokens and remain. That is why the two after the package clause and the last
    // one before <EOF> are expected.
    std::string tokens = "packagetzdata\n\nconstzipdata=\"PK\"";
    for (int i = 1; i < 7099; ++i) tokens += "+\"\\x" + std::to_string(10 + i % 90) + "\"";
    EXPECT_EQ(ParserUtils::text(root.get()), tokens + "\n<EOF>");
    // Forty characters are enough to compare, yet shape still has to walk the whole deep tree to
    // produce them.
    EXPECT_EQ(shape(root.get()).substr(0, 40), "SourceFile(PackageClause('package' Packa");
  }
  ParserUtils::setReferenceParsing(false);
}

// In a scan the deep file fails alone, with its warning, and the next file parses.
TEST(GoDeepNesting, FailsOneFileAlone) {
  namespace fs = std::filesystem;
  // The process id keeps test runs that go on at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("tolvane-go-deep-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read below.
  std::ofstream(dir / "deep.go") << kNesting[0].text;
  std::ofstream(dir / "next.go") << "package p\nvar x = f(1)\n";
  auto parser = [](auto input) {
    return ParserUtils::runGrammar<GoLexer, GoParser>(std::move(input), std::nullopt,
                                                     [](GoParser& parser) { return parser.sourceFile(); });
  };
  // Reduces a tree to the type name of its root, so one result per file is enough to tell a parsed
  // file from a skipped one.
  auto extraction = [](const extractors::Node& tree) {
    return platform::Seq<std::string>::of({typeName(tree.get())});
  };
  // Accepts whatever string it is given, so an empty result for deep.go cannot come from this
  // filter.
  auto any = [](const std::string&) { return true; };
  ::testing::internal::CaptureStderr();
  // No exception may leave this call: the guard's failure is turned into an empty result and a
  // warning, so the scan goes on to the next file. The results are collected with toVector while
  // stderr is still captured.
  auto deep = ParserUtils::extractIfMatches<std::string>((dir / "deep.go").string(), nullptr, nullptr, any, parser,
                                                         extraction).toVector();
  auto next = ParserUtils::extractIfMatches<std::string>((dir / "next.go").string(), nullptr, nullptr, any, parser,
                                                         extraction).toVector();
  std::string err = ::testing::internal::GetCapturedStderr();
  // Cleans up before the checks. The paths are still used below, but merely as text.
  fs::remove_all(dir);
  EXPECT_TRUE(deep.empty());
  EXPECT_EQ(next, std::vector<std::string>{"SourceFile"});
  // The whole captured text is compared, so this also shows that next.go printed nothing and that
  // the deep file was reported once, under the path it was passed with.
  EXPECT_EQ(err, "extraction failed in " + (dir / "deep.go").string() +
                     " \xE2\x80\x94 the file's remaining usages are skipped (StackOverflowError: Go nesting deeper "
                     "than 4000 rules)\n");
}

}  // namespace
}  // namespace tolvane::check::antlr::go::test
