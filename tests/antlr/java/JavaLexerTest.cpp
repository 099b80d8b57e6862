/*
 * Checks the token names, texts, channels, positions and errors the Java lexer produces for short
 * snippets. The table rows and the hidden-channel test go through lex(), which drains a lexer into
 * plain strings. The tests on positions, the byte order mark, surrogates and the end of input
 * build their own stream and lexer because they look at token objects. A lexer keeps a pointer to
 * its stream, so the stream is declared first wherever the two are paired.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JavaGrammarSupport.h"
#include "TestNames.h"

namespace tolvane::check::antlr::java::test {
namespace {

// Holds copies only, so a result stays valid after the stream and lexer inside lex() are gone.
// Splitting by channel loses how visible and hidden tokens interleave; each list keeps its own
// source order.
struct Lexed {
  std::vector<std::string> tokens;  // "SYMBOL text" of each default-channel token
  std::vector<std::string> hidden;  // symbolic names of the hidden ones
  std::vector<std::string> errors;
};

Lexed lex(const std::string& text) {
  Utf16CharStream input(text);
  JavaLexer lexer(&input);
  RecordingListener listener;
  // Drops the runtime's default console listener, so errors reach only the recorder.
  lexer.removeErrorListeners();
  lexer.addErrorListener(&listener);
  Lexed out;
  const antlr4::dfa::Vocabulary& vocabulary = lexer.getVocabulary();
  // The end-of-file token stops the loop before it is recorded, so empty input gives three empty
  // lists.
  for (auto token = lexer.nextToken(); token->getType() != antlr4::Token::EOF; token = lexer.nextToken()) {
    std::string name = vocabulary.getSymbolicName(token->getType());
    if (token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) {
      // The text is kept beside the name to show where the input was cut: "08" gives
      // "DECIMAL_LITERAL 0" and "DECIMAL_LITERAL 8", not one literal.
      out.tokens.push_back(name + " " + token->getText());
    } else {
      out.hidden.push_back(name);
    }
  }
  // Copied only after the loop, since errors are reported while tokens are being pulled.
  out.errors = listener.errors;
  return out;
}

// Rows that leave out the last field expect no error. Tokens are still listed when one is
// expected, because the lexer reports a character it can't match, drops it and goes on.
struct LexCase {
  std::string input;
  std::vector<std::string> tokens;
  bool recognitionError = false;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LexCase; without it a failing row would print as raw bytes.
void PrintTo(const LexCase& c, std::ostream* out) {
  *out << testnames::literal(c.input) << (c.recognitionError ? " with a recognition error" : "");
}

std::string describe(const LexCase& c) { return c.input.empty() ? "empty input" : c.input; }

// Carries no state of its own; every row becomes a separate test, so one failing row doesn't hide
// the rest.
class LexerTable : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTable, Tokens) {
  const LexCase& c = GetParam();
  Lexed lexed = lex(c.input);
  EXPECT_EQ(lexed.tokens, c.tokens) << c.input;
  // Compares whether errors occurred, not how many: "a # b `" has two characters that fit no token
  // and still needs just the one flag.
  EXPECT_EQ(!lexed.errors.empty(), c.recognitionError) << c.input;
}

// clang-format off
const LexCase kJava[] = {
  // No shift tokens; the compound shift assignments are single tokens.
  LexCase{"a >> b", {"IDENTIFIER a", "GT >", "GT >", "IDENTIFIER b"}},
  LexCase{"x >>>= 2", {"IDENTIFIER x", "URSHIFT_ASSIGN >>>=", "DECIMAL_LITERAL 2"}},
  LexCase{"List<List<String>>", {"IDENTIFIER List", "LT <", "IDENTIFIER List", "LT <", "IDENTIFIER String",
                                 "GT >", "GT >"}},
  // Contextual words are keywords of their own; a longer identifier wins over a keyword.
  LexCase{"non-sealed", {"NON_SEALED non-sealed"}},
  LexCase{"non - sealed", {"IDENTIFIER non", "SUB -", "SEALED sealed"}},
  LexCase{"non-sealedX", {"NON_SEALED non-sealed", "IDENTIFIER X"}},
  LexCase{"record var yield module records", {"RECORD record", "VAR var", "YIELD yield", "MODULE module",
                                              "IDENTIFIER records"}},
  LexCase{"true null classes nullable", {"BOOL_LITERAL true", "NULL_LITERAL null", "IDENTIFIER classes",
                                         "IDENTIFIER nullable"}},
  // Integer literals.
  LexCase{"0 00 0_7 017L", {"DECIMAL_LITERAL 0", "OCT_LITERAL 00", "OCT_LITERAL 0_7", "OCT_LITERAL 017L"}},
  LexCase{"08", {"DECIMAL_LITERAL 0", "DECIMAL_LITERAL 8"}},
  LexCase{"1_000_000L", {"DECIMAL_LITERAL 1_000_000L"}},
  LexCase{"1_", {"DECIMAL_LITERAL 1", "IDENTIFIER _"}},
  LexCase{"0x", {"DECIMAL_LITERAL 0", "IDENTIFIER x"}},
  LexCase{"0xFF_FFL 0b1010", {"HEX_LITERAL 0xFF_FFL", "BINARY_LITERAL 0b1010"}},
  // Floating-point literals.
  LexCase{"1. .5 1e10 2f 1.5e-3d", {"FLOAT_LITERAL 1.", "FLOAT_LITERAL .5", "FLOAT_LITERAL 1e10",
                                    "FLOAT_LITERAL 2f", "FLOAT_LITERAL 1.5e-3d"}},
  LexCase{"1..2", {"FLOAT_LITERAL 1.", "FLOAT_LITERAL .2"}},
  LexCase{"1e", {"DECIMAL_LITERAL 1", "IDENTIFIER e"}},
  LexCase{"0x1.8p1", {"HEX_FLOAT_LITERAL 0x1.8p1"}},
  LexCase{"0x1.8", {"HEX_LITERAL 0x1", "FLOAT_LITERAL .8"}},
  // Character and string literals, escapes kept as written.
  LexCase{R"('a' '\n' '\'' '\u0041' '\uuu0041' '\101' '\u005cn' '\s')",
          {"CHAR_LITERAL 'a'", R"(CHAR_LITERAL '\n')", R"(CHAR_LITERAL '\'')", R"(CHAR_LITERAL '\u0041')",
           R"(CHAR_LITERAL '\uuu0041')", R"(CHAR_LITERAL '\101')", R"(CHAR_LITERAL '\u005cn')",
           R"(CHAR_LITERAL '\s')"}},
  LexCase{R"("a\sb")", {R"(STRING_LITERAL "a\sb")"}},
  LexCase{"''", {}, true},
  LexCase{"'ab'", {}, true},
  LexCase{R"("\q")", {}, true},
  LexCase{R"("a\u0022b")", {R"(STRING_LITERAL "a\u0022b")"}},
  LexCase{R"(\u0061)", {"IDENTIFIER u0061"}, true},
  LexCase{"\"abc\nd", {"IDENTIFIER d"}, true},
  // Text blocks: the opening quotes must end their line.
  LexCase{"\"\"\"\n  a \"\" b\n  \"\"\"", {"TEXT_BLOCK \"\"\"\n  a \"\" b\n  \"\"\""}},
  LexCase{"\"\"\"abc\"\"\"", {"STRING_LITERAL \"\"", "STRING_LITERAL \"abc\"", "STRING_LITERAL \"\""}},
  LexCase{"\"\"\"\n a \\\"\"\" b", {"TEXT_BLOCK \"\"\"\n a \\\"\"\"", "IDENTIFIER b"}},
  LexCase{"\"\"\"\nbody", {"STRING_LITERAL \"\"", "IDENTIFIER body"}, true},
  // Comments end at the first "*/"; an unclosed one leaves a DIV.
  LexCase{"/* a /* b */ c */", {"IDENTIFIER c", "MUL *", "DIV /"}},
  LexCase{"/* open", {"DIV /", "MUL *", "OPEN open"}},
  // Letters: '$', '_', anything above U+007F but a lone high surrogate; no categories consulted.
  LexCase{"$x _ x1$", {"IDENTIFIER $x", "IDENTIFIER _", "IDENTIFIER x1$"}},
  LexCase{"a\xC2\xA0" "b", {"IDENTIFIER a\xC2\xA0" "b"}},
  LexCase{"x\xEF\xBB\xBFy", {"IDENTIFIER x\xEF\xBB\xBFy"}},
  LexCase{"a \xEF\xBB\xBF" "b", {"IDENTIFIER a", "IDENTIFIER \xEF\xBB\xBF" "b"}},
  LexCase{"\xF0\x9D\x92\x9C" "1", {"IDENTIFIER \xF0\x9D\x92\x9C" "1"}},
  LexCase{"\xD9\xA3", {"IDENTIFIER \xD9\xA3"}},
  // White space: form feed yes, vertical tab no.
  LexCase{"a\fb", {"IDENTIFIER a", "IDENTIFIER b"}},
  LexCase{"a\vb", {"IDENTIFIER a", "IDENTIFIER b"}, true},
  LexCase{"a # b `", {"IDENTIFIER a", "IDENTIFIER b"}, true},
  LexCase{"", {}}
};
INSTANTIATE_TEST_SUITE_P(Java, LexerTable, ::testing::ValuesIn(kJava), testnames::namedAfter(kJava, describe));
// clang-format on

