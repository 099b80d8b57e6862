/*
 * Holds Pattern and Matcher to Java's regular-expression behaviour over UTF-8 text, with positions
 * counted in bytes. Two tables drive much of it: summary() boils a pattern and a text down to one
 * string to compare, and the replacement table does the same job for replaceAll(). A Pattern is
 * compiled once and can be shared, while a Matcher carries the search position and the last match,
 * so the order of its calls matters. Errors arrive as Failure exceptions, usually told apart by
 * their kind. Further tests cover malformed bytes, offsets, copies, match limits, large texts and
 * threads.
 */
#include "check/platform/Regex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "check/platform/Failure.h"

namespace tolvane::platform {
namespace {

// matches(), lookingAt() and the find() loop of one pattern over one text, as
// "m=1 la=1 f=0-3:0-2, g=1": match bounds in bytes, then group 1 after ':' ("u" when
// it took no part), then the group count.
std::string summary(std::string_view regex, unsigned flags, std::string_view text) {
  // Each of the three questions below gets its own Matcher, so no position or match left by one
  // can affect the next.
  Pattern pattern = Pattern::compile(regex, flags);
  std::string out = "m=";
  out += Matcher(pattern, text).matches() ? "1" : "0";
  out += " la=";
  out += Matcher(pattern, text).lookingAt() ? "1" : "0";
  out += " f=";
  Matcher m(pattern, text);
  // The cap ends the loop even if find() kept returning an empty match at the same place. The
  // texts used here have far fewer than 50 matches.
  for (int n = 0; n < 50 && m.find(); ++n) {
    // Every match is closed by a comma, the last one too: "(a(?i)b)c" over "abc" gives "f=0-3:0-2,
    // g=1". Without a match the list is empty and " g=" follows at once.
    out += std::to_string(*m.start()) + "-" + std::to_string(*m.end());
    if (m.groupCount() >= 1) {
      // start(1) is empty when the group took no part, so it is tested before it is dereferenced.
      // Only group 1 is written out, even for patterns with more groups.
      out += m.start(1) ? ":" + std::to_string(*m.start(1)) + "-" + std::to_string(*m.end(1)) : ":u";
    }
    out += ",";
  }
  return out + " g=" + std::to_string(pattern.groupCount());
}

struct MatchCase {
  const char* pattern;
  // The rows show the bits at work: 1 ignores case like (?i), 2 lets '^' match after a line feed
  // like (?m), and 4 lets '.' match a line feed like (?s). An inline group such as (?-s) can
  // switch a bit off again.
  unsigned flags;  // Pattern::Flags
  const char* text;
  const char* expected;  // summary(), or "ERR" when the pattern does not compile
};

// What the Java 17 platform answers for the same pattern and text: line terminators
// for '.', '^', '$' and \Z, flag scoping, Java's class syntax (nesting, intersection,
// a leading ']'), \Q..\E, back references, quantifier syntax, and the constructs that
// Java rejects although PCRE2 has them.
const MatchCase kJavaCases[] = {
    {".", 0, "a\r\nb", "m=0 la=1 f=0-1,3-4, g=0"},
    {".", 0, "ab\r\n", "m=0 la=1 f=0-1,1-2, g=0"},
    {".", 0, "h\xc3\xa9""llo w\xc3\xb6""rld", "m=0 la=1 f=0-1,1-3,3-4,4-5,5-6,6-7,7-8,8-10,10-11,11-12,12-13, g=0"},
    {"(?s).", 0, "\r\n", "m=0 la=1 f=0-1,1-2, g=0"},
    {"(?s).", 0, "a\r\nb", "m=0 la=1 f=0-1,1-2,2-3,3-4, g=0"},
    {"(?d).", 0, "\r\n", "m=0 la=1 f=0-1, g=0"},
    {"(?d).", 0, "a\r\nb", "m=0 la=1 f=0-1,1-2,3-4, g=0"},
    {".*", 0, "h\xc3\xa9""llo w\xc3\xb6""rld", "m=1 la=1 f=0-13,13-13, g=0"},
    {".*", 0, "\r\n", "m=0 la=1 f=0-0,1-1,2-2, g=0"},
    {"^.*$", 0, "ab\r\n", "m=0 la=1 f=0-2, g=0"},
    {"^.*$", 0, "\r\n", "m=0 la=1 f=0-0, g=0"},
    {"^.*$", 0, "h\xc3\xa9""llo w\xc3\xb6""rld", "m=1 la=1 f=0-13, g=0"},
    {"$", 0, "a\r\nb", "m=0 la=0 f=4-4, g=0"},
    {"$", 0, "h\xc3\xa9""llo w\xc3\xb6""rld", "m=0 la=0 f=13-13, g=0"},
    {"$", 0, "line1\nline2\r\nline3\rline4", "m=0 la=0 f=24-24, g=0"},
    {"$", 0, "ab\r\n", "m=0 la=0 f=2-2,4-4, g=0"},
    {"(?m)$", 0, "h\xc3\xa9""llo w\xc3\xb6""rld", "m=0 la=0 f=13-13, g=0"},
    {"(?m)$", 0, "a\r\nb", "m=0 la=0 f=1-1,4-4, g=0"},
    {"(?m)$", 0, "ab\r\n", "m=0 la=0 f=2-2,4-4, g=0"},
    {"(?m)^", 0, "ab\r\n", "m=0 la=1 f=0-0, g=0"},
    {"(?m)^", 0, "a\r\nb", "m=0 la=1 f=0-0,3-3, g=0"},
    {"(?m)^", 0, "line1\nline2\r\nline3\rline4", "m=0 la=1 f=0-0,6-6,13-13,19-19, g=0"},
    {"(?md)$", 0, "h\xc3\xa9""llo w\xc3\xb6""rld", "m=0 la=0 f=13-13, g=0"},
    {"(?md)$", 0, "a\r\nb", "m=0 la=0 f=2-2,4-4, g=0"},
    {"(?d)(?m)^.*$", 0, "ab\r\n", "m=0 la=1 f=0-3, g=0"},
    {"(?d)(?m)^.*$", 0, "\r\n", "m=0 la=1 f=0-1, g=0"},
    {"\\Z", 0, "a\r\nb", "m=0 la=0 f=4-4, g=0"},
    {"\\Z", 0, "h\xc3\xa9""llo w\xc3\xb6""rld", "m=0 la=0 f=13-13, g=0"},
    {"\\Z", 0, "line1\nline2\r\nline3\rline4", "m=0 la=0 f=24-24, g=0"},
    {"b$", 0, "a\r\nb", "m=0 la=0 f=3-4, g=0"},
    {"b$", 0, "ab\r\n", "m=0 la=0 f=1-2, g=0"},
    {"b$", 0, "a\nb", "m=0 la=0 f=2-3, g=0"},
    {"(?m)^$", 0, "\r\n", "m=0 la=1 f=0-0, g=0"},
    {"(?m)^$", 0, "x\n\n", "m=0 la=0 f=2-2, g=0"},
    {"\\w+", 0, "ab\r\n", "m=0 la=1 f=0-2, g=0"},
    {"\\w+", 0, "a\r\nb", "m=0 la=1 f=0-1,3-4, g=0"},
    {"\\s+", 0, "a\r\nb", "m=0 la=0 f=1-3, g=0"},
    {"\\s+", 0, "ab\r\n", "m=0 la=0 f=2-4, g=0"},
    {"\\bfind\\b", 0, "find({a:1})", "m=0 la=1 f=0-4, g=0"},
    {"\\bfind\\b", 0, "a\r\nb", "m=0 la=0 f= g=0"},
    {"\\R", 0, "a\r\nb", "m=0 la=0 f=1-3, g=0"},
    {"\\R", 0, "ab\r\n", "m=0 la=0 f=2-4, g=0"},
    {"\\R?b", 0, "a\r\nb", "m=0 la=0 f=1-4, g=0"},
    {"\\R?b", 0, "ab\r\n", "m=0 la=0 f=1-2, g=0"},
    {"[a-z&&[^aeiou]]", 0, "a\r\nb", "m=0 la=0 f=3-4, g=0"},
    {"[a[bc]]", 0, "a\r\nb", "m=0 la=1 f=0-1,3-4, g=0"},
    {"[^a[b]]", 0, "a\r\nb", "m=0 la=0 f=1-2,2-3, g=0"},
    {"[\\w&&[^\\d]]+", 0, "ab\r\n", "m=0 la=1 f=0-2, g=0"},
    {"[[:alpha:]]", 0, "a\r\nb", "m=0 la=1 f=0-1, g=0"},
    {"[]a]", 0, "a\r\nb", "m=0 la=1 f=0-1, g=0"},
    {"[^]a]", 0, "\r\n", "m=0 la=1 f=0-1,1-2, g=0"},
    {"[\\Q-a\\E]+", 0, "a\r\nb", "m=0 la=1 f=0-1, g=0"},
    {"\\Qa.b\\E", 0, "a.b(c)", "m=0 la=1 f=0-3, g=0"},
    {"\\Q(c)", 0, "a.b(c)", "m=0 la=0 f=3-6, g=0"},
    {"[a-c&&b-d&&c]", 0, "a // c\nb // d\r\nc", "m=0 la=0 f=5-6,15-16, g=0"},
    {"[^a-c&&b]", 0, "\xe2\x80\xa8""a\xe2\x80\xa9""", "m=0 la=1 f=0-3,3-4,4-7, g=0"},
    {"[a-c[x-z]&&[b-y]]", 0, "a\r\nb\r\n", "m=0 la=0 f=3-4, g=0"},
    {"[\\w&&\\W]", 0, "a // c\nb // d\r\nc", "m=0 la=0 f= g=0"},
    {"\\p{Lu}", 0, "KELVIN \xe2\x84\xaa"" k", "m=0 la=1 f=0-1,1-2,2-3,3-4,4-5,5-6,7-10, g=0"},
    {"\\p{IsLatin}+", 0, "ab\r\n", "m=0 la=1 f=0-2, g=0"},
    {"\\p{Alpha}+", 0, "ab\r\n", "m=0 la=1 f=0-2, g=0"},
    {"\\p{L1}", 0, "\r\n", "m=0 la=1 f=0-1,1-2, g=0"},
    {"(?i)\\p{Lu}", 0, "a\r\nb", "m=0 la=1 f=0-1,3-4, g=0"},
    {"\\p{sc=Latin}", 0, "a\r\nb", "m=0 la=1 f=0-1,3-4, g=0"},
    {"\\p{XDigit}+", 0, "ab\r\n", "m=0 la=1 f=0-2, g=0"},
    {"\\u00e9", 0, "h\xc3\xa9""llo w\xc3\xb6""rld", "m=0 la=0 f=1-3, g=0"},
    {"\\uD83D\\uDE00", 0, "a\r\nb", "m=0 la=0 f= g=0"},
    {"\\uD800", 0, "a\r\nb", "m=0 la=0 f= g=0"},
    {"[^\\uD800]", 0, "\r\n", "m=0 la=1 f=0-1,1-2, g=0"},
    {"\\0101", 0, "AbC aBc", "m=0 la=1 f=0-1, g=0"},
    {"\\cA", 0, "a\r\nb", "m=0 la=0 f= g=0"},
    {"(?i:a)b", 0, "ab\r\n", "m=0 la=1 f=0-2, g=0"},
    {"a(?i)b|c", 0, "ab\r\n", "m=0 la=1 f=0-2, g=0"},
    {"(a(?i)b)c", 0, "abc", "m=1 la=1 f=0-3:0-2, g=1"},
    {"(?x) a b # c\n c", 0, "abc", "m=1 la=1 f=0-3, g=0"},
    {"(?x)[a b]", 0, "a\r\nb", "m=0 la=1 f=0-1,3-4, g=0"},
    {"(?i)[^a-c]+", 0, "\xe2\x80\xa8""a\xe2\x80\xa9""", "m=0 la=1 f=0-3,4-7, g=0"},
    {"(?s-s).", 0, "a\r\nb", "m=0 la=1 f=0-1,3-4, g=0"},
    {"(?i-s:a.)", 0, "ab\r\n", "m=0 la=1 f=0-2, g=0"},
    {"a*", 0, "\r\n", "m=0 la=1 f=0-0,1-1,2-2, g=0"},
    {"", 0, "\r\n", "m=0 la=1 f=0-0,1-1,2-2, g=0"},
    {"", 0, "a\r\nb", "m=0 la=1 f=0-0,1-1,2-2,3-3,4-4, g=0"},
    {"\\w*", 0, "\r\n", "m=0 la=1 f=0-0,1-1,2-2, g=0"},
    {"x*{2}", 0, "\r\n", "m=0 la=1 f=0-0,1-1,2-2, g=0"},
    {"{2}", 0, "\r\n", "m=0 la=1 f=0-0,1-1,2-2, g=0"},
    {"(a)\\1", 0, "a\r\nb", "m=0 la=0 f= g=1"},
    {"(a)\\2", 0, "a\r\nb", "m=0 la=0 f= g=1"},
    {"(a)\\11", 0, "a\r\nb", "m=0 la=0 f= g=1"},
    {"(?<n>a)\\k<n>", 0, "a\r\nb", "m=0 la=0 f= g=1"},
    {"(a)|\\1b", 0, "a\r\nb", "m=0 la=1 f=0-1:0-1, g=1"},
    {"(?<=a)b", 0, "ab\r\n", "m=0 la=0 f=1-2, g=0"},
    {"(?<=a|bc)d", 0, "bcd", "m=0 la=0 f=2-3, g=0"},
    {"(?>a+)a", 0, "a\r\nb", "m=0 la=0 f= g=0"},
    {"a++a", 0, "a\r\nb", "m=0 la=0 f= g=0"},
    {"a{", 0, "a\r\nb", "ERR"},
    {"a{,2}", 0, "a\r\nb", "ERR"},
    {"a{2", 0, "a\r\nb", "ERR"},
    {"{", 0, "a\r\nb", "ERR"},
    {"*a", 0, "a\r\nb", "ERR"},
    {"a**", 0, "a\r\nb", "ERR"},
    {"(", 0, "a\r\nb", "ERR"},
    {")", 0, "a\r\nb", "ERR"},
    {"[", 0, "a\r\nb", "ERR"},
    {"\\", 0, "a\r\nb", "ERR"},
    {"\\y", 0, "a\r\nb", "ERR"},
    {"(?<1a>x)", 0, "a\r\nb", "ERR"},
    {"(?P<n>x)", 0, "a\r\nb", "ERR"},
    {"(?#c)", 0, "a\r\nb", "ERR"},
    {"(?|a)", 0, "a\r\nb", "ERR"},
    {"(?R)", 0, "a\r\nb", "ERR"},
    {"\\K", 0, "a\r\nb", "ERR"},
    {"(*FAIL)", 0, "a\r\nb", "ERR"},
    {"\\o{101}", 0, "a\r\nb", "ERR"},
    {"[&&]", 0, "a\r\nb", "ERR"},
    {"[a-\\d]", 0, "a\r\nb", "ERR"},
    {"[\\d-z]+", 0, "line1\nline2\r\nline3\rline4", "m=0 la=0 f=4-5,10-11,17-18,23-24, g=0"},
    {"[z-a]", 0, "a\r\nb", "ERR"},
    {"a{3,1}", 0, "a\r\nb", "ERR"},
    {"(?z)", 0, "a\r\nb", "ERR"},
    {"[\\b]", 0, "a\r\nb", "ERR"},
    {"\\x{110000}", 0, "a\r\nb", "ERR"},
    {"[\\v-\\x0d]", 0, "a\r\nb", "m=0 la=0 f=1-2, g=0"},
    {"(?s)/\\*.*?\\*/", 0, "x /* c */ y /* d", "m=0 la=0 f=2-9, g=0"},
    {"(?s)/\\*.*?\\*/", 0, "a // c\nb // d\r\nc", "m=0 la=0 f= g=0"},
    {"(?m)//.*$", 0, "a // c\nb // d\r\nc", "m=0 la=0 f=2-6,9-13, g=0"},
    {"(?m)//.*$", 0, "\xe2\x80\xa8""a\xe2\x80\xa9""", "m=0 la=0 f= g=0"},
    {"(?m)^\\s*include\\s+([^(\\n]*)", 0, "  include 'a', \"b\"\ninclude(x)", "m=0 la=1 f=0-18:10-18, g=1"},
    {"['\"]([^'\"]+)['\"]", 0, "  include 'a', \"b\"\ninclude(x)", "m=0 la=0 f=10-13:11-12,15-18:16-17, g=1"},
    {"([\\w.<>\\[\\]]+)\\.([\\w]+)(?:<[^>]*>)?\\s*\\(([^)]*)\\)", 0, "coll.find({a:1})", "m=1 la=1 f=0-16:0-4, g=3"},
    {"([\\w.<>\\[\\]]+)\\.([\\w]+)(?:<[^>]*>)?\\s*\\(([^)]*)\\)", 0, "a // c\nb // d\r\nc", "m=0 la=0 f= g=3"},
    {"(?:var|([\\w.<>\\[\\]]+))\\s+([\\w]+)\\s*=\\s*(.+)", 0, "var x = foo(1);", "m=1 la=1 f=0-15:u, g=3"},
    {"/\\*[^*]*\\*+(?:[^/*][^*]*\\*+)*/", 0, "x /* c */ y /* d", "m=0 la=0 f=2-9, g=0"},
    {"unique(true)", 0, "uniquetrue", "m=1 la=1 f=0-10:6-10, g=1"},
    {"$facet", 0, "a // c\nb // d\r\nc", "m=0 la=0 f= g=0"},
    {".", 4, "a\nb", "m=0 la=1 f=0-1,1-2,2-3, g=0"},
    {"^b", 2, "a\nb", "m=0 la=0 f=2-3, g=0"},
    {"A", 1, "a\nb", "m=0 la=1 f=0-1, g=0"},
    {"(?-i)A", 1, "xA", "m=0 la=0 f=1-2, g=0"},
    {"(?-s).", 4, "a\nb", "m=0 la=1 f=0-1,2-3, g=0"},
    {"(?-m)^b", 2, "a\nb", "m=0 la=0 f= g=0"},
    // Case folding of ASCII letters only (Unicode with u), \R repeated whole, back
    // references in look-behind, quantified anchors.
    {"(?i)k", 0, "KELVIN \u212a k", "m=0 la=1 f=0-1,11-12, g=0"},
    {"(?i)\u00e9", 0, "\u00e9\u00c9", "m=0 la=1 f=0-2, g=0"},
    {"(?iu)\u00e9", 0, "\u00e9\u00c9", "m=0 la=1 f=0-2,2-4, g=0"},
    {"(?i)[a-c\u00e9]+", 0, "AbC\u00c9\u00e9", "m=0 la=1 f=0-3,5-7, g=0"},
    {"(?i)(a)\\1", 0, "aA", "m=1 la=1 f=0-2:0-1, g=1"},
    {"\\R{2}", 0, "\r\n", "m=0 la=0 f= g=0"},
    {"(?:\\R)+\\n", 0, "\r\n", "m=0 la=0 f= g=0"},
    {"\\R\\n", 0, "\r\n", "m=1 la=1 f=0-2, g=0"},
    {"(?<=\\1)a", 0, "aa", "ERR"},
    {"(?<=(?=(a)\\1))a", 0, "aa", "m=0 la=1 f=0-1:0-1, g=1"},
    {"(?i)\\p{Lower}", 0, "aB\u212a", "m=0 la=1 f=0-1,1-2, g=0"},
    {"^*a", 0, "aa", "m=0 la=1 f=0-1,1-2, g=0"},
    {"CASE", 1, "case Case", "m=0 la=1 f=0-4,5-9, g=0"},
};

// To read a row: "$" over "ab\r\n" expects 2-2 and 4-4, before the final line terminator and at
// the very end, but not 3-3, since CR LF counts as one terminator. Under (?d) only LF ends a line,
// so "(?d)(?m)^.*$" takes the CR into its match and gives 0-3.
TEST(RegexTest, AnswersAsTheJavaPlatform) {
  for (const MatchCase& c : kJavaCases) {
    SCOPED_TRACE(std::string("pattern ") + c.pattern + " flags " + std::to_string(c.flags) + " text " + c.text);
    // The conversion to std::string makes this compare the characters, not the two pointers.
    if (std::string(c.expected) == "ERR") {
      try {
        Pattern::compile(c.pattern, c.flags);
        // Reached only when compile() returned normally, which means that a pattern Java rejects
        // was accepted.
        ADD_FAILURE() << "compiled";
      } catch (const Failure& f) {
        EXPECT_EQ(f.kind(), kPatternSyntax);
        // The message is optional, so its presence is tested before its length.
        EXPECT_TRUE(f.message() && !f.message()->empty());
      }
    } else {
      EXPECT_EQ(summary(c.pattern, c.flags, c.text), c.expected);
    }
  }
}

TEST(RegexTest, WordClassesAndBoundariesAreAscii) {
  // The rule dialect's \b is the boundary of the ASCII \w: é is not a word character.
  EXPECT_EQ(summary("\\b", 0, "\xc3\xa9t\xc3\xa9"), "m=0 la=0 f=2-2,3-3, g=0");
  EXPECT_EQ(summary("\\w+", 0, "h\xc3\xa9llo"), "m=0 la=1 f=0-1,3-6, g=0");
  EXPECT_FALSE(Pattern::compile("\\s").containsMatch("\xc2\xa0"));  // no-break space
}

TEST(RegexTest, EmptyMatchesMoveOnByOneCharacter) {
  // A character outside the BMP is one step, never split in the middle.
  EXPECT_EQ(summary("", 0, "\xf0\x9f\x98\x80x\xf0\x9f\x98\x80"), "m=0 la=1 f=0-0,4-4,5-5,9-9, g=0");
  EXPECT_EQ(summary("x*", 0, "\xc3\xa9x"), "m=0 la=1 f=0-0,2-3,3-3, g=0");
}

TEST(RegexTest, MalformedBytesCountAsOneCharacterEach) {
  std::string text = "ab\xff" "cb\xc3\xa9\xe2\x82";
  EXPECT_EQ(summary("b.", 0, text), "m=0 la=0 f=1-3,4-7, g=0");
  EXPECT_TRUE(Pattern::compile("a.*").matches("a\xff"));
  EXPECT_FALSE(Pattern::compile("\\w").containsMatch("\xff\xfe"));
  // The cut-off sequence counts as two characters here, one for each byte, or {2} could not match.
  EXPECT_TRUE(Pattern::compile("[^x]{2}$").containsMatch("\xe2\x82"));
  // The Pattern is a temporary that is gone after this statement, so the Matcher must keep what it
  // needs of it.
  Matcher m(Pattern::compile("(b)(\\W)"), text);
  ASSERT_TRUE(m.find());
  EXPECT_EQ(*m.group(2), "\xff");  // groups are slices of the caller's text
}

TEST(RegexTest, FindFromAnOffset) {
  Pattern pattern = Pattern::compile(".");
  std::string text = "a\xc3\xa9z";
  Matcher m(pattern, text);
  ASSERT_TRUE(m.find(2));  // inside é: the search starts at the next character
  EXPECT_EQ(*m.start(), 3u);
  // An offset restarts the search wherever the matcher stood before. The plain find() that follows
  // goes on from the end of this match, so it returns the second character.
  ASSERT_TRUE(m.find(0));
  EXPECT_EQ(*m.group(), "a");
  ASSERT_TRUE(m.find());
  EXPECT_EQ(*m.group(), "\xc3\xa9");
  // An offset equal to the length is valid and simply finds nothing, as '.' needs a character. One
  // past the length is an error.
  EXPECT_FALSE(m.find(text.size()));
  try {
    m.find(text.size() + 1);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind(), "IndexOutOfBoundsException");
  }
}

TEST(RegexTest, GroupsFollowJavaRules) {
  // A named group takes its number from its position like an unnamed one, so "name" is group 2.
  Pattern pattern = Pattern::compile("(a)|(?<name>b)");
  EXPECT_EQ(pattern.groupCount(), 2);
  EXPECT_EQ(pattern.pattern(), "(a)|(?<name>b)");
  Matcher m(pattern, "xb");
  EXPECT_THROW(m.group(0), Failure);  // no match yet
  ASSERT_TRUE(m.find());
  // A group that exists but took no part in the match has no value, whereas a number above
  // groupCount() is an error, as group(3) shows below.
  EXPECT_EQ(m.start(1), std::nullopt);
  EXPECT_EQ(m.group(1), std::nullopt);
  EXPECT_EQ(*m.group(2), "b");
  EXPECT_EQ(*m.start(), 1u);
  EXPECT_EQ(*m.end(2), 2u);
  try {
    m.group(3);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& f) {
    EXPECT_EQ(f.kind(), "IndexOutOfBoundsException");
  }
  EXPECT_FALSE(m.find());
  // A failed find() discards the previous match, so asking for its bounds is an error again, as it
  // was before the first search.
  EXPECT_THROW(m.start(), Failure);
  EXPECT_FALSE(m.find());  // stays at the end
}

TEST(RegexTest, CopiedMatcherKeepsItsOwnState) {
  Pattern pattern = Pattern::compile("(\\d)");
  Matcher original(pattern, "1 2 3");
  ASSERT_TRUE(original.find());
  // Copied after the first match, so that both the search position and the captured groups have to
  // come along.
  Matcher copy = original;
  ASSERT_TRUE(copy.find());
  EXPECT_EQ(*copy.group(1), "2");
  EXPECT_EQ(*original.group(1), "1");
  // The original goes on to 2, not 3: the copy's search did not move it.
  ASSERT_TRUE(original.find());
  EXPECT_EQ(*original.group(1), "2");
}

struct ReplaceCase {
  const char* pattern;
  const char* text;
  const char* replacement;
  // Without a value the replacement must fail, and failureKind names the kind of Failure. With a
  // value failureKind is left empty and is not read.
  std::optional<std::string> expected;
  const char* failureKind;
};

// Java 17's Matcher.replaceAll on the same input.
const ReplaceCase kReplaceCases[] = {
    {"(a)", "banana", "[$1]", "b[a]n[a]n[a]", ""},
    {"(a)", "banana", "\\$", "b$n$n$", ""},
    {"(a)", "banana", "$", std::nullopt, "IllegalArgumentException"},
    {"(a)", "banana", "\\", std::nullopt, "IllegalArgumentException"},
    {"(a)", "banana", "$2", std::nullopt, "IndexOutOfBoundsException"},
    {"(a)", "banana", "${x}", std::nullopt, "IllegalArgumentException"},
    {"(a)", "banana", "$10", "ba0na0na0", ""},
    {"(a)", "banana", "a\\b", "babnabnab", ""},
    {"(a)", "banana", "$x", std::nullopt, "IllegalArgumentException"},
    {"(?<n>a)(n)?", "banana", "$2", "bnn", ""},
    {"(?<n>a)(n)?", "banana", "${n}", "baaa", ""},
    {"(?<n>a)(n)?", "banana", "${1}", std::nullopt, "IllegalArgumentException"},
    {"(?<n>a)(n)?", "banana", "${}", std::nullopt, "IllegalArgumentException"},
    {"(?<n>a)(n)?", "banana", "${n", std::nullopt, "IllegalArgumentException"},
    {"a*", "baaac", "x", "xbxxcx", ""},
    {"", "héllo", "-", "-h-é-l-l-o-", ""},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk", "$10", "j", ""},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk", "$11", "k", ""},
    {"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk", "$111", "k1", ""},
    {"x", "abc", "$9", "abc", ""},
    {"\\s+", "a  b\tc", " ", "a b c", ""},
    {"(é)", "été", "<$1>", "<é>t<é>", ""},
};

