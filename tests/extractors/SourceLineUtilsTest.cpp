#include "check/extractors/SourceLineUtils.h"

#include <gtest/gtest.h>

#include "check/platform/Regex.h"

namespace tolvane::check::extractors {
namespace {

using SourceLineUtils::CallRegion;
using Args = std::vector<std::string>;

// Receiver: letters, digits, underscores and dots; member: the word after the last dot.
const platform::Pattern& callPattern() {
  static const platform::Pattern pattern = platform::Pattern::compile("([\\w.]+)\\.(\\w+)");
  return pattern;
}

std::vector<CallRegion> calls(const std::string& text) { return SourceLineUtils::findCalls(text, callPattern()); }

TEST(SourceLineUtilsTest, OneCallWithNestedAndQuotedArguments) {
  EXPECT_TRUE(calls("").empty());
  auto found = calls("a.b(1, (2, 3), 'x,y')");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (CallRegion{"a", "b", {"1", "(2, 3)", "'x,y'"}, "a.b(1, (2, 3), 'x,y')", 1, 0, 1, 21}));
}

TEST(SourceLineUtilsTest, CallsInsideArgumentsFollowTheirCall) {
  auto found = calls("a.f(b.g(c))");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (CallRegion{"a", "f", {"b.g(c)"}, "a.f(b.g(c))", 1, 0, 1, 11}));
  EXPECT_EQ(found[1], (CallRegion{"b", "g", {"c"}, "b.g(c)", 1, 4, 1, 10}));
}

TEST(SourceLineUtilsTest, RegionShapes) {
  struct Case {
    std::string text;
    CallRegion region;
  };
  for (const Case& c : {
           Case{"x.Find(\n  a,\n  b)", {"x", "Find", {"a", "b"}, "x.Find(\n  a,\n  b)", 1, 0, 3, 4}},
           Case{"obj.Count;", {"obj", "Count", {}, "obj.Count", 1, 0, 1, 9}},
           Case{"x.Get<List<int>>(y)", {"x", "Get", {"y"}, "x.Get<List<int>>(y)", 1, 0, 1, 19}},
           Case{"a.b ( '(' , ')' )", {"a", "b", {"'('", "')'"}, "a.b ( '(' , ')' )", 1, 0, 1, 17}},
           Case{"db.users.find()", {"db.users", "find", {}, "db.users.find()", 1, 0, 1, 15}},
           // An unclosed type-argument list is not skipped: no argument list follows.
           Case{"x.Get<T (y)", {"x", "Get", {}, "x.Get", 1, 0, 1, 5}},
           // A literal ends at its line's end, its quote unclosed.
           Case{"a.b(\"x\n, y)", {"a", "b", {"\"x", "y"}, "a.b(\"x\n, y)", 1, 0, 2, 4}},
           Case{"a.b(c, // d)\n e)", {"a", "b", {"c", "// d)\n e"}, "a.b(c, // d)\n e)", 1, 0, 2, 3}},
           Case{"a.b(c /* ) */)", {"a", "b", {"c /*"}, "a.b(c /* )", 1, 0, 1, 10}},
       }) {
    auto found = calls(c.text);
    ASSERT_FALSE(found.empty()) << c.text;
    EXPECT_EQ(found[0], c.region) << c.text;
  }
}

TEST(SourceLineUtilsTest, DroppedMatches) {
  EXPECT_TRUE(calls("q.w(1, 2").empty());
  EXPECT_TRUE(calls("42.ToString()").empty());
  EXPECT_TRUE(calls("// a.b(c)\n   # x.y(z)\n\t// p.q()").empty());
  auto tail = calls("var q = 1; // e.f(y)");
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_EQ(tail[0].receiver, "e");
  EXPECT_EQ(tail[0].startCol, 14);
  // The unclosed list drops its own call only; the call inside it is still found.
  auto inner = calls("a.b(c.d(e)");
  ASSERT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner[0].fullText, "c.d(e)");
}

TEST(SourceLineUtilsTest, PositionsCountUtf16Units) {
  // U+1F600 takes two UTF-16 units (four bytes), é one unit (two bytes).
  auto found = calls("\xf0\x9f\x98\x80 a.b(\xc3\xa9)\n\xc3\xa9 c.d()");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0], (CallRegion{"a", "b", {"\xc3\xa9"}, "a.b(\xc3\xa9)", 1, 3, 1, 9}));
  EXPECT_EQ(found[1].startLine, 2);
  EXPECT_EQ(found[1].startCol, 2);
  EXPECT_EQ(found[1].stopCol, 7);
  // A carriage return stays part of its line.
  auto crlf = calls("x = 1;\r\n  y.z()\r\n");
  ASSERT_EQ(crlf.size(), 1u);
  EXPECT_EQ(crlf[0].startLine, 2);
  EXPECT_EQ(crlf[0].startCol, 2);
}

