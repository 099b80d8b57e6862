#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "PyTestSupport.h"
#include "check/extractors/ParserUtils.h"

namespace tolvane::check::antlr::python {
namespace {

namespace fs = std::filesystem;

struct Roads {
  std::string warnings;
  std::string tree;
};

// A tree's shape in one pass: rule indexes, and token types with their start indexes.
void appendShape(std::string& out, antlr4::tree::ParseTree* node) {
  if (auto* leaf = dynamic_cast<antlr4::tree::TerminalNode*>(node)) {
    if (dynamic_cast<antlr4::tree::ErrorNode*>(node)) out += '!';
    out +=
        std::to_string(leaf->getSymbol()->getType()) + '@' + std::to_string(leaf->getSymbol()->getStartIndex()) + ' ';
    return;
  }
  out += '(' + std::to_string(static_cast<antlr4::ParserRuleContext*>(node)->getRuleIndex()) + ' ';
  for (auto* child : node->children) appendShape(out, child);
  out += ") ";
}

// One text through the parse services on one road, with the runtime's console listener.
Roads parseOnRoad(const std::string& text, bool reference) {
  extractors::ParserUtils::setReferenceParsing(reference);
  ::testing::internal::CaptureStderr();
  extractors::Node root = extractors::ParserUtils::parse(text, [](auto input) {
    return extractors::ParserUtils::runGrammar<Python3Lexer, Python3Parser>(
        std::move(input), std::nullopt, [](Python3Parser& parser) { return parser.file_input(); });
  });
  std::string warnings = ::testing::internal::GetCapturedStderr();
  extractors::ParserUtils::setReferenceParsing(false);
  std::string shape;
  if (root) appendShape(shape, root.get());
  return {warnings, shape};
}

// The MongoDB driver sources of Debian's packages, pinned and fetched by
// scripts/install-deps.sh: none of them uses a construct the grammar refuses.
TEST(Python3Corpus, DriverSourcesParseWithoutWarningsOnBothRoads) {
  fs::path corpus = fs::path(TOLVANE_TEST_DIR) / ".." / "third_party" / "py-corpus";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus sample: run scripts/install-deps.sh";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() == ".py") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 93u);
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    Roads warm = parseOnRoad(text, false);
    EXPECT_EQ(warm.warnings, "") << file;
    Roads reference = parseOnRoad(text, true);
    EXPECT_EQ(warm.tree, reference.tree) << file;
    // A broken tail: warnings, the same on both roads, and the same repaired tree.
    const std::string cut = text + "\nx = (1,\n)) = ;\nif x:\npass\n";
    Roads warmCut = parseOnRoad(cut, false);
    Roads referenceCut = parseOnRoad(cut, true);
    EXPECT_NE(warmCut.warnings, "") << file;
    EXPECT_EQ(warmCut.warnings, referenceCut.warnings) << file;
    EXPECT_EQ(warmCut.tree, referenceCut.tree) << file;
  }
}

}  // namespace
}  // namespace tolvane::check::antlr::python
