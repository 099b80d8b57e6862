// The label store and the novelty field through the real binary, tried as a hostile user
// would: runs at once, a file-size limit, devices and pipes as stores, endless files,
// numbers that are not finite. Nothing is lost, replaced or poisoned without a word.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "Runner.h"
#include "TempProject.h"
#include "StubServer.h"
#include "TestNames.h"
#include "check/cortex/FieldStore.h"
#include "check/vsa/LabelStore.h"

namespace tolvane::e2e {
namespace {

namespace fs = std::filesystem;
using tolvane::testing::StubServer;

// Ends with a slash, so callers append a fixture's relative path directly.
const std::string kFixtures = std::string(TOLVANE_TEST_DIR) + "/fixtures/";
// The em dash that the embedding-failed lines print between the reason and the consequence; the
// expected text is compared exactly, so a plain hyphen would not match.
const std::string kDash = "\u2014";

using Project = TempProject;

// The lines of standard error that are neither finding lines nor the count line.
std::vector<std::string> passLines(const std::string& err) {
  // Sorting is by exclusion: whatever is not recognised as a finding or as the count is kept, so
  // an unexpected message changes the number of lines and fails the caller's comparison.
  std::vector<std::string> rest;
  for (const auto& line : linesOf(err)) {
    // Both marks are needed. A pass line may well hold ".yaml:", as in "[cortex] could not save
    // field to f.yaml: ...", but its bracket opens the line with no blank before it, so " [" is
    // not found and the line is kept.
    if (line.find(".yaml:") != std::string::npos && line.find(" [") != std::string::npos) continue;
    if (line.ends_with(" violation(s)")) continue;
    rest.push_back(line);
  }
  return rest;
}

// A line against a pattern in which "*" stands for any text.
bool matches(const std::string& line, const std::string& pattern) {
  // "at" is the first character of the line not yet consumed, "start" the first of the pattern not
  // yet used. "anchored" holds until the first star is passed: up to then a piece must sit exactly
  // at "at", afterwards it may begin anywhere from there on. Taking the leftmost hit for each
  // middle piece is enough, as it leaves the most text for the pieces that follow.
  std::size_t at = 0;
  std::size_t start = 0;
  bool anchored = true;
  while (true) {
    std::size_t star = pattern.find('*', start);
    std::string piece = pattern.substr(start, star == std::string::npos ? std::string::npos : star - start);
    if (star == std::string::npos) {
      // The last piece must fit into what is left, or it would reuse characters already matched:
      // for "ab*bc" against "abc", "at" is 2, one character is left and "bc" needs two, so the
      // answer is false although the line ends with "bc".
      if (piece.size() > line.size() - std::min(at, line.size())) return false;
      // With no star in the pattern the whole line must be equal. After a star only the end
      // counts, and a pattern that ends in a star leaves an empty piece here, which each line ends
      // with.
      return anchored ? line.substr(at) == piece : line.ends_with(piece);
    }
    std::size_t found = anchored ? (line.compare(at, piece.size(), piece) == 0 ? at : std::string::npos)
                                 : line.find(piece, at);
    if (found == std::string::npos) return false;
    at = found + piece.size();
    start = star + 1;
    anchored = false;
  }
}

// Words that a number that is not finite prints or is written as.
bool holdsNonFinite(const std::string& text) {
  // The search is for case-sensitive substrings, covering JSON-like and YAML spellings. A value
  // such as 1e39 is not listed, since it is finite as a double and overflows only as a float.
  for (const char* word : {"NaN", "Infinity", ".nan", ".NaN", ".inf", "-.inf", "1e999"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

// A field of 256 equal components with length 1: 0.0625 squared is 1/256, and 256 of those add up
// to 1. The extra text follows as further top-level keys, so it must start at column 0 and is
// parsed beside a field that is itself well formed.
std::string field256(const std::string& extra = "") {
  std::string text = "field:\n";
  for (int i = 0; i < 256; ++i) text += "- 0.0625\n";
  return text + extra;
}

// One row of the table. The initialisers in stateCases() are positional, so a new or moved field
// must be carried through each row.
struct StateCase {
  std::string name;
  std::string fixture;
  // May be nullptr, when the fixture is used as it stands.
  std::function<bool(const Project&)> setup;  // false: not possible here (the case is skipped)
  std::vector<std::string> args;
  std::string input;
  // In bytes; the rows that set no limit pass -1.
  long fileSizeLimit;
  std::vector<std::string> lines;  // the pass lines, in order; "*" stands for any text
  // May be nullptr, when the printed lines and the general checks say enough.
  std::function<void(const Project&)> after;
};

// GoogleTest finds this by argument-dependent lookup and prints the name for a failing parameter,
// instead of a dump of the object's bytes.
void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

// The first line must stay exactly "verdicts:\n", 10 characters: the case with vectors of another
// dimension cuts it off with substr(10) to append these two entries to a list of its own. The
// vectors have three components, which that case's field matches.
const std::string kPatch =
    "verdicts:\n"
    "- {verdict: supported, sourceFile: a.py, line: 1, member: m, exprText: e, vec: [0, 3, 4]}\n"
    "- {verdict: unsupported, sourceFile: a.py, line: 2, member: m, exprText: e, vec: [1, 0, 0]}\n";

std::vector<StateCase> stateCases() {
  const std::string kept = "the existing file did not load cleanly and is kept as it is";
  const std::string nothing = "[cortex-train] applied nothing: the field was not saved";
  // Builds a setup step that writes one file. The returned closure holds its own copies of name
  // and text, because it runs long after stateCases() has returned; references would dangle.
  auto writing = [](std::string name, std::string text) {
    return [name, text](const Project& p) {
      p.write(name, text);
      return true;
    };
  };
  // Builds a check that the file still has its bytes, for stores that must be kept when they could
  // not be loaded.
  auto unchanged = [](std::string name, std::string text) {
    return [name, text](const Project& p) { EXPECT_EQ(p.read(name), text) << name; };
  };
  // Four supported vectors of 300 components. Row i starts at 1000 + 7 * i, so row 1 begins
  // 0.1007, 0.1008, and no two rows are alike; the largest number is 1320, so four digits follow
  // the point throughout. A field of this width does not fit into the 4096 bytes that the
  // file-size case allows.
  std::string widePatch = "verdicts:\n";
  for (int i = 0; i < 4; ++i) {
    widePatch += "- {verdict: supported, sourceFile: a.py, line: " + std::to_string(i) + ", vec: [";
    for (int j = 0; j < 300; ++j) widePatch += (j ? ", 0." : "0.") + std::to_string(1000 + i * 7 + j);
    widePatch += "]}\n";
  }
  // Text outside "*" is compared to the last character, so the blank that ends "1 rejects " in the
  // NaN patch case counts. "+povm" is expected only where the patch brings both a supported and an
  // unsupported verdict that can be used.
  return {
      {"device node as label store", "dotnet-heuristics",
       [](const Project& p) { return p.makeNode("node"); }, {"--learn", "--labels", "node"}, "u\n", -1,
       {"[learn] failed to save labels to node: not a regular file"},
       [](const Project& p) {
         // Still a device: a save that renames a finished temporary file over the path would have
         // left a regular file here.
         EXPECT_TRUE(fs::is_character_file(p.file("node")));
         // The full listing also shows that the refused save left neither a lock nor a temporary
         // file beside the node.
         EXPECT_EQ(p.names(), (std::vector<std::string>{"Orders.cs", "Shop.csproj", "node"}));
       }},
      {"device node as field", "python-cortex",
       [=](const Project& p) { return writing("patch.yaml", kPatch)(p) && p.makeNode("node"); },
       {"--cortex-train", "patch.yaml", "--cortex-field", "node"}, "", -1,
       {"[cortex] could not save field to node: not a regular file", nothing},
       [](const Project& p) {
         EXPECT_TRUE(fs::is_character_file(p.file("node")));
         EXPECT_EQ(p.names(), (std::vector<std::string>{"a.py", "extra", "node", "patch.yaml", "requirements.txt"}));
       }},
      {"pipe as label store", "dotnet-heuristics", [](const Project& p) { return p.makePipe("fifo"); },
       {"--learn", "--labels", "fifo"}, "u\n", -1,
       {"[learn] could not read labels from fifo: not a regular file",
        "[learn] failed to save labels to fifo: not a regular file"},
       [](const Project& p) { EXPECT_TRUE(fs::is_fifo(p.file("fifo"))); }},
      {"pipe as field", "python-cortex", [](const Project& p) { return p.makePipe("fifo"); },
       {"--cortex", "--save-cortex-field", "--cortex-field", "fifo"}, "", -1,
       {"[cortex] could not read field from fifo: not a regular file",
        "[cortex] could not save field to fifo: not a regular file"},
       [](const Project& p) { EXPECT_TRUE(fs::is_fifo(p.file("fifo"))); }},
      // A patch is input for one run, made on the fly as with <(make-patch): a pipe is read.
      {"pipe as patch", "python-cortex",
       [](const Project& p) {
         // The pipe has to exist before the writer starts, since opening a missing path for output
         // would create a regular file of that name.
         if (!p.makePipe("fifo")) return false;
         // Opening a pipe for writing blocks until someone opens it for reading, and the reader is
         // the run that starts only after this setup returns. Hence a thread of its own, detached,
         // with the path copied in because nothing waits for it.
         std::thread([path = p.file("fifo")] { std::ofstream(path) << kPatch; }).detach();
         return true;
       },
       {"--cortex-train", "fifo", "--cortex-field", "f.yaml"}, "", -1,
       {"[cortex-train] applied 1 supported + 1 unsupported verdicts -> 1 rejects +povm"},
       [](const Project& p) { EXPECT_TRUE(fs::is_fifo(p.file("fifo"))); }},
      {"endless device as field", "python-cortex", nullptr, {"--cortex", "--cortex-field", "/dev/zero"}, "", -1,
       {"[cortex] could not parse field from /dev/zero: The incoming YAML document exceeds the limit: 67108864 code "
        "points."},
       nullptr},
      {"endless device as patch", "python-cortex", nullptr, {"--cortex-train", "/dev/zero", "--cortex-field", "f.yaml"},
       "", -1,
       {"[cortex-train] could not parse patch /dev/zero: The incoming YAML document exceeds the limit: 67108864 code "
        "points."},
       [](const Project& p) { EXPECT_FALSE(fs::exists(p.file("f.yaml"))); }},
      {"endless device as label store", "dotnet-heuristics", nullptr, {"--vsa", "--labels", "/dev/zero"}, "", -1,
       {"[learn] could not parse labels from /dev/zero: the document exceeds the limit of 67108864 code points"},
       nullptr},
      {"file-size limit on the field", "python-cortex", writing("patch.yaml", widePatch),
       {"--cortex-train", "patch.yaml", "--cortex-field", "f.yaml"}, "", 4096,
       {"[cortex] could not save field to f.yaml: cannot write ./.f.yaml.tmp-*: File too large", nothing},
       [](const Project& p) {
         // The save got as far as taking its lock and opening a temporary file. The lock file
         // stays, the temporary file is gone, and no cut-off f.yaml appears.
         EXPECT_EQ(p.names(),
                   (std::vector<std::string>{".f.yaml.lock", "a.py", "extra", "patch.yaml", "requirements.txt"}));
       }},
      {"file-size limit on the labels", "dotnet-heuristics", nullptr, {"--learn"}, "u\n", 4096,
       {"[learn] failed to save labels to tolvane.labels.json: cannot write ./.tolvane.labels.json.tmp-*: File too "
        "large"},
       [](const Project& p) {
         // As with the field: the lock file remains, while neither a partial store nor a temporary
         // file does.
         EXPECT_EQ(p.names(), (std::vector<std::string>{".tolvane.labels.json.lock", "Orders.cs", "Shop.csproj"}));
       }},
      {"field component NaN", "python-cortex", writing("f.yaml", "field: [0.5, .nan]\n"),
       {"--cortex", "--save-cortex-field", "--cortex-field", "f.yaml"}, "", -1,
       {"[cortex] skipping malformed field: non-finite field component at index 1",
        "[cortex] could not save field to f.yaml: " + kept},
       unchanged("f.yaml", "field: [0.5, .nan]\n")},
      {"field component past double range", "python-cortex", writing("f.yaml", "field: [1e999, -.inf]\n"),
       {"--cortex", "--cortex-field", "f.yaml"}, "", -1,
       {"[cortex] skipping malformed field: non-finite field component at index 0"}, nullptr},
      {"reject component past float range", "python-cortex",
       writing("f.yaml", field256("rejects:\n- {line: 1, vec: [1e39]}\n- {line: 2, vec: [.inf]}\n")),
       {"--cortex", "--cortex-policy", "--cortex-field", "f.yaml"}, "", -1,
       {"[cortex] skipping malformed reject entry: non-finite reject vec component at index 0",
        "[cortex] skipping malformed reject entry: non-finite reject vec component at index 0"},
       nullptr},
      {"covariance d2Std of 0", "python-cortex",
       [](const Project& p) {
         // Left without its closing bracket, which the text below adds at both places where the
         // list is used: as the mean and as the only vector.
         std::string mu = "[";
         for (int i = 0; i < 256; ++i) mu += i ? ", 0" : "0";
         // The 256 zeros agree with the width of the field, so the d2Std of 0 is what the first
         // expected line names. The povmBeta in the same file gives a second line, which shows
         // that one bad block does not end the reading of the others.
         p.write("f.yaml", field256("covariance: {mu: " + mu + "], vectors: [" + mu + "]], eigenvalues: [1], "
                                    "shrinkage: 1, d2Mean: 1, d2Std: 0}\npovmBeta: .nan\n"));
         return true;
       },
       {"--cortex", "--cortex-policy", "--cortex-field", "f.yaml"}, "", -1,
       {"[cortex] skipping malformed covariance block: covariance d2Std must be above 0, got 0",
        "[cortex] skipping malformed povmBeta: not a finite number"},
       nullptr},
      {"patch component NaN", "python-cortex",
       writing("patch.yaml", "verdicts:\n- {verdict: unsupported, line: 1, vec: [.nan, 1]}\n"
                             "- {verdict: unsupported, line: 2, vec: [1, 1e39]}\n"
                             "- {verdict: unsupported, line: 3, vec: [1, 2]}\n"),
       {"--cortex-train", "patch.yaml", "--cortex-field", "f.yaml"}, "", -1,
       {"[cortex-train] skipping malformed patch entry: non-finite vec component at index 0",
        "[cortex-train] skipping malformed patch entry: non-finite vec component at index 1",
        "[cortex-train] applied 0 supported + 1 unsupported verdicts -> 1 rejects "},
       nullptr},
      {"patch vectors of another dimension", "python-cortex",
       [](const Project& p) {
         // Three components here set the dimension that the patch entries are held to, the
         // "expected 3" of the messages. The saved file must stay below 1000 bytes, which a kept
         // vector of 300000 components could not do.
         p.write("f.yaml", "field: [1, 0, 0]\n");
         std::string huge = "[";
         for (int i = 0; i < 300000; ++i) huge += i ? ", 1" : "1";
         // Two entries of the wrong width come first and the two usable ones from kPatch after
         // them, so the case also shows that a skipped entry does not stop those that follow.
         p.write("patch.yaml", "verdicts:\n- {verdict: unsupported, line: 1, vec: [1, 2, 3, 4, 5]}\n"
                               "- {verdict: unsupported, line: 2, vec: " + huge + "]}\n" + kPatch.substr(10));
         return true;
       },
       {"--cortex-train", "patch.yaml", "--cortex-field", "f.yaml"}, "", -1,
       {"[cortex-train] skipping malformed patch entry: vec has 5 components, expected 3",
        "[cortex-train] skipping malformed patch entry: vec has 300000 components, expected 3",
        "[cortex-train] applied 1 supported + 1 unsupported verdicts -> 1 rejects +povm"},
       [](const Project& p) { EXPECT_LT(p.read("f.yaml").size(), 1000u); }},
  };
}

class StateFiles : public ::testing::TestWithParam<StateCase> {};

// Each case: the run ends with the scan's own exit code, prints the pass lines given,
// writes no number that is not finite, and leaves the state given.
TEST_P(StateFiles, ToldNeverLostNorPoisoned) {
  const StateCase& c = GetParam();
  Project project(c.fixture);
  // Setup comes before the snapshot below, so that the files it writes count as given and not as
  // output of the run.
  if (c.setup && !c.setup(project)) GTEST_SKIP() << "cannot make the case's files here (mknod needs privilege)";
  const auto before = project.files();
  // A run without arguments on a fresh copy of the fixture gives the scan's own exit code; trouble
  // with a store must not change it.
  const RunResult plain = Project(c.fixture).run({});
  // The clock starts after the plain run, so the limit covers the tried run alone.
  const auto start = std::chrono::steady_clock::now();
  RunOptions options;
  options.fileSizeLimit = c.fileSizeLimit;
  const RunResult r = project.run(c.args, c.input, options);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30)) << "nothing waits on a pipe";
  const auto lines = passLines(r.err);
  // Must stop the test on a mismatch, because the loop below indexes both lists with the same
  // counter.
  ASSERT_EQ(lines.size(), c.lines.size()) << r.err;
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(matches(lines[i], c.lines[i])) << lines[i];
  EXPECT_EQ(r.exitCode, plain.exitCode) << r.err;
  EXPECT_FALSE(holdsNonFinite(r.out)) << r.out.substr(0, 500);
  for (const auto& [name, bytes] : project.files()) {
    auto old = before.find(name);
    // Only new or changed files are searched. The input of some cases holds .nan or 1e999 on
    // purpose, and leaving such a file untouched is the wanted result.
    if (old != before.end() && old->second == bytes) continue;
    EXPECT_FALSE(holdsNonFinite(bytes)) << name;
  }
  if (c.after) c.after(project);
}

// GoogleTest allows only letters, digits and underscores in these names, while the case names hold
// blanks and hyphens. They must also stay distinct once sanitized.
INSTANTIATE_TEST_SUITE_P(Hostile, StateFiles, ::testing::ValuesIn(stateCases()),
                         [](const auto& info) { return testnames::sanitized(info.param.name); });

// Runs at once, each with its own arguments, all started before any ends.
std::vector<RunResult> runTogether(const std::vector<std::pair<std::string, std::vector<std::string>>>& runs,
                                   const std::string& input) {
  // Sized before the threads start, so each writes to its own element without a lock and no growth
  // moves the elements meanwhile.
  std::vector<RunResult> results(runs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The index is copied because the loop goes on changing it; the rest may be taken by reference
    // since all threads are joined before this function returns.
    threads.emplace_back([&, i] {
      // Inside the project, so that it goes with it.
      const std::string inputFile = runs[i].first + "/.input" + std::to_string(i);
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before the run opens the file. The index in the name keeps runs that share a directory
      // from writing to the same input file.
      std::ofstream(inputFile, std::ios::binary) << input;
      RunOptions options;
      options.input = inputFile;
      results[i] = runTolvaneWith(runs[i].second, runs[i].first, options);
    });
  }
  for (auto& t : threads) t.join();
  return results;
}

// Twelve dialogues on twelve projects answer at once into one store: each run adds its
// label to what the others saved.
TEST(StateFilesAtOnce, TwelveLearnRunsKeepTwelveLabels) {
  Project root("");
  const std::string store = root.file("labels.yaml");
  std::vector<std::pair<std::string, std::vector<std::string>>> runs;
  for (int i = 0; i < 12; ++i) {
    const std::string dir = "p" + std::to_string(i);
    root.write(dir + "/Shop.csproj", readFile(kFixtures + "dotnet-heuristics/Shop.csproj"));
    // The same source under a different name in each project, F0.cs to F11.cs, so a label's source
    // file tells which run saved it.
    root.write(dir + "/F" + std::to_string(i) + ".cs", readFile(kFixtures + "dotnet-heuristics/Orders.cs"));
    runs.push_back({root.file(dir), {"--learn", "--labels", store}});
  }
  const auto results = runTogether(runs, "u\n");
  std::set<std::string> totals;
  for (const auto& r : results) {
    const auto out = linesOf(r.out);
    // Stops the test here, as back() on an empty list is undefined.
    ASSERT_FALSE(out.empty()) << r.err;
    EXPECT_TRUE(matches(out.back(), "[learn] saved 1 new label(s); * total in " + store)) << out.back();
    // The line carries the total after the save. If two runs both started from 3 labels, both
    // would report 4 and the set would end with 11 entries instead of 12.
    totals.insert(out.back());
    EXPECT_EQ(r.exitCode, 1) << r.err;
  }
  EXPECT_EQ(totals.size(), 12u) << "each save saw the ones before it";
  const auto labels = check::vsa::LabelStore::load(store);
  std::set<std::string> files;
  for (const auto& label : labels) files.insert(label.sourceFile);
  // The two counts catch different losses: the first a label that was overwritten, the second one
  // label stored twice in place of another.
  EXPECT_EQ(labels.size(), 12u);
  EXPECT_EQ(files.size(), 12u);
}

// Eight trainings at once on one field, each adding its own reject.
TEST(StateFilesAtOnce, EightTrainingsKeepEightRejects) {
  Project root("");
  std::vector<std::pair<std::string, std::vector<std::string>>> runs;
  for (int i = 0; i < 8; ++i) {
    const std::string patch = "patch" + std::to_string(i) + ".yaml";
    // The vector is the same in all eight patches and has length 1 (0.36 + 0.64); only the source
    // file differs, s0.py to s7.py. Rejects must therefore not be merged because their vectors are
    // equal.
    root.write(patch, "verdicts:\n- {verdict: unsupported, sourceFile: s" + std::to_string(i) +
                          ".py, line: 3, member: m, exprText: e, vec: [0.6, 0.8, 0]}\n");
    runs.push_back({root.path(), {"--cortex-train", patch, "--cortex-field", "field.yaml"}});
  }
  const auto results = runTogether(runs, "");
  for (const auto& r : results) {
    // The number of rejects depends on which run saved first, so it is left open.
    EXPECT_TRUE(matches(linesOf(r.err).front(), "[cortex-train] applied 0 supported + 1 unsupported verdicts -> * "))
        << r.err;
    EXPECT_EQ(r.exitCode, 0);
  }
  const auto state = check::cortex::FieldStore::load(root.file("field.yaml"));
  // The loaded state is dereferenced below, so a failed load has to end the test.
  ASSERT_TRUE(state);
  std::set<std::string> files;
  for (const auto& reject : state->rejects) files.insert(reject.sourceFile);
  EXPECT_EQ(state->rejects.size(), 8u);
  EXPECT_EQ(files.size(), 8u);
}

// A save that would make the store larger than a load reads is refused, and the store
// stays readable with all it held.
TEST(StateFilesLimits, StoreNeverOutgrowsItsReader) {
  Project project("dotnet-heuristics");
  using check::vsa::LabelStore;
  const LabelStore::Label one{check::violations::Verdict::SUPPORTED, "./Other.cs", 1, "m", "x.m()",
                              check::vsa::HyperVector::zero()};
  // The size one label adds: the rendered store less its heading, which is written once however
  // many labels follow.
  const std::size_t each = LabelStore::render({one}).size() - std::string("labels:\n").size();
  // As many copies as the limit holds by whole division. With a limit of 100 and 30 per label that
  // is 3, a text of 8 + 90 = 98, and one more label would make 128.
  const std::vector<LabelStore::Label> full(LabelStore::kMaxCodePoints / each, one);
  const std::string text = LabelStore::render(full);
  // Checks the premise: another label of this size no longer fits. Should the rendered form change
  // so that this fails, the run below would prove nothing.
  ASSERT_GT(text.size() + each, LabelStore::kMaxCodePoints);
  project.write("tolvane.labels.json", text);
  const RunResult r = project.run({"--learn"}, "u\n");
  const auto lines = passLines(r.err);
  ASSERT_EQ(lines.size(), 1u) << r.err.substr(0, 500);
  EXPECT_TRUE(matches(lines[0], "[learn] failed to save labels to tolvane.labels.json: the store would hold * code "
                                "points, more than the 67108864 that a load reads"))
      << lines[0];
  EXPECT_EQ(r.exitCode, 1);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts on failure, each about 64
  // MB.
  EXPECT_TRUE(project.read("tolvane.labels.json") == text);
}

// A reply of values past single precision, or of a vector with millions of components,
// fails its file with the embedding-failed line; every line printed is JSON.
TEST(StateFilesReplies, HostileRepliesFailTheirFile) {
  std::string million = "0";
  // Six million components in all, about 12 MB of text: the first zero, then 5999999 times ",0".
  for (int i = 1; i < 6000000; ++i) million += ",0";
  struct Reply {
    std::string name;
    std::string body;
    std::string why;
  };
  // Both replies have five rows, as many as the events expected below, so the bad first row is
  // what the message is about. 1e39 is a valid JSON number and fits a double, but lies above the
  // largest float, about 3.4e38.
  const std::vector<Reply> replies = {
      {"past single precision", "{\"embeddings\":[[1e39,-1e39],[1,0],[1,0],[1,0],[1,0]]}",
       "Ollama returned an embedding value that is no finite 32-bit float (row 0, component 0)"},
      {"six million components", "{\"embeddings\":[[" + million + "],[1],[1],[1],[1]]}",
       "Ollama returned a list of more than 65536 items"},
  };
  for (const auto& reply : replies) {
    Project project("python-cortex");
    StubServer server({{200, reply.body}});
    // The directory "extra" is left out so that a.py is the only file named in the expected
    // warnings.
    const RunResult r = project.run({"--emit-events", "--cortex", "--excluded-directories", "extra", "--embed",
                                     "ollama", "--embed-url", server.url()});
    // The two passes each report the failure with their own consequence, events first, and nothing
    // else may be printed.
    EXPECT_EQ(passLines(r.err),
              (std::vector<std::string>{
                  "[emit-events] embedding failed for ./a.py: " + reply.why + " " + kDash +
                      " emitting events without vectors",
                  "[cortex] embedding failed for ./a.py: " + reply.why + " " + kDash +
                      " skipping Cortex run for this file"}))
        << reply.name;
    EXPECT_EQ(r.exitCode, 1);
    const auto out = linesOf(r.out);
    // The failure costs the vectors, not the events: all five are still printed, each ending in a
    // null vec.
    EXPECT_EQ(out.size(), 5u) << reply.name;
    for (const auto& line : out) EXPECT_TRUE(line.ends_with(",\"vec\":null}")) << line;
  }
}

// Each parse warning of a run with both call passes is printed once.
TEST(StateFilesWarnings, ParseWarningsOncePerFileAndRun) {
  Project project("");
  project.write("requirements.txt", "pymongo\n");
  // Files the exact pass parses (they use a driver) and files only the call passes do.
  project.write("a.py", "import os\nos.path.join( :\n");
  // The broken call sits on a different line in each file: 2 in a.py, 5 in c.py, 6 in b.go and 11
  // in d.go. Messages that give the line thus differ between files, and a count of 2 below means a
  // real repeat. Keep the blank lines when editing these sources.
  project.write("c.py", "import pymongo\n\n\nc = pymongo.MongoClient()\nc.db.coll.watch( :\n");
  project.write("go.mod", "module m\n");
  project.write("b.go", "package main\n\nimport \"fmt\"\n\n\nfunc main() { fmt.Println( ; }\n");
  project.write("d.go", "package main\n\nimport \"go.mongodb.org/mongo-driver/mongo\"\n\n\n\n\n\n"
                        "func main() {\n\tc, _ := mongo.Connect(nil)\n\tc.Watch( ; \n}\n");
  // The passes are all switched on in one run, since a repeat can only show when more than one of
  // them parses the same file.
  const RunResult r = project.run({"--vsa", "--learn", "--emit-events", "--cortex"});
  std::map<std::string, int> seen;
  for (const auto& line : linesOf(r.err)) {
    if (line.find("mismatched input") != std::string::npos || line.find("no viable alternative") != std::string::npos ||
        line.find("extraneous input") != std::string::npos) {
      ++seen[line];
    }
  }
  // At least one warning for each of the four files; without this the loop below would pass on an
  // empty map.
  EXPECT_GE(seen.size(), 4u) << r.err;
  for (const auto& [line, count] : seen) EXPECT_EQ(count, 1) << line;
}

}  // namespace
}  // namespace tolvane::e2e