TEST(SourceLineUtilsTest, ReceiverIsCleaned) {
  auto pattern = platform::Pattern::compile("([&*\\w.]+)\\.(\\w+)");
  auto found = SourceLineUtils::findCalls(" & *obj .m()", pattern);
  EXPECT_TRUE(found.empty());  // the pattern needs the dot right after the receiver
  found = SourceLineUtils::findCalls("&*obj.m()", pattern);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].receiver, "obj");
  EXPECT_EQ(found[0].fullText, "&*obj.m()");
  EXPECT_EQ(SourceLineUtils::cleanReceiver(std::nullopt), "");
  EXPECT_EQ(SourceLineUtils::cleanReceiver(std::string(" *a&b* ")), "ab");
  // Digits after cleaning are still a number.
  EXPECT_TRUE(SourceLineUtils::findCalls("*42.x()", pattern).empty());
}

TEST(SourceLineUtilsTest, SplitArgs) {
  struct Case {
    std::string text;
    Args args;
  };
  for (const Case& c : {
           Case{"", {}},
           Case{"   ", {}},
           Case{"a, b", {"a", "b"}},
           Case{"a,", {"a", ""}},
           Case{",", {"", ""}},
           Case{"a,,b", {"a", "", "b"}},
           Case{"f(x, y), z", {"f(x, y)", "z"}},
           Case{"Dictionary<string, int>", {"Dictionary<string", "int>"}},
           Case{"\"a,b\", 'c,d', `e,f`", {"\"a,b\"", "'c,d'", "`e,f`"}},
           Case{"\"a\\\",b\", c", {"\"a\\\",b\"", "c"}},
           Case{"[1, 2], {a: 1, b: 2}", {"[1, 2]", "{a: 1, b: 2}"}},
           Case{"a) , (b", {"a) , (b"}},  // unbalanced: the comma stands below depth zero
           Case{"a), b", {"a), b"}},
           Case{"a // x, y\n, b", {"a // x, y", "b"}},
           Case{"a # x, y", {"a # x", "y"}},
           Case{"\t\xc3\xa9 ,\x01" "b\x1f", {"\xc3\xa9", "b"}},
       }) {
    EXPECT_EQ(SourceLineUtils::splitArgs(c.text), c.args) << c.text;
  }
}

TEST(SourceLineUtilsTest, ScanSteps) {
  using namespace SourceLineUtils;
  std::u16string text = u"ab\ncd\n\nef";
  auto starts = lineStarts(text);
  EXPECT_EQ(starts, (std::vector<std::int32_t>{0, 3, 6, 7}));
  EXPECT_EQ(lineOf(starts, 0), 1);
  EXPECT_EQ(lineOf(starts, 2), 1);  // the line feed belongs to its line
  EXPECT_EQ(lineOf(starts, 3), 2);
  EXPECT_EQ(lineOf(starts, 6), 3);
  EXPECT_EQ(colOf(starts, 8), 1);

  EXPECT_EQ(skipString(u"'ab' x", 0), 4);
  EXPECT_EQ(skipString(u"'a\\'b' x", 0), 6);
  EXPECT_EQ(skipString(u"`ab\ncd`", 0), 3);
  EXPECT_EQ(skipString(u"'ab\\", 0), 4);
  EXPECT_EQ(skipGeneric(u"<A<B>, C> x", 0), 9);
  EXPECT_EQ(skipGeneric(u"<A<B> x", 0), 0);
  EXPECT_EQ(skipGeneric(u"x<A>", 0), 0);
  EXPECT_EQ(skipGeneric(u"<'>'>", 0), 5);
  EXPECT_EQ(matchingBracket(u"(a[(]) b)", 0, u'(', u')'), 8);  // other brackets are ordinary
  EXPECT_EQ(matchingBracket(u"[a[b]] c]", 0, u'[', u']'), 5);
  EXPECT_EQ(matchingBracket(u"(a # )\n)", 0, u'(', u')'), 7);
  EXPECT_EQ(matchingBracket(u"(a", 0, u'(', u')'), -1);
  // A line of blanks is judged by the next non-blank character, which may be on a later line.
  std::u16string blank = u"x\n   \n  // c";
  EXPECT_TRUE(isCommentLine(blank, lineStarts(blank), 3));
  EXPECT_FALSE(isCommentLine(blank, lineStarts(blank), 0));
  std::u16string onlyBlanks = u"x\n   ";
  EXPECT_FALSE(isCommentLine(onlyBlanks, lineStarts(onlyBlanks), 3));
}

}  // namespace
}  // namespace tolvane::check::extractors
