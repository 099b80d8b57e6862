#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Runner.h"
#include "StubServer.h"

namespace tolvane::e2e {
namespace {

using ::testing::ElementsAre;
using tolvane::testing::StubServer;

const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A fresh directory holding copies of the field-file fixtures.
class FieldDirectory {
 public:
  FieldDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-e2e-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    path_ = ::mkdtemp(buffer.data());
    std::filesystem::copy(kFixtures + "cortex-field", path_);
  }
  ~FieldDirectory() { std::filesystem::remove_all(path_); }
  std::string path() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Projects whose languages have no statement events: the event and detection passes
// print nothing and ask the embedding server for nothing.
TEST(CortexCommand, LanguagesWithoutEventsPrintAndSendNothing) {
  FieldDirectory dir;
  StubServer server({{200, "{\"embeddings\":[[1]]}"}});
  for (const char* fixture : {"java-maven-sync", "dotnet-driver", "javascript-driver"}) {
    const RunResult plain = runTolvane({}, kFixtures + fixture);
    const RunResult events =
        runTolvane({"--emit-events", "--cortex", "--cortex-policy", "--save-cortex-field", "--cortex-field",
                    dir.file("none.yaml"), "--embed", "ollama", "--embed-url", server.url()},
                   kFixtures + fixture);
    EXPECT_EQ(events.out, "") << fixture;
    EXPECT_EQ(events.err, plain.err) << fixture;
    EXPECT_EQ(events.exitCode, plain.exitCode) << fixture;
  }
  EXPECT_TRUE(server.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.yaml")));
}

TEST(CortexCommand, TrainingWritesTheHandWorkedField) {
  FieldDirectory dir;
  const RunResult r = runTolvane({"--cortex-train", "patch.yaml", "--cortex-field", "example.yaml"}, dir.path());
  EXPECT_EQ(r.out, "");
  EXPECT_THAT(
      linesOf(r.err),
      ElementsAre("[cortex-train] applied 1 supported + 2 unsupported verdicts -> 2 rejects +povm", "0 violation(s)"));
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(readFile(dir.file("example.yaml")), readFile(kFixtures + "cortex-field/trained.yaml"));
}

TEST(CortexCommand, DetectionWithoutEventsWritesTheLoadedFieldBack) {
  FieldDirectory dir;
  const RunResult r = runTolvane({"--cortex", "--save-cortex-field", "--cortex-field", "example.yaml"}, dir.path());
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "0 violation(s)\n");
  EXPECT_EQ(readFile(dir.file("example.yaml")), readFile(kFixtures + "cortex-field/example.yaml"));
}

TEST(CortexCommand, FieldFilesThatDidNotLoadCleanlyAreKept) {
  FieldDirectory dir;
  const std::string kept = "the existing file did not load cleanly and is kept as it is";
  struct Case {
    std::string file;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"damaged-reject.yaml",
       {"[cortex] skipping malformed reject entry: expected number, got 12",
        "[cortex] could not save field to damaged-reject.yaml: " + kept,
        "[cortex] skipping malformed reject entry: expected number, got 12",
        "[cortex] could not save field to damaged-reject.yaml: " + kept,
        "[cortex-train] applied 1 supported + 2 unsupported verdicts -> 3 rejects +povm", "0 violation(s)"}},
      {"no-field.yaml",
       {"[cortex] could not save field to no-field.yaml: " + kept,
        "[cortex-train] applied 1 supported + 2 unsupported verdicts -> 2 rejects +povm", "0 violation(s)"}},
  };
  for (const auto& c : cases) {
    const std::string before = readFile(dir.file(c.file));
    const RunResult r = runTolvane(
        {"--cortex", "--save-cortex-field", "--cortex-train", "patch.yaml", "--cortex-field", c.file}, dir.path());
    EXPECT_THAT(linesOf(r.err), ::testing::ElementsAreArray(c.lines)) << c.file;
    EXPECT_EQ(readFile(dir.file(c.file)), before) << c.file;
    EXPECT_EQ(r.exitCode, 0);
  }
  const std::string before = readFile(dir.file("damaged-syntax.yaml"));
  const RunResult r = runTolvane(
      {"--cortex", "--save-cortex-field", "--cortex-train", "patch.yaml", "--cortex-field", "damaged-syntax.yaml"},
      dir.path());
  const auto lines = linesOf(r.err);
  ASSERT_EQ(lines.size(), 5u) << r.err;
  EXPECT_THAT(lines[0], ::testing::StartsWith("[cortex] could not parse field from damaged-syntax.yaml: "));
  EXPECT_EQ(lines[1], lines[0]);  // detection, then training, each load the file
  EXPECT_EQ(lines[2], "[cortex] could not save field to damaged-syntax.yaml: " + kept);
  EXPECT_EQ(lines[3], "[cortex-train] applied 1 supported + 2 unsupported verdicts -> 2 rejects +povm");
  EXPECT_EQ(readFile(dir.file("damaged-syntax.yaml")), before);
}

TEST(CortexCommand, SavingIntoAMissingDirectory) {
  FieldDirectory dir;
  const RunResult r = runTolvane({"--cortex-train", "patch.yaml", "--cortex-field", "no/such/dir/f.yaml"}, dir.path());
  EXPECT_THAT(
      linesOf(r.err),
      ElementsAre("[cortex] could not save field to no/such/dir/f.yaml: No such file or directory",
                  "[cortex-train] applied 1 supported + 2 unsupported verdicts -> 2 rejects +povm", "0 violation(s)"));
  EXPECT_EQ(r.exitCode, 0);
}

}  // namespace
}  // namespace tolvane::e2e
