#include <gtest/gtest.h>

#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "PyTestSupport.h"
#include "TestNames.h"
#include "check/antlr/ThreadCaches.h"

namespace tolvane::check::antlr::python {
namespace {

using Tokens = std::vector<std::string>;

// Every token up to and with the end of input, as NAME:text; NEWLINE, INDENT, DEDENT and
// EOF by name alone, UNKNOWN_CHAR as "?".
Tokens tokensOf(antlr4::CharStream& input, bool threadCaches = false) {
  Python3Lexer lexer(&input);
  if (threadCaches) useThreadCaches(lexer);
  antlr4::CommonTokenStream stream(&lexer);
  stream.fill();
  Tokens out;
  for (auto* token : stream.getTokens()) {
    std::string name = testing::symbolOf(lexer, token);
    switch (token->getType()) {
      case Python3Lexer::NEWLINE:
      case Python3Lexer::INDENT:
      case Python3Lexer::DEDENT:
      case antlr4::Token::EOF:
        out.push_back(name);
        break;
      case Python3Lexer::UNKNOWN_CHAR:
        out.push_back("?");
        break;
      default:
        out.push_back(name + ":" + token->getText());
    }
  }
  return out;
}

Tokens utf16Tokens(const std::string& text) {
  Utf16CharStream input(text);
  return tokensOf(input);
}

Tokens codePointTokens(const std::string& text) {
  antlr4::ANTLRInputStream input(text);
  return tokensOf(input);
}

struct LexCase {
  const char* what;
  const char* text;
  Tokens expected;
};

void PrintTo(const LexCase& c, std::ostream* out) { *out << testnames::literal(c.text); }
std::string describe(const LexCase& c) { return c.what; }
using testnames::namedAfter;

class LexerTokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTokens, OverUtf16Units) { EXPECT_EQ(utf16Tokens(GetParam().text), GetParam().expected); }

// The parse services lex on caches of the thread's own, which keep the edges that ask
// NEWLINE's predicate: the blanks that open an input and those after a word take the same
// edge with different answers, and every case of the tables meets the edges the ones
// before it left.
TEST_P(LexerTokens, OnTheThreadsCachesTwice) {
  for (int round = 0; round < 2; ++round) {
    Utf16CharStream input(GetParam().text);
    EXPECT_EQ(tokensOf(input, true), GetParam().expected) << round;
  }
}

const LexCase kLayout[] = {
    {"empty input", "", {"EOF"}},
    {"no final line break", "x = 1", {"NAME:x", "ASSIGN:=", "NUMBER:1", "EOF"}},
    {"open block at the end",
     "if a:\n    b",
     {"IF:if", "NAME:a", "COLON::", "NEWLINE", "INDENT", "NAME:b", "NEWLINE", "DEDENT", "EOF"}},
    {"two final line breaks", "x\n\n", {"NAME:x", "NEWLINE", "NEWLINE", "EOF"}},
    {"three final line breaks", "x\n\n\n", {"NAME:x", "NEWLINE", "NEWLINE", "EOF"}},
    // A last line of blanks alone opens no block and closes the open ones, whether a line
    // break ends it or not.
    {"final line of blanks", "x\n   ", {"NAME:x", "NEWLINE", "EOF"}},
    {"final line of blanks and a line break", "x\n   \n", {"NAME:x", "NEWLINE", "NEWLINE", "EOF"}},
    {"final line of blanks after a block",
     "if a:\n    b\n    \n",
     {"IF:if", "NAME:a", "COLON::", "NEWLINE", "INDENT", "NAME:b", "NEWLINE", "DEDENT", "NEWLINE", "EOF"}},
    {"final line of blanks wider than the block",
     "if a:\n    b\n        ",
     {"IF:if", "NAME:a", "COLON::", "NEWLINE", "INDENT", "NAME:b", "NEWLINE", "DEDENT", "EOF"}},
    {"input of blanks alone", "   \n", {"NEWLINE", "NEWLINE", "EOF"}},
    {"indented first line", "  x\n", {"NEWLINE", "INDENT", "NAME:x", "NEWLINE", "DEDENT", "EOF"}},
    {"first line of blanks only", "  \nx\n", {"NEWLINE", "NAME:x", "NEWLINE", "EOF"}},
    {"tab after four blanks is eight",
     "if a:\n    \tb\n        c\n",
     {"IF:if", "NAME:a", "COLON::", "NEWLINE", "INDENT", "NAME:b", "NEWLINE", "NAME:c", "NEWLINE", "DEDENT", "EOF"}},
    {"dedent to an unknown width",
     "if a:\n    if b:\n        c\n      d\n      e\n",
     {"IF:if",   "NAME:a",  "COLON::", "NEWLINE", "INDENT",  "IF:if",  "NAME:b",
      "COLON::", "NEWLINE", "INDENT",  "NAME:c",  "NEWLINE", "DEDENT", "NAME:d",
      "NEWLINE", "INDENT",  "NAME:e",  "NEWLINE", "DEDENT",  "DEDENT", "EOF"}},
    {"line break inside brackets",
     "f(a,\n    b)\n[\n]\n{\n}\n",
     {"NAME:f", "OPEN_PAREN:(", "NAME:a", "COMMA:,", "NAME:b", "CLOSE_PAREN:)", "NEWLINE", "OPEN_BRACK:[",
      "CLOSE_BRACK:]", "NEWLINE", "OPEN_BRACE:{", "CLOSE_BRACE:}", "NEWLINE", "EOF"}},
    {"unmatched closing bracket",
     ")\n(\n  )\n",
     {"CLOSE_PAREN:)", "NEWLINE", "OPEN_PAREN:(", "NEWLINE", "INDENT", "CLOSE_PAREN:)", "NEWLINE", "DEDENT", "EOF"}},
    {"comment and blank lines",
     "if a:\n    b\n  # c\n\n    d\n",
     {"IF:if", "NAME:a", "COLON::", "NEWLINE", "INDENT", "NAME:b", "NEWLINE", "NAME:d", "NEWLINE", "DEDENT", "EOF"}},
    {"line join", "x = 1 + \\\n    2\n", {"NAME:x", "ASSIGN:=", "NUMBER:1", "ADD:+", "NUMBER:2", "NEWLINE", "EOF"}},
    {"backslash before other text", "a \\ b\n", {"NAME:a", "?", "NAME:b", "NEWLINE", "EOF"}},
    {"form feed breaks a line", "a \f b\n", {"NAME:a", "NEWLINE", "INDENT", "NAME:b", "NEWLINE", "DEDENT", "EOF"}},
    {"form feed line is blank",
     "if a:\n    b\n\f    c\n",
     {"IF:if", "NAME:a", "COLON::", "NEWLINE", "INDENT", "NAME:b", "NEWLINE", "NAME:c", "NEWLINE", "DEDENT", "EOF"}},
    {"comment ends before form feed", "a # c\fb\n", {"NAME:a", "NEWLINE", "NAME:b", "NEWLINE", "EOF"}},
    {"lone carriage return", "a\rb\r\nc\n", {"NAME:a", "NEWLINE", "NAME:b", "NEWLINE", "NAME:c", "NEWLINE", "EOF"}},
};
INSTANTIATE_TEST_SUITE_P(Layout, LexerTokens, ::testing::ValuesIn(kLayout), namedAfter(kLayout, describe));

const LexCase kWords[] = {
    {"keywords and names",
     "if iff If match matches _ __init__ case type",
     {"IF:if", "NAME:iff", "NAME:If", "MATCH:match", "NAME:matches", "UNDERSCORE:_", "NAME:__init__", "CASE:case",
      "NAME:type", "EOF"}},
    {"operators by longest match",
     "... .. .... -> **= <> != ! := $ ? `",
     {"ELLIPSIS:...", "DOT:.", "DOT:.", "ELLIPSIS:...", "DOT:.", "ARROW:->", "POWER_ASSIGN:**=", "NOT_EQ_1:<>",
      "NOT_EQ_2:!=", "?", "COLONEQUAL::=", "?", "?", "?", "EOF"}},
    {"assignment expression", "x := 1", {"NAME:x", "COLONEQUAL::=", "NUMBER:1", "EOF"}},
    {"colon and equals apart",
     "x: = 1 x:=1",
     {"NAME:x", "COLON::", "ASSIGN:=", "NUMBER:1", "NAME:x", "COLONEQUAL::=", "NUMBER:1", "EOF"}},
    {"numbers",
     "0XFF 0o17 0b101 1. .5 1e-5 1.5J 1.e5 00 7j",
     {"NUMBER:0XFF", "NUMBER:0o17", "NUMBER:0b101", "NUMBER:1.", "NUMBER:.5", "NUMBER:1e-5", "NUMBER:1.5J",
      "NUMBER:1.e5", "NUMBER:00", "NUMBER:7j", "EOF"}},
    {"digit separators",
     "1_000 0_0 0x_ff_FF 0O_1_7 0b_1_0 1_0.0_1 .5_5 1_0. 1e1_0 1.5E-1_0 1_0j 1_0.5_0J",
     {"NUMBER:1_000", "NUMBER:0_0", "NUMBER:0x_ff_FF", "NUMBER:0O_1_7", "NUMBER:0b_1_0", "NUMBER:1_0.0_1",
      "NUMBER:.5_5", "NUMBER:1_0.", "NUMBER:1e1_0", "NUMBER:1.5E-1_0", "NUMBER:1_0j", "NUMBER:1_0.5_0J", "EOF"}},
    // One '_' between two digits or after a base prefix, none at the end or before a point.
    {"numbers that fall apart",
     "1__0 1_ 0_7 0x 0x_ 1e 1_e5 1._5 0777",
     {"NUMBER:1", "NAME:__0", "NUMBER:1", "UNDERSCORE:_", "NUMBER:0", "NAME:_7", "NUMBER:0", "NAME:x", "NUMBER:0",
      "NAME:x_", "NUMBER:1", "NAME:e", "NUMBER:1", "NAME:_e5", "NUMBER:1.", "NAME:_5", "NUMBER:0", "NUMBER:777",
      "EOF"}},
    {"string prefixes",
     "'it\\'s' rb'\\x00' f'{x!r}' Rb\"x\" BR'x' fR'x' u'x' ur'x' bu'x'",
     {"STRING:'it\\'s'", "STRING:rb'\\x00'", "STRING:f'{x!r}'", "STRING:Rb\"x\"", "STRING:BR'x'", "STRING:fR'x'",
      "STRING:u'x'", "NAME:ur", "STRING:'x'", "NAME:bu", "STRING:'x'", "EOF"}},
    {"template string prefixes",
     "t'x' T\"x\" tr'x' Rt'x' t'''x''' tb'x' ft'x'",
     {"STRING:t'x'", "STRING:T\"x\"", "STRING:tr'x'", "STRING:Rt'x'", "STRING:t'''x'''", "NAME:tb", "STRING:'x'",
      "NAME:ft", "STRING:'x'", "EOF"}},
    {"long string over three lines", "'''a\n''b\nc''' x", {"STRING:'''a\n''b\nc'''", "NAME:x", "EOF"}},
    {"string continued over a line break", "'a\\\n   b'", {"STRING:'a\\\n   b'", "EOF"}},
    {"bytes hold ASCII only", "b'\xC3\xA9'", {"NAME:b", "STRING:'\xC3\xA9'", "EOF"}},
    {"short bytes may hold a form feed", "b'\f' '\f'", {"STRING:b'\f'", "?", "NEWLINE", "?", "EOF"}},
    {"unterminated short string", "'abc", {"?", "NAME:abc", "EOF"}},
    {"unterminated long string", "\"\"\"abc", {"STRING:\"\"", "?", "NAME:abc", "EOF"}},
    {"middle dot inside a name",
     "a\xC2\xB7"
     "b \xC2\xB7"
     "a",
     {"NAME:a\xC2\xB7"
      "b",
      "?", "NAME:a", "EOF"}},
    {"Other_ID_Start starts a name", "\xE2\x84\x98x", {"NAME:\xE2\x84\x98x", "EOF"}},
    {"letter newer than Unicode 13", "\xE0\xA1\xB0", {"?", "EOF"}},
    {"character above U+FFFF is two units",
     "\xF0\xA0\x80\x80 '\xF0\xA0\x80\x80'",
     {"?", "?", "STRING:'\xF0\xA0\x80\x80'", "EOF"}},
};
INSTANTIATE_TEST_SUITE_P(Words, LexerTokens, ::testing::ValuesIn(kWords), namedAfter(kWords, describe));

// The string scan runs the lexer alone over code points, where a character above U+FFFF
// is one character and the identifier sets reach beyond the first plane.
TEST(LexerOverCodePoints, SupplementaryCharactersAreOneEach) {
  // U+20000 and U+3134A are letters of Unicode 13.0, U+1E290 a letter of 14.0.
  EXPECT_EQ(codePointTokens("\xF0\xA0\x80\x80 \xF0\xB1\x8D\x8A \xF0\x9E\x8A\x90"),
            (Tokens{"NAME:\xF0\xA0\x80\x80", "NAME:\xF0\xB1\x8D\x8A", "?", "EOF"}));
  EXPECT_EQ(codePointTokens("s = 'a\xF0\x9F\x98\x80'\n"),
            (Tokens{"NAME:s", "ASSIGN:=", "STRING:'a\xF0\x9F\x98\x80'", "NEWLINE", "EOF"}));
}

struct Placed {
  std::string name;
  long start;
  long stop;
  std::size_t line;
  std::size_t column;
  bool operator==(const Placed&) const = default;
};

void PrintTo(const Placed& p, std::ostream* out) {
  *out << p.name << "[" << p.start << ".." << p.stop << " " << p.line << ":" << p.column << "]";
}

std::vector<Placed> placed(const std::string& text) {
  Utf16CharStream input(text);
  Python3Lexer lexer(&input);
  antlr4::CommonTokenStream stream(&lexer);
  stream.fill();
  std::vector<Placed> out;
  for (auto* token : stream.getTokens()) {
    // Indexes are unsigned; the runtime's EOF of an empty input stops at -1.
    out.push_back({testing::symbolOf(lexer, token), static_cast<long>(token->getStartIndex()),
                   static_cast<long>(token->getStopIndex()), token->getLine(), token->getCharPositionInLine()});
  }
  return out;
}

TEST(LexerPositions, WorkedExample) {
  EXPECT_EQ(placed("if a:\n    b\nc\n"), (std::vector<Placed>{{"IF", 0, 1, 1, 0},
                                                              {"NAME", 3, 3, 1, 3},
                                                              {"COLON", 4, 4, 1, 4},
                                                              {"NEWLINE", 9, 9, 2, 4},
                                                              {"INDENT", 6, 9, 2, 4},
                                                              {"NAME", 10, 10, 2, 4},
                                                              {"NEWLINE", 11, 11, 3, 0},
                                                              {"DEDENT", 11, 11, 2, 0},
                                                              {"NAME", 12, 12, 3, 0},
                                                              {"NEWLINE", 13, 13, 4, 0},
                                                              {"EOF", 14, 13, 4, 0}}));
}

TEST(LexerPositions, SynthesizedTokens) {
  EXPECT_EQ(placed(""), (std::vector<Placed>{{"EOF", 0, -1, 1, 0}}));
  // Two levels closed by one line break: both DEDENTs on the line of the token before it.
  auto closing = placed("if a:\n  if b:\n    c\nd\n");
  ASSERT_EQ(closing.size(), 17u);
  EXPECT_EQ(closing[11], (Placed{"NEWLINE", 19, 19, 4, 0}));
  EXPECT_EQ(closing[12], (Placed{"DEDENT", 19, 19, 3, 0}));
  EXPECT_EQ(closing[13], (Placed{"DEDENT", 19, 19, 3, 0}));
  // The end of input closes an open block: NEWLINE, DEDENT and EOF on the last character.
  auto open = placed("if a:\n    b");
  ASSERT_EQ(open.size(), 9u);
  EXPECT_EQ(open[6], (Placed{"NEWLINE", 10, 10, 2, 5}));
  EXPECT_EQ(open[7], (Placed{"DEDENT", 10, 10, 2, 5}));
  EXPECT_EQ(open[8], (Placed{"EOF", 6, 10, 2, 5}));
}

// The EOF made at the end of an input under five characters would start before index 0.
TEST(LexerPositions, ShortInputEndOfFileStartsAtZero) {
  Utf16CharStream input(" x");
  Python3Lexer lexer(&input);
  antlr4::CommonTokenStream stream(&lexer);
  stream.fill();
  auto* eof = stream.getTokens().back();
  ASSERT_EQ(eof->getType(), antlr4::Token::EOF);
  EXPECT_EQ(eof->getStartIndex(), 0u);
  EXPECT_EQ(eof->getStopIndex(), 1u);
  EXPECT_EQ(eof->getText(), " x");
  EXPECT_EQ(Python3LexerBase::getIndentationCount("\t"), 8);
  EXPECT_EQ(Python3LexerBase::getIndentationCount("    \t"), 8);
  EXPECT_EQ(Python3LexerBase::getIndentationCount("\t "), 9);
  EXPECT_EQ(Python3LexerBase::getIndentationCount("        "), 8);
}

// The first-line predicate is placed after the first blank; it still holds only for a
// token that began at index 0, also inside a string that opens the input.
TEST(LexerPredicatePlacement, SameTokensAsAtTheStartOfInput) {
  EXPECT_EQ(utf16Tokens("'\\  x'\n  y\n"),
            (Tokens{"STRING:'\\  x'", "NEWLINE", "INDENT", "NAME:y", "NEWLINE", "DEDENT", "EOF"}));
  EXPECT_EQ(utf16Tokens("\t x\n"), (Tokens{"NEWLINE", "INDENT", "NAME:x", "NEWLINE", "DEDENT", "EOF"}));
  EXPECT_EQ(utf16Tokens("x  y\n"), (Tokens{"NAME:x", "NAME:y", "NEWLINE", "EOF"}));
}

// Lexers on several threads at once share one set of states: each thread, starting at
// another case, gets every case's tokens, and threads that come later lex the same texts
// from the states the first ones made, adding none.
TEST(LexerSharedStates, ThreadsAtOnceGetTheTokensAndAddEachStateOnce) {
  std::vector<const LexCase*> cases;
  for (const LexCase& c : kLayout) cases.push_back(&c);
  for (const LexCase& c : kWords) cases.push_back(&c);
  Utf16CharStream probe("");
  Python3Lexer probeLexer(&probe);
  SharedLexerCaches& shared = sharedLexerCaches(probeLexer.getATN());
  auto states = [&shared] {
    std::shared_lock<PredictionLock> guard(shared.lock);
    std::size_t count = 0;
    for (const auto& dfa : shared.decisionToDFA) {
      std::set<int> numbers;
      for (const auto* state : dfa.states) numbers.insert(state->stateNumber);
      EXPECT_EQ(numbers.size(), dfa.states.size());
      if (!numbers.empty()) {
        EXPECT_EQ(static_cast<std::size_t>(*numbers.rbegin()), dfa.states.size() - 1);
      }
      count += dfa.states.size();
    }
    return count;
  };
  auto round = [&cases] {
    constexpr std::size_t kThreads = 6;
    std::vector<std::thread> threads;
    std::vector<std::vector<std::string>> wrong(kThreads);
    for (std::size_t t = 0; t < kThreads; ++t) {
      threads.emplace_back([&cases, &wrong, t] {
        for (std::size_t i = 0; i < cases.size(); ++i) {
          const LexCase& c = *cases[(i + t * 7) % cases.size()];
          Utf16CharStream input(c.text);
          if (tokensOf(input, true) != c.expected) wrong[t].push_back(c.what);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    for (std::size_t t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], std::vector<std::string>{}) << t;
  };
  round();
  const std::size_t made = states();
  EXPECT_GT(made, 0u);
  round();
  EXPECT_EQ(states(), made);
}

}  // namespace
}  // namespace tolvane::check::antlr::python
