#include <gtest/gtest.h>
#include "JsTestSupport.h"
TEST(Smoke, Lex) {
  tolvane::check::antlr::javascript::testing::Parse parse("var x = /ab+c/gi;\n");
  auto* root = parse.program();
  EXPECT_TRUE(parse.errors.messages.empty());
  EXPECT_EQ(root->getText(), "varx=/ab+c/gi;<EOF>");
}
