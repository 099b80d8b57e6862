// Where C# expressions end and what names were assigned, across the literals and comments
// that hide brackets and stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestNames.h"
#include "check/extractors/dotnet/StatementIndex.h"

namespace tolvane::check::extractors::dotnet {
namespace {

using testnames::literal;
using testnames::namedAfter;

// One expression-end case. The expected text is the slice from the mark to the reported end, with
// inner blanks and comments kept and the terminator left out.
struct EndCase {
  const char* name;
  std::string text;  // "^" marks where the expression begins and is taken out
  std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// EndCase. Without it a failed case would not be printed in this form.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name << ": " << literal(c.text); }
std::string describe(const EndCase& c) { return c.name; }

// In "F(^a.B(), c);" the mark is at offset 2 and the expression runs to offset 7, where the comma
// stands at the depth the expression began at. The comma between 1 and 2 in ".C(1, 2)" is one
// level deeper and ends nothing.
const EndCase kEnds[] = {
    {"a chain over lines ends at its semicolon", "x = ^a.B()\n  .C(1, 2)\n  .D(); e();", "a.B()\n  .C(1, 2)\n  .D()"},
    {"an argument ends at its comma", "F(^a.B(), c);", "a.B()"},
    {"a bracket opened before it ends it", "if (^a.B()) { c(); }", "a.B()"},
    {"strings and characters hide brackets and stops", "^a.B(\")\", ';', \"x\\\";\").C(); d;",
     "a.B(\")\", ';', \"x\\\";\").C()"},
    {"verbatim and raw strings", "^a.B(@\"a \"\" ; )\", \"\"\" ; \" ) \"\"\").C(); d;",
     "a.B(@\"a \"\" ; )\", \"\"\" ; \" ) \"\"\").C()"},
    {"interpolated holes with strings in them", "^a.B($\"{d[\"k;\"]} ; {{\", $@\"{x}\"\" ;\").C(); d;",
     "a.B($\"{d[\"k;\"]} ; {{\", $@\"{x}\"\" ;\").C()"},
    {"comments", "^a.B() // ; )\n /* ; ) */ .C(); d;", "a.B() // ; )\n /* ; ) */ .C()"},
    {"a generic argument list keeps its commas", "F(^a.B().As<Dictionary<string, int>>().C(), d);",
     "a.B().As<Dictionary<string, int>>().C()"},
    {"a comparison is no generic list", "F(^a.B() < c, d > e);", "a.B() < c"},
    {"a string left open ends at its line", "^a.B(\"open\n).C(); d;", "a.B(\"open\n).C()"},
    {"left open: its line", "^a.B().C(\n  x, y", "a.B().C("},
};

class StatementEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(StatementEnds, EndWhereTheExpressionEnds) {
  const EndCase& c = GetParam();
  std::string text = c.text;
  std::size_t start = text.find('^');
  // Taking out one character moves the expression's first character to the offset the mark had, so
  // start stays right for the text that is indexed.
  text.erase(start, 1);
  StatementIndex layout(text);
  EXPECT_TRUE(layout.inCode(start));
  // The end is exclusive, so the difference is the length that substr needs.
  EXPECT_EQ(text.substr(start, layout.expressionEnd(start) - start), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatementEnds, ::testing::ValuesIn(kEnds), namedAfter(kEnds, describe));

TEST(StatementIndex, LastAssignedValueBeforeAnOffset) {
  // The if block holds near misses for p: a comparison, a lambda parameter, a compound assignment,
  // a member, and an assignment inside a string. None of them may replace G(a, b) as the last
  // value.
  const std::string text =
      "var p = new[] { 1, 2 };\n"
      "int a = 1, b = F(2, 3);\n"
      "p = G(a, b);\n"
      "if (p == a) { Func<int, int> f = p => p; p += 3; this.p = 4; q[0] = 5; var s = \"p = 6\"; }\n"
      "var r = H(r);\n"
      "use(p, r);\n";
  StatementIndex layout(text);
  const std::size_t use = text.find("use(");
  // The value is turned into a string so that a missing one compares as plain text. Values keep
  // the blank after the equals sign.
  auto value = [&](const std::string& name, std::size_t before) {
    auto found = layout.lastAssigned(name, before);
    return found ? std::string(*found) : std::string("(none)");
  };
  EXPECT_EQ(value("p", use), " G(a, b)");
  // The offset is where the second assignment starts, so the first one still counts. The comma
  // inside its braces does not end it.
  EXPECT_EQ(value("p", text.find("p = G")), " new[] { 1, 2 }");
  EXPECT_EQ(value("a", use), " 1");
  // The comma after 1 parts two declarators, while the one inside F(2, 3) belongs to the value.
  EXPECT_EQ(value("b", use), " F(2, 3)");
  EXPECT_EQ(value("f", use), " p => p");
  // The declaration that holds the offset ends after it.
  EXPECT_EQ(value("r", text.find("H(r)")), "(none)");
  // Writing to an element of q assigns no value to q itself.
  EXPECT_EQ(value("q", use), "(none)");
  EXPECT_EQ(value("s", use), " \"p = 6\"");
}

TEST(StatementIndex, ArgumentsOfACall) {
  const std::string text = "F(a, G(b, c), \"x,y\", d[1, 2], (e, f) => e);\nH();\nK( );\n\"L(m)\";\n";
  StatementIndex layout(text);
  // Takes the offset of the opening parenthesis itself, which is why the calls below add 1 to the
  // position of a one-letter name.
  auto arguments = [&](std::size_t open) {
    std::vector<std::string> texts;
    for (const auto& span : layout.arguments(open)) texts.push_back(text.substr(span.begin, span.end - span.begin));
    return texts;
  };
  // Only commas directly inside the call split it. Those in the nested call, the string, the
  // brackets and the lambda's parameters do not, which leaves five spans with their leading
  // blanks.
  EXPECT_EQ(arguments(1), (std::vector<std::string>{"a", " G(b, c)", " \"x,y\"", " d[1, 2]", " (e, f) => e"}));
  EXPECT_TRUE(arguments(text.find("H(") + 1).empty());
  // A blank between the parentheses counts as one argument, whereas H() has none.
  EXPECT_EQ(arguments(text.find("K(") + 1), std::vector<std::string>{" "});
  // A "(" in a string, or no "(" at all, opens no argument list.
  EXPECT_TRUE(arguments(text.find("L(") + 1).empty());
  EXPECT_TRUE(arguments(0).empty());
}

}  // namespace
}  // namespace tolvane::check::extractors::dotnet
