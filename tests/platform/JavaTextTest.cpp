/*
 * Pins a set of UTF-8 text helpers to the answers Java gives for the same text: character
 * properties, case conversion, comparison, hash codes, trimming and splitting. Strings go in and
 * come out as UTF-8, while lengths and hashes are counted in UTF-16 units. Character properties
 * are probed by hand-picked values and by a sweep of the BMP; case conversion is probed by short
 * texts and by one long text of every code point but the surrogates. Regular-expression splits
 * take a compiled Pattern, and literal splits are held to the same rules about empty pieces.
 */
#include "check/platform/JavaText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/platform/Regex.h"
#include "check/platform/Utf.h"

namespace tolvane::platform {
namespace {

// Expected values below come from the Java 17 platform (Character, String).

TEST(JavaTextTest, CategoriesAndCaseProperties) {
  // The case flags do not follow from the category number: U+2160 is upper case with category 10,
  // U+00AA is lower case with category 5, and the titlecase U+01C5 is neither. A lone surrogate
  // and the out-of-range 0x110000 must get an answer too, the latter 0 like an unassigned code
  // point.
  struct Case {
    char32_t cp;
    int category;
    bool upper;
    bool lower;
  };
  const Case cases[] = {
      {0x41, 1, true, false},     {0x61, 2, false, true},    {0x1C5, 3, false, false},  {0x2B0, 4, false, true},
      {0x5D0, 5, false, false},   {0x30, 9, false, false},   {0xD800, 19, false, false}, {0x378, 0, false, false},
      {0x1F600, 28, false, false}, {0xAA, 5, false, true},   {0x660, 9, false, false},  {0xB2, 11, false, false},
      {0x2160, 10, true, false},  {0x300, 6, false, false},  {0x903, 8, false, false},  {0x20DD, 7, false, false},
      {0x200B, 16, false, false}, {0xA0, 12, false, false},  {0x2028, 13, false, false}, {0x2029, 14, false, false},
      {0x5F, 23, false, false},   {0x24, 26, false, false},  {0xFFFD, 28, false, false}, {0x10FFFF, 0, false, false},
      {0xE000, 18, false, false}, {0x1D400, 1, true, false}, {0x110000, 0, false, false},
  };
  for (const Case& c : cases) {
    // The cast makes a failure name the code point as a plain number.
    SCOPED_TRACE(static_cast<std::uint32_t>(c.cp));
    EXPECT_EQ(generalCategory(c.cp), c.category);
    EXPECT_EQ(isUpperCase(c.cp), c.upper);
    EXPECT_EQ(isLowerCase(c.cp), c.lower);
  }
}

TEST(JavaTextTest, UnitTestsOverTheWholeBmp) {
  // Kept in ascending order, because the sweep appends its finds in that order and the two vectors
  // are compared element by element.
  const std::vector<char16_t> whitespace = {0x9,    0xA,    0xB,    0xC,    0xD,    0x1C,   0x1D,   0x1E,   0x1F,
                                            0x20,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                                            0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x205F, 0x3000};
  int letters = 0;
  int digits = 0;
  int lettersOrDigits = 0;
  std::vector<char16_t> found;
  // The counter is wider than a UTF-16 unit: a char16_t would wrap from 0xFFFF to 0 and the loop
  // would not end.
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    auto unit = static_cast<char16_t>(c);
    letters += isLetter(unit);
    digits += isDigit(unit);
    lettersOrDigits += isLetterOrDigit(unit);
    if (isWhitespace(unit)) found.push_back(unit);
    if (c >= 0xD800 && c <= 0xDFFF) {
      EXPECT_FALSE(isLetterOrDigit(unit));
    }
  }
  EXPECT_EQ(letters, 48909);
  EXPECT_EQ(digits, 370);
  // This is 48909 + 370, so no unit may count both as a letter and as a digit.
  EXPECT_EQ(lettersOrDigits, 49279);
  EXPECT_EQ(found, whitespace);  // U+00A0, U+2007 and U+202F are not whitespace
}

// Every code point but the surrogates, in order, as one text.
std::string allCodePoints() {
  std::string all;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are skipped because they have no valid UTF-8 encoding of their own.
    if (c < 0xD800 || c > 0xDFFF) appendUtf8(all, c);
  }
  return all;
}

