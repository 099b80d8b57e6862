/*
 * Runs FieldStore against real files in temporary directories and checks three things together:
 * the state returned, the lines printed to standard error and the bytes left on disk. Most tests
 * write YAML text or call save, then read the path back with load or loadChecked inside errLines,
 * which captures the messages while the result leaves through a captured variable. One
 * parameterised table covers how damaged input is reported and how much of it survives. The
 * remaining tests pin down saving: number and text forms, merging with the rejects already stored,
 * refusals that leave the old file alone, and paths that are links, pipes or devices.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <random>

#include "CortexTestSupport.h"
#include "check/TestSupport.h"
#include "check/cortex/FieldStore.h"

namespace tolvane::check::cortex {
namespace {

using check::testing::TempDir;
using ::testing::ElementsAre;
using testing::errLines;
using ::testing::IsEmpty;
using testing::kExampleField;
using testing::readText;
using ::testing::StartsWith;

// Writes the content to field.yaml in the given directory and loads it with loadChecked. Callers
// that check messages rebuild the same path from dir, so the file name here and in
// MessagesAndState must stay equal.
FieldStore::LoadResult loadText(const TempDir& dir, const std::string& content, std::vector<std::string>* lines) {
  auto path = dir.write("field.yaml", content).string();
  // Declared outside the lambda because errLines hands back only the captured lines; the load
  // result has to come out by reference.
  FieldStore::LoadResult result;
  *lines = errLines([&] { result = FieldStore::loadChecked(path); });
  return result;
}

// Loads the example, compares each part that the state holds, then saves those parts to a second
// file and compares the text. Any change in key order, indentation or number form shows up as a
// difference in bytes.
TEST(FieldStore, ExampleLoadsAndSavesBackByteForByte) {
  TempDir dir;
  std::vector<std::string> lines;
  auto result = loadText(dir, kExampleField, &lines);
  EXPECT_THAT(lines, IsEmpty());
  // A file used in full leaves keepFile unset; the table further down shows when it is set.
  EXPECT_FALSE(result.keepFile);
  ASSERT_TRUE(result.state);
  const auto& s = *result.state;
  EXPECT_EQ(s.field, (std::vector<double>{0.5773502691896258, -0.5773502691896258, 0.0}));
  ASSERT_EQ(s.rejects.size(), 1u);
  // Reject vectors are floats, so 0.6 in the text must equal 0.6f exactly. On the way out the
  // float's own short form is needed: 0.6f widened to double would print as 0.6000000238418579 and
  // break the byte comparison below.
  EXPECT_EQ(s.rejects[0],
            (FieldStore::Reject{"svc/store.py", 42, "aggregate", "coll.aggregate(pipeline)", {0.6f, 0.8f, 0.0f}}));
  ASSERT_TRUE(s.covariance);
  EXPECT_EQ(*s.covariance, (CovarianceBlock{{0.1, 0.2, 0.3}, {{1, 0, 0}}, {0.5}, 0.01, 2.5, 0.75}));
  EXPECT_EQ(s.povmBeta, 0.42);
  const auto path = (dir.path() / "again.yaml").string();
  // A model name is passed on purpose although the example says "model: null": with embed
  // "structural" the name is not written. The path is a new one, so no stored rejects are merged
  // in.
  FieldStore::save(path, s.field, s.rejects, "structural", "mxbai-embed-large", 0.8, s.covariance, s.povmBeta);
  EXPECT_EQ(readText(path), kExampleField);
}

TEST(FieldStore, MinimalFileAndModel) {
  // With no embed given the text says "structural", and the model "m" is dropped as for an
  // explicit "structural". Empty rejects, covariance and povmBeta leave out their keys altogether,
  // and 12.0 keeps its ".0".
  EXPECT_EQ(FieldStore::render({0.5, 12.0}, {}, std::nullopt, "m", 0.8, std::nullopt, std::nullopt),
            "embed: structural\nmodel: null\nalpha: 0.8\ndim: 2\nfield:\n- 0.5\n- 12.0\n");
  // Another embed name keeps its model. An empty field is written inline as [] with dim 0, since a
  // block list without items would read back as null.
  EXPECT_EQ(FieldStore::render({}, {}, "OLLAMA", "m", 0.5, std::nullopt, std::nullopt),
            "embed: OLLAMA\nmodel: m\nalpha: 0.5\ndim: 0\nfield: []\n");
}

// Saves numbers and texts that are awkward to write and expects the same values from the load, bit
// for bit for the field. The substring checks fix the written form as well, which a plain round
// trip would not.
TEST(FieldStore, NumberAndTextFormsReadBack) {
  TempDir dir;
  const auto path = (dir.path() / "f.yaml").string();
  std::mt19937_64 random(7);
  // Includes the extremes of a double: 5e-324 is the smallest positive value and
  // -1.7976931348623157e308 the finite one furthest below zero. 1.0 / 3 needs its full run of
  // digits to come back unchanged.
  std::vector<double> field{2.5e7, 1.0e-4, -0.0, 1.0 / 3, 1e300, 5e-324, -1.7976931348623157e308};
  // The generator gives up to 64 bits and the factor runs from 2^-60 to 2^-11, so the values range
  // from below 16 up to about 2^53. The fixed seed makes each run test the same numbers.
  for (int i = 0; i < 50; ++i) field.push_back(std::ldexp(static_cast<double>(random()), -60 + i));
  // Mixes a colon, a comment sign, both kinds of quotes, a tab, a newline, a control character and
  // the line separator U+2028, which a YAML reader may take for a line break. The vector does the
  // same for floats, up to 3.4e38, close to the largest finite one.
  FieldStore::Reject odd{
      "a: b #c", -7, "'quoted' \"x\"", "tab\there\nnew\x01 \xC3\xA9 \xE2\x80\xA8", {0.1f, 2.5e7f, 1e-4f, 3.4e38f}};
  // Texts that unquoted YAML would take for null, a boolean and a number. The vector is empty,
  // which is valid and must come back empty; only a missing or unusable vec makes a reject
  // malformed.
  FieldStore::Reject words{"null", 1, "true", "12", {}};
  // The result is the number of rejects now in the file, here the two given, because nothing was
  // stored at this path before.
  ASSERT_EQ(FieldStore::save(path, field, {odd, words}, "- x", std::nullopt, 0.8, std::nullopt, 0.25), 2u);
  const std::string text = readText(path);
  EXPECT_THAT(text, ::testing::HasSubstr("- 2.5E7\n- 1.0E-4\n- -0.0\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("  vec:\n  - 0.1\n  - 2.5E7\n  - 1.0E-4\n  - 3.4E38\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("povmBeta: 0.25\n"));
  std::vector<std::string> lines;
  FieldStore::LoadResult result;
  lines = errLines([&] { result = FieldStore::loadChecked(path); });
  EXPECT_THAT(lines, IsEmpty());
  ASSERT_TRUE(result.state);
  ASSERT_EQ(result.state->field.size(), field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    // -0.0 == 0.0 holds, so the equality check below would miss a lost minus sign.
    EXPECT_EQ(std::signbit(result.state->field[i]), std::signbit(field[i]));
    EXPECT_EQ(result.state->field[i], field[i]) << i;
  }
  ASSERT_EQ(result.state->rejects.size(), 2u);
  const auto& back = result.state->rejects[0];
  EXPECT_EQ(back.sourceFile, odd.sourceFile);
  EXPECT_EQ(back.line, -7);
  EXPECT_EQ(back.member, odd.member);
  EXPECT_EQ(back.exprText, odd.exprText);
  EXPECT_EQ(back.vec, odd.vec);
  EXPECT_EQ(result.state->rejects[1], words);
  EXPECT_EQ(result.state->povmBeta, 0.25);
  // The forms of numbers that are not finite, which no save writes (below).
  EXPECT_EQ(FieldStore::toDoubleList({NAN, INFINITY, -INFINITY}), (std::vector<std::string>{".NaN", ".inf", "-.inf"}));
}

// A state holding a number that is not finite is never written: read back it would
// spread through every score.
TEST(FieldStore, NumbersThatAreNotFiniteAreNeverWritten) {
  TempDir dir;
  // Starts from a valid store so that the last check in the loop can show that a refused save
  // leaves the previous content untouched.
  const auto path = dir.write("f.yaml", kExampleField).string();
  CovarianceBlock block{{0}, {{1}}, {1}, 1, 0, 1};
  CovarianceBlock badStd = block;
  badStd.d2Std = NAN;
  FieldStore::Reject reject{"a.py", 1, "m", "e", {INFINITY}};
  // One set of arguments for save with a single number that is not finite, and the name by which
  // the message must call the part holding it.
  struct Case {
    std::vector<double> field;
    std::vector<FieldStore::Reject> rejects;
    double alpha;
    std::optional<CovarianceBlock> covariance;
    std::optional<double> povmBeta;
    std::string what;
  };
  // In each case the other arguments are finite, so the message can only come from the named part.
  // The last case pairs the good block with a NaN povmBeta to show that the check goes on past a
  // valid block.
  const std::vector<Case> cases = {
      {{NAN}, {}, 0.8, std::nullopt, std::nullopt, "the field"},
      {{1}, {reject}, 0.8, std::nullopt, std::nullopt, "a reject vector"},
      {{1}, {}, INFINITY, std::nullopt, std::nullopt, "alpha"},
      {{1}, {}, 0.8, badStd, std::nullopt, "the covariance block"},
      {{1}, {}, 0.8, block, NAN, "povmBeta"},
  };
  for (const auto& c : cases) {
    auto lines = errLines([&] {
      EXPECT_FALSE(FieldStore::save(path, c.field, c.rejects, "structural", "m", c.alpha, c.covariance, c.povmBeta));
    });
    EXPECT_THAT(lines, ElementsAre("[cortex] could not save field to " + path + ": " + c.what +
                                   " holds a number that is not finite"));
    EXPECT_EQ(readText(path), kExampleField) << c.what;
  }
}

TEST(FieldStore, TextsReadBackAsWritten) {
  TempDir dir;
  const auto path = (dir.path() / "f.yaml").string();
  // Texts that YAML could misread if left unquoted: leading or trailing blanks, indicator
  // characters, words for booleans and null, number forms, and control or line-break characters.
  // The byte order mark and "bom" are separate literals because b is a hex digit, and joined to
  // \xBF it would become part of the escape.
  const std::vector<std::string> texts = {"",
                                          " lead",
                                          "trail ",
                                          "a:b",
                                          "a: b",
                                          "x, y",
                                          "[x",
                                          "a]b",
                                          "{a}",
                                          "-x",
                                          "- x",
                                          "?x",
                                          ":x",
                                          "x:",
                                          "#x",
                                          "x #y",
                                          "x#y",
                                          "&a",
                                          "*a",
                                          "!t",
                                          "|",
                                          ">",
                                          "%p",
                                          "@a",
                                          "`b",
                                          "'q'",
                                          "\"d\"",
                                          "yes",
                                          "No",
                                          "~",
                                          "null",
                                          "1.5",
                                          "0x1F",
                                          "1:30",
                                          ".inf",
                                          "<<",
                                          "=",
                                          "a\\b",
                                          "tab\tin",
                                          "\xC3\xA9t\xC3\xA9",
                                          "\xEF\xBB\xBF"
                                          "bom",
                                          "x\x7F",
                                          "line\r\nend",
                                          "\xC2\x85nel",
                                          "coll.find({'$where': 'x'})"};
  std::vector<FieldStore::Reject> rejects;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // Each text is tried in all three string fields at once. The index as line number gives each
    // reject a site of its own, so merging by file, line and member cannot join two of them.
    rejects.push_back({texts[i], static_cast<std::int32_t>(i), texts[i], texts[i], {1}});
  }
  // Passes "a:b" as the embed name too, so that a top-level value also needs correct quoting for
  // the file to load.
  FieldStore::save(path, {1}, rejects, texts[3], std::nullopt, 0.8, std::nullopt, std::nullopt);
  std::optional<FieldStore::FieldState> state;
  auto lines = errLines([&] { state = FieldStore::load(path); });
  EXPECT_THAT(lines, IsEmpty());
  ASSERT_TRUE(state);
  ASSERT_EQ(state->rejects.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(state->rejects[i], rejects[i]) << texts[i];
}

// One file content and what loading it must give. The name becomes the test's name, so it has to
// be unique in the table and made of letters, digits or underscores.
struct LoadCase {
  std::string name;
  std::string content;
  std::vector<std::string> lines;  // "~" stands for the path; a line ending in "*" is a prefix
  // Whether a state is returned. It depends on the field alone: a bad reject, covariance block or
  // povmBeta is dropped and the rest still loads.
  bool state;
  // Expected keepFile. In the table it is set wherever a message is printed, and also in two
  // silent cases, RejectsWithoutField and FieldNotASequence. Blank files and reject entries that
  // are not mappings leave it unset.
  bool keepFile;
};

// GoogleTest finds this overload through the argument's type and uses it to show a parameter by
// name instead of by its raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class FieldLoad : public ::testing::TestWithParam<LoadCase> {};

// Loads the case's content and compares the messages in order, then the two flags. The values
// within a state are not compared here; ReadingDetails and the round-trip tests do that.
TEST_P(FieldLoad, MessagesAndState) {
  const auto& c = GetParam();
  TempDir dir;
  std::vector<std::string> lines;
  auto result = loadText(dir, c.content, &lines);
  const std::string path = (dir.path() / "field.yaml").string();
  // Must be an ASSERT: the loop indexes c.lines by the position of the printed line and would run
  // past its end if more were printed than expected.
  ASSERT_EQ(lines.size(), c.lines.size()) << (lines.empty() ? "" : lines[0]);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string expected = c.lines[i];
    // Only the first tilde is replaced, which is enough for a message that names the path once.
    auto tilde = expected.find('~');
    if (tilde != std::string::npos) expected.replace(tilde, 1, path);
    // The prefix form leaves the parser's own wording open: "could not parse field from ~: *" is
    // compared up to the blank after the colon, and what follows may be any text.
    if (!expected.empty() && expected.back() == '*') {
      EXPECT_THAT(lines[i], StartsWith(expected.substr(0, expected.size() - 1)));
    } else {
      EXPECT_EQ(lines[i], expected);
    }
  }
  EXPECT_EQ(result.state.has_value(), c.state);
  EXPECT_EQ(result.keepFile, c.keepFile);
}

// The cut keeps five characters from the start of "  d2Std:", so the text ends in "  d2S", with no
// colon or value, and povmBeta is gone. The Truncated case expects the field and rejects to load
// and only the covariance block to be dropped.
const std::string kTruncated = std::string(kExampleField).substr(0, std::string(kExampleField).find("  d2Std:") + 5);

// Quoted numbers count as text, which spoils a field component or a reject's line, while a quoted
// povmBeta passes without a message. Range follows the stored type: 1e999 overflows a double, and
// 1e39 is a valid double but too large for a reject's float. A covariance block stops at its first
// fault, so CovarianceTextInMu reports mu and not the missing keys. Its number lists may print two
// lines, the first speaking of a "field component" even for mu or eigenvalues. An invalid UTF-8
// byte fails the whole file even inside a comment.
INSTANTIATE_TEST_SUITE_P(
    Files, FieldLoad,
    ::testing::Values(
        LoadCase{"Empty", "", {}, false, false}, LoadCase{"Blank", " \n\t\n", {}, false, false},
        LoadCase{"CommentOnly", "# nothing\n", {}, false, false}, LoadCase{"DocumentMarker", "---\n", {}, false, false},
        LoadCase{"Tilde", "~\n", {}, false, false},
        LoadCase{"RootSequence", "- 1\n- 2\n", {"[cortex] could not parse field from ~: *"}, false, true},
        LoadCase{"SyntaxError", "field: [1, 2\n", {"[cortex] could not parse field from ~: *"}, false, true},
        LoadCase{"Truncated",
                 kTruncated,
                 {"[cortex] skipping malformed covariance block: expected number, got null"},
                 true,
                 true},
        LoadCase{"TruncatedInQuote",
                 "field: [1]\nrejects:\n- exprText: 'coll.agg",
                 {"[cortex] could not parse field from ~: *"},
                 false,
                 true},
        LoadCase{
            "TwoDocuments", "field: [1]\n---\nfield: [2]\n", {"[cortex] could not parse field from ~: *"}, false, true},
        LoadCase{"NotUtf8",
                 "field: [1]\n# \xFF\n",
                 {"[cortex] could not read field from ~: Input is not valid UTF-8"},
                 false,
                 true},
        LoadCase{"QuotedComponent",
                 "field: ['1', 2]\n",
                 {"[cortex] skipping malformed field: non-numeric field component at index 0"},
                 false,
                 true},
        LoadCase{"RejectsWithoutField", "rejects:\n- line: 1\n  vec: [1]\n", {}, false, true},
        LoadCase{"FieldNotASequence", "field: 3\n", {}, false, true},
        LoadCase{"EmptyField", "field: []\n", {}, true, false},
        LoadCase{"IntegerComponents", "field: [1, -2, 0x10]\n", {}, true, false},
        LoadCase{"RejectWithoutLine",
                 "field: [1]\nrejects:\n- vec: [1]\n- line: 2\n  vec: [1]\n",
                 {"[cortex] skipping malformed reject entry: expected number, got null"},
                 true,
                 true},
        LoadCase{"RejectQuotedLine",
                 "field: [1]\nrejects:\n- line: '12'\n  vec: [1]\n",
                 {"[cortex] skipping malformed reject entry: expected number, got 12"},
                 true,
                 true},
        LoadCase{"RejectBadVec",
                 "field: [1]\nrejects:\n- line: 1\n  vec: [1, x]\n- line: 1\n",
                 {"[cortex] skipping malformed reject entry: reject missing/invalid vec",
                  "[cortex] skipping malformed reject entry: reject missing/invalid vec"},
                 true,
                 true},
        LoadCase{"RejectNotAMapping", "field: [1]\nrejects:\n- 3\n- [1]\n- ~\n", {}, true, false},
        LoadCase{"NanComponent",
                 "field: [1, .nan]\n",
                 {"[cortex] skipping malformed field: non-finite field component at index 1"},
                 false,
                 true},
        LoadCase{"OverflowingComponent",
                 "field: [1e999]\n",
                 {"[cortex] skipping malformed field: non-finite field component at index 0"},
                 false,
                 true},
        LoadCase{"RejectOutOfFloatRange",
                 "field: [1]\nrejects:\n- line: 1\n  vec: [1, 1e39]\n- line: 2\n  vec: [-.inf]\n- line: 3\n  vec: [2]\n",
                 {"[cortex] skipping malformed reject entry: non-finite reject vec component at index 1",
                  "[cortex] skipping malformed reject entry: non-finite reject vec component at index 0"},
                 true,
                 true},
        LoadCase{"RejectNanLine",
                 "field: [1]\nrejects:\n- line: .nan\n  vec: [1]\n",
                 {"[cortex] skipping malformed reject entry: line is not a finite number"},
                 true,
                 true},
        LoadCase{"CovarianceZeroStd",
                 "field: [1]\ncovariance:\n  mu: [1]\n  vectors: [[1]]\n  eigenvalues: [1]\n  shrinkage: 1\n"
                 "  d2Mean: 1\n  d2Std: 0\n",
                 {"[cortex] skipping malformed covariance block: covariance d2Std must be above 0, got 0"},
                 true,
                 true},
        LoadCase{"CovarianceNegativeStd",
                 "field: [1]\ncovariance:\n  mu: [1]\n  vectors: [[1]]\n  eigenvalues: [1]\n  shrinkage: 1\n"
                 "  d2Mean: 1\n  d2Std: -0.5\n",
                 {"[cortex] skipping malformed covariance block: covariance d2Std must be above 0, got -0.5"},
                 true,
                 true},
        LoadCase{"CovarianceInfiniteMean",
                 "field: [1]\ncovariance:\n  mu: [1]\n  vectors: [[1]]\n  eigenvalues: [1]\n  shrinkage: 1\n"
                 "  d2Mean: .inf\n  d2Std: 1\n",
                 {"[cortex] skipping malformed covariance block: covariance d2Mean is not a finite number"},
                 true,
                 true},
        LoadCase{"CovarianceNanEigenvalue",
                 "field: [1]\ncovariance:\n  mu: [1]\n  vectors: [[1]]\n  eigenvalues: [.NaN]\n",
                 {"[cortex] skipping malformed field: non-finite field component at index 0",
                  "[cortex] skipping malformed covariance block: covariance missing/invalid eigenvalues"},
                 true,
                 true},
        LoadCase{"NanPovmBeta",
                 "field: [1]\npovmBeta: .nan\n",
                 {"[cortex] skipping malformed povmBeta: not a finite number"},
                 true,
                 true},
        LoadCase{"CovarianceNoVectors",
                 "field: [1]\ncovariance:\n  mu: [1]\n  vectors: []\n  eigenvalues: [1]\n  shrinkage: 1\n"
                 "  d2Mean: 1\n  d2Std: 1\n",
                 {"[cortex] skipping malformed covariance block: covariance missing/invalid vectors"},
                 true,
                 true},
        LoadCase{"CovarianceTextInMu",
                 "field: [1]\ncovariance:\n  mu: [a]\n",
                 {"[cortex] skipping malformed field: non-numeric field component at index 0",
                  "[cortex] skipping malformed covariance block: covariance missing/invalid mu"},
                 true,
                 true},
        LoadCase{"CovarianceBadRow",
                 "field: [1]\ncovariance:\n  mu: [1]\n  vectors: [[1], 2]\n",
                 {"[cortex] skipping malformed covariance block: covariance vector row 1 malformed"},
                 true,
                 true},
        LoadCase{"CovarianceNoShrinkage",
                 "field: [1]\ncovariance:\n  mu: [1]\n  vectors: [[1]]\n  eigenvalues: [1]\n",
                 {"[cortex] skipping malformed covariance block: expected number, got null"},
                 true,
                 true},
        LoadCase{"QuotedPovmBeta", "field: [1]\npovmBeta: '0.5'\n", {}, true, false}),
    [](const auto& info) { return info.param.name; });

TEST(FieldStore, ReadingDetails) {
  TempDir dir;
  std::vector<std::string> lines;
  auto result = loadText(dir,
                         "field: [1]\nrejects:\n- line: 12.9\n  vec: [1, 2, 3, 4]\n  sourceFile: 5\n"
                         "covariance:\n  rank: 7\n  mu: [0]\n  vectors: [[1], [0]]\n  eigenvalues: [1]\n"
                         "  shrinkage: 1\n  d2Mean: 0\n  d2Std: 1\npovmBeta: -3\n",
                         &lines);
  EXPECT_THAT(lines, IsEmpty());
  ASSERT_TRUE(result.state);
  EXPECT_EQ(result.state->rejects[0].line, 12);
  EXPECT_EQ(result.state->rejects[0].sourceFile, "5");
  EXPECT_EQ(result.state->rejects[0].member, "");
  EXPECT_EQ(result.state->rejects[0].vec.size(), 4u);
  EXPECT_EQ(result.state->covariance->vectors.size(), 2u);
  EXPECT_EQ(result.state->povmBeta, -3.0);
  // Nothing at the path: no state, no message; a directory cannot be read.
  lines = errLines([&] { EXPECT_FALSE(FieldStore::load((dir.path() / "none.yaml").string())); });
  EXPECT_THAT(lines, IsEmpty());
  // Unlike a missing file, a directory at the path is reported, with the system's own reason.
  std::filesystem::create_directories(dir.path() / "d");
  lines = errLines([&] { EXPECT_FALSE(FieldStore::load((dir.path() / "d").string())); });
  EXPECT_THAT(lines,
              ElementsAre("[cortex] could not read field from " + (dir.path() / "d").string() + ": Is a directory"));
}

TEST(FieldStore, SaveFailures) {
  TempDir dir;
  // Save does not create missing parent directories. It fails at its first need for them, the lock
  // file, which lies beside the store and is named after it: f.yaml gives .f.yaml.lock.
  const auto missing = (dir.path() / "no" / "such" / "f.yaml").string();
  auto lines =
      errLines([&] { FieldStore::save(missing, {1}, {}, "structural", "m", 0.8, std::nullopt, std::nullopt); });
  EXPECT_THAT(lines, ElementsAre("[cortex] could not save field to " + missing + ": cannot create the lock file " +
                                 (dir.path() / "no" / "such" / ".f.yaml.lock").string() +
                                 ": No such file or directory"));

  // A save that works keeps the old file's permissions, and the rejects it held.
  const auto path = dir.write("f.yaml", kExampleField).string();
  ::chmod(path.c_str(), 0640);
  // No rejects are passed, yet the result is 1: the reject already in the example file is carried
  // over and counted.
  EXPECT_EQ(FieldStore::save(path, {1}, {}, "structural", "m", 0.8, std::nullopt, std::nullopt), 1u);
  struct stat info;
  ::stat(path.c_str(), &info);
  // The mask strips the file type bits from st_mode and leaves the permissions to compare.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  // Only the rejects survive from the old file. Its field, covariance block and povmBeta are
  // replaced by the arguments, and those given as nullopt disappear from the text.
  EXPECT_EQ(readText(path),
            "embed: structural\nmodel: null\nalpha: 0.8\ndim: 1\nfield:\n- 1.0\nrejects:\n- sourceFile: svc/store.py\n"
            "  line: 42\n  member: aggregate\n  exprText: coll.aggregate(pipeline)\n  vec:\n  - 0.6\n  - 0.8\n  - 0.0\n");
}

// The rejects stored meanwhile by other runs stay: a stored reject at a site (file, line,
// member) of the saved set gives way to the saved one in its place, the others follow.
TEST(FieldStore, SavesMergeTheStoredRejects) {
  TempDir dir;
  const auto path = (dir.path() / "f.yaml").string();
  using R = FieldStore::Reject;
  // The first and third share file and line but differ in member, so they are two sites. Only the
  // first is matched by the saved set below.
  const std::vector<R> stored = {{"a.py", 1, "m", "old", {1}}, {"b.py", 2, "m", "b", {2}}, {"a.py", 1, "n", "n", {3}}};
  ASSERT_EQ(FieldStore::save(path, {0}, stored, "structural", "m", 0.8, std::nullopt, std::nullopt), 3u);
  const std::vector<R> ours = {{"c.py", 3, "m", "c", {4}}, {"a.py", 1, "m", "new", {5}}};
  EXPECT_EQ(FieldStore::save(path, {7}, ours, "structural", "m", 0.8, std::nullopt, 0.5), 4u);
  auto state = FieldStore::load(path);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->field, std::vector<double>{7});
  // The new a.py reject takes the old one's first place, the unmatched stored ones keep their
  // order, and c.py, new to the file, comes last although it was given first.
  EXPECT_EQ(state->rejects, (std::vector<R>{ours[1], stored[1], stored[2], ours[0]}));
  EXPECT_EQ(state->povmBeta, 0.5);
}

// What a path leads to decides: a device, a pipe or a directory is neither read as a
// store nor replaced, and nothing is created beside a device.
TEST(FieldStore, PathsThatAreNoRegularFile) {
  TempDir dir;
  const auto fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a pipe for reading normally blocks until a writer appears, and there is none here. The
  // type has to be found out before such an open, or this test would hang.
  auto lines = errLines([&] { EXPECT_FALSE(FieldStore::load(fifo)); });
  EXPECT_THAT(lines, ElementsAre("[cortex] could not read field from " + fifo + ": not a regular file"));
  lines = errLines([&] { EXPECT_FALSE(FieldStore::save(fifo, {1}, {}, "structural", "m", 0.8, std::nullopt, 0.1)); });
  EXPECT_THAT(lines, ElementsAre("[cortex] could not save field to " + fifo + ": not a regular file"));
  // An endless device is read up to the reader's bound.
  lines = errLines([&] { EXPECT_FALSE(FieldStore::load("/dev/zero")); });
  // The device delivers zero bytes without end, so only the limit of 67108864 code points (64 *
  // 1024 * 1024) stops the read. The result is a parse failure, not the "not a regular file" that
  // the pipe gets.
  EXPECT_THAT(lines, ElementsAre("[cortex] could not parse field from /dev/zero: The incoming YAML document exceeds "
                                 "the limit: 67108864 code points."));
  std::size_t entries = 0;
  // The pipe adds 1 and anything else 100, so a total of 1 means that the pipe is still a pipe and
  // stands alone. A leftover lock or temporary file would give 101, a regular file in the pipe's
  // place 100.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) entries += entry.is_fifo() ? 1 : 100;
  EXPECT_EQ(entries, 1u);
}

TEST(FieldStore, SaveThroughALinkReplacesItsTarget) {
  TempDir dir;
  const auto target = dir.write("real.yaml", "field: [1]\n");
  const auto link = dir.path() / "link.yaml";
  // The link's target is a relative name, which resolves against the link's own directory, not the
  // working directory of the test.
  std::filesystem::create_symlink("real.yaml", link);
  FieldStore::save(link.string(), {2}, {}, "structural", "m", 0.8, std::nullopt, std::nullopt);
  // is_symlink looks at the link itself without following it. Replacing the path as given, instead
  // of the file it leads to, would turn the link into a regular file and leave real.yaml with its
  // old field.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(readText(target.string()), "embed: structural\nmodel: null\nalpha: 0.8\ndim: 1\nfield:\n- 2.0\n");
}

}  // namespace
}  // namespace tolvane::check::cortex
