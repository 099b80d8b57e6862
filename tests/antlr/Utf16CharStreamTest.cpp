/*
 * Checks how a UTF-8 text reads once it is a stream of UTF-16 units: sizes, columns and intervals
 * count units, while the texts handed back are UTF-8 again. The first tests look at decoding,
 * alone and through a lexer. The middle ones compact the stream, then compare it with a text or
 * let it read from an equal one kept by the caller. The last drives the whole path from stream
 * through lexer and token stream to a parse tree.
 */
#include <gtest/gtest.h>

#include "TinyLexer.h"
#include "TinyParser.h"
#include "check/antlr/Utf16CharStream.h"

namespace {

using tolvane::check::antlr::Utf16CharStream;
using tolvane::test::tiny::TinyLexer;
using tolvane::test::tiny::TinyParser;

struct Lexed {
  std::vector<std::string> texts;
  std::vector<size_t> columns;
};

// Fills both vectors in step, so one index gives a token's text and its column. Tokens off channel
// 0 and the end of input are skipped and take no index.
Lexed lex(const std::string& text) {
  Utf16CharStream input(text);
  TinyLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  tokens.fill();
  Lexed out;
  for (auto* token : tokens.getTokens()) {
    if (token->getChannel() != 0 || token->getType() == antlr4::Token::EOF) continue;
    out.texts.push_back(token->getText());
    out.columns.push_back(token->getCharPositionInLine());
  }
  return out;
}

TEST(Utf16CharStream, ColumnsCountUtf16UnitsAndTextsComeBackAsUtf8) {
  // U+1D49C (MATHEMATICAL SCRIPT CAPITAL A) takes two UTF-16 units, é one.
  Lexed lexed = lex("f(\xF0\x9D\x92\x9C, \xC3\xA9x)");
  ASSERT_EQ(lexed.texts.size(), 6u);
  EXPECT_EQ(lexed.texts[2], "\xF0\x9D\x92\x9C");
  // Units run f 0, ( 1, the pair 2 and 3, comma 4, space 5, so the last word starts at 6.
  EXPECT_EQ(lexed.columns[2], 2u);
  EXPECT_EQ(lexed.columns[3], 4u);  // the comma after the surrogate pair
  EXPECT_EQ(lexed.texts[4], "\xC3\xA9x");
  EXPECT_EQ(lexed.columns[4], 6u);
}

TEST(Utf16CharStream, KeepsByteOrderMarkAsFirstUnit) {
  Utf16CharStream input("\xEF\xBB\xBFx");
  // The mark's three bytes become one unit, and x is the second.
  EXPECT_EQ(input.size(), 2u);
  EXPECT_EQ(input.LA(1), 0xFEFFu);
}

TEST(Utf16CharStream, LoneSurrogateTextReadsAsReplacementCharacter) {
  Utf16CharStream input("\xF0\x9D\x92\x9C");
  // Interval ends are inclusive, so 0 to 0 cuts the pair in half; the lone half comes back as
  // U+FFFD, and 0 to 1 gives the whole character.
  EXPECT_EQ(input.getText(antlr4::misc::Interval(ssize_t(0), ssize_t(0))), "\xEF\xBF\xBD");
  EXPECT_EQ(input.getText(antlr4::misc::Interval(ssize_t(0), ssize_t(1))), "\xF0\x9D\x92\x9C");
}

TEST(Utf16CharStream, ReadsAsTheTextItWasMadeOfOnceCompactedAndAscii) {
  struct Case {
    const char* name;
    std::string input;
    std::string text;
    bool compact;
    bool readsAs;
  };
  const Case cases[] = {
      {"same text", "a = 1\n", "a = 1\n", true, true},
      {"text without its final line feed", "a = 1\n", "a = 1", true, true},
      {"empty text", "\n", "", true, true},
      {"other text", "a = 1\n", "a = 2\n", true, false},
      {"text with one line feed more", "a\n", "a\n\n", true, false},
      {"text that lacks more than the line feed", "a = 1\n", "a =", true, false},
      {"not yet compacted", "a\n", "a\n", false, false},
      {"not ascii", "\xC3\xA9\n", "\xC3\xA9\n", true, false},
  };
  for (const Case& c : cases) {
    Utf16CharStream input(c.input);
    if (c.compact) input.compact();
    EXPECT_EQ(input.readsAs(c.text), c.readsAs) << c.name;
  }
}

TEST(Utf16CharStream, ReadsItsTextFromAnEqualOneKeptElsewhere) {
  std::string kept = "x = \"y\"\n";
  Utf16CharStream input(kept);
  input.compact();
  // From here the stream depends on the caller's string, which is declared first and so outlives
  // it.
  input.readFrom(kept);
  EXPECT_EQ(input.getText(antlr4::misc::Interval(ssize_t(4), ssize_t(6))), "\"y\"");
  EXPECT_EQ(input.toString(), kept);
  EXPECT_EQ(input.size(), kept.size());
  EXPECT_TRUE(input.readsAs(kept));
  // What it reads is the kept text itself, not a copy of it.
  kept[5] = 'Y';
  EXPECT_EQ(input.getText(antlr4::misc::Interval(ssize_t(4), ssize_t(6))), "\"Y\"");
  // A text that differs is not taken: the stream keeps reading its own.
  Utf16CharStream other(kept);
  other.compact();
  // Same length as the kept text, so only comparing the contents can tell the two apart.
  const std::string different = "x = \"z\"\n";
  other.readFrom(different);
  EXPECT_EQ(other.toString(), kept);
}

TEST(Utf16CharStream, ReadsTheLineFeedItWasParsedWithAfterAKeptTextWithoutOne) {
  // The parse adds the final line feed a file lacks; the file's text is kept without it.
  std::string kept = "x = 1";
  Utf16CharStream input(kept + "\n");
  input.compact();
  input.readFrom(kept);
  EXPECT_EQ(input.size(), kept.size() + 1);
  EXPECT_EQ(input.toString(), "x = 1\n");
  // Unit 4 is the last of the kept text and unit 5 the added line feed, so this interval spans
  // both.
  EXPECT_EQ(input.getText(antlr4::misc::Interval(ssize_t(4), ssize_t(5))), "1\n");
  EXPECT_EQ(input.getText(antlr4::misc::Interval(ssize_t(5), ssize_t(5))), "\n");
  EXPECT_EQ(input.getText(antlr4::misc::Interval(ssize_t(0), ssize_t(0))), "x");
  EXPECT_TRUE(input.readsAs(kept));
  EXPECT_TRUE(input.readsAs(kept + "\n"));
  EXPECT_FALSE(input.readsAs("x = 1\n\n"));
  EXPECT_FALSE(input.readsAs("x = "));
  kept[4] = '2';
  EXPECT_EQ(input.getText(antlr4::misc::Interval(ssize_t(4), ssize_t(5))), "2\n");
}

TEST(GeneratedGrammar, ParsesNestedCallsIntoTree) {
  Utf16CharStream input("f(g(a), \"s\")\n");
  TinyLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  TinyParser parser(&tokens);
  auto* file = parser.file();
  EXPECT_EQ(parser.getNumberOfSyntaxErrors(), 0u);
  // Only the outer call is a direct child of the file; g(a) hangs below the first argument.
  ASSERT_EQ(file->call().size(), 1u);
  auto* call = file->call(0);
  // The space after the comma is gone, because the tree's text joins only the tokens the parser
  // took.
  EXPECT_EQ(call->getText(), "f(g(a),\"s\")");
  ASSERT_EQ(call->arg().size(), 2u);
  EXPECT_NE(call->arg(0)->call(), nullptr);
  EXPECT_EQ(call->arg(1)->getStart()->getCharPositionInLine(), 8u);
}

}  // namespace
