// The parser base: the import-name table, each predicate at its place in the token stream,
// the failed-predicate wording, and the trace lines with the switch on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "GoTestSupport.h"
#include "TestNames.h"
#include "check/antlr/Utf16CharStream.h"
#include "check/extractors/ParserUtils.h"
#include "check/platform/LaunchSettings.h"

namespace tolvane::check::antlr::go::test {
namespace {

using testnames::literal;

// Checks the hand-written side of the Go parser: the table of imported package names, the
// predicates that consult it and the neighbouring tokens, and the trace they print. Most tests
// parse a whole source first, which fills both the table and the token buffer, then move the
// stream to one token and call a single predicate there. Another group compares a quick parse
// attempt with the full parse of the same source. The trace switch is static and read when a
// parser is constructed, so a test sets the launch setting before it builds its Parse. Names from
// the unordered table are sorted before they are compared.
std::vector<std::string> sorted(const std::unordered_set<std::string>& names) {
  std::vector<std::string> out(names.begin(), names.end());
  std::sort(out.begin(), out.end());
  return out;
}

struct ImportCase {
  const char* name;
  std::string imports;
  // Has to be written in sorted order and without repeats, since it is compared with the sorted
  // contents of a set.
  std::vector<std::string> recorded;
};

void PrintTo(const ImportCase& c, std::ostream* os) { *os << c.name << ": " << literal(c.imports); }

class GoImportTable : public ::testing::TestWithParam<ImportCase> {};

TEST_P(GoImportTable, RecordsThePackageNames) {
  const ImportCase& c = GetParam();
  // The import text goes after a package clause, and the added line feed ends its last statement.
  Parse parse("package p\n" + c.imports + "\n");
  // Syntax errors are not checked here, because some rows are malformed on purpose. "import m" has
  // no path and still records m, while an import placed after a declaration records nothing.
  parse.sourceFile();
  EXPECT_EQ(sorted(parse.parser.table()), c.recorded);
}

// An unnamed import can record several names. The last element is split at its dots, so
// "x/yaml.v3" gives yaml and v3. "minio-go/v7" gives v7 and also minio, the element before the
// version cut at its '-'. "go-sqlite3" is kept whole and recorded again without its prefix, but
// "go-" has nothing left after the prefix and stays one name. An explicit name replaces all of
// this: m alone is recorded, whatever the path. Paths that leave only empty, "." or ".." elements
// record nothing.
const ImportCase kImports[] = {
    {"plain", "import \"fmt\"", {"fmt"}},
    {"path", "import \"net/http\"", {"http"}},
    {"dotted last element", "import \"x/yaml.v3\"", {"v3", "yaml"}},
    {"trailing slash", "import \"org/repo/\"", {"repo"}},
    {"trailing slashes", "import \"a/b//\"", {"b"}},
    {"backslashes", "import \"a\\\\b.c\"", {"b", "c"}},
    {"raw string", "import `fmt`", {"fmt"}},
    {"raw path", "import `net/http`", {"http"}},
    // Beside the last element, the name Go's tools assume for the path: the element before
    // a final major version, without a leading "go-", up to the first character that
    // cannot stand in an identifier.
    {"major version", "import \"github.com/minio/minio-go/v7\"", {"minio", "v7"}},
    {"gopkg.in version", "import \"gopkg.in/yaml.v3\"", {"v3", "yaml"}},
    {"go- prefix", "import \"github.com/mattn/go-sqlite3\"", {"go-sqlite3", "sqlite3"}},
    {"go- prefix before a major version", "import \"github.com/go-redis/redis/v8\"", {"redis", "v8"}},
    {"package named after its version", "import \"k8s.io/api/core/v1\"", {"core", "v1"}},
    {"version of a two-digit major", "import \"example.com/lib/v12\"", {"lib", "v12"}},
    {"no major version", "import \"example.com/lib/v1x\"", {"v1x"}},
    {"version alone", "import \"v2\"", {"v2"}},
    {"version after an empty element", "import \"a//v2\"", {"a", "v2"}},
    {"version after a leading slash", "import \"/v2\"", {"v2"}},
    {"non-ASCII letters", "import \"example.com/caf\xC3\xA9-go\"", {"caf\xC3\xA9", "caf\xC3\xA9-go"}},
    {"nothing left of the element", "import \"example.com/go-\"", {"go-"}},
    {"named", "import m \"math\"", {"m"}},
    {"named major version", "import m \"github.com/minio/minio-go/v7\"", {"m"}},
    {"blank", "import _ \"net/http/pprof\"", {"_"}},
    {"dot import", "import . \"strings\"", {"strings"}},
    {"group", "import (\n\"a/b\"\nc \"d\"\n)", {"b", "c"}},
    {"group on one line", "import ( \"fmt\"; \"os\" )", {"fmt", "os"}},
    {"empty path", "import \"\"", {}},
    {"slash only", "import \"/\"", {}},
    {"one dot", "import \".\"", {}},
    {"two dots", "import \"..\"", {}},
    {"parent element", "import \"a/..\"", {}},
    {"three dots", "import \"a/...\"", {"..."}},
    {"dot at the end", "import \"x.y.\"", {"x", "y"}},
    {"duplicates", "import \"fmt\"\nimport f \"fmt\"\nimport \"a/fmt\"", {"f", "fmt"}},
    {"empty group", "import ()", {}},
    {"name without a path", "import m", {"m"}},
    {"import after a declaration", "var x = 1\nimport \"fmt\"", {}},
};
INSTANTIATE_TEST_SUITE_P(Imports, GoImportTable, ::testing::ValuesIn(kImports),
                         testnames::namedAfter(kImports, [](const ImportCase& c) { return std::string(c.name); }));

TEST(GoImportTable, PackageClauseEmptiesTheTable) {
  Parse parse("package p\n");
  parse.parser.addImportSpec();  // not in an import specification: nothing
  EXPECT_TRUE(parse.parser.table().empty());
  parse.sourceFile();
  EXPECT_TRUE(parse.parser.table().empty());
}

// A predicate at a token of a parsed file: the stream placed at the n-th default-channel
// token whose text is `at`.
struct PredicateCase {
  const char* name;
  std::string source;  // after "package p\nimport \"fmt\"\n"
  std::string at;
  // Counted from 0, so 0 means the first matching token.
  int occurrence;
  // A pointer to a member function lets a table row choose which predicate to run; all of them
  // take no arguments and read the stream's current position.
  bool (GoParserBase::*predicate)();
  bool expected;
};

void PrintTo(const PredicateCase& c, std::ostream* os) { *os << c.name << ": " << literal(c.source); }

class GoPredicates : public ::testing::TestWithParam<PredicateCase> {};

// Places the parsed file's stream at the token.
bool seekTo(Parse& parse, const std::string& at, int occurrence) {
  // Relies on the file having been parsed already: the stream fetches tokens as they are needed,
  // so before that the loop would not see the whole source.
  int seen = 0;
  for (std::size_t i = 0; i < parse.tokens.size(); ++i) {
    antlr4::Token* token = parse.tokens.get(i);
    // Hidden tokens are passed over, as the predicates are meant to start at a token the grammar
    // itself sees.
    if (token->getChannel() != antlr4::Token::DEFAULT_CHANNEL || token->getText() != at) continue;
    // The count goes up on every match, including the one accepted. With occurrence 1 the first
    // match compares 0 with 1 and is skipped, and the second compares 1 with 1 and is used.
    if (seen++ != occurrence) continue;
    parse.tokens.seek(i);
    return true;
  }
  // A token that is not found fails the test here, even where the row expects false and the value
  // returned would fit.
  ADD_FAILURE() << "no token " << at;
  return false;
}

bool runAt(Parse& parse, const std::string& at, int occurrence, bool (GoParserBase::*predicate)()) {
  // Parsing comes first for two reasons: it fills the import table that isOperand and isMethodExpr
  // depend on, and it loads the tokens that seekTo searches. The predicate is not run if the token
  // was not found.
  parse.sourceFile();
  return seekTo(parse, at, occurrence) && (parse.parser.*predicate)();
}

TEST_P(GoPredicates, Result) {
  const PredicateCase& c = GetParam();
  Parse parse("package p\nimport \"fmt\"\n" + c.source + "\n");
  EXPECT_EQ(runAt(parse, c.at, c.occurrence, c.predicate), c.expected);
}

using B = GoParserBase;
// For a name followed by a selector the import table decides: fmt.Printf is an operand and no
// method expression, x.y the reverse. The argument predicates look two tokens back, past the '('.
// In "make([]int, 3)" they find make at the '['; in "pkg.make(x)" they find make as well, and
// there both answers are true; in "f()(x)" they find ')' and no name. isNotReceive looks at what
// follows chan: "chan<- int" is false, while "chan (<-chan int)" is true because a parenthesis
// comes first.
const PredicateCase kPredicates[] = {
    {"imported selector is an operand", "var a = fmt.Printf", "fmt", 0, &B::isOperand, true},
    {"selector on a variable is no operand", "var a = x.y", "x", 0, &B::isOperand, false},
    {"selector on a variable is a method expression", "var a = x.y", "x", 0, &B::isMethodExpr, true},
    {"called selector on a variable is no operand", "var a = x.y()", "x", 0, &B::isOperand, false},
    {"type assertion is an operand", "var a = x.(T)", "x", 0, &B::isOperand, true},
    {"err is always an operand", "var a = err.Error", "err", 0, &B::isOperand, true},
    {"lone name is an operand", "var a = x + 1", "x", 0, &B::isOperand, true},
    {"literal is an operand", "var a = 1", "1", 0, &B::isOperand, true},
    {"parenthesis is an operand", "var a = (x)", "(", 0, &B::isOperand, true},
    {"imported selector is no method expression", "var a = fmt.Printf", "fmt", 0, &B::isMethodExpr, false},
    {"star starts a method expression", "var a = *T", "*", 0, &B::isMethodExpr, true},
    {"literal starts no method expression", "var a = 1", "1", 0, &B::isMethodExpr, false},
    {"slice type starts a method expression", "var a = ([]pkg.T)(nil)", "[", 0, &B::isMethodExpr, true},
    {"channel type starts a method expression", "var a = (chan pkg.T)(nil)", "chan", 0, &B::isMethodExpr, true},
    {"map type starts a method expression", "var a = (map[K]pkg.T)(nil)", "map", 0, &B::isMethodExpr, true},
    {"function type starts a method expression", "var a = (func() pkg.T)(nil)", "func", 0, &B::isMethodExpr, true},
    {"struct type starts no method expression", "var a = struct{}{}", "struct", 0, &B::isMethodExpr, false},
    {"parenthesis starts no method expression", "var a = (x)", "(", 0, &B::isMethodExpr, false},
    {"identifier is no conversion", "var a = T(x)", "T", 0, &B::isConversion, false},
    {"bracket starts a conversion", "var a = []byte(s)", "[", 0, &B::isConversion, true},
    {"make takes a type", "var a = make([]int, 3)", "[", 0, &B::isTypeArgument, true},
    {"make takes no expression list first", "var a = make([]int, 3)", "[", 0, &B::isExpressionArgument, false},
    {"new takes a type", "var a = new(T)", "T", 0, &B::isTypeArgument, true},
    {"other calls take expressions", "var a = f(x)", "x", 0, &B::isExpressionArgument, true},
    {"letter case matters", "var a = Make(x)", "x", 0, &B::isTypeArgument, false},
    {"a method named make takes a type", "var a = pkg.make(x)", "x", 0, &B::isTypeArgument, true},
    {"a method named make takes expressions too", "var a = pkg.make(x)", "x", 0, &B::isExpressionArgument, true},
    {"new takes no expressions", "var a = new(x)", "x", 0, &B::isExpressionArgument, false},

    {"a closing parenthesis before the call", "var a = f()(x)", "x", 0, &B::isTypeArgument, false},
    {"send-only channel", "var c chan<- int", "chan", 0, &B::isNotReceive, false},
    {"bidirectional channel", "var c chan int", "chan", 0, &B::isNotReceive, true},
    {"channel of receive-only channels", "var c chan (<-chan int)", "chan", 0, &B::isNotReceive, true},
    {"before a closing parenthesis", "var a = f(x)", ")", 0, &B::closingBracket, true},
    {"before a closing brace", "func f() { return }", "}", 0, &B::closingBracket, true},
    {"before another token", "var a = f(x)", "x", 0, &B::closingBracket, false},
};
INSTANTIATE_TEST_SUITE_P(Predicates, GoPredicates, ::testing::ValuesIn(kPredicates),
                         testnames::namedAfter(kPredicates, [](const PredicateCase& c) { return std::string(c.name); }));

TEST(GoPredicates, EndOfInputAndTheStartOfTheStream) {
  Parse parse("package p");
  parse.sourceFile();
  EXPECT_TRUE(parse.parser.closingBracket());  // at EOF
  parse.tokens.seek(0);
  EXPECT_FALSE(parse.parser.isTypeArgument());  // LT(-2) is absent
  // Only the word package stands before p on the default channel, so two tokens back there is
  // still nothing, and the predicate has to answer false without reading a token.
  parse.tokens.seek(1);
  EXPECT_FALSE(parse.parser.isTypeArgument());
}

// The parser's predicate dispatch, by rule and predicate index, with the precedence on top
// of the parser's stack set by hand.
struct DispatchProbe : GoParser {
  using GoParser::GoParser;
  // ANTLR's precedence check compares a level with the last entry of this protected stack, so
  // pushing is enough to set the level and nothing has to be popped between checks.
  void precedence(int level) { _precedenceStack.push_back(level); }
};

TEST(GoPredicates, Dispatch) {
  Utf16CharStream input("package p\nimport \"fmt\"\nvar c chan<- int = fmt.X\n");
  GoLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  DispatchProbe parser(&tokens);
  parser.removeErrorListeners();
  parser.sourceFile();
  parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->clearDFA();
  // Goes to the first visible token with this text. FAIL() can be used only where the function
  // returns void, which holds here because seek returns nothing; it leaves the lambda alone, and
  // the test goes on from the old position.
  auto seek = [&](const std::string& text) {
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      if (tokens.get(i)->getText() == text && tokens.get(i)->getChannel() == 0) return tokens.seek(i);
    }
    FAIL() << text;
  };
  // The arguments are the context, the rule index and the predicate index. Predicate indexes run
  // on through the whole grammar and do not restart in each rule: 0 belongs to rule 72, 1 to 5 to
  // rule 79, 6 to 8 to rule 80, 9 and 10 to rule 103, and 11 to rule 105. A rule added to the
  // grammar can therefore shift the numbers used here.
  seek("chan");
  EXPECT_FALSE(parser.sempred(nullptr, 72, 0));  // isNotReceive
  EXPECT_TRUE(parser.sempred(nullptr, 72, 1));   // no such predicate in the rule
  EXPECT_FALSE(parser.sempred(nullptr, 105, 11));  // closingBracket
  EXPECT_TRUE(parser.sempred(nullptr, 7, 0));    // a rule without predicates
  // The import cannot match, because its token text includes the quotes. The stream lands on the
  // fmt of fmt.X.
  seek("fmt");
  EXPECT_TRUE(parser.sempred(nullptr, 80, 6));   // isOperand: fmt is imported
  EXPECT_FALSE(parser.sempred(nullptr, 80, 7));  // isConversion
  EXPECT_FALSE(parser.sempred(nullptr, 80, 8));  // isMethodExpr
  seek("int");
  EXPECT_FALSE(parser.sempred(nullptr, 103, 9));  // isTypeArgument: 'chan' two tokens back
  EXPECT_TRUE(parser.sempred(nullptr, 103, 10));  // isExpressionArgument

