/*
 * Feeds YAML text to the rule loader and checks the rules that come out: document handling, field
 * conversion, validation, merge keys and member chains. load() wraps the text in an in-memory
 * location and failureOf() returns the failure chain as text, so both outcomes can be compared
 * directly. Loading removes repeated ids, numbers the remaining documents, drops disabled ones and
 * puts the internal rules made for chains in front. Two pieces of state reach beyond one document:
 * the process-wide rule default, reset after each test, and the bridge context, which remembers
 * chain links already made.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "check/platform/Failure.h"
#include "check/rules/ComponentRegistry.h"
#include "check/run/Main.h"
#include "check/violations/Level.h"

namespace tolvane::check::rules {
namespace {

using run::Main;

using testing::TextLocation;
using violations::Level;
using violations::TolvaneCheck;

const char* kLocation = "mem:/rules/python.yaml";

// Turns the result into a vector, so failures surface here and not at a later access. Pass a
// context to imitate several files loaded in one run.
std::vector<TolvaneCheck> load(const std::string& text, ComponentRegistry::BridgeContextPtr context = nullptr) {
  auto location = std::make_shared<TextLocation>(kLocation, text);
  // A fresh context per call keeps chain links of one load from suppressing the internal rules of
  // the next.
  if (!context) context = std::make_shared<ComponentRegistry::BridgeContext>();
  return ComponentRegistry::getChecks(location, context).toVector();
}

// The load's failure chain as the driver prints it.
std::string failureOf(const std::string& text) {
  try {
    load(text);
  } catch (...) {
    return platform::describeCause(std::current_exception());
  }
  return "(loaded)";
}

class RuleLoader : public ::testing::Test {
 protected:
  // Tests here switch the default off, which would make rules without an enabled key vanish from
  // later tests.
  void TearDown() override { Main::setDefaultRuleState(true); }
};

TEST_F(RuleLoader, EmptyAndCommentOnlyFilesHoldNoRules) {
  EXPECT_TRUE(load("").empty());
  EXPECT_TRUE(load("# nothing here\n\n").empty());
}

TEST_F(RuleLoader, LineEndsAreNormalised) {
  // Mixes CRLF, a lone CR and LF. If the lone CR were not treated as a line end, the "---"
  // separator would not stand on its own line and the two documents would run together.
  auto rules = load("id: a\r\nmessage: m\r---\rid: b\nmessage: m\n\n");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(*rules[1].id(), "b");
}

TEST_F(RuleLoader, BadDocumentsStopTheLoad) {
  // In order: a trailing separator that opens an empty document, an empty document in the middle,
  // a list, a bare scalar and a syntax error. One bad document fails the whole file, even if a
  // good one precedes it.
  const char* cases[] = {"id: a\nmessage: m\n---\n", "id: a\nmessage: m\n---\n---\nid: b\nmessage: m",
                         "- id: a\n  message: m", "plain text", "id: [unclosed"};
  for (const char* text : cases) {
    EXPECT_EQ(failureOf(text).rfind("RuntimeException: Failed to load checks from mem:/rules/python.yaml: ", 0), 0u)
        << text << " -> " << failureOf(text);
  }
}

TEST_F(RuleLoader, TheLastDocumentOfAnIdSurvivesAtItsOwnPlace) {
  std::string text;
  const char* ids[] = {"a", "b", "dup", "c", "d", "dup", "e"};
  for (int i = 0; i < 7; ++i) {
    if (i) text += "---\n";
    text += std::string("id: ") + ids[i] + "\nmessage: m" + std::to_string(i) + "\n";
  }
  auto rules = load(text);
  ASSERT_EQ(rules.size(), 6u);
  // The first "dup", at index 2, is dropped and the later one keeps its place between d and e.
  const char* expected[] = {"a", "b", "c", "d", "dup", "e"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(*rules[i].id(), expected[i]);
    // Numbers are given after duplicates are removed, so they run from 0 to 5 without a gap,
    // although the file has seven documents.
    EXPECT_EQ(rules[i].ruleNumber(), i);
  }
  EXPECT_EQ(*rules[4].message(), "m5");
  // Only the text form counts: the integer 7 and the text "7" are one id.
  auto same = load("id: 7\nmessage: first\n---\nid: '7'\nmessage: second");
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(*same[0].message(), "second");
}

TEST_F(RuleLoader, DisabledDocumentsKeepTheirNumbers) {
  auto rules = load("id: a\nmessage: m\n---\nid: b\nenabled: false\nmessage: m\n---\nid: c\nmessage: m");
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].ruleNumber(), 0);
  // Disabled documents are removed after numbering, unlike duplicates, so c keeps number 2.
  EXPECT_EQ(rules[1].ruleNumber(), 2);
}

TEST_F(RuleLoader, EnabledValues) {
  struct Case {
    const char* enabled;  // the line, or empty for no key
    bool onByDefault;
    bool afterDashD;
  };
  // The default state matters just when the key is absent; a key without a value is off in both
  // states. Unquoted yes and ON are YAML booleans, whereas quoted text must spell "true", in any
  // case, so 'yes' and the number 1 are off.
  const Case cases[] = {
      {"", true, false},          {"enabled:", false, false},      {"enabled: true", true, true},
      {"enabled: yes", true, true}, {"enabled: ON", true, true},   {"enabled: 'True'", true, true},
      {"enabled: 1", false, false}, {"enabled: 'yes'", false, false}, {"enabled: false", false, false},
  };
  for (const auto& c : cases) {
    std::string text = std::string("id: r\nmessage: m\n") + c.enabled;
    Main::setDefaultRuleState(true);
    EXPECT_EQ(load(text).size(), c.onByDefault ? 1u : 0u) << c.enabled;
    Main::setDefaultRuleState(false);
    EXPECT_EQ(load(text).size(), c.afterDashD ? 1u : 0u) << c.enabled;
  }
}

TEST_F(RuleLoader, ValidationMessages) {
  EXPECT_EQ(failureOf("id: r1\ntype: T\nmember: m"),
            "RuntimeException: Failed to load checks from mem:/rules/python.yaml: IllegalArgumentException: rule 'r1' "
            "in mem:/rules/python.yaml has no message — every reporting rule needs message, storeAsType, or "
            "includeRules");
  EXPECT_NE(failureOf("type: T").find("rule '(no id)' in mem:"), std::string::npos);
  // A null id is reported like a missing one, in contrast to a null message, which becomes the
  // text "null" further down.
  EXPECT_NE(failureOf("id: ~\ntype: T").find("rule '(no id)' in mem:"), std::string::npos);
  std::string pattern = failureOf("id: p\nmessage: m\npattern: '('");
  // Only the start is compared, because the rest of the message comes from the pattern compiler.
  EXPECT_EQ(pattern.rfind("RuntimeException: Failed to load checks from mem:/rules/python.yaml: "
                          "IllegalArgumentException: invalid pattern '(' in rule 'p' of mem:/rules/python.yaml: ",
                          0),
            0u)
      << pattern;
  EXPECT_NE(pattern.find("PatternSyntaxException"), std::string::npos) << pattern;
  // A disabled document is not validated.
  EXPECT_TRUE(load("id: p\nenabled: false\npattern: '('\nmessage: m").empty());
  EXPECT_TRUE(load("id: q\nenabled: false\ntype: T").empty());
  // A present null satisfies the message test and reads "null".
  auto rules = load("id: n\nmessage: ~\ntype: ~");
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(*rules[0].message(), "null");
  EXPECT_EQ(*rules[0].objectType(), "null");
}

TEST_F(RuleLoader, Levels) {
  // Appends the line to a minimal valid rule, so an empty argument shows the default level.
  auto levelOf = [](const std::string& line) { return load("id: l\nmessage: m\n" + line).at(0).level()->name(); };
  EXPECT_EQ(levelOf(""), "INFO");
  EXPECT_EQ(levelOf("level: SEVERE"), "SEVERE");
  // A number that matches a known level takes that level's name, and another number is its own
  // name. YAML reads 0x384 as 900, which is why it becomes WARNING.
  EXPECT_EQ(levelOf("level: 1000"), "SEVERE");
  EXPECT_EQ(levelOf("level: 850"), "850");
  EXPECT_EQ(levelOf("level: 0x384"), "WARNING");
  EXPECT_EQ(failureOf("id: l\nmessage: m\nlevel: info"),
            "RuntimeException: Failed to load checks from mem:/rules/python.yaml: IllegalArgumentException: Bad level "
            "\"info\"");
  // Disabled records are still built, so their level must parse.
  EXPECT_NE(failureOf("id: l\nenabled: false\nmessage: m\nlevel: ~").find("Bad level \"null\""), std::string::npos);

  const std::pair<const char*, std::int32_t> parsed[] = {
      {"OFF", 2147483647}, {"ALL", -2147483647 - 1}, {"FINEST", 300}, {"+1000", 1000}, {"-5", -5}};
  for (const auto& [text, value] : parsed) EXPECT_EQ(Level::parse(text).value(), value) << text;
  EXPECT_EQ(Level::parse("+1000").name(), "SEVERE");
  // No named level has the value 850, so the name keeps the text as written, with its leading
  // zero. "+1000" above matches a named level and loses its sign.
  EXPECT_EQ(Level::parse("0850").name(), "0850");
  // Names are case-sensitive, and a number must be a whole one that fits in 32 bits.
  for (const char* bad : {"Severe", "", "2147483648", "1.0"}) EXPECT_THROW(Level::parse(bad), platform::Failure);
}

TEST_F(RuleLoader, RecordFields) {
  auto rules = load(
      "id: 42\ntype: x.T\nmember: on\npattern: p\nmessage: m\nlevel: WARNING\nmatchArgumentType: A\ntestFile: t.js\n"
      "verdict: ' Supported '\nimportGate: g\nfileGate: f\nunknownKey: ignored");
  ASSERT_EQ(rules.size(), 1u);
  const auto& r = rules[0];
  EXPECT_EQ(*r.id(), "42");
  EXPECT_EQ(*r.objectType(), "x.T");
  // Unquoted "on" is a YAML boolean, so the member arrives as the text "true" and not as "on". A
  // rule for a method of that name has to quote it.
  EXPECT_EQ(*r.objectMember(), "true");
  EXPECT_EQ(*r.pattern(), "p");
  EXPECT_EQ(*r.matchArgumentType(), "A");
  EXPECT_EQ(*r.testFile(), "t.js");
  EXPECT_EQ(*r.importGate(), "g");
  EXPECT_EQ(*r.fileGate(), "f");
  EXPECT_EQ(*r.sourceFile(), kLocation);
  // The verdict is matched without regard to case or surrounding blanks.
  EXPECT_EQ(r.verdict(), violations::Verdict::SUPPORTED);
  EXPECT_TRUE(*r.enabled());
  EXPECT_FALSE(r.storeAsType());
  EXPECT_FALSE(r.includeRules());
  // The id is the text of the parsed value, so hexadecimal 0x1F becomes "31".
  EXPECT_EQ(load("id: 0x1F\nmessage: m").at(0).id(), "31");
}

TEST_F(RuleLoader, NoLocationFailsWithNull) {
  try {
    ComponentRegistry::getChecks(nullptr);
    FAIL();
  } catch (...) {
    // Even without a location the failure names one, printed as "null", and keeps the same outer
    // message.
    EXPECT_EQ(platform::describeCause(std::current_exception()).rfind("RuntimeException: Failed to load checks from null: ", 0),
              0u);
  }
}

TEST_F(RuleLoader, MergeKeysSupplyRuleFields) {
  // The key "shared" is unknown to the loader and ignored; it is there to hold the anchor that the
  // merge list refers to.
  auto rules = load(
      "id: agg\n"
      "shared: &java-agg {type: \"com.mongodb.client.model.Aggregates\", level: \"SEVERE\"}\n"
      "<<: [*java-agg, {member: sample, level: INFO, message: merged}]\n"
      "message: m\n"
      "---\n"
      "id: chain\nmessage: m\n<<: {type: T, member: a.b}\n"
      "---\n"
      "id: quoted\nmessage: m\n'<<': {type: T}");
  ASSERT_EQ(rules.size(), 4u);
  // Index 0 holds the internal link made for the second document's chain, so the first document
  // comes out at index 1.
  const auto& agg = rules[1];
  EXPECT_EQ(*agg.id(), "agg");
  EXPECT_EQ(*agg.objectType(), "com.mongodb.client.model.Aggregates");
  EXPECT_EQ(*agg.objectMember(), "sample");
  // In a merge list the earlier mapping wins, so SEVERE beats INFO, while the member comes from
  // the second mapping because the first has none. Keys written in the rule itself beat both,
  // hence the message "m" below.
  EXPECT_EQ(agg.level()->name(), "SEVERE");
  EXPECT_EQ(*agg.message(), "m");
  // A merged member is a member like any other: its chain expands.
  EXPECT_EQ(*rules[0].objectType(), "T");
  EXPECT_EQ(*rules[0].storeAsType(), "chain#T$a");
  EXPECT_EQ(*rules[2].id(), "chain");
  EXPECT_EQ(*rules[2].objectType(), "chain#T$a");
  EXPECT_EQ(*rules[2].objectMember(), "b");
  EXPECT_EQ(*rules[3].id(), "quoted");
  // A quoted '<<' is an ordinary key, unknown to the loader, so nothing is merged.
  EXPECT_FALSE(rules[3].objectType());

  EXPECT_EQ(failureOf("id: r\nmessage: m\n<<: T"),
            "RuntimeException: Failed to load checks from mem:/rules/python.yaml: YAMLException: error at line 3, "
            "column 5: expected a mapping or list of mappings for merging, but found scalar");
  EXPECT_EQ(failureOf("id: r\n<<: [{message: m}, ~]"),
            "RuntimeException: Failed to load checks from mem:/rules/python.yaml: YAMLException: error at line 2, "
            "column 20: expected a mapping for merging, but found scalar");
}

// Member chains, through the loader.
TEST_F(RuleLoader, ChainRuleBecomesInternalCaptureAndRewrittenRule) {
  // The member "db.collection" is split in two. An internal rule stores the type of "db" under a
  // generated name, and the original rule is rewritten to look for "collection" on that name.
  auto rules = load(
      "id: a\nmessage: m\n---\nid: b\nmessage: m\n---\n"
      "id: js-collection-capture\ntype: mongodb.MongoClient\nmember: db.collection\nstoreAsType: MongoCollection");
  ASSERT_EQ(rules.size(), 4u);
  const auto& link = rules[0];
  EXPECT_EQ(*link.objectType(), "mongodb.MongoClient");
  EXPECT_EQ(*link.objectMember(), "db");
  EXPECT_EQ(*link.storeAsType(), "chain#mongodb_MongoClient$db");
  EXPECT_EQ(link.level()->name(), "INFO");
  EXPECT_TRUE(*link.enabled());
  // The three documents use numbers 0 to 2, so the internal rule takes the next free number, while
  // the rewritten rule below keeps its own.
  EXPECT_EQ(link.ruleNumber(), 3);
  EXPECT_FALSE(link.id());
  EXPECT_FALSE(link.message());
  EXPECT_EQ(*link.sourceFile(), kLocation);
  const auto& rewritten = rules[3];
  EXPECT_EQ(*rewritten.objectType(), "chain#mongodb_MongoClient$db");
  EXPECT_EQ(*rewritten.objectMember(), "collection");
  EXPECT_EQ(*rewritten.storeAsType(), "MongoCollection");
  EXPECT_EQ(rewritten.ruleNumber(), 2);
  EXPECT_EQ(*rewritten.id(), "js-collection-capture");
}

TEST_F(RuleLoader, SharedLinksAreMadeOncePerBridgeContext) {
  const std::string text =
      "id: cap\ntype: mongoose.connection\nmember: db.collection\nstoreAsType: MongoCollection\n---\n"
      "id: gate\ntype: mongoose.connection\nmember: db.collection\nincludeRules: mongodb/sdk";
  auto context = std::make_shared<ComponentRegistry::BridgeContext>();
  auto first = load(text, context);
  // Both documents need the link from mongoose.connection to db, but it is made once, so there are
  // three rules and not four.
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].ruleNumber(), 2);
  EXPECT_EQ(*first[1].objectType(), "chain#mongoose_connection$db");
  EXPECT_EQ(*first[2].objectType(), "chain#mongoose_connection$db");
  // The same file again in the same run makes no internal rule.
  auto second = load(text, context);
  // The context already holds the link, so just the two rewritten rules come back. They still
  // refer to the stored name, which means a caller sharing a context must keep the rules of the
  // first load.
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(*second[0].id(), "cap");
  // A pack of the same run reuses the gate file's link.
  auto pack = load("id: w\ntype: mongoose.connection\nmember: db.watch\nmessage: m", context);
  ASSERT_EQ(pack.size(), 1u);
  EXPECT_EQ(*pack[0].objectType(), "chain#mongoose_connection$db");
  EXPECT_EQ(*pack[0].objectMember(), "watch");
}

TEST_F(RuleLoader, ChainSegments) {
  struct Case {
    const char* type;
    const char* member;
    std::vector<std::pair<std::string, std::string>> internal;  // type, member
    std::string finalType;
    std::string finalMember;
  };
  // A trailing empty segment is dropped, so "a." is a plain member, but leading and inner empty
  // segments count. Each link's stored name is the next link's type: x.y with a.b.c gives
  // chain#x_y$a, then chain#chain#x_y$a$b, and c is looked up on the latter. A slash in a member
  // does not split it.
  const Case cases[] = {
      {"T", "a.", {}, "T", "a"},
      {"T", ".a", {{"T", ""}}, "chain#T$", "a"},
      {"T", "a..b", {{"T", "a"}, {"chain#T$a", ""}}, "chain#chain#T$a$", "b"},
      {"x.y", "a.b.c", {{"x.y", "a"}, {"chain#x_y$a", "b"}}, "chain#chain#x_y$a$b", "c"},
      {"T", "a/b", {}, "T", "a/b"},
  };
  for (const auto& c : cases) {
    auto rules = load(std::string("id: r\nmessage: m\ntype: ") + c.type + "\nmember: '" + c.member + "'");
    // A chain of n segments needs n - 1 links, followed by the rewritten rule.
    ASSERT_EQ(rules.size(), c.internal.size() + 1) << c.member;
    for (std::size_t i = 0; i < c.internal.size(); ++i) {
      EXPECT_EQ(*rules[i].objectType(), c.internal[i].first) << c.member;
      EXPECT_EQ(*rules[i].objectMember(), c.internal[i].second) << c.member;
    }
    EXPECT_EQ(*rules.back().objectType(), c.finalType) << c.member;
    EXPECT_EQ(*rules.back().objectMember(), c.finalMember) << c.member;
  }
  // Types a.b and a/b store under the same name, through two links.
  auto both = load("id: p\nmessage: m\ntype: a.b\nmember: x.y\n---\nid: q\nmessage: m\ntype: a/b\nmember: x.y");
  ASSERT_EQ(both.size(), 4u);
  EXPECT_EQ(*both[0].storeAsType(), "chain#a_b$x");
  EXPECT_EQ(*both[1].storeAsType(), "chain#a_b$x");
  // Disabled rules make nothing; a member of dots only and a chain without a type fail.
  EXPECT_TRUE(load("id: d\nenabled: false\nmessage: m\ntype: T\nmember: a.b").empty());
  EXPECT_NE(failureOf("id: e\nmessage: m\ntype: T\nmember: '...'").find("Failed to load checks from"),
            std::string::npos);
  EXPECT_NE(failureOf("id: f\nmessage: m\nmember: a.b").find("no type"), std::string::npos);
  // A chain of a hundred segments loads; one of 10,000 fails instead of growing its names.
  auto joined = [](int n) {
    std::string member = "a";
    for (int i = 1; i < n; ++i) member += ".a";
    return member;
  };
  // 100 segments give 99 links and the rewritten rule. The limit matters because each stored name
  // contains the previous one, so names grow with the length of the chain.
  EXPECT_EQ(load("id: h\nmessage: m\ntype: T\nmember: " + joined(100)).size(), 100u);
  EXPECT_NE(failureOf("id: h\nmessage: m\ntype: T\nmember: " + joined(10000))
                .find("rule 'h' has a member chain of 10000 segments; at most 100 are allowed"),
            std::string::npos);
  // A type is required only when there is something to link; with the trailing dot dropped, a
  // single segment remains and the rule loads without one.
  auto untyped = load("id: g\nmessage: m\nmember: a.");
  ASSERT_EQ(untyped.size(), 1u);
  EXPECT_FALSE(untyped[0].objectType());
  EXPECT_EQ(*untyped[0].objectMember(), "a");
}

}  // namespace
}  // namespace tolvane::check::rules
