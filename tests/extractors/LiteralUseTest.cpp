#include "check/extractors/LiteralUse.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/platform/Utf.h"

namespace tolvane::check::extractors {
namespace {

struct Case {
  const char* name;
  std::string text;
  std::string literal;
  bool used;  // whether the text holds a use of the literal
};

// The skeleton only ever rules a text out: wherever the search finds a use, also across a
// comment or blanks the literal does not have, the skeleton lets the text through.
TEST(LiteralUse, SkeletonNeverRulesOutAUse) {
  const Case cases[] = {
      {"plain", "coll.find({ $near: 1 });", "$near:", true},
      {"blanks before the colon", "coll.find({ $near  : 1 });", "$near:", true},
      {"comment inside", "coll.find({ $ne/* x */ar: 1 });", "$near:", true},
      {"comment in a spaced literal", "const e = new/**/ ClientEncryption(k);", "new ClientEncryption", true},
      {"beside text past ASCII", "const \xC3\xA9 = { $where: 'x' }; // \xE2\x80\x94", "$where:", true},
      {"quoted key", "coll.find({ '$text': { $search: 'x' } });", "$text':", true},
      {"only in a comment", "// { $near: 1 }\nconst a = 1;", "$near:", false},
      {"only in a block comment", "/* $where */ const a = 1;", "$where", false},
      {"absent", "const a = { b: 1 };", "$facet", false},
  };
  for (const Case& c : cases) {
    const CodeView view = codeViewOf(platform::toUtf16(c.text));
    const std::u16string literal = platform::toUtf16(c.literal);
    const bool used = !LiteralUse(view).uses(literal, LiteralUse::Options{}).empty();
    EXPECT_EQ(used, c.used) << c.name;
    EXPECT_EQ(skeletonMayHold(skeletonOf(view), literal), c.used) << c.name;
  }
  EXPECT_TRUE(skeletonMayHold(skeletonOf(codeViewOf(u"const a = 1;")), u"\u00e9t\u00e9"));
}

// A literal without white space is also found with blanks between its characters: at every
// start, the ones a partial match passed over included, and never past the code's end. The
// tail test reads the next character that is no blank.
TEST(LiteralUse, UsesAcrossBlanksStartWhereTheLiteralOpens) {
  struct Starts {
    const char* name;
    std::u16string text;
    std::u16string literal;
    std::vector<std::size_t> starts;
  };
  const Starts cases[] = {
      {"blanks inside and none", u"x = { $near  : 1, $near: 2 };", u"$near:", {6, 18}},
      {"a tab inside a name", u"f($ne\tar);", u"$near", {2}},
      {"restart after a partial match", u"a a ab", u"aab", {2}},
      {"cut short by the end", u"a = $ne", u"$near", {}},
      {"a longer name across a line end", u"q.$where\n  x; q.$where ;", u"$where", {2, 16}},
      {"only a longer name", u"q.$wh ere2;", u"$where", {}},
      {"a longer name past blanks", u"q.$wh ere x;", u"$where", {}},
  };
  for (const Starts& c : cases) {
    const CodeView view = codeViewOf(c.text);
    EXPECT_EQ(LiteralUse(view).uses(c.literal, LiteralUse::Options{}), c.starts) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::check::extractors