  // Predicates 1 to 5 test the precedences 5 to 1 against the top of the stack.
  for (int top = 1; top <= 5; ++top) {
    parser.precedence(top);
    for (std::size_t index = 1; index <= 5; ++index) {
      // Index 1 stands for level 5 and index 5 for level 1. With 3 on top of the stack, indexes 1,
      // 2 and 3 (levels 5, 4 and 3) pass, and indexes 4 and 5 (levels 2 and 1) do not.
      int level = 6 - static_cast<int>(index);
      EXPECT_EQ(parser.sempred(nullptr, 79, index), level >= top) << "top " << top << ", predicate " << index;
    }
  }
  // The rule name is put in front and the predicate wrapped in braces, with the question mark
  // after the closing brace.
  EXPECT_EQ(GuardedParser::failedPredicateMessage("expression", "precpred(_ctx, 5)",
                                                  "failed predicate: precpred(_ctx, 5)?"),
            "rule expression failed predicate: {precpred(_ctx, 5)}?");
}

TEST(GoPredicates, HasArgIsASubstringTestIgnoringCase) {
  EXPECT_TRUE(GoParserBase::hasArg({"run", "--DEBUG"}, "--debug"));
  EXPECT_TRUE(GoParserBase::hasArg({"--debugger"}, "--debug"));
  EXPECT_TRUE(GoParserBase::hasArg({"x--debug"}, "--Debug"));
  // Both dashes are part of the text looked for, so neither of these words contains it.
  EXPECT_FALSE(GoParserBase::hasArg({"-debug", "debug"}, "--debug"));
  EXPECT_FALSE(GoParserBase::hasArg({}, "--debug"));
}

TEST(GoPredicates, TokenDescription) {
  // The Part's example: fmt at the start of line 3, the eighth token.
  Parse parse("package p\nimport\"f\"\nfmt.X()\n");
  parse.sourceFile();
  EXPECT_EQ(GoParserBase::describe(parse.tokens.get(7)), "[@7,20:22='fmt',<27>,3:0]");
  // The channel is printed only when it is not the default one. The blank follows package, which
  // keeps the lexer in DEFAULT_MODE, so its type is 81, WS, and not WS_NLSEMI.
  EXPECT_EQ(GoParserBase::describe(parse.tokens.get(1)), "[@1,7:7=' ',<81>,channel=1,1:7]");
  // The line feed is printed as an escape, which keeps the description on one line.
  EXPECT_EQ(GoParserBase::describe(parse.tokens.get(3)), "[@3,9:9='\\n',<88>,1:9]");
  // The end-of-file token covers no characters, so its stop, 27, is one before its start. Its
  // index is 15 because the empty OTHER tokens after fmt and X are counted too.
  EXPECT_EQ(GoParserBase::describe(parse.tokens.get(parse.tokens.size() - 1)), "[@15,28:27='<EOF>',<-1>,4:0]");
}

// The first, SLL-only attempt of a parse as the scan's road runs it: the tree, or nothing
// when it stops at the first syntax error; and the prediction work it counted.
struct Attempt {
  // Stays empty when the attempt stops, which is how callers tell a stopped attempt from a
  // finished one.
  std::string tree;
  std::size_t work = 0;
};

Attempt attempt(const std::string& text) {
  Utf16CharStream input(text);
  GoLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  GoParser parser(&tokens);
  lexer.removeErrorListeners();
  parser.removeErrorListeners();
  // This strategy throws at the first syntax error, where the default one would repair the input
  // and carry on. The result is a complete tree or none, never a patched one.
  parser.setErrorHandler(std::make_shared<antlr4::BailErrorStrategy>());
  // SLL prediction leaves out the calling context. It costs less than full prediction but can
  // reject valid input, so a stop here does not prove that the source is wrong.
  parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->setPredictionMode(antlr4::atn::PredictionMode::SLL);
  Attempt out;
  try {
    // The tree belongs to the parser and goes away with it, so it is turned into text before the
    // function returns.
    out.tree = shape(parser.sourceFile());
  } catch (const antlr4::ParseCancellationException&) {
  }
  // Read after the catch, so the work is reported for a stopped attempt as well.
  out.work = parser.predictionWork();
  return out;
}

struct TokenDecisionCase {
  const char* name;
  std::string body;   // statements of a function body
  bool read = true;   // whether the attempt reads it, or stops for the full road
};

void PrintTo(const TokenDecisionCase& c, std::ostream* os) { *os << c.name << ": " << literal(c.body); }

class GoTokenDecisions : public ::testing::TestWithParam<TokenDecisionCase> {};

// The decisions the attempt answers from the tokens give the full prediction's tree, or
// stop the attempt, never another tree.
TEST_P(GoTokenDecisions, AttemptGivesTheFullTree) {
  const TokenDecisionCase& c = GetParam();
  // The two imports put mongo and bson in the table, so that selectors such as mongo.Connect and
  // bson.M in the rows are read as imported names. The body is wrapped in a function because
  // statements cannot stand at the top level of a file.
  const std::string source = "package p\nimport (\"mongo\"; \"bson\")\nfunc f() {\n" + c.body + "\n}\n";
  Parse full(source);
  auto* root = full.sourceFile();
  // The full parse is the yardstick, so it must have no errors; otherwise the attempt would be
  // compared with a repaired tree.
  ASSERT_TRUE(full.errors().empty()) << joined(full.errors(), "\n");
  // A row with read set to false expects the empty string: the attempt has to give up there, and
  // finishing with a tree would be a failure.
  EXPECT_EQ(attempt(source).tree, c.read ? shape(root) : "");
}

// Many rows pair forms that begin alike. "a[i] <- x" and "a[f(x)]--" both open with an index
// expression, and only what follows tells a send from an increment. In "if ok {}" the brace opens
// the block although "ok {}" alone could be a composite literal; inside parentheses, as in "x ==
// (T{})", it is a literal again. Semicolons and line feeds appear side by side because both end
// statements.
const TokenDecisionCase kTokenDecisions[] = {
    // Simple statements.
    {"send", "ch <- v; a[i] <- <-b; f() <- x"},
    {"receives", "<-done; v := <-ch; v, ok := <-ch; x = <-ch; y = a + <-ch"},
    {"increments", "i++; a[f(x)]--; p.n++"},
    {"assignments", "a, b = b, a; x += 1; *p = T{a: 1}; m[k] = func() int { y := 1; return y }()"},
    {"compound assignments", "a -= b; a <<= 2; a &^= b; a |= f(x) | g(y)"},
    {"call with a function literal", "t.Run(\"x\", func(t *T) {\n a = b\n c++\n ch <- 1\n})"},
    {"short declarations", "x := T{a: 1}; a, b := f(); g := func() { y = 1 }"},
    {"a function literal with a channel result", "gen := func(ctx C) <-chan int {\n return nil\n}"},
    {"for clauses", "for i := 0; i < n; i++ {\n a = b\n}\nfor ; ; x = y {\n f()\n}\nfor k, v := range m {\n _ = k\n}"},
    // The '<-' of a channel type after ']' reads as a send: the full road reads it.
    {"a channel type in a literal", "_ = map[string]<-chan int{}", false},
    // Statement heads.
    {"if headers", "if err := f(); err != nil {\n g()\n}\nif v, ok := m[k]; ok {\n g()\n} else if x == y {\n g()\n}"},
    {"if with a statement alone", "if f(); ok {\n g()\n}"},
    {"if after a separator", "if ; x {\n g()\n}"},
    {"a name before the block", "if ok {\n return\n}\nfor cond {\n x = 1\n}\nswitch x {\ncase 1:\n}\nif a == b { f(x) }"},
    {"empty blocks after a name", "if ok {}\nfor x {\n}\nswitch y {}\nif a == b {\n}\ndone()"},
    {"a literal in parentheses in a header", "if x == (T{}) {\n g()\n}"},
    {"returns", "if a { return }\nreturn a, b"},
    {"labels", "goto L\nL:\nfor {}\nM:"},
    {"type switches", "switch x := v.(type) {\ncase nil:\n}\nswitch v.(type) {}"},
    // Expressions.
    {"binary operators", "x := a + b*c - d; y := a || b && c == d; z := -a * b; p := *q + 1"},
    {"keyed elements", "_ = bson.D{{\"a\", 1}, {Key: \"b\", Value: 2}}; _ = []int{1, 2}; _ = T{f(x): y}"},
    {"primary heads", "x.y.z(); mongo.Connect(); err.Error(); _ = \"s\" + x; _ = nil; func() {}()"},
    {"conversions and method expressions", "_ = []byte(s); _ = (*T)(nil); _ = (*T).M; _ = T.M(t)"},
    {"operands", "_ = T[int]{}; _ = bson.M{}; _ = x[i]; _ = f[int](x)"},
    {"suffixes", "_ = s[1:2]; _ = s[:n]; _ = s[f(a[1:]):]; _ = m[k]; _ = v.(T); _ = x.y\nf(a, b,\n)"},
    {"unary operators", "_ = !ok; _ = -a; _ = ^b; _ = &T{}; _ = <-ch; _ = *p; _ = +1"},
    {"types", "var a []int; var b map[string]*T; var c (int); var d func() error; var e mongo.Client\nvar g G[int]"},
    {"statement ends", "a = b;\nc = d\ne := func() { return }\nf(func() { g() })"},
    {"method expression receivers",
     "client.Database(\"d\").Collection(\"c\"); a.b.c(x); s, ok := elem.Value.(string); _ = p.cache[v.T()]\n"
     "e.stack[e.frame-1].mode = m; _ = *p.f; var c *mongo.Collection; _ = c; var i any = (chan u.P)(nil)"},
    {"signatures", "g := func(a int) (int, error) { return a, nil }; h := func(cb func(int), n int) {}; _ = g; _ = h"},
};
INSTANTIATE_TEST_SUITE_P(Statements, GoTokenDecisions, ::testing::ValuesIn(kTokenDecisions),
                         testnames::namedAfter(kTokenDecisions,
                                               [](const TokenDecisionCase& c) { return std::string(c.name); }));

// A statement whose kind shows only after its first expression costs the attempt no
// lookahead through that expression.
TEST(GoTokenDecisions, AttemptCountsLittleWorkForLongStatements) {
  // Builds twenty calls, each holding a whole function literal. That t.Run(...) is a plain call
  // and not, say, an assignment shows only after its closing parenthesis, so looking ahead to find
  // out would read each literal an extra time.
  std::string body;
  for (int i = 0; i < 20; ++i) {
    body += "t.Run(\"c" + std::to_string(i) + "\", func(t *T) {\n if got := f(" + std::to_string(i) +
            "); got != want[" + std::to_string(i) + "] {\n t.Errorf(\"%d\", got)\n }\n})\n";
  }
  const std::string source = "package p\nfunc f() {\n" + body + "}\n";
  Parse full(source);
  auto* root = full.sourceFile();
  ASSERT_TRUE(full.errors().empty()) << joined(full.errors(), "\n");
  Attempt first = attempt(source);
  // The trees are compared first, because an attempt that stopped early would also count little
  // work.
  EXPECT_EQ(first.tree, shape(root));
  // The attempt must cost less than a fifth of the full parse. Multiplying the smaller count
  // avoids the rounding of an integer division.
  EXPECT_LT(first.work * 5, full.parser.predictionWork()) << first.work << " " << full.parser.predictionWork();
}

// The switch is read at every construction from the launch setting, split into words.
class GoTrace : public ::testing::Test {
 protected:
  // Clearing the setting does not change the switch by itself, because only a constructor reads
  // it; a parser has to be built afterwards. GoogleTest runs this even when the test body has
  // failed.
  void TearDown() override {
    platform::setLaunchSetting(GoParserBase::kCommandSetting, std::nullopt);
    Parse off("package p\n");  // leaves the switch off for the tests after
  }

