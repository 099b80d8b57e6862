#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "check/antlr/SlimTokens.h"
#include "check/antlr/Utf16CharStream.h"

namespace {

using tolvane::check::antlr::SlimLeaf;
using tolvane::check::antlr::SlimTokens;
using tolvane::check::antlr::Utf16CharStream;

std::string described(const antlr4::Token* token) {
  return std::to_string(token->getType()) + " " + std::to_string(token->getLine()) + ":" +
         std::to_string(token->getCharPositionInLine()) + " ch" + std::to_string(token->getChannel()) + " #" +
         std::to_string(token->getTokenIndex()) + " " + std::to_string(token->getStartIndex()) + "-" +
         std::to_string(token->getStopIndex()) + " '" + token->getText() + "'";
}

struct Spec {
  Spec(std::size_t type, std::size_t line, std::size_t column, std::size_t start, std::size_t stop,
       std::size_t channel = antlr4::Token::DEFAULT_CHANNEL, std::string ownText = "")
      : type(type), line(line), column(column), start(start), stop(stop), channel(channel), ownText(std::move(ownText)) {}
  std::size_t type;
  std::size_t line, column, start, stop;
  std::size_t channel;
  std::string ownText;
};

// A leaf reads every field as the lexer's token did, whether its line, column and stop
// come from its start and length or from the file's table: a token on a line of its own
// after one that spans lines, one longer than a leaf's length holds, tokens whose line and
// column are not where their start is (as a lexer's made-up tokens are), one with a text of
// its own, the end of input.
TEST(SlimTokens, LeavesReadAsTheLexersTokens) {
  const std::string longWord(70000, 'w');
  const std::string text = "a bb\n`x\ny` c\n" + longWord + "\n";
  Utf16CharStream input(text);
  const std::size_t longStart = 13, end = text.size();
  const std::vector<Spec> specs{
      {1, 1, 0, 0, 0},
      {9, 1, 1, 1, 1, 1},  // white space, off the default channel
      {2, 1, 2, 2, 3},
      {3, 2, 0, 5, 9},  // `x\ny`
      {1, 3, 3, 11, 11},
      {4, 4, 0, longStart, longStart + longWord.size() - 1},
      {5, 4, 3, longStart, longStart - 1},  // made up: no text, a column not its start's
      {6, 2, 7, 12, 12},                    // says line 2 where its start is on line 3
      {7, 5, 0, end, end - 1, antlr4::Token::DEFAULT_CHANNEL, "<line end>"},
      {antlr4::Token::EOF, 5, 0, end, end - 1},
  };
  std::vector<std::unique_ptr<antlr4::Token>> stream;
  for (const Spec& spec : specs) {
    auto token = std::make_unique<antlr4::CommonToken>(
        std::make_pair<antlr4::TokenSource*, antlr4::CharStream*>(nullptr, &input), spec.type, spec.channel,
        spec.start, spec.stop);
    token->setLine(spec.line);
    token->setCharPositionInLine(spec.column);
    token->setTokenIndex(stream.size());
    if (!spec.ownText.empty()) token->setText(spec.ownText);
    stream.push_back(std::move(token));
  }
  antlr4::ParserRuleContext root;
  std::vector<std::unique_ptr<antlr4::tree::TerminalNodeImpl>> runtimeLeaves;
  std::vector<std::string> expected;
  for (const auto& token : stream) {
    if (token->getChannel() != antlr4::Token::DEFAULT_CHANNEL) continue;
    expected.push_back(described(token.get()));
    runtimeLeaves.push_back(std::make_unique<antlr4::tree::TerminalNodeImpl>(token.get()));
    runtimeLeaves.back()->setParent(&root);
    root.children.push_back(runtimeLeaves.back().get());
  }
  root.start = stream.front().get();
  root.stop = stream.back().get();

  SlimTokens slim;
  tolvane::check::antlr::slimTokens(&root, stream, slim, nullptr);

  ASSERT_EQ(slim.leaves.size(), expected.size());
  std::vector<std::string> read;
  for (std::size_t i = 0; i < root.children.size(); ++i) {
    auto* leaf = dynamic_cast<SlimLeaf*>(root.children[i]);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->parent, &root);
    EXPECT_EQ(&leaf->file(), &slim);
    EXPECT_EQ(leaf->position(), i);
    EXPECT_EQ(leaf->getInputStream(), &input);
    read.push_back(described(leaf));
  }
  EXPECT_EQ(read, expected);
  EXPECT_EQ(static_cast<antlr4::Token*>(static_cast<SlimLeaf*>(root.children.front())), root.start);
  // Only the long token and the two whose line or column is not their start's sit in the table.
  EXPECT_EQ(slim.aside.size(), 3u);
}

}  // namespace