// A group number takes further digits only while such a group exists: with one group "$10" is
// group 1 followed by "0", and with eleven groups "$111" is group 11 followed by "1". A group that
// took no part inserts nothing, so "$2" turns "banana" into "bnn".
TEST(RegexTest, ReplaceAllUsesJavaReplacementSyntax) {
  for (const ReplaceCase& c : kReplaceCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.replacement);
    Matcher m(Pattern::compile(c.pattern), c.text);
    if (c.expected) {
      // Empty matches are replaced too. "a*" over "baaac" matches before b, over "aaa", before c
      // and at the end, which gives "xbxxcx". A replacement is looked at only when there is a
      // match, so "$9" does no harm in a text without x.
      EXPECT_EQ(m.replaceAll(c.replacement), *c.expected);
    } else {
      try {
        m.replaceAll(c.replacement);
        ADD_FAILURE() << "no failure";
      } catch (const Failure& f) {
        EXPECT_EQ(f.kind(), c.failureKind);
      }
    }
  }
}

TEST(RegexTest, RunawayBacktrackingFailsInsteadOfHanging) {
  // Nested repeats can divide a run of 30 letters in 2^29 ways, and the '!' at the end makes each
  // of them fail at '$'. The search has to give up with its own kind of Failure instead of trying
  // them all or reporting that nothing matched.
  Pattern pattern = Pattern::compile("^(\\w+\\s?)*$");
  std::string text = std::string(30, 'a') + "!";
  // Searching and whole-text matching are separate entry points, and the limit must hold for both.
  for (bool whole : {false, true}) {
    SCOPED_TRACE(whole ? "matches" : "find");
    try {
      // The conditional only picks which call to make; its result is dropped because the call is
      // expected to throw.
      whole ? pattern.matches(text) : pattern.containsMatch(text);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind(), kRegexMatchLimit);
    }
  }
}

