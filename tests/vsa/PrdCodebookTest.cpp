/*
 * Pins the codebook from two sides: the built-in YAML resource must give fixed counts, entries and
 * exemplars, and small YAML texts show how odd input is read. The resource is also examined as raw
 * text, so its line endings and header are held along with its parsed content. The parse cases sit
 * in a table that feeds one parameterized test, which compares the whole entry list in order.
 * Texts that must throw, rather than give an empty list, are tested apart.
 */
#include "check/vsa/PrdCodebook.h"

#include <gtest/gtest.h>

#include "TestNames.h"
#include "check/platform/Failure.h"
#include "check/rules/Resources.h"
#include "check/vsa/VsaEncoder.h"

namespace tolvane::check::vsa {
namespace {

using Entry = PrdCodebook::Entry;
using violations::Verdict;

TEST(PrdCodebookTest, BuiltInResource) {
  PrdCodebook codebook = PrdCodebook::load();
  // Fatal, because front() and back() below are undefined on an empty list. The two exemplar
  // counts add up to this size, 112 + 32 = 144, which fits one exemplar per entry.
  ASSERT_EQ(codebook.entries().size(), 144u);
  EXPECT_EQ(codebook.supportedExemplars().size(), 112u);
  EXPECT_EQ(codebook.unsupportedExemplars().size(), 32u);

  const auto& e = codebook.entries();
  EXPECT_EQ(e.front(), (Entry{"PyMongoCollection", "find", {}, Verdict::SUPPORTED, "crud", ""}));
  EXPECT_EQ(e.back(), (Entry{"com.mongodb.client.model.SearchIndexType", "vectorSearch", {}, Verdict::UNSUPPORTED,
                             "vector-search", ""}));
  // The rename and drop entries of Python and Go carry a stray key instead of `ref`.
  std::vector<std::string> withoutRef;
  for (const Entry& entry : e) {
    if (entry.ref.empty()) withoutRef.push_back(entry.receiver + " " + entry.member);
  }
  EXPECT_EQ(withoutRef, (std::vector<std::string>{"PyMongoCollection rename", "PyMongoCollection drop",
                                                  "go.mongodb.org/mongo-driver/mongo.Collection Rename",
                                                  "go.mongodb.org/mongo-driver/mongo.Collection Drop"}));
  // Collected in entry order, so moving an entry that has a note breaks the comparison just as
  // editing the note does.
  std::vector<std::string> notes;
  for (const Entry& entry : e) {
    if (!entry.note.empty()) notes.push_back(entry.member + ": " + entry.note);
  }
  EXPECT_EQ(notes, (std::vector<std::string>{
                       "GetCollection: .NET collection accessor (P0)",
                       "watch: Change Streams API \u2014 no Brenvoll equivalent",
                       "Watch: Change Streams API \u2014 no Brenvoll equivalent",
                       "Watch: Change Streams API \u2014 no Brenvoll equivalent",
                       "start_session: Sessions / causal consistency \u2014 no Brenvoll equivalent",
                       "Decimal128: Decimal128 high-precision \u2014 no Brenvoll equivalent (PRD P2)",
                       "Code: JavaScript code (with scope) \u2014 won't support (PRD P2)",
                       "vectorSearch: Vector search out of scope v1 (also exact-rule flagged)"}));
  // The Go receivers name the host of the built-in Go pack.
  auto go = rules::resources::findResource("go.yaml");
  // Fatal, since the next line dereferences the result.
  ASSERT_TRUE(go);
  EXPECT_NE(go->find("type: \"go.mongodb.org/mongo-driver/mongo.Collection\""), std::string_view::npos);
  for (const Entry& entry : e) {
    if (entry.receiver.find("/mongo-driver") != std::string::npos) {
      // With start position 0, rfind can match only at index 0, so this is a prefix test. A
      // receiver that has the driver path under another host fails here.
      EXPECT_EQ(entry.receiver.rfind("go.mongodb.org/mongo-driver", 0), 0u) << entry.receiver;
    }
  }
  // Exemplars are the entries' call encodings, supported ones first in entry order.
  EXPECT_EQ(codebook.supportedExemplars().front(),
            VsaEncoder::encodeMethodInvocation(std::string("PyMongoCollection"), std::string("find")));
  // `watch` comes after `find` in the resource but leads this list, because the exemplars are
  // split by verdict first.
  EXPECT_EQ(codebook.unsupportedExemplars().front(),
            VsaEncoder::encodeMethodInvocation(std::string("PyMongoCollection"), std::string("watch")));
}

TEST(PrdCodebookTest, ResourceLayout) {
  auto data = rules::resources::findResource("prd-codebook.yaml");
  ASSERT_TRUE(data);
  std::string text(*data);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), '#');
  // The last line has no terminator, so the loop below checks line ends only between lines.
  EXPECT_NE(text.back(), '\n');
  // Every line ends in CR LF.
  std::size_t lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++lines;
      // Together the two branches reject a lone LF and a lone CR. The i > 0 test keeps i - 1 from
      // wrapping around when the text starts with LF, and i + 1 < size makes a CR as the very last
      // character fail.
      EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "line " << lines;
    } else if (text[i] == '\r') {
      EXPECT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "line " << lines;
    }
  }
  // The leading CR LF ties `version` to the start of a line and requires something before it,
  // which the '#' check above shows to be a comment.
  EXPECT_NE(text.find("\r\nversion: 1\r\nsource: MongoDB API compatibility PRD (v.2)\r\nentries:\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("\r\n  - {receiver: PyMongoCollection, member: find, verdict: supported, ref: crud}\r\n"),
            std::string::npos);
  // Searches the whole text, comments included, so the word may not appear there either.
  EXPECT_EQ(text.find("args"), std::string::npos);
}

