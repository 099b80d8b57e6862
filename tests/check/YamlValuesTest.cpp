/*
 * Checks how the text of a rule file becomes values. resolvePlainScalar handles one unquoted
 * scalar, while parseRuleDocuments splits a stream into mappings whose find() gives a value, or
 * null for an absent key. Values are compared by their text, so lists and mappings appear in
 * rendered form, such as [a, 1, true] and {k=v}. The later tests cover merge keys and the limits
 * on size and depth that make a load fail instead of running away.
 */
#include <gtest/gtest.h>

#include "check/platform/Failure.h"
#include "check/rules/YamlValues.h"

namespace tolvane::check::rules {
namespace {

// A null value also has the text "null", so only isNull tells it from a string with those letters.
struct ScalarCase {
  std::string written;
  bool isNull;
  std::string text;
};

TEST(YamlValues, PlainScalarsResolveByYaml11Rules) {
  // Words count only in lower case, capitalized or upper case, so "yEs" and "nULL" stay text, as
  // do "y" and "n". Integers are rewritten in base ten: 017 is octal, 1*8 + 7 = 15, and colons
  // separate base-60 places, so 190:20:30 is 190*3600 + 20*60 + 30 = 685230. The eighteen F digits
  // give 2^72 - 1, which would not fit in 64 bits.
  const ScalarCase cases[] = {
      {"", true, "null"},          {"~", true, "null"},        {"null", true, "null"},
      {"Null", true, "null"},      {"NULL", true, "null"},     {"nULL", false, "nULL"},
      {"yes", false, "true"},      {"Yes", false, "true"},     {"YES", false, "true"},
      {"no", false, "false"},      {"No", false, "false"},     {"NO", false, "false"},
      {"on", false, "true"},       {"On", false, "true"},      {"ON", false, "true"},
      {"off", false, "false"},     {"Off", false, "false"},    {"OFF", false, "false"},
      {"True", false, "true"},     {"FALSE", false, "false"},  {"y", false, "y"},
      {"n", false, "n"},           {"yEs", false, "yEs"},      {"oN", false, "oN"},
      {"42", false, "42"},         {"-17", false, "-17"},      {"+5", false, "5"},
      {"1_000", false, "1000"},    {"0x1F", false, "31"},      {"0b101", false, "5"},
      {"017", false, "15"},        {"0", false, "0"},          {"-0", false, "0"},
      {"1:30", false, "90"},       {"190:20:30", false, "685230"},
      {"123456789012345678901234567890", false, "123456789012345678901234567890"},
      {"0xFFFFFFFFFFFFFFFFFF", false, "4722366482869645213695"},
      {"-0x10", false, "-16"},     {"0x", false, "0x"},        {"1.2.3", false, "1.2.3"},
      {"2001-12-14", false, "2001-12-14"},                     {"=", false, "="},
      {"db.collection", false, "db.collection"},               {"$near:", false, "$near:"},
  };
  for (const auto& c : cases) {
    YamlValue v = resolvePlainScalar(c.written);
    EXPECT_EQ(v.isNull, c.isNull) << c.written;
    EXPECT_EQ(v.text, c.text) << c.written;
  }
}

TEST(YamlValues, FloatsUseThePlatformsDoubleText) {
  // 09 cannot be octal because of its 9, so it is read as a floating-point number and gains ".0".
  // Base 60 works here too: 1:30.5 is 60 + 30.5 = 90.5.
  const std::pair<const char*, const char*> cases[] = {
      {"1.5", "1.5"}, {"1e3", "1000.0"}, {"09", "9.0"}, {".inf", "Infinity"},
      {"-.inf", "-Infinity"}, {".nan", "NaN"}, {"1:30.5", "90.5"}, {"-0.0", "-0.0"},
  };
  for (const auto& [written, text] : cases) EXPECT_EQ(resolvePlainScalar(written).text, text) << written;
}

TEST(YamlValues, IntegerWithoutDigitsFailsTheLoad) {
  // The underscore lets the text pass as an integer, but dropping underscores leaves no digits to
  // convert. A bare "0x" does not pass as one and stays text.
  EXPECT_THROW(resolvePlainScalar("0b_"), platform::Failure);
  EXPECT_THROW(resolvePlainScalar("0x_"), platform::Failure);
}

TEST(YamlValues, QuotedBlockAndTaggedScalarsStayText) {
  // Quotes, a block or a !!str tag keep a scalar from being resolved, while plain scalars inside a
  // list still are: the yes in g becomes true. The second "a" replaces the first.
  auto docs = parseRuleDocuments(
      "a: 'yes'\nb: \"0x1F\"\nc: |\n  on\nd: !!str 12\ne: ~\nf:\ng: [a, 1, yes]\nh: {k: v}\na: 'last'");
  ASSERT_EQ(docs.size(), 1u);
  const auto& d = docs[0];
  EXPECT_EQ(d.find("a")->text, "last");
  EXPECT_EQ(d.find("b")->text, "0x1F");
  EXPECT_EQ(d.find("c")->text, "on\n");
  EXPECT_EQ(d.find("d")->text, "12");
  EXPECT_TRUE(d.find("e")->isNull);
  EXPECT_TRUE(d.find("f")->isNull);
  EXPECT_EQ(d.find("g")->text, "[a, 1, true]");
  EXPECT_EQ(d.find("h")->text, "{k=v}");
  // An absent key gives a null pointer, whereas "f:" above gives a value that is marked null.
  EXPECT_EQ(d.find("z"), nullptr);
}

TEST(YamlValues, DocumentStreams) {
  EXPECT_TRUE(parseRuleDocuments("").empty());
  EXPECT_TRUE(parseRuleDocuments("# only a comment\n\n# and another").empty());
  EXPECT_EQ(parseRuleDocuments("a: 1\n---\nb: 2").size(), 2u);
  // Each document must be a mapping. A trailing or doubled "---" opens an empty document, which
  // fails like a list, a lone scalar or an explicit null at the top. The last text fails because
  // its list is never closed.
  const char* failing[] = {"a: 1\n---", "a: 1\n---\n---\nb: 2", "- a\n- b", "just text", "--- ~", "a: [1, 2"};
  for (const char* text : failing) EXPECT_THROW(parseRuleDocuments(text), platform::Failure) << text;
}

TEST(YamlValues, AliasExpansionIsBounded) {
  // Every level lists the previous one ten times: a stands for 10 items, l0 for 100 and l7 for
  // 10^9. The text itself stays short, so the limit has to apply to the expanded size.
  std::string text = "a: &a [x, x, x, x, x, x, x, x, x, x]\n";
  std::string previous = "a";
  for (int level = 0; level < 8; ++level) {
    std::string name = "l" + std::to_string(level);
    text += name + ": &" + name + " [";
    for (int i = 0; i < 10; ++i) text += (i ? ", *" : "*") + previous;
    text += "]\n";
    previous = name;
  }
  EXPECT_THROW(parseRuleDocuments(text), platform::Failure);
}

// A decimal integer of any length is its own digits; in another base a length no real
// rule comes near fails the load instead of converting for minutes.
TEST(YamlValues, HugeIntegers) {
  std::string digits = "1" + std::string(999999, '7');
  EXPECT_EQ(resolvePlainScalar(digits).text, digits);
  // The sign is kept and the underscore dropped without changing any digit.
  EXPECT_EQ(resolvePlainScalar("-" + digits.substr(0, 3) + "_" + digits.substr(3)).text, "-" + digits);
  // The prefix and 9998 digits make exactly 10000 characters, the longest text still converted. In
  // base ten the value has 12039 digits, as 9998 * log10(16) is about 12038.8.
  EXPECT_EQ(resolvePlainScalar("0x" + std::string(9998, 'F')).text.size(), 12039u);
  try {
    resolvePlainScalar("0x" + std::string(20000, 'F'));
    ADD_FAILURE() << "a 20,000-digit hexadecimal number loaded";
  } catch (...) {
    EXPECT_EQ(platform::describeCause(std::current_exception()),
              "YAMLException: cannot read the number 0xFFFFFFFFFFFFFFFFFF...: more than 10000 characters in a base "
              "other than ten");
  }
}

// Few nodes, many bytes: one long text referenced many times, in a key no rule reads.
TEST(YamlValues, AliasedLongTextIsBoundedInBytes) {
  std::string text = "id: r\nlong: &s " + std::string(1 << 20, 'A') + "\nunused: [*s";
  // Adds fourteen references to the one already there. The list is left open so that each check
  // below can end it in its own way.
  for (int i = 1; i < 15; ++i) text += ", *s";
  // Fifteen copies of 2^20 bytes, plus fourteen separators of two bytes and two brackets, which
  // make the 30.
  EXPECT_EQ(parseRuleDocuments(text + "]\n").at(0).find("unused")->text.size(), 15u * (1u << 20) + 30);
  try {
    // Seventeen copies exceed the limit of 16777216 bytes, which is sixteen times 2^20.
    parseRuleDocuments(text + ", *s, *s]\n");
    ADD_FAILURE() << "seventeen copies loaded";
  } catch (...) {
    EXPECT_EQ(platform::describeCause(std::current_exception()),
              "YAMLException: rule value too large: it expands to more than 16777216 bytes");
  }
}


struct MergeCase {
  const char* name;
  const char* text;
  const char* key;
  const char* expected;  // the key's text, or null when the key must be absent
};

TEST(YamlValues, MergeKeysApplyAsInYaml11) {
  // Keys written in a mapping win over merged ones wherever the merge stands, and among merges the
  // earlier wins. In rendered text written keys come first: n: {<<: {a: 1, b: 2}, b: 3} gives
  // {b=3, a=1}. A key written twice keeps its last value and its last place, so {a: 1, b: 2, a: 3}
  // gives {b=2, a=3}. Only a plain or !!merge-tagged << merges; quoted or tagged as text it is an
  // ordinary key.
  const MergeCase cases[] = {
      {"merged mapping supplies keys", "id: x\n<<: {type: T, member: m}", "member", "m"},
      {"merge key itself is dropped", "id: x\n<<: {type: T}", "<<", nullptr},
      {"written key before the merge wins", "level: INFO\n<<: {level: SEVERE}", "level", "INFO"},
      {"written key after the merge wins", "<<: {level: SEVERE}\nlevel: INFO", "level", "INFO"},
      {"earlier mapping of a list wins", "<<: [{a: 1}, {a: 2, b: 3}]", "a", "1"},
      {"later mapping of a list still adds", "<<: [{a: 1}, {a: 2, b: 3}]", "b", "3"},
      {"earlier merge key wins", "<<: {a: 1}\n<<: {a: 2, b: 3}", "a", "1"},
      {"merged mapping's own key wins over its merge", "<<: {<<: {a: 0, c: 3}, a: 1}", "a", "1"},
      {"merged mapping's merge adds", "<<: {<<: {a: 0, c: 3}, a: 1}", "c", "3"},
      {"repeated key in a merged mapping keeps the last", "<<: {a: 1, a: 2}", "a", "2"},
      {"anchor on an earlier key", "shared: &s {type: T, level: SEVERE}\n<<: *s\nlevel: INFO", "type", "T"},
      {"anchored mapping stays a value", "shared: &s {type: T}\n<<: *s", "shared", "{type=T}"},
      {"alias inside a merge list", "s: &s {a: 1}\n<<: [{b: 2}, *s]", "a", "1"},
      {"empty list merges nothing", "<<: []\na: 1", "<<", nullptr},
      {"merge tagged explicitly", "!!merge <<: {a: 1}", "a", "1"},
      {"single-quoted << is a key", "'<<': {a: 1}", "<<", "{a=1}"},
      {"double-quoted << is a key", "\"<<\": {a: 1}", "a", nullptr},
      {"<< tagged as text is a key", "!!str <<: x", "<<", "x"},
      {"nested: written keys first, merged after", "n: {x: 1, <<: [{y: 2, x: 0}, {z: 3, y: 0}]}", "n",
       "{x=1, y=2, z=3}"},
      {"nested: written key after the merge keeps its value", "n: {<<: {a: 1, b: 2}, b: 3}", "n", "{b=3, a=1}"},
      {"nested: repeated key keeps its last value", "n: {a: 1, b: 2, a: 3}", "n", "{b=2, a=3}"},
      {"nested in a list", "s: [{<<: {a: 1}, b: 2}]", "s", "[{b=2, a=1}]"},
      {"nested in a merged value", "<<: {n: {<<: {a: 1}}}", "n", "{a=1}"},
  };
  for (const auto& c : cases) {
    auto docs = parseRuleDocuments(c.text);
    ASSERT_EQ(docs.size(), 1u) << c.name;
    const YamlValue* v = docs[0].find(c.key);
    // Checked first, because here a null pointer from find() is the right result, while in the
    // other cases it means the key was lost.
    if (!c.expected) {
      EXPECT_EQ(v, nullptr) << c.name;
    } else if (!v) {
      ADD_FAILURE() << c.name << ": no key " << c.key;
    } else {
      EXPECT_EQ(v->text, c.expected) << c.name;
    }
  }
}

// A chain of mappings that each merge the previous one ten times.
std::string mergeChain(int levels) {
  std::string text = "l0: &l0 {a: 1}\n";
  for (int level = 1; level <= levels; ++level) {
    std::string previous = "*l" + std::to_string(level - 1);
    // With ten references per level, l4 reaches l0 along 10^4 paths and l6 along 10^6. The merged
    // result stays small, since the same few keys come back each time, so its size alone would not
    // reveal the work.
    text += "l" + std::to_string(level) + ": &l" + std::to_string(level) + " {<<: [" + previous;
    for (int i = 1; i < 10; ++i) text += ", " + previous;
    text += "], b" + std::to_string(level) + ": 1}\n";
  }
  return text;
}

TEST(YamlValues, BadOrRunawayMergesFailTheLoad) {
  // The expected texts may be parts of the whole failure chain. A wrong value directly after << is
  // told that a mapping or a list is allowed, while a wrong item inside a list is told that only a
  // mapping is. In the last case the mapping merges itself, which ends as a nesting failure
  // instead of endless recursion.
  const std::pair<const char*, const char*> cases[] = {
      {"a: 1\n<<: x", "YAMLException: error at line 2, column 5: expected a mapping or list of mappings for merging, "
                      "but found scalar"},
      {"a: 1\n<<: ~", "expected a mapping or list of mappings for merging, but found scalar"},
      {"a: 1\n<<:", "expected a mapping or list of mappings for merging, but found scalar"},
      {"<<: [{a: 1}, x]", "error at line 1, column 14: expected a mapping for merging, but found scalar"},
      {"<<: [[{a: 1}]]", "expected a mapping for merging, but found sequence"},
      {"n: {<<: 1}", "expected a mapping or list of mappings for merging, but found scalar"},
      {"n: [{<<: [1]}]", "expected a mapping for merging, but found scalar"},
      {"a: &a {<<: *a}", "StackOverflowError: rule value nested too deeply"},
  };
  for (const auto& [text, message] : cases) {
    try {
      parseRuleDocuments(text);
      ADD_FAILURE() << text << ": loaded";
    } catch (...) {
      std::string chain = platform::describeCause(std::current_exception());
      EXPECT_NE(chain.find(message), std::string::npos) << text << " -> " << chain;
    }
  }
  // Merges of merges count against the alias expansion guard, as a value and as the document.
  EXPECT_THROW(parseRuleDocuments(mergeChain(6)), platform::Failure);
  // Four levels stay within the limit, even when merged once more into the document, and b1 and a
  // come up through all of them.
  std::string chain = mergeChain(4);
  auto docs = parseRuleDocuments(chain + "<<: *l4");
  EXPECT_EQ(docs.at(0).find("b1")->text, "1");
  EXPECT_EQ(docs.at(0).find("a")->text, "1");
  try {
    // Each of the ten references brings in the 10^4 paths of l4 again, so together they pass
    // 100000 nodes although each alone would load.
    parseRuleDocuments(chain + "<<: [*l4, *l4, *l4, *l4, *l4, *l4, *l4, *l4, *l4, *l4]");
    ADD_FAILURE() << "ten merges of the chain loaded";
  } catch (...) {
    EXPECT_EQ(platform::describeCause(std::current_exception()),
              "YAMLException: rule value too large: it expands to more than 100000 nodes");
  }
}

}  // namespace
}  // namespace tolvane::check::rules
