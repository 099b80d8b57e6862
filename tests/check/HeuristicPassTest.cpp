/*
 * Runs the scan command's optional passes, heuristic lines and interactive learning, against a
 * temporary Python project. The fixture replaces the registry's Python extractor with one that
 * returns prepared findings and calls, so the outcome depends on the chosen vectors and labels and
 * not on parsing. A test writes its label file if it needs one, installs the extractor through
 * use(), sets options and calls run(), which feeds standard input and captures both output
 * streams. The extractor registry is shared by the whole process, so the original entry is put
 * back after each test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "TestSupport.h"
#include "check/managers/DirectoryProjectManager.h"
#include "check/platform/Failure.h"
#include "check/run/Main.h"
#include "check/vsa/Codebook.h"
#include "check/vsa/LabelStore.h"

namespace tolvane::check::run {
namespace {

using rules::ComponentRegistry;
using rules::singleRuleSource;

using extractors::RawUsage;
using extractors::StorePtr;
using testing::TempDir;
using testing::usageAt;
using violations::TolvaneCheck;
using vsa::HyperVector;
using vsa::LabelStore;

// Answers every rule with the usages given for it and observes the calls given.
class ObservingExtractor : public extractors::TypeUsageExtractor {
 public:
  ObservingExtractor(std::vector<extractors::IdentifierUsageInfo> findings, std::vector<RawUsage> calls)
      : findings_(std::move(findings)), calls_(std::move(calls)) {}
  platform::Seq<extractors::IdentifierUsageInfo> getUsages(extractors::ManagerPtr, const TolvaneCheck& rule,
                                                           StorePtr) override {
    // Rules that store a type get no findings, so a capture rule does not add to the violation
    // count the tests expect.
    if (rule.storeAsType()) return platform::Seq<extractors::IdentifierUsageInfo>::empty();
    return platform::Seq<extractors::IdentifierUsageInfo>::of(findings_);
  }
  std::string language() const override { return "python"; }
  platform::Seq<RawUsage> observeAllCalls(extractors::ManagerPtr, StorePtr) override {
    // Counted so that a test can prove the calls were not collected at all, which empty output
    // alone would not show.
    ++observations;
    return platform::Seq<RawUsage>::of(calls_);
  }
  int observations = 0;

 private:
  std::vector<extractors::IdentifierUsageInfo> findings_;
  std::vector<RawUsage> calls_;
};

const HyperVector& callVector() {
  static const HyperVector v = vsa::Codebook::get(std::string("c.watch()"));
  return v;
}

// Inverts the first k bits, so the result lies at Hamming distance exactly k from v. Two results
// from the same v share their flipped prefix: 4000 and 6000 flips are 2000 bits apart, not 10000.
// k must not exceed the number of bits in the word array.
HyperVector flipped(const HyperVector& v, int k) {
  HyperVector::Words words = v.words();
  for (int bit = 0; bit < k; ++bit) words[bit / 64] ^= std::uint64_t{1} << (bit % 64);
  return HyperVector(words);
}

// The member is fixed to "m", which is the member the learn test later expects in the stored
// label.
RawUsage call(std::string file, int line, int col, std::string text, HyperVector vector) {
  return {std::move(file), line, col, std::move(text), std::string("m"), std::move(vector)};
}

class Passes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The aliasing constructor with an empty owner yields a pointer that refers to the registry's
    // object without owning it. Dropping this pointer therefore does not delete the extractor.
    original = std::shared_ptr<extractors::TypeUsageExtractor>(std::shared_ptr<void>(),
                                                                &ComponentRegistry::getLanguageExtractor("python"));
    // These two files are what makes the scan detect Python; the test that removes both ends with
    // no rules loaded.
    project.write("requirements.txt", "");
    project.write("a.py", "import pymongo\n");
    rules.write("python.yaml", "id: py-r\ntype: pymongo.MongoClient\nmember: close\nlevel: SEVERE\nmessage: found\n");
  }
  void TearDown() override { ComponentRegistry::registerExtractor(original); }

  void use(std::vector<extractors::IdentifierUsageInfo> findings, std::vector<RawUsage> calls) {
    // The fixture keeps its own pointer as well, so a test can read the observation counter after
    // the scan.
    extractor = std::make_shared<ObservingExtractor>(std::move(findings), std::move(calls));
    ComponentRegistry::registerExtractor(extractor);
  }

  // Labels whose vectors lie at Hamming distance 4000 (unsupported) and 6000
  // (supported) from the call vector: similarities 0.75 and 0.625.
  void writeLabels() {
    LabelStore::save((project.path() / "tolvane.labels.json").string(),
                     {{violations::Verdict::UNSUPPORTED, "./old.py", 1, "w", "x.w()", flipped(callVector(), 4000)},
                      {violations::Verdict::SUPPORTED, "./a.py", 9, "f", "x.f()", flipped(callVector(), 6000)}});
  }

  // Returns the command's exit code and leaves the captured text in out and err, overwriting that
  // of an earlier run. The command works inside the project directory, where it finds the label
  // file by its relative name.
  int run(Main& command, const std::string& input = "") {
    command.rulesUrls = {"file:" + rules.path().string()};
    testing::WorkingDirectory cwd(project.path());
    auto in = project.write("stdin.txt", input);
    // dup2 closes the descriptor it replaces, so a copy of the real standard input is needed to
    // put it back after the call.
    int saved = ::dup(STDIN_FILENO);
    int fd = ::open(in.c_str(), O_RDONLY);
    ::dup2(fd, STDIN_FILENO);
    ::close(fd);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = command.call();
    out = ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
    ::dup2(saved, STDIN_FILENO);
    ::close(saved);
    return code;
  }

  std::shared_ptr<extractors::TypeUsageExtractor> original;
  std::shared_ptr<ObservingExtractor> extractor;
  TempDir project;
  TempDir rules;
  std::string out;
  std::string err;
};

TEST_F(Passes, HeuristicLinesAsCallsAreClassified) {
  // With these labels a call at callVector() scores 0.75 against unsupported and 0.625 against
  // supported. The difference of 0.125 is the confidence printed as 0.13.
  writeLabels();
  use({usageAt("./a.py", 2, 4, "client.close()")},
      {call("./a.py", 5, 4, "c.watch()", callVector()),
       call("./a.py", 5, 9, "d.watch()", callVector()),                   // same place: its own line
       call("./a.py", 2, 12, "c.find()", callVector()),                   // a finding's line: skipped
       call("a.py", 2, 0, "c.find()", callVector()),                      // another file text
       call("./a.py", 3, 0, "  .sort()", vsa::Codebook::get(std::string("sort"))),  // near nothing
       call("./a.py", 9, 0, "x.f()", flipped(callVector(), 6000)),        // a labelled place, OK
       // The unsupported label itself: 1.0 against 0.875, and 0.125 rounds half up.
       call("./a.py", 6, 0, "x.w()\n  .y()", flipped(callVector(), 4000))});
  Main command;
  command.optionVsa = true;
  // The exit code counts the one finding; the heuristic and curiosity lines on standard output do
  // not add to it.
  EXPECT_EQ(run(command), 1);
  EXPECT_EQ(out,
            "HEURISTIC (approximate, conf=0.13) ./a.py [5:4] \u2014 c.watch()\n"
            "HEURISTIC (approximate, conf=0.13) ./a.py [5:9] \u2014 d.watch()\n"
            "HEURISTIC (approximate, conf=0.13) a.py [2:0] \u2014 c.find()\n"
            "CURIOSITY (surprise, escalation candidate) ./a.py [3:0] \u2014   .sort()\n"
            "HEURISTIC (approximate, conf=0.13) ./a.py [6:0] \u2014 x.w()\n  .y()\n");
  EXPECT_EQ(err, "python.yaml:py-r ./a.py [2:4 .. 2:18] \u2014 found [SEVERE]\n1 violation(s)\n");
}

TEST_F(Passes, ThresholdOptionsReachTheClassifier) {
  writeLabels();
  use({}, {call("./a.py", 5, 4, "c.watch()", callVector())});
  Main command;
  command.optionVsa = true;
  // The margin between the two similarities is 0.125, so 0.2 suppresses the line and 0.1 below
  // would let it through.
  command.optionHeuristicMargin = 0.2;
  EXPECT_EQ(run(command), 0);
  EXPECT_EQ(out, "");
  command.optionHeuristicMargin = 0.1;
  // The best similarity, 0.75, now misses the heuristic threshold of 0.8 and also lies below the
  // surprise threshold of 0.8, so the same call is reported as a curiosity instead.
  command.optionHeuristicThreshold = 0.8;
  command.optionSurpriseThreshold = 0.8;
  run(command);
  EXPECT_EQ(out, "CURIOSITY (surprise, escalation candidate) ./a.py [5:4] \u2014 c.watch()\n");
}

TEST_F(Passes, NoDetectedLanguageReadsNoLabelFile) {
  std::filesystem::remove(project.path() / "requirements.txt");
  std::filesystem::remove(project.path() / "a.py");
  // A directory in the label file's place would be reported if it were read.
  std::filesystem::create_directory(project.path() / "tolvane.labels.json");
  use({}, {call("./a.py", 5, 4, "c.watch()", callVector())});
  Main command;
  command.optionVsa = command.optionLearn = true;
  EXPECT_EQ(run(command, "u\n"), 0);
  EXPECT_EQ(out, "[learn] no rules loaded; nothing to triage.\n");
  EXPECT_EQ(err, "0 violation(s)\n");
  // Without a detected language the passes stop before collecting calls, although the extractor
  // has one to offer.
  EXPECT_EQ(extractor->observations, 0);
}

TEST_F(Passes, CollectAllRulesReadsGateFilesOnly) {
  project.write("go.mod", "module x\n");
  project.write("a.go", "package x\n");
  rules.write("go.yaml", "id: g\ntype: T\nmember: m\nmessage: x\n---\nid: gate\ntype: T\nincludeRules: pack\n");
  rules.write("go/pack.yaml", "id: packed\ntype: T\nmessage: x\n");
  // The dotted member yields two rules, an internal capture without an id and the rewritten rule,
  // while the disabled document yields none.
  rules.write("python.yaml", "id: chained\ntype: pymongo.MongoClient\nmember: db.coll\nmessage: x\n---\n"
                             "id: off\nenabled: false\ntype: T\nmessage: x\n");
  testing::WorkingDirectory cwd(project.path());
  std::vector<std::string> ids;
  for (const auto& rule : Main::collectAllRules(singleRuleSource("file:" + rules.path().string()))) {
    // The "#" stands in for a missing id, which is how the internal capture rule shows up in the
    // expected list.
    ids.push_back(rule.id().value_or("#") + "@" + rule.objectType().value_or(""));
  }
  // "packed" is absent: the gate rule itself is listed, but the pack it includes is not loaded.
  EXPECT_EQ(ids, (std::vector<std::string>{"g@T", "gate@T", "#@pymongo.MongoClient", "chained@chain#pymongo_MongoClient$db"}));

  // Python is still detected from the project, so its missing rule file is an error and is not
  // skipped.
  std::filesystem::remove(rules.path() / "python.yaml");
  try {
    Main::collectAllRules(singleRuleSource("file:" + rules.path().string()));
    ADD_FAILURE();
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.message(), "Failed to load checks from file:" + rules.path().string() + "/python.yaml");
  }
}

TEST_F(Passes, LearnSkipsLabelledAndReportedPlacesAndAsksTwiceAtOnePlace) {
  writeLabels();
  use({usageAt("./a.py", 2, 4, "client.close()")},
      {call("./a.py", 9, 30, "y.g()", callVector()),      // labelled place, other column and member
       call("./a.py", 2, 12, "c.find()", callVector()),   // a finding's line
       call("./a.py", 5, 4, "c.watch()", callVector()),
       call("./a.py", 5, 9, "d.watch()", vsa::Codebook::get(std::string("d")))});
  Main command;
  command.optionLearn = true;
  // The answers are read leniently: a capital U means unsupported and "sure" counts as supported.
  EXPECT_EQ(run(command, "U\nsure\n"), 1);
  const std::string labels = "tolvane.labels.json";
  EXPECT_EQ(out,
            "[learn] loaded 2 prior label(s) from " + labels + "\n"
            "[learn] triaging 2 uncertain call(s): [u]nsupported / [s]upported / [k]ip / [q]uit (default skip).\n"
            "[1/2] HEURISTIC  ./a.py:5  c.watch()\n  [u/s/k/q]: "
            "[2/2] SURPRISE  ./a.py:5  d.watch()\n  [u/s/k/q]: "
            "[learn] saved 2 new label(s); 4 total in " + labels + "\n");
  auto stored = LabelStore::load((project.path() / labels).string());
  ASSERT_EQ(stored.size(), 4u);
  // New labels are appended after the two prior ones and carry the call's own vector, so a later
  // run can compare against it.
  EXPECT_EQ(stored[2], (LabelStore::Label{violations::Verdict::UNSUPPORTED, "./a.py", 5, "m", "c.watch()", callVector()}));
  EXPECT_EQ(stored[3].verdict, violations::Verdict::SUPPORTED);
  EXPECT_EQ(stored[3].exprText, "d.watch()");
}

TEST_F(Passes, CodebookExemplarsOnlyUnderPrd) {
  use({}, {});
  Main command;
  std::vector<HyperVector> supported{flipped(callVector(), 1)};
  std::vector<HyperVector> unsupported;
  // Without the option the call must leave both lists as they were.
  command.addCodebookExemplars(supported, unsupported);
  EXPECT_EQ(supported.size(), 1u);
  EXPECT_TRUE(unsupported.empty());
  command.optionPrd = true;
  command.addCodebookExemplars(supported, unsupported);
  // The exemplars are appended: 1 existing vector plus 112 gives 113, and the caller's vector
  // stays in front.
  EXPECT_EQ(supported.size(), 113u);
  EXPECT_EQ(unsupported.size(), 32u);
  EXPECT_EQ(supported.front(), flipped(callVector(), 1));
}

TEST(LocationKey, Form) {
  EXPECT_EQ(Main::locationKey(std::string("./a.py"), 12), "./a.py:12");
  // A missing file gives the text "null", so such calls still get a usable key.
  EXPECT_EQ(Main::locationKey(std::nullopt, 3), "null:3");
  EXPECT_EQ(Main::locationKey(std::string("C:\\x.cs"), 0), "C:\\x.cs:0");
}

}  // namespace
}  // namespace tolvane::check::run