struct ParseCase {
  const char* name;
  std::string text;
  std::vector<Entry> entries;
};

std::string parseCaseName(const ParseCase& c) { return c.name; }
// GoogleTest finds this overload through the argument's namespace and prints the case name instead
// of the object's raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Leaves ref and note empty; a case that expects either one spells out the Entry itself.
Entry entry(std::string receiver, std::string member, std::vector<std::string> args, Verdict verdict) {
  return {std::move(receiver), std::move(member), std::move(args), verdict, "", ""};
}

const ParseCase kParseCases[] = {
    {"verdict in other case with a blank",
     "entries:\n  - {receiver: R, member: m, verdict: 'Supported '}\n",
     {entry("R", "m", {}, Verdict::SUPPORTED)}},
    {"verdicts maybe a number or none",
     "entries:\n  - {member: a, verdict: maybe}\n  - {member: b, verdict: 1}\n  - {member: c}\n",
     {entry("", "a", {}, Verdict::UNSUPPORTED), entry("", "b", {}, Verdict::UNSUPPORTED),
      entry("", "c", {}, Verdict::UNSUPPORTED)}},
    {"args number and null", "entries:\n  - {receiver: R, member: m, args: [1, null, 0x1F, \"x\"]}\n",
     {entry("R", "m", {"1", "null", "31", "x"}, Verdict::UNSUPPORTED)}},
    {"scalar args give none", "entries:\n  - {receiver: R, member: m, args: filter}\n",
     {entry("R", "m", {}, Verdict::UNSUPPORTED)}},
    {"no receiver", "entries:\n  - {member: find, verdict: supported}\n", {entry("", "find", {}, Verdict::SUPPORTED)}},
    {"non map elements skipped",
     "entries:\n  - plain\n  - [a, b]\n  -\n  - {member: m, ref: crud, note: n, extra: 1}\n",
     {{"", "m", {}, Verdict::UNSUPPORTED, "crud", "n"}}},
    {"scalars in text form", "entries:\n  - {receiver: yes, member: 1:30, verdict: true}\n",
     {entry("true", "90", {}, Verdict::UNSUPPORTED)}},
    {"entries as a map", "entries: {receiver: R, member: m}\n", {}},
    {"entries absent", "version: 1\n", {}},
    {"empty document", "", {}},
    {"comments only", "# nothing here\r\n", {}},
};

class CodebookParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CodebookParse, Entries) {
  const ParseCase& c = GetParam();
  EXPECT_EQ(PrdCodebook::parse(c.text).entries(), c.entries);
}

INSTANTIATE_TEST_SUITE_P(Texts, CodebookParse, ::testing::ValuesIn(kParseCases),
                         testnames::namedAfter(kParseCases, parseCaseName));

TEST(PrdCodebookTest, UnreadableTextsFail) {
  // In turn: a list as root, a scalar as root, an unclosed bracket, and two documents in one text.
  // An empty text is different, as the table above accepts it.
  for (const char* text : {"- a\n- b\n", "just text\n", "entries: [\n", "a: 1\n---\nb: 2\n"}) {
    try {
      PrdCodebook::parse(text);
      // Reached only when parse returns normally. The failure is not fatal, so the remaining texts
      // still run.
      ADD_FAILURE() << text;
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(failure.kind(), "YAMLException") << text;
    }
  }
}

}  // namespace
}  // namespace tolvane::check::vsa