TEST(JavaLexer, HiddenChannelHoldsWhiteSpaceAndComments) {
  // The line comment stops before the line feed, which is why a last WS follows LINE_COMMENT. The
  // two WS in the middle are the blanks on either side of b.
  Lexed lexed = lex("a /* c */ b // d\n");
  EXPECT_EQ(lexed.tokens, (std::vector<std::string>{"IDENTIFIER a", "IDENTIFIER b"}));
  EXPECT_EQ(lexed.hidden, (std::vector<std::string>{"WS", "COMMENT", "WS", "WS", "LINE_COMMENT", "WS"}));
}

TEST(JavaLexer, ColumnsCountUtf16UnitsAndOnlyLineFeedsBreakLines) {
  // U+1D49C takes two UTF-16 units; a lone carriage return starts no line.
  Utf16CharStream input("\xF0\x9D\x92\x9C x\r y\n  z");
  JavaLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  tokens.fill();
  std::vector<std::string> positions;
  for (auto* token : tokens.getTokens()) {
    // fill() buffers the hidden tokens too, so white space has to be filtered out here; the
    // end-of-file token is on channel 0 and stays in.
    if (token->getChannel() != 0) continue;
    positions.push_back(token->getText() + "@" + std::to_string(token->getLine()) + ":" +
                        std::to_string(token->getCharPositionInLine()) + "[" +
                        std::to_string(token->getStartIndex()) + "]");
  }
  EXPECT_EQ(positions, (std::vector<std::string>{"\xF0\x9D\x92\x9C@1:0[0]", "x@1:3[3]", "y@1:6[6]", "z@2:2[10]",
                                                 "<EOF>@2:3[11]"}));
}

