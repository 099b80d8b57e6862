// Real Go, pinned and fetched by scripts/install-deps.sh: a sample of the Go driver and of
// the standard library parses on the scan's warm road and on the reference road with the
// same trees and the same warnings; only the places where the grammar rejects valid Go on
// purpose warn. bench/go-corpus.sh parses both corpora whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "GoTestSupport.h"
#include "check/extractors/ParserUtils.h"

namespace tolvane::check::antlr::go::test {
namespace {

namespace fs = std::filesystem;
namespace ParserUtils = extractors::ParserUtils;

std::string read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The lines of the warnings, "line:column" of each.
std::vector<std::string> places(const std::string& warnings, const std::string& name) {
  std::vector<std::string> out;
  std::istringstream lines(warnings);
  std::string line;
  const std::string prefix = "[PARSE WARNING] " + name + ":";
  while (std::getline(lines, line)) {
    if (line.rfind(prefix, 0) != 0) {
      out.push_back(line);
      continue;
    }
    std::string rest = line.substr(prefix.size());
    out.push_back(rest.substr(0, rest.find(':')));
  }
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

TEST(GoCorpus, SampleParsesTheSameOnBothRoads) {
  fs::path corpus = fs::path(TOLVANE_TEST_DIR) / ".." / "third_party" / "go-corpus";
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no corpus sample: run scripts/install-deps.sh";
  // The lines where a file is expected to warn first, by file name: runes above U+FFFF,
  // a method named make called with a non-type argument. A file shows its first 20 warnings.
  const std::map<std::string, std::vector<std::string>> rejected{
      {"sqrt.go", {"128", "129"}},
      {"utf16_test.go", {"170", "171", "198", " 2 more syntax warnings not shown"}},
      {"embed_test.go", {"66", "68"}}};
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() == ".go") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GE(files.size(), 7u);
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    const std::string text = read(file);
    // A copy whose end is broken warns the same on both roads too.
    const std::string cut = text + "\nfunc broken() { x := ( }\nvar after = 1\n";
    std::vector<std::string> results;
    std::string warnings;
    for (bool reference : {false, true}) {
      ParserUtils::setReferenceParsing(reference);
      for (const std::string* source : {&text, &cut}) {
        ::testing::internal::CaptureStderr();
        extractors::Node root = ParserUtils::parse(*source, [&](auto input) {
          return ParserUtils::runGrammar<GoLexer, GoParser>(std::move(input), name,
                                                           [](GoParser& parser) { return parser.sourceFile(); });
        });
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(root, nullptr) << file;
        if (source == &text) warnings = err;
        results.push_back(err + shape(root.get()));
      }
    }
    ParserUtils::setReferenceParsing(false);
    EXPECT_EQ(results[0], results[2]) << file;
    EXPECT_EQ(results[1], results[3]) << file;
    auto expected = rejected.find(name);
    EXPECT_EQ(places(warnings, name), expected == rejected.end() ? std::vector<std::string>{} : expected->second)
        << warnings;
  }
}

}  // namespace
}  // namespace tolvane::check::antlr::go::test