TEST(JavaTextTest, CaseConversionOfEveryCodePoint) {
  std::string all = allCodePoints();
  // The input is hashed first, so that a slip in building the text shows up apart from one in the
  // conversions.
  EXPECT_EQ(hashCode(all), 1057520640);
  std::string lower = toLowerRoot(all);
  std::string upper = toUpperRoot(all);
  // The input has 63488 BMP units and 1048576 surrogate pairs, 2160640 units in all. Lower case
  // adds one, as U+0130 becomes i plus U+0307; upper case adds 118 through expansions such as
  // U+00DF to SS.
  EXPECT_EQ(utf16Length(lower), 2160641u);
  EXPECT_EQ(hashCode(lower), 1077550888);
  EXPECT_EQ(utf16Length(upper), 2160758u);
  EXPECT_EQ(hashCode(upper), -679318056);
}

TEST(JavaTextTest, CaseConversionSpecialCases) {
  struct Case {
    const char* text;
    const char* lower;
    const char* upper;
  };
  const Case cases[] = {
      {"\u0130", "i\u0307", "\u0130"},
      {"\u0130stanbul", "i\u0307stanbul", "\u0130STANBUL"},
      {"\u00df", "\u00df", "SS"},
      {"\u0149", "\u0149", "\u02bcN"},
      {"\ufb03", "\ufb03", "FFI"},
      {"\u1fbc", "\u1fb3", "\u0391\u0399"},
      {"\u01c5", "\u01c6", "\u01c4"},
      {"\u0390", "\u0390", "\u0399\u0308\u0301"},
      {"MONGODB.MongoClient", "mongodb.mongoclient", "MONGODB.MONGOCLIENT"},
      {"KELVIN\u212a", "kelvink", "KELVIN\u212a"},
      {"\U00010400", "\U00010428", "\U00010400"},
      // The final sigma: a capital sigma that ends a word after a cased letter.
      {"\u03a3\u0391\u03a3", "\u03c3\u03b1\u03c2", "\u03a3\u0391\u03a3"},
      {"\u038c\u03a3\u039f\u03a3.", "\u03cc\u03c3\u03bf\u03c2.", "\u038c\u03a3\u039f\u03a3."},
      {"A.\u03a3", "a.\u03c2", "A.\u03a3"},
      {"\u03a3", "\u03c3", "\u03a3"},
      {"a\u03a3b", "a\u03c3b", "A\u03a3B"},
      {"\u0391\u03a3 \u03a3\u0391", "\u03b1\u03c2 \u03c3\u03b1", "\u0391\u03a3 \u03a3\u0391"},
      {"\u0391\u03a3'", "\u03b1\u03c2'", "\u0391\u03a3'"},
      {"\u0391\u03a31", "\u03b1\u03c21", "\u0391\u03a31"},
      {"1\u03a3", "1\u03c3", "1\u03a3"},
      {"\u03a3\u03a3'\u0301\u0391", "\u03c3\u03c2'\u0301\u03b1", "\u03a3\u03a3'\u0301\u0391"},
      {"\u02b0\u00ad\"\u03a3", "\u02b0\u00ad\"\u03c3", "\u02b0\u00ad\"\u03a3"},
      {".\u0345\u0661\u03a3", ".\u0345\u0661\u03c3", ".\u0399\u0661\u03a3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(toLowerRoot(c.text), c.lower);
    EXPECT_EQ(toUpperRoot(c.text), c.upper);
  }
}

TEST(JavaTextTest, EqualsIgnoreCase) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const Case cases[] = {
      {"supported", "SUPPORTED", true}, {"Supported", "supporteD", true}, {"\u00df", "SS", false},
      {"\u00df", "\u1e9e", true},       {"\u01c5", "\u01c6", true},       {"\u01c5", "\u01c4", true},
      {"k", "\u212a", true},            {"\u03c2", "\u03a3", true},       {"\u03c3", "\u03c2", true},
      {"I", "\u0131", true},            {"i", "\u0130", true},            {"\u0131", "\u0130", true},
      {"\u10d0", "\u1c90", true},       {"a", "ab", false},               {"", "", true},
      {"\u00e9", "\u00c9", true},       {"\U00010400", "\U00010428", true}, {"\u03d1", "\u0398", true},
      {"\u03f4", "\u03b8", true},       {"\u00b5", "\u039c", true},       {"\u017f", "S", true},
      {"\ufb00", "FF", false},          {"\u01f1", "\u01f2", true},       {"ab", "a", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(equalsIgnoreCase(c.a, c.b), c.equal);
    // The answer must not depend on which side is the argument.
    EXPECT_EQ(equalsIgnoreCase(c.b, c.a), c.equal);
  }
}

TEST(JavaTextTest, HashCodeOverUtf16Units) {
  struct Case {
    // A std::string rather than a char pointer, because one row holds a single NUL, which a C
    // string would take as its end.
    std::string text;
    std::int32_t hash;
  };
  const Case cases[] = {
      {"", 0},
      {"a", 97},
      {"hello", 99162322},
      {"Hello, world", -476288596},
      {"\u00e9", 233},
      {"\U0001F600", 1772899},
      {"h\u00e9llo w\u00f6rld \U0001F600\U0001F600", -188233491},
      {std::string(100, 'x'), 1680682496},
      {"mongodb.MongoClient", -1237156285},
      {std::string(1, '\0'), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(hashCode(c.text), c.hash) << c.text;
}

TEST(JavaTextTest, TrimAndStrip) {
  struct Case {
    const char* text;
    const char* trimmed;
    const char* stripped;
  };
  // trim() drops characters up to U+0020, controls included, and strip() drops Unicode whitespace.
  // So \x01 goes only with trim(), U+2003 only with strip(), and U+00A0 and U+0085 with neither.
  const Case cases[] = {
      {"", "", ""},
      {" ", "", ""},
      {"\t\n a b \r\n", "a b", "a b"},
      {"\u00a0a\u00a0", "\u00a0a\u00a0", "\u00a0a\u00a0"},
      {"\x01x\x1f", "x", "\x01x"},
      {"\u2003x\u2003", "\u2003x\u2003", "x"},
      {"\u0085x\u0085", "\u0085x\u0085", "\u0085x\u0085"},
      {"\x1cx\x1f", "x", "x"},
      {"\u3000\u00e9\u3000", "\u3000\u00e9\u3000", "\u00e9"},
      {"\u2007x\u202f", "\u2007x\u202f", "\u2007x\u202f"},
      {"\U0001F600 ", "\U0001F600", "\U0001F600"},
      {" \u200b", "\u200b", "\u200b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(trim(c.text), c.trimmed);
    EXPECT_EQ(strip(c.text), c.stripped);
  }
}

TEST(JavaTextTest, SplitDropsTrailingEmptyPieces) {
  struct Case {
    const char* text;
    const char* separator;
    std::vector<std::string> pieces;
  };
  // Only trailing empty pieces are dropped, and an empty match at the start adds no leading piece.
  // "a1b22c333" by "\\d*" shows both: the empty match at 0 adds nothing, "1" ends "a", the empty
  // match before b adds "", and the "" left at the end goes. Text without any match comes back
  // whole, so "" gives one empty piece while "," gives none.
  const Case cases[] = {
      {"", ",", {""}},
      {",", ",", {}},
      {",,", ",", {}},
      {"a,b", ",", {"a", "b"}},
      {"a,,b,,", ",", {"a", "", "b"}},
      {",a", ",", {"", "a"}},
      {"a", "x*", {"a"}},
      {"abc", "", {"a", "b", "c"}},
      {"a b  c", "\\s+", {"a", "b", "c"}},
      {" a b", " ", {"", "a", "b"}},
      {"h\u00e9llo", "l", {"h\u00e9", "", "o"}},
      {"a1b22c333", "\\d+", {"a", "b", "c"}},
      {"a1b22c333", "\\d*", {"a", "", "b", "", "c"}},
      {"boo:and:foo", "o", {"b", "", ":and:f"}},
      {"\n\nx\n", "\n", {"", "", "x"}},
      {"\U0001F600a\U0001F600", "a", {"\U0001F600", "\U0001F600"}},
      {"abc", "(?=b)", {"a", "bc"}},
      {"abc", "(?=a)", {"abc"}},
      {"aaa", "a*?", {"a", "a", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.separator);
    EXPECT_EQ(split(c.text, Pattern::compile(c.separator)), c.pieces);
  }
  // Literal separators split the same way, regular-expression characters included.
  EXPECT_EQ(splitLiteral("a.b..c..", "."), (std::vector<std::string>{"a", "b", "", "c"}));
  EXPECT_EQ(splitLiteral("x||y", "||"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(splitLiteral("", ","), (std::vector<std::string>{""}));
  EXPECT_EQ(splitLiteral(",,,", ","), (std::vector<std::string>{}));
  EXPECT_EQ(splitLiteral("abc", ""), (std::vector<std::string>{"a", "b", "c"}));
  // Matches do not overlap: "aa" takes the first two letters, which leaves "" before it and "a"
  // after it.
  EXPECT_EQ(splitLiteral("aaa", "aa"), (std::vector<std::string>{"", "a"}));
}

}  // namespace
}  // namespace tolvane::platform
