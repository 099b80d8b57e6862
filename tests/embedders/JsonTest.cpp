#include "check/embedders/Json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tolvane::check::embedders {
namespace {

TEST(JsonTest, AbsentTexts) {
  EXPECT_EQ(Json::escape(std::nullopt), "");
  EXPECT_EQ(Json::quote(std::nullopt), "\"\"");
  EXPECT_EQ(Json::quote(std::string()), "\"\"");
}

TEST(JsonTest, Escapes) {
  struct Case {
    std::string text;
    std::string written;
  };
  for (const Case& c : {
           Case{"say \"hi\"", "say \\\"hi\\\""},
           Case{"C:\\dir", "C:\\\\dir"},
           Case{"a\nb\rc\td", "a\\nb\\rc\\td"},
           Case{std::string("\x00\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
           Case{"\b\f", "\\u0008\\u000c"},
           Case{"\x7f \xc3\xa9 / \xf0\x9f\x98\x80", "\x7f \xc3\xa9 / \xf0\x9f\x98\x80"},
       }) {
    EXPECT_EQ(Json::escape(c.text), c.written);
    EXPECT_EQ(Json::quote(c.text), "\"" + c.written + "\"");
  }
}

TEST(JsonTest, FloatArrays) {
  EXPECT_EQ(Json::array(std::nullopt), "null");
  EXPECT_EQ(Json::array(std::vector<float>{}), "[]");
  struct Case {
    std::vector<float> values;
    std::string written;
  };
  for (const Case& c : {
           Case{{1.0f, 0.1f, -0.0f, 1.0e7f, 1.0e-4f}, "[1.0,0.1,-0.0,1.0E7,1.0E-4]"},
           Case{{1.0f / 3.0f}, "[0.33333334]"},
           Case{{std::numeric_limits<float>::denorm_min()}, "[1.4E-45]"},
           Case{{9999999.0f}, "[9999999.0]"},
           Case{{0.001f, 100.0f, 0.5f, -12.0f}, "[0.001,100.0,0.5,-12.0]"},
           Case{{std::numeric_limits<float>::max(), 2.5e7f}, "[3.4028235E38,2.5E7]"},
           // JSON has no words for these.
           Case{{NAN, INFINITY, -INFINITY, 1.0f}, "[null,null,null,1.0]"},
       }) {
    EXPECT_EQ(Json::array(c.values), c.written);
    EXPECT_EQ(Json::array(std::optional<std::vector<float>>(c.values)), c.written);
  }
}

}  // namespace
}  // namespace tolvane::check::embedders
