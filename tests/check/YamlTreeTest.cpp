#include "check/rules/YamlTree.h"

#include <gtest/gtest.h>

#include <string>

#include "TestNames.h"
#include "check/platform/Failure.h"

namespace tolvane::check::rules {
namespace {

// The tree with every value's kind, so that two reads can be compared whole.
std::string shape(const YamlTree& tree) {
  switch (tree.kind()) {
    case YamlTree::Kind::SEQUENCE: {
      std::string out = "[";
      for (const auto& item : tree.items()) out += shape(item) + ";";
      return out + "]";
    }
    case YamlTree::Kind::MAPPING: {
      std::string out = "{";
      for (const auto& [key, value] : tree.entries()) out += key + "=" + shape(value) + ";";
      return out + "}";
    }
    default:
      return std::to_string(static_cast<int>(tree.kind())) + ":" + tree.text();
  }
}

struct JsonCase {
  const char* name;
  std::string text;
};
std::string jsonName(const JsonCase& c) { return c.name; }
void PrintTo(const JsonCase& c, std::ostream* os) { *os << c.name; }

const JsonCase kJson[] = {
    {"numbers", "[1, -0, 0.5, 1.5e3, -2E-2, 1e39, 12345678901234567890]"},
    {"literals", "{\"a\": true, \"b\": false, \"c\": null}"},
    {"texts", "[\"yes\", \"12\", \"\", \"a: b\", \"caf\\u00e9\", \"\\/\\\\\\\"\\n\\t\"]"},
    {"nested", "{\"embeddings\": [[1, 2], [], [3]], \"model\": {\"name\": \"m\"}}"},
    {"repeated key", "{\"a\": 1, \"a\": 2}"},
    {"empty", "{}"},
    {"blanks around", " \n {\"a\" : [ 1 ,2 ] } \n"},
};

class JsonDocuments : public ::testing::TestWithParam<JsonCase> {};

// A JSON text reads as the YAML road reads it (the comment in front sends the same
// text down that road).
TEST_P(JsonDocuments, ReadAsTheYamlRoadReadsThem) {
  const std::string& text = GetParam().text;
  EXPECT_EQ(shape(YamlTree::parse(text)), shape(YamlTree::parse("# yaml\n" + text)));
}

INSTANTIATE_TEST_SUITE_P(Texts, JsonDocuments, ::testing::ValuesIn(kJson), testnames::namedAfter(kJson, jsonName));

TEST(YamlTree, ItemLimitOnBothRoads) {
  for (const std::string lead : {"", "# yaml\n"}) {
    EXPECT_EQ(YamlTree::parse(lead + "[[1, 2], [3]]", YamlTree::kDocumentLimit, 2).items().size(), 2u);
    try {
      YamlTree::parse(lead + "{\"a\": [[1, 2, 3]]}", YamlTree::kDocumentLimit, 2);
      ADD_FAILURE() << lead;
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(failure.kind(), YamlTree::kItemLimitKind);
      EXPECT_EQ(failure.message(), "a sequence holds more than 2 items");
    }
  }
}

// JSON writes a character beyond U+FFFF as two escaped halves, which the YAML road
// refuses; a lone half stands for U+FFFD.
TEST(YamlTree, EscapedSurrogatePairs) {
  EXPECT_EQ(YamlTree::parse("[\"\\ud83d\\ude00\", \"\\ud83d.\"]").items()[0].text(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(YamlTree::parse("[\"\\ud83d.\"]").items()[0].text(), "\xEF\xBF\xBD.");
  EXPECT_THROW(YamlTree::parse("# yaml\n[\"\\ud83d\\ude00\"]"), platform::Failure);
}

TEST(YamlTree, TextsThatAreNoJsonTakeTheYamlRoad) {
  EXPECT_EQ(shape(YamlTree::parse("{a: 1, b: [x, 'y']}")), "{a=3:1;b=[1:x;1:y;];}");
  EXPECT_EQ(shape(YamlTree::parse("[1, 2] # two")), "[3:1;3:2;]");
  EXPECT_THROW(YamlTree::parse("{\"a\": [1, 2}"), platform::Failure);
}

}  // namespace
}  // namespace tolvane::check::rules
