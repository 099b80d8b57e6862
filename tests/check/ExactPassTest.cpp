/*
 * Drives the exact pass over rule files held in memory and checks which rules ask the extractor,
 * what they store and which matches come out. Rules run in file order: one may capture usages in
 * the store under a type name, report them, or act as a gate that pulls in a further rule file.
 * The result is a lazy sequence, so work happens as a test pulls matches and failures show up
 * there too. Later rules read what earlier ones stored, which makes the order of the rules part of
 * the behaviour under test.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestSupport.h"
#include "check/platform/Failure.h"
#include "check/run/Main.h"

namespace tolvane::check::run {
namespace {

using rules::ComponentRegistry;
using rules::FileFunction;
using rules::LocationPtr;
using rules::RuleSource;

using testing::FakeManager;
using testing::MemoryRules;
using testing::TestExtractor;
using testing::usageAt;
using Seq = platform::Seq<extractors::IdentifierUsageInfo>;
using extractors::StorePtr;
using violations::TolvaneCheck;

// Keeps the rule files, store and manager of one scan together, so that a test can look into the
// store afterwards. A gateFile() call starts from the "javascript" rule file with a new bridge
// context but the same store. The extractor is asked while the result is pulled, so it has to live
// as long as the sequence.
struct Scan {
  MemoryRules rules;
  StorePtr store = std::make_shared<extractors::CaptureStore>();
  std::shared_ptr<FakeManager> manager = std::make_shared<FakeManager>(std::vector<std::string>{"javascript"});

  Main::MatchSeq gateFile(TestExtractor& extractor, bool copy = true) {
    return Main::runChecks(manager, rules.fileFunction(), extractor, "javascript", copy, store,
                           std::make_shared<ComponentRegistry::BridgeContext>());
  }
};

std::vector<std::string> ids(std::vector<Main::CheckMatch> matches) {
  std::vector<std::string> out;
  for (const auto& m : matches) out.push_back(Main::ruleId(m.check) + "@" + *m.match.sourceFile());
  return out;
}

TEST(ExactPass, CaptureThenReportThroughAStoredType) {
  Scan run;
  run.rules.files["javascript"] =
      "id: cap\ntype: mongodb.MongoClient\nmember: db\nstoreAsType: MongoDb\n---\n"
      "id: report\ntype: MongoDb\nmember: dropDatabase\nmessage: m";
  TestExtractor extractor("javascript", [](const TolvaneCheck& rule, StorePtr store) {
    // The first rule has a storeAsType and no message: its usage goes to the store and is not
    // among the matches. The second rule's type is that stored name, so its answer depends on the
    // first having run.
    if (*rule.objectType() == "mongodb.MongoClient") return Seq::of({usageAt("./a.js", 1, 0, "client.db()", "db")});
    // A rule on a stored type starts from what the store holds.
    std::vector<extractors::IdentifierUsageInfo> found;
    if (auto stored = store->get(rule.objectType())) {
      for (const auto& m : *stored) found.push_back(usageAt(*m.match.sourceFile(), 2, 0, "db.dropDatabase()"));
    }
    return Seq::of(found);
  });
  auto matches = run.gateFile(extractor).toVector();
  EXPECT_EQ(ids(matches), std::vector<std::string>{"report@./a.js"});
  ASSERT_TRUE(run.store->get(std::string("MongoDb")));
  EXPECT_EQ(run.store->get(std::string("MongoDb"))->size(), 1u);
}

TEST(ExactPass, RulesRunOneAfterAnotherAsPulled) {
  Scan run;
  run.rules.files["javascript"] = "id: a\ntype: T\nmessage: m\n---\nid: b\ntype: T\nmessage: m";
  TestExtractor extractor("javascript", [](const TolvaneCheck&, StorePtr) {
    return Seq::of({usageAt("./a.js", 1, 0, "x"), usageAt("./b.js", 1, 0, "x")});
  });
  auto matches = run.gateFile(extractor);
  // Building the sequence asks nothing. Rule a yields two matches from a single question, and rule
  // b is asked when the third match is pulled.
  EXPECT_TRUE(extractor.asked.empty());
  matches.next();
  matches.next();
  EXPECT_EQ(extractor.asked.size(), 1u);
  matches.next();
  EXPECT_EQ(extractor.asked.size(), 2u);
}

TEST(ExactPass, GateLoadsItsPackOnlyWhenItsTypeIsUsed) {
  for (bool used : {false, true}) {
    Scan run;
    run.rules.files["javascript"] = "id: gate\ntype: mongodb.MongoClient\nincludeRules: mongodb/sdk";
    run.rules.files["mongodb/sdk"] = "id: packed\ntype: MongoCollection\nmember: watch\nmessage: m";
    TestExtractor extractor("javascript", [used](const TolvaneCheck& rule, StorePtr) {
      if (*rule.objectType() == "mongodb.MongoClient" && !used) return Seq::empty();
      return Seq::of({usageAt("./a.js", 3, 1, "x")});
    });
    auto matches = run.gateFile(extractor).toVector();
    EXPECT_EQ(*run.rules.asked, used ? std::vector<std::string>({"javascript", "mongodb/sdk"})
                                     : std::vector<std::string>({"javascript"}));
    EXPECT_EQ(ids(matches), used ? std::vector<std::string>{"packed@./a.js"} : std::vector<std::string>{});
    // A gate without storeAsType keeps its usages under the absent key.
    EXPECT_EQ(run.store->contains(std::nullopt), used);
  }
}

TEST(ExactPass, GateWithoutTypeAlwaysLoadsAndStoresNothing) {
  Scan run;
  // The extractor answers whatever it is asked, so the empty store at the end is not for lack of
  // usages: without a type neither the gate nor the capture rule stores them, even though the
  // latter names a storeAsType.
  run.rules.files["javascript"] = "id: gate\nincludeRules: p\n---\nid: cap\nstoreAsType: S";
  run.rules.files["p"] = "id: r\ntype: T\nmessage: m";
  TestExtractor extractor("javascript", [](const TolvaneCheck&, StorePtr) {
    return Seq::of({usageAt("./a.js", 1, 0, "x")});
  });
  EXPECT_EQ(ids(run.gateFile(extractor).toVector()), std::vector<std::string>{"r@./a.js"});
  EXPECT_EQ(extractor.asked.size(), 3u);  // every rule asks, typed or not
  EXPECT_TRUE(run.store->keys().empty());
}

TEST(ExactPass, MissingPackOfAnUnusedGateIsNoFailure) {
  Scan run;
  // The pack does not exist. With no usage of T it is not looked up and the run ends normally; one
  // usage is enough to make the lookup fail.
  run.rules.files["javascript"] = "id: gate\ntype: T\nincludeRules: missing";
  TestExtractor none("javascript", [](const TolvaneCheck&, StorePtr) { return Seq::empty(); });
  EXPECT_TRUE(run.gateFile(none).toVector().empty());
  TestExtractor some("javascript", [](const TolvaneCheck&, StorePtr) { return Seq::of({usageAt("./a.js", 1, 0, "x")}); });
  EXPECT_THROW(run.gateFile(some).toVector(), platform::Failure);
}

TEST(ExactPass, PacksWorkOnACopyOfTheStore) {
  for (bool copy : {true, false}) {
    Scan run;
    // This list exists before the pack runs. The copy has its own keys but shares the lists
    // already there, so the pack's addition to Shared reaches the outer store in both cases, while
    // the key New does so just when copy is false. The late rule then reports one match or none
    // accordingly.
    run.store->getOrCreate(std::string("Shared"));
    run.rules.files["javascript"] =
        "id: gate\ntype: T\nstoreAsType: Gated\nincludeRules: p\n---\nid: after\ntype: Late\nmessage: m";
    run.rules.files["p"] = "id: s\ntype: T\nstoreAsType: Shared\n---\nid: n\ntype: T\nstoreAsType: New";
    TestExtractor extractor("javascript", [](const TolvaneCheck& rule, StorePtr store) {
      if (*rule.objectType() == "Late") {
        // The reporting rule after the pack sees what the outer store holds.
        return store->contains(std::string("New")) ? Seq::of({usageAt("./late.js", 1, 0, "x")}) : Seq::empty();
      }
      return Seq::of({usageAt("./a.js", 1, 0, "x")});
    });
    auto matches = run.gateFile(extractor, copy).toVector();
    EXPECT_EQ(run.store->get(std::string("Shared"))->size(), 1u);
    EXPECT_EQ(run.store->get(std::string("Gated"))->size(), 1u);
    EXPECT_EQ(run.store->contains(std::string("New")), !copy);
    EXPECT_EQ(matches.size(), copy ? 0u : 1u);
  }
}

TEST(ExactPass, DottedMemberRunsAsAChain) {
  Scan run;
  run.rules.files["javascript"] =
      "id: cap\ntype: mongodb.MongoClient\nmember: db.collection\nstoreAsType: MongoCollection\n---\n"
      "id: gate\ntype: mongodb.MongoClient\nincludeRules: mongodb/sdk";
  run.rules.files["mongodb/sdk"] = "id: w\ntype: mongodb.MongoClient\nmember: db.watch\nmessage: m";
  TestExtractor extractor("javascript", [](const TolvaneCheck& rule, StorePtr) {
    return Seq::of({usageAt("./a.js", 1, 0, rule.objectMember().value_or(""))});
  });
  auto matches = run.gateFile(extractor).toVector();
  std::vector<std::string> asked;
  for (const auto& r : extractor.asked) asked.push_back(*r.objectType() + " " + r.objectMember().value_or(""));
  // A dotted member becomes two questions: db on the client, stored under a chain type built from
  // the type and member, then the last part on that chain type. The pack's db.watch starts with
  // the same step and reuses the capture, so db is asked once and the list has four entries, the
  // third being the gate itself.
  EXPECT_EQ(asked, (std::vector<std::string>{"mongodb.MongoClient db", "chain#mongodb_MongoClient$db collection",
                                             "mongodb.MongoClient ", "chain#mongodb_MongoClient$db watch"}));
  EXPECT_EQ(ids(matches), std::vector<std::string>{"w@./a.js"});
  EXPECT_EQ(run.store->get(std::string("chain#mongodb_MongoClient$db"))->size(), 1u);
}

TEST(ExactPass, ReentryMakesANewBridgeContext) {
  Scan run;
  run.rules.files["p"] = "id: r\ntype: mongodb.MongoClient\nmember: db.watch\nmessage: m";
  TestExtractor extractor("javascript", [](const TolvaneCheck&, StorePtr) {
    return Seq::of({usageAt("./a.js", 1, 0, "x")});
  });
  TolvaneCheck::Fields gate;
  gate.includeRules = "p";
  gate.sourceFile = "derived";
  // This overload is given no bridge context. Each entry asks three times: the gate, the capture
  // of db, and watch on the chain type. A context kept from the first entry would leave the second
  // with two questions.
  for (int entry = 0; entry < 2; ++entry) {
    extractor.asked.clear();
    auto matches = Main::runChecks(Main::RuleSeq::single(TolvaneCheck(gate)), run.manager, run.rules.fileFunction(),
                                   extractor, true, run.store)
                       .toVector();
    EXPECT_EQ(matches.size(), 1u);
    EXPECT_EQ(extractor.asked.size(), 3u) << "the chain's capture rule is made again on every re-entry";
  }
}

TEST(ExactPass, ExtractorFailureSurfacesWhenPulled) {
  Scan run;
  run.rules.files["javascript"] = "id: a\ntype: T\nmessage: m";
  TestExtractor extractor("javascript", [](const TolvaneCheck&, StorePtr) {
    // The sequence is returned normally and throws when its first element is asked for, so the
    // failure has to pass through the pulling code.
    return Seq([]() -> std::optional<extractors::IdentifierUsageInfo> {
      throw platform::illegalState("extractor broke");
    });
  });
  auto matches = run.gateFile(extractor);
  EXPECT_THROW(matches.next(), platform::Failure);
}

TEST(ExactPass, PackThatIncludesItselfFailsInsteadOfOverflowing) {
  Scan run;
  // A gate without a type loads its pack even when nothing is found, so this file includes itself
  // without end. The nesting has to be stopped by a Failure, since a real stack overflow would end
  // the process before any catch could run.
  run.rules.files["javascript"] = "id: loop\nincludeRules: javascript";
  TestExtractor extractor("javascript", [](const TolvaneCheck&, StorePtr) { return Seq::empty(); });
  try {
    run.gateFile(extractor).toVector();
    FAIL();
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.kind(), platform::kStackOverflow);
  }
}

TEST(ExactPass, TimingLines) {
  Scan run;
  run.rules.files["javascript"] =
      "id: cap\ntype: T\nstoreAsType: S\n---\nid: gate\ntype: T\nincludeRules: p\n---\n"
      "type: T\nmessage: unnamed";
  run.rules.files["p"] = "id: a-rather-long-rule-id-that-is-longer-than-forty-five-characters\ntype: T\nmessage: m";
  TestExtractor extractor("javascript", [](const TolvaneCheck&, StorePtr) {
    return Seq::of({usageAt("./a.js", 1, 0, "x"), usageAt("./a.js", 2, 0, "y")});
  });
  // The setting outlives the scan, so it is set back to nullopt before the test ends; otherwise
  // later scans would print timing lines as well. Its value is read in any case.
  Main::setLaunchSetting("tolvane.ruletime", "True");
  ::testing::internal::CaptureStderr();
  auto matches = run.gateFile(extractor).toVector();
  std::string err = ::testing::internal::GetCapturedStderr();
  Main::setLaunchSetting("tolvane.ruletime", std::nullopt);
  EXPECT_EQ(matches.size(), 4u);

  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << err;
  // "RULETIME %-45s %4d %6d ms %d %d"
  auto expectLine = [](const std::string& line, std::string id, const std::string& count) {
    // Widths in the format are minimums: "cap" gets 42 spaces, while the long id is printed whole
    // and shifts the rest of its line. The times vary from run to run, so only their place is
    // checked below.
    if (id.size() < 45) id += std::string(45 - id.size(), ' ');
    std::string head = "RULETIME " + id + " " + std::string(4 - count.size(), ' ') + count + " ";
    EXPECT_EQ(line.substr(0, head.size()), head);
    std::string rest = line.substr(head.size());
    ASSERT_GE(rest.size(), 10u) << line;
    EXPECT_EQ(rest.substr(6, 4), " ms ") << line;
    EXPECT_NE(rest[5], ' ') << line;
  };
  // The capture rule counts 0 because it reports nothing. The gate's line follows its pack's,
  // since the gate ends after the pack, and its 2 are the pack's matches. The third rule has no id
  // and is named by its position, counted from zero.
  expectLine(lines[0], "cap", "0");
  expectLine(lines[1], "a-rather-long-rule-id-that-is-longer-than-forty-five-characters", "2");
  expectLine(lines[2], "gate", "2");
  expectLine(lines[3], "rule#2", "2");
  std::istringstream tail(lines[2].substr(lines[2].find(" ms ") + 4));
  long long start = 0, after = 0;
  tail >> start >> after;
  EXPECT_GE(after, start);
  // A sequence that is not pulled to its end prints nothing.
  Main::setLaunchSetting("tolvane.ruletime", "true");
  ::testing::internal::CaptureStderr();
  auto partial = run.gateFile(extractor);
  partial.next();  // the capture rule is done; the pack rule has delivered one match
  std::string partialErr = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(partialErr.rfind("RULETIME cap ", 0), 0u);
  EXPECT_EQ(partialErr.find("a-rather-long"), std::string::npos);
  EXPECT_EQ(partialErr.find("gate"), std::string::npos);
  // "yes" does not count as true, so even a scan pulled to its end prints nothing.
  Main::setLaunchSetting("tolvane.ruletime", "yes");
  ::testing::internal::CaptureStderr();
  run.gateFile(extractor).toVector();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  Main::setLaunchSetting("tolvane.ruletime", std::nullopt);
}

TEST(ExactPass, WholePassVisitsEveryManagerAndLanguage) {
  testing::TempDir dir;
  dir.write("go.mod", "module x\n");
  dir.write("requirements.txt", "");
  dir.write("a.go", "package x\n");
  dir.write("a.py", "");
  testing::WorkingDirectory cwd(dir.path());
  auto log = std::make_shared<std::vector<std::string>>();
  // A rule source is called in two steps, first with the language and then with a file name, and
  // the log records both. It is written in the inner step, so an entry means that a rule file was
  // really requested.
  RuleSource source = [log](const std::string& language) -> FileFunction {
    return [log, language](const std::string& name) -> LocationPtr {
      log->push_back(language + ":" + name);
      return std::make_shared<testing::TextLocation>("mem:/" + name + ".yaml", "id: " + name + "\nmessage: m");
    };
  };
  // No directory is passed in: the pass finds go.mod and requirements.txt from the working
  // directory set above. The log stays empty until the matches are pulled, and then shows one
  // request per language for the file of the same name.
  auto matches = Main::runChecks(source, true, std::make_shared<extractors::CaptureStore>());
  EXPECT_TRUE(log->empty());
  EXPECT_TRUE(matches.toVector().empty());
  EXPECT_EQ(*log, (std::vector<std::string>{"go:go", "python:python"}));
}

}  // namespace
}  // namespace tolvane::check::run
