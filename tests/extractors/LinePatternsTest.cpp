// The hand-matched C# line patterns against the regular expressions they stand for:
// the same matches and groups, on chosen lines and on many made from the characters
// the patterns care about.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TestNames.h"
#include "check/extractors/dotnet/LinePatterns.h"
#include "check/platform/Regex.h"

namespace tolvane::check::extractors::dotnet {
namespace {

using platform::Matcher;
using platform::Pattern;

// Group 1 is set only when the type is written out. In "var x = 1" the first alternative matches
// and group 1 takes no part, while in "vars x = 1" that alternative fails at the "s" and group 1
// becomes "vars".
const Pattern& declarationPattern() {
  static const Pattern p = Pattern::compile(R"re((?:var|([\w.<>\[\]]+))\s+([\w]+)\s*=\s*(.+))re");
  return p;
}
const Pattern& constructionPattern() {
  // Both the argument list and the initializer are optional, so a bare "new A" matches. Blanks
  // after the type belong to the whole match even when neither part follows.
  static const Pattern p = Pattern::compile(R"re(new\s+([\w.<>\[\]]+)\s*(?:\(([^)]*)\))?\s*(?:\{([^}]*)\})?)re");
  return p;
}
const Pattern& callPattern() {
  // The arguments end at the first closing bracket. "x.Foo(a.Bar(1), 2)" gives "0-14 0-1 2-5
  // 6-13", and the search goes on after offset 14, so a.Bar is not reported as a call of its own.
  static const Pattern p = Pattern::compile(R"re(([\w.<>\[\]]+)\.([\w]+)(?:<[^>]*>)?\s*\(([^)]*)\))re");
  return p;
}

// "begin-end" of the match, then of each group ("-" for a group that took no part).
std::string spans(const Matcher& m) {
  // Call this only after a successful find(), because the whole match's offsets are dereferenced
  // unchecked.
  std::string out = std::to_string(*m.start()) + "-" + std::to_string(*m.end());
  for (int g = 1; g <= 3; ++g) {
    out += m.start(g) ? " " + std::to_string(*m.start(g)) + "-" + std::to_string(*m.end(g)) : " -";
  }
  return out;
}
std::string spans(const LineMatch& m) {
  std::string out = std::to_string(m.whole.begin) + "-" + std::to_string(m.whole.end);
  for (std::size_t g = 1; g <= 3; ++g) {
    out += m.groups[g] ? " " + std::to_string(m.groups[g]->begin) + "-" + std::to_string(m.groups[g]->end) : " -";
  }
  return out;
}

// Without all, only the first match is kept, to pair with declaration(), which yields at most one.
std::vector<std::string> byRegex(const Pattern& pattern, const std::string& line, bool all) {
  std::vector<std::string> out;
  Matcher m(pattern, line);
  while (m.find()) {
    out.push_back(spans(m));
    if (!all) break;
  }
  return out;
}

// which selects the pattern: 0 for declarations, 1 for constructions, any other value for calls.
std::vector<std::string> byScanner(int which, const std::string& line) {
  LineScanner scanner(line);
  std::vector<std::string> out;
  if (which == 0) {
    if (auto m = scanner.declaration()) out.push_back(spans(*m));
    return out;
  }
  // The loop body never changes from; moving through the line is left to the scanner calls, until
  // one returns nothing.
  std::size_t from = 0;
  while (auto m = which == 1 ? scanner.nextConstruction(from) : scanner.nextCall(from)) out.push_back(spans(*m));
  return out;
}

void expectSame(const std::string& line) {
  EXPECT_EQ(byScanner(0, line), byRegex(declarationPattern(), line, false)) << "declaration in " << line;
  EXPECT_EQ(byScanner(1, line), byRegex(constructionPattern(), line, true)) << "construction in " << line;
  EXPECT_EQ(byScanner(2, line), byRegex(callPattern(), line, true)) << "call in " << line;
}

struct Line {
  std::string name;
  std::string text;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Line.
void PrintTo(const Line& line, std::ostream* os) { *os << line.name; }

class LinePatternsAsRegex : public ::testing::TestWithParam<Line> {};

TEST_P(LinePatternsAsRegex, SameMatchesAndGroups) { expectSame(GetParam().text); }

// The sanitized names must stay distinct, since GoogleTest rejects duplicate test names. The
// literal after "\xA8" is split because "b" would otherwise be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Lines, LinePatternsAsRegex,
    ::testing::Values(
        Line{"unique index", "var options = new CreateIndexOptions { Unique = true };"},
        Line{"nested construction", "collection.Indexes.CreateOne(new CreateIndexModel<BsonDocument>(keys, "
                                    "new CreateIndexOptions { Unique = true }));"},
        Line{"generic call", "var c = db.GetCollection<BsonDocument>(\"c\").Aggregate().Match(filter);"},
        Line{"call in arguments", "x.Foo(a.Bar(1), 2)"},
        Line{"null conditional", "coll?.Aggregate()"},
        Line{"typed declaration", "IMongoCollection<BsonDocument> coll = db.GetCollection<BsonDocument>(\"c\");"},
        Line{"blank value", "var x =   "}, Line{"no value", "var x ="}, Line{"vars", "vars x = 1"},
        Line{"var member", "var.x y = 2"}, Line{"unclosed", "new CreateIndexOptions( new A( b.C( d.E("},
        Line{"renew", "renew Thing{ x }"}, Line{"generic without close", "a.b<c (d)"},
        Line{"terminator in value", "var x = a\xE2\x80\xA8" "b"}, Line{"terminator after blank", "var x = \xC2\x85"},
        Line{"vertical tab", "var\x0Bx\x0B=\x0B" "1 new\x0BA\x0B(\x0B)\x0B{\x0B}"},
        Line{"non ascii", "var caf\xC3\xA9 = new Caf\xC3\xA9(); x.\xC3\xA9t\xC3\xA9(1)"},
        Line{"dots only", "a..b.(c) ..x(y) a.(b)"}),
    [](const auto& info) { return testnames::sanitized(info.param.name); });

// Many short lines over the characters that steer the patterns.
TEST(LinePatterns, AgreeWithTheRegexOnMadeUpLines) {
  // "new" and "var" are whole pieces, as single random letters would rarely spell them.
  const std::string alphabet[] = {"new", "var", " ", "x", "Y", "_", "1", ".", "<", ">", "[", "]", "(", ")",
                                  "{", "}", "=", ";", "\t", "?"};
  // The fixed seed makes each run test the same lines, so a failure can be repeated.
  std::uint64_t state = 12345;
  auto next = [&] {
    // Unsigned overflow wraps, as this generator needs. The low bits of such a sequence repeat
    // quickly, so only the top 31 are used.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  for (int i = 0; i < 20000; ++i) {
    std::string line;
    // Zero pieces are possible, so the empty line is covered too.
    std::size_t pieces = next() % 16;
    for (std::size_t p = 0; p < pieces; ++p) line += alphabet[next() % std::size(alphabet)];
    expectSame(line);
    // EXPECT failures don't end the test, so this stops after the first line that differs.
    if (HasFailure()) break;
  }
}

TEST(LinePatterns, FirstOccurrencesOfManyTexts) {
  std::string line;
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) {
    // Only 70 of the 200 texts are distinct, so duplicates must each get the first offset. Some
    // are also prefixes of others, as "new A1" is of "new A10".
    texts.push_back("new A" + std::to_string(i % 70));
    line += texts.back() + " ";
  }
  texts.push_back("new A1");
  // This text crosses the join where the numbering wraps from 69 to 0.
  texts.push_back("A69 new A");
  texts.push_back(" ");
  // The views point into the strings of texts, so they are made after the last push_back; later
  // growth could leave them dangling.
  std::vector<std::string_view> views(texts.begin(), texts.end());
  std::vector<std::size_t> many = firstOccurrences(line, views);
  // This must be an ASSERT, because the loop below indexes many by the positions in texts.
  ASSERT_EQ(many.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(many[i], line.find(texts[i])) << texts[i];
  // Few texts take the plain search: the same answers.
  std::vector<std::string_view> few{"new A10", "A6 new", "new A1"};
  // With seven characters for each of the first ten entries, the expected offsets are 70, 46 and
  // 7.
  std::vector<std::size_t> plain = firstOccurrences(line, few);
  for (std::size_t i = 0; i < few.size(); ++i) EXPECT_EQ(plain[i], line.find(few[i])) << few[i];
}

}  // namespace
}  // namespace tolvane::check::extractors::dotnet
