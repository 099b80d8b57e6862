#include <gtest/gtest.h>

#include "check/YamlValues.h"
#include "check/platform/Failure.h"

namespace tolvane::check {
namespace {

struct ScalarCase {
  std::string written;
  bool isNull;
  std::string text;
};

TEST(YamlValues, PlainScalarsResolveByYaml11Rules) {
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
  const std::pair<const char*, const char*> cases[] = {
      {"1.5", "1.5"}, {"1e3", "1000.0"}, {"09", "9.0"}, {".inf", "Infinity"},
      {"-.inf", "-Infinity"}, {".nan", "NaN"}, {"1:30.5", "90.5"}, {"-0.0", "-0.0"},
  };
  for (const auto& [written, text] : cases) EXPECT_EQ(resolvePlainScalar(written).text, text) << written;
}

TEST(YamlValues, IntegerWithoutDigitsFailsTheLoad) {
  EXPECT_THROW(resolvePlainScalar("0b_"), platform::Failure);
  EXPECT_THROW(resolvePlainScalar("0x_"), platform::Failure);
}

TEST(YamlValues, QuotedBlockAndTaggedScalarsStayText) {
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
  EXPECT_EQ(d.find("z"), nullptr);
}

TEST(YamlValues, DocumentStreams) {
  EXPECT_TRUE(parseRuleDocuments("").empty());
  EXPECT_TRUE(parseRuleDocuments("# only a comment\n\n# and another").empty());
  EXPECT_EQ(parseRuleDocuments("a: 1\n---\nb: 2").size(), 2u);
  const char* failing[] = {"a: 1\n---", "a: 1\n---\n---\nb: 2", "- a\n- b", "just text", "--- ~", "a: [1, 2"};
  for (const char* text : failing) EXPECT_THROW(parseRuleDocuments(text), platform::Failure) << text;
}

TEST(YamlValues, AliasExpansionIsBounded) {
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

}  // namespace
}  // namespace tolvane::check
