/*
 * Covers the scan command from its small text helpers to its exit codes, in three groups. The
 * helper tests call static functions directly. The Call fixture runs a scan over a small project
 * with a supplied extractor, and the CommandLine fixture parses arguments and runs the command in
 * an empty directory. Rule state, exclusions, launch settings and the extractor registry are
 * shared by the whole process, so tests that change them have to restore what later tests rely on.
 * Exit codes carry the result: the capped count, 255 for a failed scan and 2 for a rejected
 * command line.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "check/managers/DirectoryProjectManager.h"
#include "check/platform/Failure.h"
#include "check/platform/LaunchSettings.h"
#include "check/run/CommandLine.h"
#include "check/run/Main.h"

namespace tolvane::check::run {
namespace {

using rules::ComponentRegistry;

using testing::TempDir;
using testing::TestExtractor;
using testing::usageAt;
using Seq = platform::Seq<extractors::IdentifierUsageInfo>;
using extractors::StorePtr;
using violations::TolvaneCheck;

TEST(MainHelpers, SplitList) {
  // Entries are trimmed, blank ones are dropped and the set merges repeats, so missing, empty and
  // blank input give the same empty result.
  EXPECT_EQ(Main::splitList(" , a,, b ,  "), (std::set<std::string>{"a", "b"}));
  EXPECT_EQ(Main::splitList("a,a"), (std::set<std::string>{"a"}));
  EXPECT_TRUE(Main::splitList("").empty());
  EXPECT_TRUE(Main::splitList("   ").empty());
  EXPECT_TRUE(Main::splitList(std::nullopt).empty());
}

TEST(MainHelpers, DescribeCause) {
  try {
    try {
      throw platform::Failure("IOException", std::nullopt);
    } catch (...) {
      throw platform::Failure("RuntimeException", "outer", std::current_exception());
    }
  } catch (...) {
    // The chain is printed from the outermost failure inwards, and a failure without a message
    // still gets a placeholder.
    EXPECT_EQ(Main::describeCause(std::current_exception()), "RuntimeException: outer: IOException: (no message)");
  }
}

TEST(MainHelpers, VersionAndLaunchSettings) {
  EXPECT_EQ(Main::versionString(), "4.1.25");
  EXPECT_EQ(TolvaneVersionProvider::getVersion(), "tolvane-check 4.1.25");
  // Only arguments of the form -Dname=value are taken out and stored. "-Dfoo" has no '=' and stays
  // in the list, and "-Dx=a=b" is split at its first '=', giving x the value "a=b".
  auto rest = Main::takeLaunchSettings({"file:/r", "-Dtolvane.ruletime=true", "-Dfoo", "-Dempty=", "-Dx=a=b", "-d"});
  EXPECT_EQ(rest, (std::vector<std::string>{"file:/r", "-Dfoo", "-d"}));
  EXPECT_EQ(Main::launchSetting("tolvane.ruletime"), "true");
  EXPECT_EQ(Main::launchSetting("empty"), "");
  EXPECT_EQ(Main::launchSetting("x"), "a=b");
  EXPECT_EQ(Main::launchSetting("foo"), std::nullopt);
  // Other modules read the same settings (the Go parser its trace switch).
  EXPECT_EQ(platform::launchSetting("x"), "a=b");
  // Settings outlive the test, so the rule timing switch is cleared again before any scan runs
  // with it.
  Main::setLaunchSetting("tolvane.ruletime", std::nullopt);
}

// A scan of a small Python project whose extractor the test supplies.
class Call : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry's own object, handed back afterwards (the registry keeps it alive).
    original = std::shared_ptr<extractors::TypeUsageExtractor>(std::shared_ptr<void>(),
                                                                &ComponentRegistry::getLanguageExtractor("python"));
    project.write("requirements.txt", "");
    project.write("a.py", "import pymongo\n");
    rules.write("python.yaml", "id: py-r\ntype: pymongo.MongoClient\nlevel: SEVERE\nmessage: found");
  }
  void TearDown() override {
    ComponentRegistry::registerExtractor(original);
    managers::DirectoryProjectManager::setExclusions(std::vector<std::string>{}, std::vector<std::string>{});
    Main::setDefaultRuleState(true);
  }

  void findings(int count, bool failAfter = false) {
    ComponentRegistry::registerExtractor(std::make_shared<TestExtractor>(
        "python", [count, failAfter](const TolvaneCheck&, StorePtr) {
          // The counter sits behind a shared pointer because the generator lambda captures by
          // value and is not mutable. Each getUsages call makes a fresh counter, so one rule's
          // progress does not affect the next.
          auto next = std::make_shared<int>(0);
          return Seq([next, count, failAfter]() -> std::optional<extractors::IdentifierUsageInfo> {
            if (*next < count) return usageAt("./a.py", ++*next, 0, "client");
            if (failAfter) throw platform::illegalState("extractor broke");
            return std::nullopt;
          });
        }));
  }

  // Overwrites the command's rule locations with the fixture's directory; a test that needs
  // another location has to call the command itself.
  int run(Main& command) {
    command.rulesUrls = {"file:" + rules.path().string()};
    testing::WorkingDirectory cwd(project.path());
    ::testing::internal::CaptureStderr();
    int code = command.call();
    err = ::testing::internal::GetCapturedStderr();
    return code;
  }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(err);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  std::shared_ptr<extractors::TypeUsageExtractor> original;
  TempDir project;
  TempDir rules;
  std::string err;
};

TEST_F(Call, ExitCodeIsTheCountCappedAt254) {
  // The printed count is exact while the exit code stops at 254, which keeps 255 free for a failed
  // scan. With 300 findings the last line reads "300 violation(s)" and the code is 254.
  for (auto [count, code] : {std::pair{0, 0}, {3, 3}, {254, 254}, {255, 254}, {300, 254}}) {
    findings(count);
    Main command;
    EXPECT_EQ(run(command), code) << count;
    auto out = lines();
    ASSERT_EQ(out.size(), static_cast<std::size_t>(count) + 1);
    EXPECT_EQ(out.back(), std::to_string(count) + " violation(s)");
    if (count > 0) {
      // The end column follows from the usage text: "client" has 6 characters and starts at column
      // 0.
      EXPECT_EQ(out[0], "python.yaml:py-r ./a.py [1:0 .. 1:6] — found [SEVERE]");
    }
  }
}

TEST_F(Call, ExtractorFailureEndsTheScan) {
  findings(2, true);
  Main command;
  EXPECT_EQ(run(command), 255);
  // The two usages delivered before the failure are not printed, because the whole stream is drawn
  // before the first finding line is written.
  EXPECT_EQ(err, "scan failed: IllegalStateException: extractor broke\n");
}

class FailingHeuristics : public Main {
 public:
  void runHeuristicPass(const RuleSource&, const StorePtr&, const Findings&) override {
    throw platform::illegalState("heuristics broke");
  }
};

TEST_F(Call, FailingOptionalPassKeepsTheFindingLines) {
  findings(3);
  FailingHeuristics command;
  command.optionVsa = true;
  EXPECT_EQ(run(command), 255);
  auto out = lines();
  // Three finding lines and the failure line, with no count: the findings are printed before the
  // optional passes start, the count after them.
  ASSERT_EQ(out.size(), 4u) << err;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i].rfind("python.yaml:py-r ./a.py [", 0), 0u);
  EXPECT_EQ(out[3], "scan failed: IllegalStateException: heuristics broke");
}

class RecordingPasses : public Main {
 public:
  void runHeuristicPass(const RuleSource& source, const StorePtr& store, const Findings& f) override {
    record("heuristic", f, store, source != nullptr);
  }
  void runEventEmitterPass(const StorePtr& store) override { record("events", {}, store, true); }
  void runCortexPass(const StorePtr& store, const Findings& f) override { record("cortex", f, store, true); }
  void runCortexTrain() override { passes.push_back("train"); }
  void runLearnPass(const RuleSource& source, const StorePtr& store, const Findings& f) override {
    record("learn", f, store, source != nullptr);
  }
  // Notes the pass name and the number of findings it was given. A trailing "!" marks a missing
  // store or rule source, so the plain names expected below also prove that both were passed on.
  void record(const std::string& name, const Findings& f, const StorePtr& store, bool hasSource) {
    passes.push_back(name + ":" + std::to_string(f.size()) + (store && hasSource ? "" : "!"));
  }
  std::vector<std::string> passes;
};

TEST_F(Call, OptionalPassesRunInOrderBeforeTheCount) {
  findings(2);
  RecordingPasses command;
  command.optionVsa = command.optionEmitEvents = command.optionCortex = command.optionLearn = true;
  command.optionCortexTrain = "patch.yaml";
  EXPECT_EQ(run(command), 2);
  // "events:0" is the recorder's own empty list, since that pass takes no findings.
  EXPECT_EQ(command.passes, (std::vector<std::string>{"heuristic:2", "events:0", "cortex:2", "train", "learn:2"}));
  EXPECT_EQ(lines().back(), "2 violation(s)");

  RecordingPasses quiet;
  // With one option set, the other passes, including training, must not run.
  quiet.optionCortex = true;
  EXPECT_EQ(run(quiet), 2);
  EXPECT_EQ(quiet.passes, std::vector<std::string>{"cortex:2"});
}

TEST_F(Call, InstallsRuleStateAndExclusions) {
  findings(1);
  Main command;
  command.optionDefaultDisableRules = true;
  // Blank entries are dropped, surrounding slashes are removed and case is ignored, so "/B/"
  // excludes ./src/b/x.py.
  command.optionExcludedDirectories = " , a,, /B/ ";
  command.optionExcludedExtensions = "min.js";
  EXPECT_EQ(run(command), 0);  // the rule has no enabled key
  EXPECT_FALSE(Main::getDefaultRuleState());
  EXPECT_TRUE(managers::DirectoryProjectManager::isIgnored("./a/x.py"));
  EXPECT_TRUE(managers::DirectoryProjectManager::isIgnored("./src/b/x.py"));
  EXPECT_FALSE(managers::DirectoryProjectManager::isIgnored("./c/x.py"));
  EXPECT_TRUE(Main::getServer());
}

TEST_F(Call, RuleLoadFailureEndsTheScanWithoutCount) {
  findings(1);
  Main command;
  // Set here and not through run(), which would replace it with the fixture's rule directory.
  command.rulesUrls = {"file:/nonexistent"};
  testing::WorkingDirectory cwd(project.path());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(command.call(), 255);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "scan failed: RuntimeException: Failed to load checks from file:/nonexistent/python.yaml: "
            "FileNotFoundException: /nonexistent/python.yaml (No such file or directory)\n");
}

// The command line, parsed and run in an empty directory.
class CommandLine : public ::testing::Test {
 protected:
  // The empty directory contains no language to detect, so accepted arguments lead to a complete
  // scan with zero findings, and rule locations such as file:/a can be given without existing.
  int parse(Main& command, std::vector<std::string> args) {
    testing::WorkingDirectory cwd(empty.path());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    int code = runCommandLine(command, args);
    out = ::testing::internal::GetCapturedStdout();
    err = ::testing::internal::GetCapturedStderr();
    return code;
  }
  // The -d option changes the process-wide rule default, which would otherwise switch off rules in
  // later tests.
  void TearDown() override { Main::setDefaultRuleState(true); }
  TempDir empty;
  std::string out, err;
};

TEST_F(CommandLine, OptionsFillTheFields) {
  Main c;
  // Mixes the forms the parser accepts: a value after '=' or as the next argument, a negative
  // number that must not be taken for an option, an empty value, and rule locations between
  // options.
  EXPECT_EQ(parse(c, {"-d", "--embed=ollama", "--cortex-rank", "-5", "--cortex-alpha", "0.25", "--vsa",
                      "--cortex-train", "", "file:/a", "file:/b", "--labels", "l.json"}),
            0);
  EXPECT_TRUE(c.optionDefaultDisableRules);
  EXPECT_EQ(c.optionEmbed, "ollama");
  EXPECT_EQ(c.optionCortexRank, -5);
  EXPECT_EQ(c.optionCortexAlpha, 0.25);
  EXPECT_TRUE(c.optionVsa);
  EXPECT_EQ(c.optionCortexTrain, "");
  EXPECT_EQ(c.optionLabels, "l.json");
  EXPECT_EQ(c.rulesUrls, (std::vector<std::string>{"file:/a", "file:/b"}));
  EXPECT_EQ(err, "0 violation(s)\n");

  Main empties;
  // Only the first '=' separates name from value, so "x=y" arrives whole, and an empty value
  // replaces the default instead of being ignored.
  EXPECT_EQ(parse(empties, {"--cortex-field=", "--embed", "", "--cortex-train=x=y"}), 0);
  EXPECT_EQ(empties.optionCortexField, "");
  EXPECT_EQ(empties.optionEmbed, "");
  EXPECT_EQ(empties.optionCortexTrain, "x=y");
  EXPECT_TRUE(empties.rulesUrls.empty());

  Main defaults;
  EXPECT_EQ(parse(defaults, {}), 0);
  EXPECT_EQ(defaults.optionEmbedModel, "mxbai-embed-large");
  EXPECT_EQ(defaults.optionCortexField, "tolvane.cortex-field.yaml");
  EXPECT_EQ(defaults.optionCortexOperators, "auto");
  EXPECT_EQ(defaults.optionCortexMahalanobis, 2.0);
  EXPECT_EQ(defaults.optionSurpriseThreshold, 0.35);
  EXPECT_EQ(defaults.optionCortexRank, 16);
  EXPECT_TRUE(defaults.rulesUrls.empty());
}

TEST_F(CommandLine, RejectedCommandLines) {
  // Covers unknown options, a missing value and numbers that do not parse. 2147483648 is one more
  // than a 32-bit int can hold. "-Dfoo" is the argument takeLaunchSettings leaves in place, so it
  // fails here.
  const std::vector<std::vector<std::string>> rejected = {
      {"--bogus"}, {"-Dfoo"}, {"--embed"}, {"--cortex-rank", "1.5"}, {"--cortex-rank", "2147483648"},
      {"--cortex-alpha", "abc"}, {"-x"}};
  for (const auto& args : rejected) {
    Main c;
    EXPECT_EQ(parse(c, args), 2) << args[0];
    EXPECT_EQ(out, "");
    EXPECT_NE(err.find("Usage: tolvane-check"), std::string::npos) << err;
    // The absence of a count shows that no scan ran after the rejection.
    EXPECT_EQ(err.find("violation(s)"), std::string::npos);
  }
}

TEST_F(CommandLine, HelpAndVersion) {
  for (const char* flag : {"-h", "--help"}) {
    Main c;
    EXPECT_EQ(parse(c, {flag}), 0);
    EXPECT_EQ(out, usageHelp());
    // An empty error stream shows that the command ended without scanning, since a scan would
    // print its count there.
    EXPECT_EQ(err, "");
  }
  for (const char* flag : {"-V", "--version"}) {
    Main c;
    EXPECT_EQ(parse(c, {flag}), 0);
    EXPECT_EQ(out, "tolvane-check 4.1.25\n");
    EXPECT_EQ(err, "");
  }
}

}  // namespace
}  // namespace tolvane::check::run
