/*
 * Runs the command in a scratch project and checks what training from verdicts does to the saved
 * field file. A test writes a field file and a patch, lets train() or a command of its own run,
 * then compares the lines on standard error and reloads the file through saved(). The files on
 * disk carry the state, so a second train() in one test starts from what the first one saved. The
 * operators setting decides whether a covariance block and a threshold are fitted or the vectors
 * are folded into the field one by one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "EventProject.h"
#include "check/cortex/FieldStore.h"
#include "cortex/CortexTestSupport.h"

namespace tolvane::check::run {
namespace {

using cortex::testing::readText;
using ::testing::ElementsAre;
using testing::eventAt;

// The one reject is at right angles to the field, and both operators are present, so a test can
// see what a training keeps, replaces or drops. Two components here mean that patch vectors need
// two as well.
const char* kLoaded =
    "field: [1.0, 0.0]\n"
    "rejects:\n"
    "- {sourceFile: x.py, line: 1, member: m, exprText: e, vec: [0, 1]}\n"
    "covariance: {rank: 1, mu: [0, 0], vectors: [[1, 0]], eigenvalues: [0.1], shrinkage: 1, d2Mean: 1, d2Std: 2}\n"
    "povmBeta: 0.5\n";

// The vector goes in as raw YAML, which lets a test pass one of a wrong length or an empty one.
// The closing newline allows entries to be joined with +.
std::string verdict(const std::string& word, const std::string& file, int line, const std::string& vec) {
  return "- {verdict: " + word + ", sourceFile: " + file + ", line: " + std::to_string(line) +
         ", member: find, exprText: c.find(), vec: " + vec + "}\n";
}

class CortexTrain : public testing::EventProject {
 protected:
  std::filesystem::path fieldPath() const { return project.path() / "tolvane.cortex-field.yaml"; }
  void field(const std::string& text) { project.write("tolvane.cortex-field.yaml", text); }
  void patch(const std::string& entries) { project.write("patch.yaml", "verdicts:\n" + entries); }
  std::optional<cortex::FieldStore::FieldState> saved() const { return cortex::FieldStore::load(fieldPath().string()); }

  // Runs the training pass alone; gives its lines on standard error without the count.
  std::vector<std::string> train(const std::string& operators = "auto", const std::string& fieldOption = "") {
    Main c;
    c.optionCortexTrain = "patch.yaml";
    c.optionCortexOperators = operators;
    // An empty argument leaves the option at its default, so "-" has to stand for an option that
    // is given as the empty string.
    if (!fieldOption.empty()) c.optionCortexField = fieldOption == "-" ? "" : fieldOption;
    run(c);
    // The count is checked and then cut off here. Taking back() relies on the run having printed
    // at least one line.
    EXPECT_EQ(err.back(), "0 violation(s)");
    return std::vector<std::string>(err.begin(), err.end() - 1);
  }
};

TEST_F(CortexTrain, OnlyUnsupportedDropsTheOperators) {
  field(kLoaded);
  patch(verdict("no", "y.py", 3, "[1, 1]") + verdict("no", "y.py", 3, "[2, 2]") + verdict("no", "x.py", 1, "[1, 0]"));
  EXPECT_THAT(train(), ElementsAre("[cortex-train] applied 0 supported + 3 unsupported verdicts -> 2 rejects "));
  auto s = saved();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->field, (std::vector<double>{1.0, 0.0}));
  ASSERT_EQ(s->rejects.size(), 2u);
  EXPECT_EQ(s->rejects[1].sourceFile, "y.py");
  EXPECT_EQ(s->rejects[1].vec, (std::vector<float>{1, 1}));
  EXPECT_FALSE(s->covariance);
  EXPECT_FALSE(s->povmBeta);
}

TEST_F(CortexTrain, OneSupportedGivesTheFieldAndAThreshold) {
  field(kLoaded);
  patch(verdict("supported", "a.py", 2, "[3, 4]"));
  EXPECT_THAT(train(), ElementsAre("[cortex-train] applied 1 supported + 0 unsupported verdicts -> 1 rejects +povm"));
  auto s = saved();
  // [3, 4] has length 5 and becomes (0.6, 0.8). The old field (1, 0) has no share in the result,
  // unlike with the operators off.
  EXPECT_EQ(s->field, (std::vector<double>{0.6, 0.8}));
  EXPECT_FALSE(s->covariance);
  EXPECT_EQ(s->povmBeta, 0.8);  // its cosine to the reject (0, 1)
}

TEST_F(CortexTrain, SeveralSupportedFitTheBlock) {
  field(kLoaded);
  patch(verdict("supported", "a.py", 2, "[1, 0]") + verdict("Supported", "a.py", 3, "[0, 1]"));
  EXPECT_THAT(train(), ElementsAre("[cortex-train] applied 2 supported + 0 unsupported verdicts -> 1 rejects "
                                   "+covariance +povm"));
  auto s = saved();
  ASSERT_TRUE(s->covariance);
  EXPECT_EQ(s->covariance->vectors.size(), 1u);
  // With a block the field is the plain mean (0.5, 0.5); scaled to length 1 it would hold about
  // 0.707 twice.
  EXPECT_EQ(s->field, s->covariance->mu);
  EXPECT_NEAR(s->field[0], 0.5, 1e-15);
  // A vector of another length than the field's is refused; one left gives no block,
  // and the field is its unit vector.
  patch(verdict("supported", "a.py", 2, "[0, 2]") + verdict("supported", "a.py", 3, "[1, 0, 0]"));
  EXPECT_THAT(train(), ElementsAre("[cortex-train] skipping malformed patch entry: vec has 3 components, expected 2",
                                   "[cortex-train] applied 1 supported + 0 unsupported verdicts -> 1 rejects +povm"));
  EXPECT_EQ(saved()->field, (std::vector<double>{0, 1}));
}

// Every vector of a training has the field's length, or the first vector's when there
// is no field: the others would be compared with nothing or swell the file.
TEST_F(CortexTrain, VectorsOfAnotherLengthAreRefused) {
  field(kLoaded);
  std::string huge = "[";
  for (int i = 0; i < 100000; ++i) huge += i ? ", 0.5" : "0.5";
  patch(verdict("no", "y.py", 3, "[1, 2, 3, 4, 5]") + verdict("no", "y.py", 4, huge + "]") +
        verdict("no", "y.py", 5, "[]") + verdict("no", "y.py", 6, "[1, 2]"));
  EXPECT_THAT(train(), ElementsAre("[cortex-train] skipping malformed patch entry: vec has 5 components, expected 2",
                                   "[cortex-train] skipping malformed patch entry: vec has 100000 components, expected 2",
                                   "[cortex-train] skipping malformed patch entry: vec has 0 components, expected 2",
                                   "[cortex-train] applied 0 supported + 1 unsupported verdicts -> 2 rejects "));
  EXPECT_EQ(saved()->rejects.back().vec, (std::vector<float>{1, 2}));

  // With no field file the first entry sets the length to 3, even though it is unsupported and
  // does not touch the field. The supported vector of two components is then the one refused.
  std::filesystem::remove(fieldPath());
  patch(verdict("no", "y.py", 3, "[1, 2, 3]") + verdict("supported", "y.py", 4, "[1, 2]") +
        verdict("no", "y.py", 5, "[3, 2, 1]"));
  EXPECT_THAT(train(), ElementsAre("[cortex-train] skipping malformed patch entry: vec has 2 components, expected 3",
                                   "[cortex-train] applied 0 supported + 2 unsupported verdicts -> 2 rejects "));
}

TEST_F(CortexTrain, OperatorsOff) {
  std::string zeros = "field:\n";
  for (int i = 0; i < 256; ++i) zeros += "- 0.0\n";
  field(zeros);
  std::string longVec = "[";
  for (int i = 0; i < 1024; ++i) longVec += i ? ", 1" : "1";
  patch(verdict("supported", "a.py", 2, longVec + "]"));
  EXPECT_THAT(train("OFF"),
              ElementsAre("[cortex-train] skipping malformed patch entry: vec has 1024 components, expected 256",
                          "[cortex-train] applied 0 supported + 0 unsupported verdicts -> 0 rejects "));
  EXPECT_EQ(saved()->field.size(), 256u);

  std::filesystem::remove(fieldPath());
  patch(verdict("supported", "a.py", 1, "[1, 0]") + verdict("supported", "a.py", 2, "[0, 1]") +
        verdict("supported", "a.py", 3, "[1, 0]"));
  EXPECT_THAT(train("off"), ElementsAre("[cortex-train] applied 3 supported + 0 unsupported verdicts -> 0 rejects "));
  auto s = saved();
  // Folding keeps 0.8 of the field and adds 0.2 of the vector, in patch order and starting from
  // zero: (0.2, 0), then (0.16, 0.2), then (0.328, 0.16).
  EXPECT_NEAR(s->field[0], (0.2 * 0.8) * 0.8 + 0.2, 1e-15);
  EXPECT_NEAR(s->field[1], 0.2 * 0.8, 1e-15);
  EXPECT_FALSE(s->covariance);
}

TEST_F(CortexTrain, PatchesThatCannotBeUsed) {
  field(kLoaded);
  std::filesystem::remove(project.path() / "patch.yaml");
  EXPECT_THAT(train(), ElementsAre("[cortex-train] patch not found: patch.yaml \u2014 nothing to train"));
  EXPECT_EQ(readText(fieldPath()), kLoaded);
  // An empty --cortex-field: the patch is read, nothing is saved and no summary printed.
  patch("- {line: x, vec: []}\n");
  EXPECT_THAT(train("auto", "-"), ElementsAre("[cortex-train] skipping malformed patch entry: expected number, got x"));
  EXPECT_EQ(readText(fieldPath()), kLoaded);
  // An empty list saves the field and rejects again, without the operators.
  project.write("patch.yaml", "verdicts: []\n");
  EXPECT_THAT(train(), ElementsAre("[cortex-train] applied 0 supported + 0 unsupported verdicts -> 1 rejects "));
  // The save lays the file out anew and writes alpha and dim; the covariance and povmBeta that
  // kLoaded held are gone from it.
  EXPECT_EQ(readText(fieldPath()),
            "embed: structural\nmodel: null\nalpha: 0.8\ndim: 2\nfield:\n- 1.0\n- 0.0\nrejects:\n- sourceFile: x.py\n"
            "  line: 1\n  member: m\n  exprText: e\n  vec:\n  - 0.0\n  - 1.0\n");
}

// Field files that did not load cleanly stay as they are through both saves.
TEST_F(CortexTrain, DamagedFieldFilesAreKept) {
  useEvents("python", {eventAt("./a.py", 1, 0, "s1")});
  patch(verdict("no", "y.py", 3, "[1, 1]"));
  const std::string why = "the existing file did not load cleanly and is kept as it is";
  // Three kinds of damage: a reject whose line number is a quoted string, a list that is not
  // closed, and a document without a field.
  for (std::string damaged : {std::string("field: [1]\nrejects:\n- {line: '7', vec: [1]}\n"),
                              std::string("field: [1, 2\n"), std::string("rejects: []\nother: 1\n")}) {
    field(damaged);
    Main c;
    c.optionCortex = true;
    c.optionSaveCortexField = true;
    c.optionCortexTrain = "patch.yaml";
    run(c);
    EXPECT_THAT(err, ::testing::Contains("[cortex] could not save field to tolvane.cortex-field.yaml: " + why))
        << damaged;
    // Detection and training both try to save. A single message would mean that one of them wrote
    // the file or did not try.
    EXPECT_EQ(std::count(err.begin(), err.end(), "[cortex] could not save field to tolvane.cortex-field.yaml: " + why),
              2);
    // Nothing reached the file, and the last line says so.
    EXPECT_THAT(err, ::testing::Contains("[cortex-train] applied nothing: the field was not saved"));
    EXPECT_EQ(readText(fieldPath()), damaged);
  }
}

TEST_F(CortexTrain, TrainsOnTheFieldTheDetectionSaved) {
  useEvents("python", {eventAt("./a.py", 1, 0, "s1")});
  // [0, 5] is scaled to (0, 1) before it is folded in; unscaled, the second component would end at
  // 1.0 instead of 0.2.
  patch(verdict("supported", "a.py", 1, "[0, 5]"));
  testing::EmbedderCommand c;
  // Detection gets (1, 0) and training (0, 1), so the two components show the two passes apart.
  // Had training not started from the saved field, the first would be 0.
  c.table = [](const extractors::CodeEvent&) { return std::vector<float>{1, 0}; };
  c.optionCortex = true;
  c.optionSaveCortexField = true;
  c.optionCortexTrain = "patch.yaml";
  c.optionCortexOperators = "off";
  run(c);
  EXPECT_THAT(
      err, ElementsAre("[cortex-train] applied 1 supported + 0 unsupported verdicts -> 0 rejects ", "0 violation(s)"));
  // Detection leaves (0.2, 0) after a cold statement; training folds (0, 1) into it.
  auto s = saved();
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->field[0], 0.8 * 0.2, 1e-15);
  EXPECT_NEAR(s->field[1], 0.2, 1e-15);
}

}  // namespace
}  // namespace tolvane::check::run