// A whole-text match keeps a frame per character of a starred group: on a large
// object literal it must still answer, not hit a limit.
TEST(RegexTest, WholeTextMatchesAnswerOnSixteenMegabyteLiterals) {
  // The repeated group takes one character at a time, and only where no $text with a later $search
  // begins. Then comes a $search that no word character or '$' follows, and then the rest of the
  // text.
  Pattern pattern = Pattern::compile(R"((?:(?!\$text[\s\S]*\$search(?![\w$]))[\s\S])*\$search(?![\w$])[\s\S]*)");
  // The filler holds other $ operators but neither $text nor $search, so only the tail added below
  // decides the answer. A text without $search has to be given up after backtracking through all
  // of it, which makes it the harder of the two.
  std::string body = "{ pipeline: [";
  while (body.size() < 16u * 1024 * 1024) body += "{ $match: { name: 'n', age: { $gt: 21 } } },\n";
  std::string miss = body + "] }";
  std::string hit = body + "{ $search: { text: { query: 'q' } } }] }";
  EXPECT_FALSE(pattern.matches(miss));
  EXPECT_TRUE(pattern.matches(hit));
  // A Matcher is used here because its end() is wanted: a whole-text match has to reach the last
  // byte.
  Matcher matcher(pattern, hit);
  ASSERT_TRUE(matcher.matches());
  EXPECT_EQ(matcher.end().value(), hit.size());
  // [^$]* stops at the first '$' of the filler, so this pattern can match a beginning but not the
  // whole text.
  EXPECT_FALSE(Pattern::compile("\\{[^$]*").matches(hit));
  // lookingAt() needs a match at the start only and may leave the rest of the text unread.
  EXPECT_TRUE(Matcher(Pattern::compile("\\{ pipeline"), hit).lookingAt());
}

