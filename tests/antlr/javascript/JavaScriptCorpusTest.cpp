#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "JsTestSupport.h"
#include "check/extractors/ParserUtils.h"

namespace tolvane::check::antlr::javascript {
namespace {

namespace fs = std::filesystem;

// A program parsed as the scan parses it, on the road set beforehand, with what it printed.
extractors::Node parseProgram(const std::string& source, const std::string& name, std::string& printed) {
  ::testing::internal::CaptureStderr();
  extractors::Node root = extractors::ParserUtils::parse(source, [&](auto input) {
    return extractors::ParserUtils::runGrammar<JavaScriptLexer, JavaScriptParser>(
        std::move(input), name, [](JavaScriptParser& parser) { return parser.program(); });
  });
  printed = ::testing::internal::GetCapturedStderr();
  return root;
}

// Real npm code, pinned and fetched by scripts/install-deps.sh: it parses without a warning.
TEST(JavaScriptCorpus, RealPackagesParseWithoutWarnings) {
  fs::path corpus = fs::path(TOLVANE_TEST_DIR) / ".." / "third_party" / "js-corpus";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus sample: run scripts/install-deps.sh";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() == ".js") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 10u);
  // Each file on the warm road, then on the reference road (full LL, cache emptied per
  // file): the same tree. A copy with a broken last line gives the same warnings on both.
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const std::string cut = text + "\n}) ( = ;\nvar after = 1;\n";
    std::vector<std::string> trees, warningsOfCut;
    for (bool reference : {false, true}) {
      extractors::ParserUtils::setReferenceParsing(reference);
      std::string warnings;
      extractors::Node root = parseProgram(text, file.filename().string(), warnings);
      ASSERT_NE(root, nullptr) << file;
      EXPECT_EQ(warnings, "") << file;
      trees.push_back(root->toStringTree());
      extractors::Node broken = parseProgram(cut, file.filename().string(), warnings);
      ASSERT_NE(broken, nullptr) << file;
      EXPECT_NE(warnings, "") << file;
      warningsOfCut.push_back(warnings + broken->toStringTree());
    }
    extractors::ParserUtils::setReferenceParsing(false);
    EXPECT_EQ(trees[0], trees[1]) << file;
    EXPECT_EQ(warningsOfCut[0], warningsOfCut[1]) << file;
  }
}

// The first attempt guesses after a few tokens at a statement and at the end of an
// expression; where the guess is wrong the full road parses the file again. Either way
// the tree and the warnings are those of the full road.
struct Guess {
  const char* name;
  const char* source;
  bool warns;
};

const Guess kGuesses[] = {
    {"ClassThenStatement", "class A { m() { return 1; } n(a, b) { return a + b; } }\nexports.A = A;\n", false},
    {"ClassGoesOnAsExpression", "class A { m() { return 1; } n(a, b) { return a + b; } }.prototype.x = 1;\n", false},
    {"FunctionThenParenthesis", "function f(a, b) { return a + b + 1; }\n(function () { return 2; })();\n", false},
    {"AsyncFunction", "async function f() { await g(1, 2, 3); return h(4, 5); }\nf();\n", false},
    {"AnonymousFunctionStatement", "function (a, b) { return a + b + 1 + 2; }\nvar after = 1;\n", true},
    {"CallGoesOnPastALine", "var x = foo(a, b, function () { return c + d; })\n(bar, baz)\n", false},
    {"CallThenMemberOnNextLine", "foo(a, b, c, d, e, f, g, h)\n.then(function (x) { return x; });\n", false},
    {"ArrowFunctionOnTheNextLine", "x = y\n(a, b, c, d, e, f, g, h, i) => a;\n", false},
    {"BrokenBodyAfterTheGuess", "class A { m() { return 1; } n(a, b) { return a = = b; } }\nvar after = 1;\n", true},
};

class Guessing : public ::testing::TestWithParam<Guess> {};

TEST_P(Guessing, GivesTheFullRoadsTreeAndWarnings) {
  const Guess& guess = GetParam();
  std::vector<std::string> results;
  for (bool reference : {false, true}) {
    extractors::ParserUtils::setReferenceParsing(reference);
    std::string warnings;
    extractors::Node root = parseProgram(guess.source, "guess.js", warnings);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(!warnings.empty(), guess.warns) << warnings;
    results.push_back(warnings + root->toStringTree());
  }
  extractors::ParserUtils::setReferenceParsing(false);
  EXPECT_EQ(results[0], results[1]);
}

INSTANTIATE_TEST_SUITE_P(Attempt, Guessing, ::testing::ValuesIn(kGuesses),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvane::check::antlr::javascript
