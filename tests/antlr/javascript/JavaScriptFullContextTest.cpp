// Full-context prediction within its bound: `new a = new a = ...` conflicts at every link
// until the chain ends, which costs about the cube of the chain without the bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JsTestSupport.h"
#include "check/extractors/ParserUtils.h"

namespace tolvane::check::antlr::javascript {
namespace {

struct Parsed {
  std::string tree;
  std::string printed;
  std::size_t fullContextWork = 0;
  std::size_t fullContextBudget = 0;
};

Parsed parseOn(bool reference, const std::string& source) {
  extractors::ParserUtils::setReferenceParsing(reference);
  Parsed parsed;
  ::testing::internal::CaptureStderr();
  extractors::Node root = extractors::ParserUtils::parse(source, [&](auto input) {
    return extractors::ParserUtils::runGrammar<JavaScriptLexer, JavaScriptParser>(
        std::move(input), "chain.js", [&](JavaScriptParser& parser) {
          auto* program = parser.program();
          parsed.fullContextWork = parser.fullContextWork();
          parsed.fullContextBudget = parser.fullContextBudget();
          return program;
        });
  });
  parsed.printed = ::testing::internal::GetCapturedStderr();
  extractors::ParserUtils::setReferenceParsing(false);
  if (root) parsed.tree = root->toStringTree();
  return parsed;
}

std::string chain(int links, const std::string& end) {
  std::string out = "let made = ";
  for (int i = 0; i < links; ++i) out += "new A = ";
  return out + end + "\nvar after = 1;\n";
}

// A chain the first attempt parses: the reference road, which predicts with full context,
// spends its bound and takes the attempt's tree.
TEST(JavaScriptFullContext, PastTheBoundAConflictIsResolvedAsTheFirstAttemptResolvesIt) {
  const std::string source = chain(300, "x;");
  Parsed attempt = parseOn(false, source);
  Parsed full = parseOn(true, source);
  EXPECT_EQ(attempt.printed, "");
  EXPECT_EQ(full.printed, "");
  ASSERT_FALSE(full.tree.empty());
  EXPECT_EQ(full.tree, attempt.tree);
  EXPECT_GT(full.fullContextBudget, 0u);
  EXPECT_GE(full.fullContextWork, full.fullContextBudget);
}

// A short chain stays within the bound; a broken one is parsed with full context on both
// roads, to the same tree and warnings.
TEST(JavaScriptFullContext, WithinTheBoundAndOnBrokenChainsBothRoadsAgree) {
  for (const std::string& source : {chain(3, "x;"), chain(200, "(;")}) {
    Parsed attempt = parseOn(false, source);
    Parsed full = parseOn(true, source);
    EXPECT_EQ(full.tree, attempt.tree) << source.substr(0, 40);
    EXPECT_EQ(full.printed, attempt.printed) << source.substr(0, 40);
  }
  Parsed shortChain = parseOn(true, chain(3, "x;"));
  EXPECT_GT(shortChain.fullContextWork, 0u);
  EXPECT_LT(shortChain.fullContextWork, shortChain.fullContextBudget);
  EXPECT_NE(parseOn(true, chain(200, "(;")).printed, "");
}

}  // namespace
}  // namespace tolvane::check::antlr::javascript
