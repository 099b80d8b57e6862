/*
 * Tests how a rule decides whether a usage matches. The text match takes a pattern as a regular
 * expression over the whole text, or else as literal text with a boundary on its right; the rule
 * applies it to the usage's context and then to the text of its definition. The other tests fix
 * which fields take part in rule equality and how the text of a verdict is read.
 */
#include <gtest/gtest.h>

#include "check/extractors/SyntheticContext.h"
#include "check/extractors/UsageModel.h"
#include "check/violations/TolvaneCheck.h"

namespace {

using tolvane::check::extractors::Identifier;
using tolvane::check::extractors::IdentifierUsageInfo;
using tolvane::check::extractors::Node;
using tolvane::check::extractors::SyntheticContext;
using tolvane::check::violations::Level;
using tolvane::check::violations::parseVerdict;
using tolvane::check::violations::TolvaneCheck;
using tolvane::check::violations::Verdict;
using tolvane::platform::Text;

struct Case {
  Text text;
  Text pattern;
  bool expected;
};

// "refind" passes because nothing is asked of the character to the left, while "findOne" fails on
// the O after the match. "ab" fails "b." as an expression because it starts with a, and as literal
// text because it holds no full stop. "unique(true)" matches "uniquetrue" as an expression with a
// group.
TEST(MatchesOrContains, WholeMatchOrLiteralWithRightBoundary) {
  const std::vector<Case> cases = {
      {"coll.find({a:1})", "find", true},
      {"coll.findOne({})", "find", false},
      {"refind", "find", true},
      {"findOne(find)", "find", true},  // first occurrence rejected, second accepted
      {"x$find_y", "find", false},
      {"x.find$", "find", false},
      {"x.find\xC3\xA9", "find", false},  // é is a letter
      {"unique:trueX", "unique:true", false},
      {"a,unique:true}", "unique:true", true},
      {"anything", ".*", true},
      {"", ".*", true},
      {"ab", "b.", false},
      {"", "x", false},
      {"find", "fin", false},
      {"db.$facet(x)", "$facet", true},  // "$" is the end anchor: found as literal text
      {"uniquetrue", "unique(true)", true},
      {"x.unique(true)", "unique(true)", true},
      {"near $near: 1", "$near:", true},
      {std::nullopt, "find", false},
      {"find", "", false},
      {"find", std::nullopt, false},
      {"a.find\xF0\x9D\x92\x9C", "find", true},  // a character above U+FFFF starts with a surrogate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TolvaneCheck::matchesOrContains(c.text, c.pattern), c.expected)
        << (c.text ? *c.text : "<absent>") << " / " << (c.pattern ? *c.pattern : "<absent>");
  }
}

TEST(MatchesOrContains, IdentifierCharacters) {
  EXPECT_TRUE(TolvaneCheck::isIdentifierChar(u'a'));
  EXPECT_TRUE(TolvaneCheck::isIdentifierChar(u'9'));
  EXPECT_TRUE(TolvaneCheck::isIdentifierChar(u'_'));
  EXPECT_TRUE(TolvaneCheck::isIdentifierChar(u'$'));
  EXPECT_TRUE(TolvaneCheck::isIdentifierChar(u'\u00E9'));
  EXPECT_FALSE(TolvaneCheck::isIdentifierChar(u':'));
  EXPECT_FALSE(TolvaneCheck::isIdentifierChar(u'-'));
  // D835 is the first UTF-16 unit of U+1D49C, the character after "find" in the last case above.
  // Half a pair is no letter, so that case has its boundary.
  EXPECT_FALSE(TolvaneCheck::isIdentifierChar(u'\xD835'));
}

// A complete set of fields, so that an equality test can change one of them and leave the rest
// alike.
TolvaneCheck::Fields fieldsWithPattern(Text pattern) {
  TolvaneCheck::Fields f;
  f.objectType = "MongoCollection";
  f.objectMember = "find";
  f.pattern = std::move(pattern);
  f.message = "m";
  f.level = Level("SEVERE", 1000);
  f.enabled = true;
  f.ruleNumber = 3;
  f.id = "r";
  return f;
}

Node synthetic(const std::string& text) { return std::make_shared<SyntheticContext>(text, 1, 0, 1, 1); }

TEST(RuleTest, TriesContextThenDefinition) {
  TolvaneCheck rule(fieldsWithPattern("find"));
  Identifier withDefinition("a", "T", "coll", synthetic("coll.find(x)"));
  // The context does not hold the pattern, so the definition's "coll.find(x)" decides; the same
  // usage without a definition is refused.
  EXPECT_TRUE(rule.test(IdentifierUsageInfo("a", withDefinition, "find", synthetic("nothing here"))));
  EXPECT_FALSE(rule.test(IdentifierUsageInfo("a", std::nullopt, "find", synthetic("nothing here"))));
  EXPECT_TRUE(rule.test(IdentifierUsageInfo("a", std::nullopt, "find", synthetic("c.find()"))));

  // No pattern, or an empty one, accepts everything, even a usage with no context at all.
  for (Text none : {Text(), Text("")}) {
    TolvaneCheck open(fieldsWithPattern(none));
    EXPECT_TRUE(open.test(IdentifierUsageInfo("a", std::nullopt, std::nullopt, nullptr)));
  }
  // A pattern that matches the empty text accepts a usage without a definition.
  TolvaneCheck any(fieldsWithPattern("x|"));
  // "x|" has an empty alternative but matches neither "no" as a whole nor a part of it as literal
  // text, so the context is not what lets this usage in.
  EXPECT_TRUE(any.test(IdentifierUsageInfo("a", std::nullopt, "m", synthetic("no"))));
}

TEST(RuleRecord, EqualityCoversEveryField) {
  TolvaneCheck a(fieldsWithPattern("p"));
  TolvaneCheck b(fieldsWithPattern("p"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hash(), b.hash());

  auto numbered = fieldsWithPattern("p");
  numbered.ruleNumber = 4;
  EXPECT_FALSE(a == TolvaneCheck(numbered));

  auto enabledAbsent = fieldsWithPattern("p");
  enabledAbsent.enabled.reset();
  auto enabledFalse = fieldsWithPattern("p");
  enabledFalse.enabled = false;
  EXPECT_FALSE(TolvaneCheck(enabledAbsent) == TolvaneCheck(enabledFalse));

  // Levels compare by value alone.
  auto renamed = fieldsWithPattern("p");
  renamed.level = Level("OTHER", 1000);
  EXPECT_EQ(a, TolvaneCheck(renamed));

  // Both patterns let a rule accept everything, yet the rules are unequal.
  auto emptyPattern = fieldsWithPattern("");
  auto absentPattern = fieldsWithPattern(std::nullopt);
  EXPECT_FALSE(TolvaneCheck(emptyPattern) == TolvaneCheck(absentPattern));
}

TEST(VerdictParse, OnlySupportedIgnoringCaseAndControlBlanks) {
  EXPECT_EQ(parseVerdict(" Supported\n"), Verdict::SUPPORTED);
  EXPECT_EQ(parseVerdict("SUPPORTED"), Verdict::SUPPORTED);
  // The last value starts with a no-break space, which is not trimmed as the blank and line feed
  // above are.
  for (Text value : {Text("true"), Text("unsupported"), Text("yes"), Text("Supported!"), Text(""), Text(),
                     Text("\xC2\xA0supported")}) {
    EXPECT_EQ(parseVerdict(value), Verdict::UNSUPPORTED) << value.value_or("<absent>");
  }
}

}  // namespace
