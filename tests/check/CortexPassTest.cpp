/*
 * Runs the Cortex pass of the command over made-up events and compares its output lines with
 * figures that can be worked out by hand. Each test sets the events, writes a field file into the
 * project if it needs one, sets the options and calls run, which leaves that run's lines in out
 * and err. The vectors come from a small table in most tests, from the default embedder or a stub
 * server in the others. A statement moves the field to 0.8 * field + 0.2 * vector, so expected
 * values depend on the order of the events.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EventProject.h"
#include "StubServer.h"
#include "check/cortex/FieldStore.h"
#include "cortex/CortexTestSupport.h"

namespace tolvane::check::run {
namespace {

using cortex::testing::readText;
using ::testing::ElementsAre;
using testing::EmbedderCommand;
using testing::eventAt;
using ::testing::IsEmpty;
using tolvane::testing::StubServer;
using Scope = extractors::CodeEvent::Scope;

// Two-dimensional vectors by event text.
std::vector<float> byText(const extractors::CodeEvent& e) {
  // The vectors are chosen for plain cosines: s1 and s2 are at right angles, s3 is opposite to s1,
  // and "module" equals s2. Changing one shifts the expected figures in several tests.
  if (e.text == "module") return {0, 1};
  if (e.text == "s1") return {1, 0};
  if (e.text == "s2") return {0, 1};
  if (e.text == "s3") return {-1, 0};
  return {1, 1};
}

const char* kHead = "{\"file\":\"./a.py\",\"line\":";

// Gives the part of a JSON line before the measured values, ending in a comma so that a test can
// append them. It is fixed to a.py and to the columns used by fourEvents.
std::string head(int line, bool file = false) {
  return kHead + std::to_string(line) + ",\"col\":" + (file ? "0" : "4") + ",\"kind\":\"" + (file ? "file" : "call") +
         "\",\"scope\":\"" + (file ? "file" : "statement") + "\",\"salient\":false,";
}

class CortexPass : public testing::EventProject {
 protected:
  // The order matters, as s3 is measured against a field that s2 has already moved. Lines given in
  // findingLines become ordinary findings, which count as violations.
  void fourEvents(std::vector<int> findingLines = {}) {
    useEvents("python",
              {eventAt("./a.py", 1, 0, "module", "file", Scope::FILE), eventAt("./a.py", 2, 4, "s1"),
               eventAt("./a.py", 3, 4, "s2"), eventAt("./a.py", 4, 4, "s3")},
              std::move(findingLines));
  }
  void field(const std::string& text) { project.write("tolvane.cortex-field.yaml", text); }

  EmbedderCommand command() {
    EmbedderCommand c;
    c.optionCortex = true;
    c.table = byText;
    return c;
  }
};

// The reject has length 2 on purpose: s2 is (0, 1) and still scores 1.0000, so the comparison is a
// cosine and not a plain dot product, which would give 2.
const char* kPolicyField =
    "field: [1.0, 0.0]\n"
    "rejects:\n"
    "- {sourceFile: x.py, line: 1, member: m, exprText: e, vec: [0, 2]}\n";

// With these numbers the distance is x * x / 0.1 along the one stored vector plus y * y / 1 for
// the rest, and z is (distance - 1) / 2. So s1 gives 10 and 4.5, and s2 gives 1 and 0.
const char* kTrainedField =
    "field: [1.0, 0.0]\n"
    "rejects:\n"
    "- {sourceFile: x.py, line: 1, member: m, exprText: e, vec: [0, 1]}\n"
    "covariance:\n"
    "  rank: 1\n"
    "  mu: [0, 0]\n"
    "  vectors: [[1, 0]]\n"
    "  eigenvalues: [0.1]\n"
    "  shrinkage: 1\n"
    "  d2Mean: 1\n"
    "  d2Std: 2\n"
    "povmBeta: 0.5\n";

TEST_F(CortexPass, PlainLinesFromAColdStart) {
  useEvents("python", {eventAt("./a.py", 1, 0, "module", "file", Scope::FILE), eventAt("./a.py", 2, 4, "s1"),
                       eventAt("./a.py", 3, 4, "module")});
  auto c = command();
  field(kPolicyField);  // its rejects are not used without the policy switch
  c.optionCortexField = "";
  EXPECT_EQ(run(c), 0);
  // The file event seeds the cold field with (0, 1). Then s1 moves it to (0.2, 0.8), a step of 0.2
  // * sqrt(2) = 0.2828. The last event has cosine 0.8 / sqrt(0.68) = 0.9701 with that field and
  // moves it by only 0.0566.
  EXPECT_THAT(out, ElementsAre(head(1, true) + "\"novelty\":1.0000,\"similarity\":0.0000,\"surprise\":false}",
                               head(2) + "\"novelty\":0.2828,\"similarity\":0.0000,\"surprise\":true}",
                               head(3) + "\"novelty\":0.0566,\"similarity\":0.9701,\"surprise\":false}"));
  EXPECT_THAT(err, ElementsAre("0 violation(s)"));
}

TEST_F(CortexPass, PolicyLinesAndReadableLines) {
  fourEvents();
  field(kPolicyField);
  auto c = command();
  c.optionCortexPolicy = true;
  EXPECT_EQ(run(c), 0);
  // Here the loaded (1, 0) is kept and the file event does not replace it, so s1 has novelty 0.
  // After s2 the field is (0.8, 0.2), and s3 moves it by (-0.36, -0.04), which is 0.3622. A policy
  // violation adds a readable line but leaves the exit code at 0.
  EXPECT_THAT(
      out,
      ElementsAre(
          head(1, true) +
              "\"novelty\":1.0000,\"similarity\":0.0000,\"surprise\":false,\"rejectSim\":0.0000,\"policy\":\"ok\"}",
          head(2) +
              "\"novelty\":0.0000,\"similarity\":1.0000,\"surprise\":false,\"rejectSim\":0.0000,\"policy\":\"ok\"}",
          head(3) + "\"novelty\":0.2828,\"similarity\":0.0000,\"surprise\":true,\"rejectSim\":1.0000,\"policy\":"
                    "\"violation\"}",
          "HEURISTIC (cortex-policy, conf=1.00) ./a.py [3:4] \u2014 s2",
          head(4) + "\"novelty\":0.3622,\"similarity\":-0.9701,\"surprise\":true,\"rejectSim\":0.0000,\"policy\":"
                    "\"surprise\"}",
          "CURIOSITY (cortex-surprise, judge candidate) ./a.py [4:4] \u2014 s3"));
}

TEST_F(CortexPass, NoReadableLineOnAFindingsLine) {
  fourEvents({3, 4});
  field(kPolicyField);
  auto c = command();
  c.optionCortexPolicy = true;
  EXPECT_EQ(run(c), 2);
  EXPECT_EQ(out.size(), 4u);
  for (const auto& line : out) EXPECT_THAT(line, ::testing::StartsWith("{"));
  EXPECT_EQ(err.back(), "2 violation(s)");
}

TEST_F(CortexPass, CovarianceShapeAndOperatorNames) {
  fourEvents();
  field(kTrainedField);
  auto c = command();
  c.optionCortexPolicy = true;
  run(c);
  // Novelty is now the distance itself, so s1 becomes a surprise although it matches the field.
  // The similarity of s3 is -1.0000, its cosine with the loaded (1, 0), not the -0.9701 of the
  // drifting field. The rejectSim values are 1 / (1 + e^5) = 0.0067 and 1 / (1 + e^-5) = 0.9933,
  // the latter rounded to conf=0.99.
  EXPECT_THAT(out, ElementsAre(head(1, true) + "\"novelty\":1.0000,\"similarity\":0.0000,\"surprise\":false,"
                                               "\"rejectSim\":0.0000,\"policy\":\"ok\",\"mahalanobis\":1.0000,"
                                               "\"z\":0.0000}",
                               head(2) + "\"novelty\":10.0000,\"similarity\":1.0000,\"surprise\":true,"
                                         "\"rejectSim\":0.0067,\"policy\":\"surprise\",\"mahalanobis\":10.0000,"
                                         "\"z\":4.5000}",
                               "CURIOSITY (cortex-covariance, judge candidate) ./a.py [2:4] \u2014 s1",
                               head(3) + "\"novelty\":1.0000,\"similarity\":0.0000,\"surprise\":false,"
                                         "\"rejectSim\":0.9933,\"policy\":\"violation\",\"mahalanobis\":1.0000,"
                                         "\"z\":0.0000}",
                               "HEURISTIC (cortex-povm, conf=0.99) ./a.py [3:4] \u2014 s2",
                               head(4) + "\"novelty\":10.0000,\"similarity\":-1.0000,\"surprise\":true,"
                                         "\"rejectSim\":0.0067,\"policy\":\"surprise\",\"mahalanobis\":10.0000,"
                                         "\"z\":4.5000}",
                               "CURIOSITY (cortex-covariance, judge candidate) ./a.py [4:4] \u2014 s3"));

  c.optionCortexOperators = "OFF";
  run(c);
  // One line fewer than before, because s1 is no surprise without the covariance. Capitals are
  // accepted for the switch; another test passes it in lower case.
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[2], head(3) +
                        "\"novelty\":0.2828,\"similarity\":0.0000,\"surprise\":true,\"rejectSim\":1.0000,"
                        "\"policy\":\"violation\"}");
  EXPECT_EQ(out[3], "HEURISTIC (cortex-policy, conf=1.00) ./a.py [3:4] \u2014 s2");
  EXPECT_EQ(out[5], ("CURIOSITY (cortex-surprise, judge candidate) ./a.py [4:4] \u2014 s3"));
}

// A threshold of zero or below turns the graded score off and the plain cosine returns, hence
// conf=1.00. NaN belongs in the list because it is neither above nor below zero, so a test written
// as "beta <= 0" would let it through.
TEST_F(CortexPass, PovmThresholdNotAboveZeroKeepsThePolicyName) {
  fourEvents();
  for (std::string beta : {"0", "-0.5", ".nan"}) {
    std::string text = kTrainedField;
    text.replace(text.find("povmBeta: 0.5"), 13, "povmBeta: " + beta);
    field(text);
    auto c = command();
    c.optionCortexPolicy = true;
    run(c);
    EXPECT_THAT(out, ::testing::Contains("HEURISTIC (cortex-policy, conf=1.00) ./a.py [3:4] \u2014 s2")) << beta;
  }
}

TEST_F(CortexPass, DimensionLineOnceAndTheFieldCarriedOn) {
  useEvents("python", {eventAt("./a.py", 1, 0, "x"), eventAt("./b.py", 1, 0, "y")});
  std::string zeros = "field:\n";
  for (int i = 0; i < 1024; ++i) zeros += "- 0.5\n";
  field(zeros);
  Main c;
  c.optionCortex = true;
  c.optionSaveCortexField = true;
  run(c);
  // Only a.py is named: once it has started from zero, b.py goes on with the resulting field of
  // 256 components, which fits, and that is also the size saved.
  EXPECT_THAT(err, ElementsAre("[cortex] field dim (1024) != embedding dim (256) for ./a.py \u2014 cold-starting "
                               "from zero",
                               "0 violation(s)"));
  EXPECT_EQ(out.size(), 2u);
  auto saved = cortex::FieldStore::load((project.path() / "tolvane.cortex-field.yaml").string());
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->field.size(), 256u);
  // A field of length 0 starts cold without a line.
  field("field: []\n");
  run(c);
  EXPECT_THAT(err, ElementsAre("0 violation(s)"));
}

TEST_F(CortexPass, FailedEmbeddingsSkipTheirFileOnly) {
  useEvents("python", {eventAt("./a.py", 1, 0, "x"), eventAt("./a.py", 2, 0, "x2"), eventAt("./b.py", 1, 0, "y")});
  // The replies are used in order, one request per file. The first has vectors of unequal length
  // and costs a.py both its events; the second serves b.py.
  StubServer server({{200, "{\"embeddings\":[[1],[1,0]]}"}, {200, "{\"embeddings\":[[1,0]]}"}});
  Main c;
  c.optionCortex = true;
  c.optionEmbed = "ollama";
  c.optionEmbedUrl = server.url();
  EXPECT_EQ(run(c), 0);
  EXPECT_THAT(err, ElementsAre("[cortex] embedding failed for ./a.py: embedder returned a vector of 2 components "
                               "after one of 1 \u2014 skipping Cortex run for this file",
                               "0 violation(s)"));
  // No file event seeds the field here, so it is still zero and (1, 0) moves it by just 0.2.
  EXPECT_THAT(out, ElementsAre("{\"file\":\"./b.py\",\"line\":1,\"col\":0,\"kind\":\"call\",\"scope\":\"statement\","
                               "\"salient\":false,\"novelty\":0.2000,\"similarity\":0.0000,\"surprise\":true}"));

  const std::string dead = "http://127.0.0.1:" + std::to_string(StubServer::deadPort());
  c.optionEmbedUrl = dead;
  EXPECT_EQ(run(c), 0);
  EXPECT_THAT(out, IsEmpty());
  ASSERT_EQ(err.size(), 3u);
  EXPECT_THAT(err[0], ::testing::StartsWith("[cortex] embedding failed for ./a.py: Ollama /api/embed failed (is "
                                            "Ollama running at " +
                                            dead));
  EXPECT_THAT(err[1], ::testing::StartsWith("[cortex] embedding failed for ./b.py: "));
}

TEST_F(CortexPass, SaveKeepsTheTrainedPartsBesideTheNewField) {
  fourEvents();
  field(kTrainedField);
  auto c = command();
  c.optionSaveCortexField = true;
  c.optionCortexOperators = "off";
  run(c);
  auto saved = cortex::FieldStore::load((project.path() / "tolvane.cortex-field.yaml").string());
  ASSERT_TRUE(saved);
  ASSERT_EQ(saved->field.size(), 2u);
  // The field goes from (1, 0) through (0.8, 0.2) to (0.44, 0.16). The file event takes no part.
  EXPECT_NEAR(saved->field[0], 0.8 * 0.8 - 0.2, 1e-15);  // after s1, s2 and s3 from (1, 0)
  EXPECT_NEAR(saved->field[1], 0.8 * 0.2, 1e-15);
  EXPECT_EQ(saved->rejects.size(), 1u);
  // Switching the operators off affects the measuring only; the trained parts must survive the
  // save.
  ASSERT_TRUE(saved->covariance);
  EXPECT_EQ(saved->covariance->eigenvalues, std::vector<double>{0.1});
  EXPECT_EQ(saved->povmBeta, 0.5);

  // No events: the loaded field is written back unchanged.
  useEvents("python", {});
  field("field: [0.25, 0.5]\n");
  run(c);
  // The values stay the same, but the header keys are filled in, with dim taken from the two
  // components.
  EXPECT_EQ(readText(project.path() / "tolvane.cortex-field.yaml"),
            "embed: structural\nmodel: null\nalpha: 0.8\ndim: 2\nfield:\n- 0.25\n- 0.5\n");
  // An empty --cortex-field reads and writes nothing.
  field("field: [0.25, 0.5]\n");
  c.optionCortexField = "";
  useEvents("python", {eventAt("./a.py", 1, 0, "s1")});
  run(c);
  EXPECT_EQ(readText(project.path() / "tolvane.cortex-field.yaml"), "field: [0.25, 0.5]\n");
}

}  // namespace
}  // namespace tolvane::check::run
