#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "Runner.h"
#include "StubServer.h"

namespace tolvane::e2e {
namespace {

using ::testing::ElementsAre;
using tolvane::testing::StubServer;

const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";
const std::string kExpected = std::string(TOLVANE_TEST_DIR) + "/e2e/expected/";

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

const std::string kNothingApplied = "[cortex-train] applied nothing: the field was not saved";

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
        "[cortex] could not save field to damaged-reject.yaml: " + kept, kNothingApplied, "0 violation(s)"}},
      {"no-field.yaml",
       {"[cortex] could not save field to no-field.yaml: " + kept, kNothingApplied, "0 violation(s)"}},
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
  EXPECT_EQ(lines[3], kNothingApplied);
  EXPECT_EQ(readFile(dir.file("damaged-syntax.yaml")), before);
}

TEST(CortexCommand, SavingIntoAMissingDirectory) {
  FieldDirectory dir;
  const RunResult r = runTolvane({"--cortex-train", "patch.yaml", "--cortex-field", "no/such/dir/f.yaml"}, dir.path());
  EXPECT_THAT(
      linesOf(r.err),
      ElementsAre("[cortex] could not save field to no/such/dir/f.yaml: cannot create the lock file "
                  "no/such/dir/.f.yaml.lock: No such file or directory",
                  kNothingApplied, "0 violation(s)"));
  EXPECT_EQ(r.exitCode, 0);
}


// The Go and Python fixtures hold a file with five events, the fourth on the line of an
// exact finding, and a second file of five events under extra/. The stub's rows are
// chosen so that every number can be worked by hand: the expected files hold them.
struct Project {
  std::string name;  // the fixture, and the stem of its expected files
  std::string main;  // the file with the finding
  std::string other;
};
const std::vector<Project> kProjects = {{"go", "./auth.go", "./extra/show.go"},
                                        {"python", "./a.py", "./extra/b.py"}};
const std::string kRows = "{\"embeddings\":[[1,0],[1,0],[0,-1],[0.6,0.8],[0.8,0.6]]}";

std::string fixtureOf(const Project& p) { return kFixtures + p.name + "-cortex"; }

// A run's standard error with the pass's own lines put between the finding lines and
// the count line, where the passes print them.
std::string withPassLines(const RunResult& plain, const std::vector<std::string>& passLines) {
  std::vector<std::string> lines = linesOf(plain.err);
  lines.insert(lines.end() - 1, passLines.begin(), passLines.end());
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

// The three shapes byte for byte; the field file's covariance block and POVM threshold
// rename the readable lines, and with the operators off the same file prints what the
// file without them prints. The statement on the finding's line prints its JSON line only.
TEST(CortexCommand, DetectionLinesOnGoAndPython) {
  FieldDirectory dir;
  StubServer server({{200, kRows}});
  const std::vector<std::string> common = {"--cortex", "--excluded-directories", "extra", "--embed", "ollama",
                                           "--embed-url", server.url()};
  struct Mode {
    std::string name;
    std::vector<std::string> args;
    std::string expected;  // suffix of the expected file
  };
  const std::vector<Mode> modes = {
      {"plain", {}, "-plain.jsonl"},
      {"policy", {"--cortex-policy", "--cortex-field", dir.file("policy.yaml")}, "-policy.out"},
      {"covariance", {"--cortex-policy", "--cortex-field", dir.file("covariance.yaml")}, "-covariance.out"},
      {"operators OFF",
       {"--cortex-policy", "--cortex-field", dir.file("covariance.yaml"), "--cortex-operators", "OFF"},
       "-policy.out"},
  };
  std::size_t requests = 0;
  for (const auto& p : kProjects) {
    const RunResult plain = runTolvane({"--excluded-directories", "extra"}, fixtureOf(p));
    ASSERT_EQ(plain.exitCode, 1) << plain.err;
    for (const auto& m : modes) {
      std::vector<std::string> args = common;
      args.insert(args.end(), m.args.begin(), m.args.end());
      const RunResult r = runTolvane(args, fixtureOf(p));
      EXPECT_EQ(r.out, readFile(kExpected + "cortex-" + p.name + m.expected)) << p.name << ", " << m.name;
      EXPECT_EQ(r.err, plain.err) << p.name << ", " << m.name;
      EXPECT_EQ(r.exitCode, plain.exitCode);
      EXPECT_EQ(server.requests().size(), ++requests) << "one request per file";
    }
  }
  EXPECT_EQ(readFile(dir.file("covariance.yaml")), readFile(kFixtures + "cortex-field/covariance.yaml"));
}

// A loaded field of 1024 components and the structural embedder's 256: the first file
// run names both and starts cold, the second starts from the first one's field without a
// word, and the saved field has 256 components. The lines are those of a run without a
// field file, which also starts cold.
TEST(CortexCommand, FieldOfAnotherDimensionColdStartsTheFirstFileOnly) {
  FieldDirectory dir;
  std::string wide = "embed: structural\nmodel: null\nalpha: 0.8\ndim: 1024\nfield:\n";
  for (int i = 0; i < 1024; ++i) wide += "- 0.03125\n";
  wide += "rejects: []\n";
  std::ofstream(dir.file("wide.yaml"), std::ios::binary) << wide;
  for (const auto& p : kProjects) {
    const RunResult plain = runTolvane({}, fixtureOf(p));
    const RunResult cold = runTolvane({"--cortex"}, fixtureOf(p));
    std::filesystem::copy_file(dir.file("wide.yaml"), dir.file(p.name + ".yaml"));
    const RunResult r =
        runTolvane({"--cortex", "--save-cortex-field", "--cortex-field", dir.file(p.name + ".yaml")}, fixtureOf(p));
    const auto out = linesOf(r.out);
    ASSERT_EQ(out.size(), 10u) << p.name;
    EXPECT_EQ(r.out, cold.out) << p.name;
    const std::string first = out[0].substr(9, out[0].find('"', 9) - 9);
    ASSERT_TRUE(first == p.main || first == p.other) << out[0];
    EXPECT_EQ(r.err, withPassLines(plain, {"[cortex] field dim (1024) != embedding dim (256) for " + first +
                                           " \u2014 cold-starting from zero"}))
        << p.name;
    EXPECT_EQ(r.exitCode, plain.exitCode);
    const std::string saved = readFile(dir.file(p.name + ".yaml"));
    EXPECT_NE(saved.find("\ndim: 256\n"), std::string::npos) << saved.substr(0, 200);
  }
}

// A reply whose third row is longer than its first fails the file it answers: its line,
// no JSON line of it, and the next file runs as it would have run first (cold, no field
// file), with the hand-worked numbers. Findings and exit code stay.
TEST(CortexCommand, RaggedRowsFailThatFileOnly) {
  for (const auto& p : kProjects) {
    StubServer server({{200, "{\"embeddings\":[[1,0],[1,0],[1,0,0],[0.6,0.8],[0.8,0.6]]}"}, {200, kRows}});
    const RunResult plain = runTolvane({}, fixtureOf(p));
    const RunResult r = runTolvane({"--cortex", "--embed", "ollama", "--embed-url", server.url()}, fixtureOf(p));
    EXPECT_EQ(server.requests().size(), 2u);
    const auto err = linesOf(r.err);
    ASSERT_GE(err.size(), 2u);
    const std::string lead = "[cortex] embedding failed for ";
    const std::string failed = err[err.size() - 2].substr(lead.size(), err[err.size() - 2].find(':') - lead.size());
    ASSERT_TRUE(failed == p.main || failed == p.other) << r.err;
    const std::string ran = failed == p.main ? p.other : p.main;
    EXPECT_EQ(r.err, withPassLines(plain, {lead + failed +
                                           ": embedder returned a vector of 3 components after one of 2 \u2014 "
                                           "skipping Cortex run for this file"}))
        << p.name;
    EXPECT_EQ(r.exitCode, plain.exitCode);
    const auto out = linesOf(r.out);
    const auto expected = linesOf(readFile(kExpected + "cortex-" + p.name + "-plain.jsonl"));
    ASSERT_EQ(out.size(), expected.size()) << r.out;
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_THAT(out[i], ::testing::StartsWith("{\"file\":\"" + ran + "\",")) << p.name;
      EXPECT_EQ(out[i].substr(out[i].find(",\"novelty\"")), expected[i].substr(expected[i].find(",\"novelty\"")))
          << p.name << " line " << i;
    }
  }
}

