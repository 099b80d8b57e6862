#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TinyLexer.h"
#include "check/antlr/CompactTokens.h"
#include "check/antlr/Utf16CharStream.h"

namespace {

using tolvane::check::antlr::CompactToken;
using tolvane::check::antlr::CompactTokenLexer;
using tolvane::check::antlr::Utf16CharStream;
using tolvane::test::tiny::TinyLexer;

// Every field a reader asks of a token, and its printed form.
std::string described(const antlr4::Token& token) {
  return std::to_string(token.getType()) + " " + std::to_string(token.getLine()) + ":" +
         std::to_string(token.getCharPositionInLine()) + " ch" + std::to_string(token.getChannel()) + " #" +
         std::to_string(token.getTokenIndex()) + " " + std::to_string(token.getStartIndex()) + "-" +
         std::to_string(token.getStopIndex()) + " '" + token.getText() + "' " + token.toString() +
         (token.getInputStream() ? " input" : "") + (token.getTokenSource() ? " source" : "");
}

template <class Lexer>
std::vector<std::string> lexed(const std::string& text, std::size_t* compact = nullptr) {
  Utf16CharStream input(text);
  Lexer lexer(&input);
  lexer.removeErrorListeners();
  antlr4::CommonTokenStream stream(&lexer);
  stream.fill();
  std::vector<std::string> tokens;
  for (antlr4::Token* token : stream.getTokens()) {
    tokens.push_back(described(*token));
    if (compact && dynamic_cast<CompactToken*>(token)) ++*compact;
  }
  return tokens;
}

// The compact lexer's tokens read as the runtime's, field by field and printed: white space
// off the default channel, lines and columns after line ends, text beyond ASCII and past
// U+FFFF (two units), characters no rule takes, the end of input.
TEST(CompactTokens, ReadAsTheRuntimesTokens) {
  const std::vector<std::string> texts{
      "f(a, \"b c\")\n",
      "\xEF\xBB\xBFname\n\n  x\t(\xC3\xA9t\xC3\xA9, \"\xF0\x9F\x98\x80\")",
      "a # b\n$$",
      "",
  };
  for (const std::string& text : texts) {
    std::size_t compact = 0;
    EXPECT_EQ(lexed<CompactTokenLexer<TinyLexer>>(text, &compact), lexed<TinyLexer>(text)) << text;
    if (!text.empty()) {
      EXPECT_GT(compact, 0u) << text;  // the end of input keeps the runtime's token
    }
  }
}

// A text set later is the token's own, and every other field stays as set.
TEST(CompactTokens, KeepWhatIsSetLater) {
  Utf16CharStream input(std::string("abc def\n"));
  CompactToken token(nullptr, &input, CompactToken::Fields{3, 0, 4, 6, 1, 4});
  EXPECT_EQ(token.getText(), "def");
  token.setText("made");
  token.setType(antlr4::Token::EOF);
  token.setChannel(antlr4::Token::HIDDEN_CHANNEL);
  token.setLine(7);
  token.setCharPositionInLine(2);
  token.setTokenIndex(9);
  antlr4::CommonToken expected(antlr4::Token::EOF, "made");
  expected.setChannel(antlr4::Token::HIDDEN_CHANNEL);
  expected.setLine(7);
  expected.setCharPositionInLine(2);
  expected.setTokenIndex(9);
  expected.setStartIndex(4);
  expected.setStopIndex(6);
  EXPECT_EQ(described(token), described(expected) + " input");
}

}  // namespace