// Look-behind shows where the border runs. The table above accepts "(?<=a|bc)d", where each
// alternative has a fixed length, while a+ and a{1,3} vary in length by themselves and are refused
// here.
TEST(RegexTest, JavaSyntaxWithoutAnEquivalentFailsToCompile) {
  // Java accepts these; rejecting them is better than matching something else.
  for (const char* regex : {"\\N{LATIN SMALL LETTER A}", "(?U)\\w", "\\p{javaLowerCase}", "\\p{InGreek}",
                            "a{100000}", "\\b{g}", "(?<=a+)b", "(?<=a{1,3})b"}) {
    SCOPED_TRACE(regex);
    // Any Failure will do; unlike the ERR rows of the table, its kind is not checked.
    EXPECT_THROW(Pattern::compile(regex), Failure);
  }
}

TEST(RegexTest, OnePatternServesManyThreads) {
  Pattern pattern = Pattern::compile("([a-z]+)\\.(\\w+)\\(");
  // Atomic because all the threads add to it. They only count, and the single check is made on the
  // main thread.
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The lambda captures the pattern and the counter by reference, so the threads must be joined
    // before these locals go away.
    threads.emplace_back([&] {
      for (int k = 0; k < 500; ++k) {
        // Each round builds its own Matcher, since that is where the search state lives; only the
        // Pattern is shared.
        Matcher m(pattern, "coll.find(x) and db.drop()");
        while (m.find()) found.fetch_add(1);
        if (pattern.containsMatch("a.b(")) found.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Each round counts 3: coll.find( and db.drop( from the loop and one from containsMatch(). With
  // 4 threads of 500 rounds that is 6000, and a lost or false match would change the sum.
  EXPECT_EQ(found.load(), 4 * 500 * 3);
}

}  // namespace
}  // namespace tolvane::platform