  static std::string traced(const std::string& source, const std::string& at, int occurrence,
                            bool (GoParserBase::*predicate)()) {
    // The caller must have set the launch setting already, as the switch takes its value during
    // this construction.
    Parse parse(source);
    ::testing::internal::CaptureStdout();
    // Parsing runs predicates too, and their lines are captured and thrown away so that only the
    // single call below is returned. The first capture has to be closed before the second begins,
    // since GoogleTest allows one for stdout at a time.
    parse.sourceFile();
    ::testing::internal::GetCapturedStdout();
    if (!seekTo(parse, at, occurrence)) return "";
    ::testing::internal::CaptureStdout();
    (parse.parser.*predicate)();
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(GoTrace, OffPrintsNothing) {
  // None of these turns the trace on. "debug -debug" lacks the double dash, and "--deb ug" is
  // split at its blank into two words, neither of which contains "--debug".
  for (const char* value : {"", "debug -debug", "--deb ug"}) {
    platform::setLaunchSetting(GoParserBase::kCommandSetting, std::string(value));
    ::testing::internal::CaptureStdout();
    Parse parse("package p\nimport \"fmt\"\nvar a = make([]int, 1) + x.y + fmt.F(1)\n");
    parse.sourceFile();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << value;
    EXPECT_FALSE(GoParserBase::debug());
  }
}

TEST_F(GoTrace, ImportLines) {
  // The tab has to separate words just as a blank does, and the capital D must not matter. The
  // other words in the setting have no effect on the switch.
  platform::setLaunchSetting(GoParserBase::kCommandSetting, std::string("tolvane-check\t--Debug file:/r"));
  ::testing::internal::CaptureStdout();
  Parse parse("package p\nimport m \"math\"\nimport (\n\t\"x/yaml.v3\"\n\t`a/b`\n\t\"..\"\n)\n");
  parse.sourceFile();
  // A named import prints only the name it enters. An unnamed one prints its path as written,
  // quotes included, and then its names with the last part first, so v3 comes before yaml. The
  // ".." path prints its line but enters nothing.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Entering m\nimport path \"x/yaml.v3\"\nEntering v3\nEntering yaml\nimport path `a/b`\nEntering b\n"
            "import path \"..\"\n");
  EXPECT_TRUE(GoParserBase::debug());
}

TEST_F(GoTrace, PredicateLines) {
  platform::setLaunchSetting(GoParserBase::kCommandSetting, std::string("--debug"));
  const std::string source = "package p\nimport \"fmt\"\nvar a = x.y + make([]int) + f()(z) + fmt.F + *p.f\n";
  // x is token 15 because hidden blanks and the empty OTHER token are counted, and offset 31
  // because the third line begins at 23 and x stands 8 columns in.
  EXPECT_EQ(traced(source, "x", 0, &B::isOperand), "isOperand Returning false for [@15,31:31='x',<27>,3:8]\n");
  EXPECT_EQ(traced(source, "x", 0, &B::isMethodExpr), "isMethodExpr Returning true for [@15,31:31='x',<27>,3:8]\n");
  EXPECT_EQ(traced(source, "x", 0, &B::isConversion), "isConversion Returning false for [@15,31:31='x',<27>,3:8]\n");
  EXPECT_EQ(traced(source, "fmt", 0, &B::isOperand), "isOperand Returning true for [@49,60:62='fmt',<27>,3:37]\n");
  EXPECT_EQ(traced(source, "*", 0, &B::isMethodExpr), "isMethodExpr Returning true for [@57,68:68='*',<62>,3:45]\n");
  // Two lines from one call: isExpressionArgument asks isTypeArgument first, and that predicate
  // prints its own line before the outer answer is known.
  EXPECT_EQ(traced(source, "[", 0, &B::isExpressionArgument),
            "isTypeArgument Returning true for make\nisExpressionArgument Returning false\n");
  // Two tokens before z is the ')' of f(), not a name, and this case has its own wording.
  EXPECT_EQ(traced(source, "z", 0, &B::isTypeArgument), "isTypeArgument Returning false - no identifier before (\n");
  // err passes without a line; the other two predicates never print.
  EXPECT_EQ(traced("package p\nvar a = err.Error\n", "err", 0, &B::isOperand), "");
  EXPECT_EQ(traced(source, ")", 0, &B::closingBracket), "");
  EXPECT_EQ(traced("package p\nvar c chan int\n", "chan", 0, &B::isNotReceive), "");
}

// A whole parse with the trace on prints a line for every run of a predicate, prediction's
// runs included.
TEST_F(GoTrace, ParsePrintsEveryRun) {
  platform::setLaunchSetting(GoParserBase::kCommandSetting, std::string("--debug"));
  ::testing::internal::CaptureStdout();
  Parse parse("package p\nvar a = make([]int, 1)\n");
  parse.sourceFile();
  std::string out = ::testing::internal::GetCapturedStdout();
  // Looks for single lines rather than the full output, because prediction may run a predicate
  // several times and how often is not what this test fixes.
  EXPECT_NE(out.find("isOperand Returning true for [@11,18:21='make',<27>,2:8]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("isTypeArgument Returning true for make\n"), std::string::npos) << out;
  EXPECT_NE(out.find("isExpressionArgument Returning false\n"), std::string::npos) << out;
  EXPECT_TRUE(parse.errors().empty());
}

// On the scan's road a first, quick attempt may be dropped for a full parse; its trace
// lines go with it, so the trace reads as on the reference road, line for line.
TEST_F(GoTrace, BothParseRoadsPrintTheSameTrace) {
  platform::setLaunchSetting(GoParserBase::kCommandSetting, std::string("--debug"));
  // The last declaration opens a parenthesis that is never closed. This makes the quick attempt
  // fail, so the scan's road has to drop its output and parse again in full. The lines before it
  // run operand, method expression and argument predicates, which leaves trace lines to be
  // dropped.
  const std::string source =
      "package p\nimport \"fmt\"\nfunc f(x T) { x.M(1); fmt.Println(x.y, make([]int, 2)); g(x)(3) }\n"
      "var a = b.c(d)[e]\nvar broken = (\n";
  auto traceOn = [&](bool reference) {
    // This choice is static and holds until it is set again, so each run sets it before parsing.
    extractors::ParserUtils::setReferenceParsing(reference);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    extractors::ParserUtils::parse(source, [](auto input) {
      return extractors::ParserUtils::runGrammar<GoLexer, GoParser>(std::move(input), std::nullopt,
                                                                    [](GoParser& parser) { return parser.sourceFile(); });
    });
    std::string err = ::testing::internal::GetCapturedStderr();
    // Both streams are joined with a marker between them, so a line that moved from stdout to
    // stderr would still make the two roads differ.
    return ::testing::internal::GetCapturedStdout() + "--\n" + err;
  };
  std::string scanRoad = traceOn(false);
  std::string referenceRoad = traceOn(true);
  // Puts the scan's road back for the tests that follow in the same process.
  extractors::ParserUtils::setReferenceParsing(false);
  // Guards the final comparison: two empty outputs would be equal as well, so the reference must
  // show at least one trace line and the syntax error.
  EXPECT_NE(referenceRoad.find("Returning"), std::string::npos) << referenceRoad;
  EXPECT_NE(referenceRoad.find("line 6:0 "), std::string::npos) << referenceRoad;
  EXPECT_EQ(scanRoad, referenceRoad);
}

}  // namespace
}  // namespace tolvane::check::antlr::go::test