// At the start of the input the mark is hidden white space, while the table shows it as an
// identifier character after a letter or a blank. It still counts as one column, which puts the
// keyword at column 1.
TEST(JavaLexer, ByteOrderMarkAtStartIsWhiteSpaceAndKeepsItsColumn) {
  Utf16CharStream input("\xEF\xBB\xBFpackage p;");
  JavaLexer lexer(&input);
  auto bom = lexer.nextToken();
  EXPECT_EQ(bom->getType(), JavaLexer::WS);
  EXPECT_EQ(bom->getChannel(), antlr4::Token::HIDDEN_CHANNEL);
  auto keyword = lexer.nextToken();
  EXPECT_EQ(keyword->getType(), JavaLexer::PACKAGE);
  EXPECT_EQ(keyword->getCharPositionInLine(), 1u);
}

// Code units as given, lone surrogates included (UTF-8 text cannot carry them).
class UnitStream : public Utf16CharStream {
 public:
  // The base class is built from empty text and its buffer is then replaced. This has to happen
  // before a lexer reads from the stream, as it does when the constructor finishes first.
  explicit UnitStream(std::u32string units) : Utf16CharStream("") { _data = std::move(units); }
};

// The units are a at 0, the high surrogate at 1, b at 3, the low surrogate at 5 with x at 6, and
// the end at 7. Each hex escape stops at the blank or the x after it, as neither is a hex digit.
// All three words share type 129, so a change in the grammar's token numbering means updating the
// expected strings.
TEST(JavaLexer, LoneSurrogates) {
  UnitStream input(U"a\xD800 b \xDC00x");
  JavaLexer lexer(&input);
  RecordingListener listener;
  lexer.removeErrorListeners();
  lexer.addErrorListener(&listener);
  antlr4::CommonTokenStream tokens(&lexer);
  tokens.fill();
  std::vector<std::string> lexed;
  for (auto* token : tokens.getTokens()) {
    if (token->getChannel() != 0) continue;
    // The runtime's EOF is -1 held in an unsigned type, so printing it as a number would give a
    // huge value that depends on the platform.
    std::string type = token->getType() == antlr4::Token::EOF ? "EOF" : std::to_string(token->getType());
    lexed.push_back(type + "@" + std::to_string(token->getCharPositionInLine()));
  }
  // A lone high surrogate is no letter; a lone low one is.
  EXPECT_EQ(lexed, (std::vector<std::string>{"129@0", "129@3", "129@5", "EOF@7"}));
  // The single error belongs to the high surrogate at column 1; the low one starts a token and
  // reports nothing.
  EXPECT_EQ(listener.errors.size(), 1u);
}

// The second call asks a lexer that has already delivered its end, and must get EOF again.
TEST(JavaLexer, EndOfInputRepeats) {
  Utf16CharStream input("");
  JavaLexer lexer(&input);
  EXPECT_EQ(lexer.nextToken()->getType(), antlr4::Token::EOF);
  EXPECT_EQ(lexer.nextToken()->getType(), antlr4::Token::EOF);
}

}  // namespace
}  // namespace tolvane::check::antlr::java::test
