#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "JsTestSupport.h"
#include "check/extractors/ParserUtils.h"

namespace tolvane::check::antlr::javascript {
namespace {

namespace fs = std::filesystem;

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
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    ::testing::internal::CaptureStderr();
    extractors::Node root = extractors::ParserUtils::parse(buffer.str(), [&](auto input) {
      return extractors::ParserUtils::runGrammar<JavaScriptLexer, JavaScriptParser>(
          std::move(input), file.filename().string(), [](JavaScriptParser& parser) { return parser.program(); });
    });
    std::string warnings = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(root, nullptr) << file;
    EXPECT_EQ(warnings, "") << file;
  }
}

}  // namespace
}  // namespace tolvane::check::antlr::javascript