// Nothing listening: one failure line per file from each pass; the event lines carry
// "vec":null and the detection pass prints no line at all.
TEST(CortexCommand, NothingListeningOnGoAndPython) {
  const std::string dead = "http://127.0.0.1:" + std::to_string(StubServer::deadPort());
  const std::string why = ": Ollama /api/embed failed (is Ollama running at " + dead +
                          " with model 'mxbai-embed-large'?): ";
  for (const auto& p : kProjects) {
    const RunResult plain = runTolvane({}, fixtureOf(p));
    const RunResult events = runTolvane({"--emit-events", "--embed", "ollama", "--embed-url", dead}, fixtureOf(p));
    const RunResult cortex = runTolvane({"--cortex", "--embed", "ollama", "--embed-url", dead}, fixtureOf(p));
    const auto out = linesOf(events.out);
    ASSERT_EQ(out.size(), 10u) << p.name;
    for (const auto& line : out) EXPECT_THAT(line, ::testing::EndsWith(",\"vec\":null}")) << p.name;
    EXPECT_EQ(cortex.out, "") << p.name;
    for (const auto& [run, pass, tail] :
         {std::tuple{&events, "emit-events", " \u2014 emitting events without vectors"},
          std::tuple{&cortex, "cortex", " \u2014 skipping Cortex run for this file"}}) {
      const auto err = linesOf(run->err);
      const auto findings = linesOf(plain.err);
      ASSERT_EQ(err.size(), findings.size() + 2) << run->err;
      std::vector<std::string> files;
      for (std::size_t i = findings.size() - 1; i < findings.size() + 1; ++i) {
        const std::string lead = std::string("[") + pass + "] embedding failed for ";
        ASSERT_THAT(err[i], ::testing::StartsWith(lead)) << err[i];
        EXPECT_THAT(err[i], ::testing::EndsWith(tail));
        const std::string file = err[i].substr(lead.size(), err[i].find(':') - lead.size());
        EXPECT_THAT(err[i], ::testing::HasSubstr(file + why));
        files.push_back(file);
      }
      EXPECT_THAT(files, ::testing::UnorderedElementsAre(p.main, p.other));
      EXPECT_EQ(err.back(), findings.back());
      EXPECT_EQ(run->exitCode, plain.exitCode);
    }
  }
}

}  // namespace
}  // namespace tolvane::e2e
