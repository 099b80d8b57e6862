#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr::python {

// Hand-written base of the generated Python3Lexer: the off-side rule. Each match of
// NEWLINE becomes a NEWLINE token followed by INDENT or DEDENT tokens as the blanks after
// it require; line breaks inside brackets and before blank or comment-only lines leave no
// token, and the end of the input closes every open block.
//
// One match can emit several tokens, so tokens wait in a queue and are handed out one per
// call. The runtime hands its current token out by move: the queue owns copies of its
// own, and of the last token handed out only its line is kept.
class Python3LexerBase : public antlr4::Lexer {
 public:
  explicit Python3LexerBase(antlr4::CharStream* input);

  std::unique_ptr<antlr4::Token> nextToken() override;
  using antlr4::Lexer::emit;
  void emit(std::unique_ptr<antlr4::Token> token) override;

  // A token of no text of its own that ends at the current input position; only the
  // length of `text` counts.
  std::unique_ptr<antlr4::Token> commonToken(std::size_t type, const std::string& text);
  std::unique_ptr<antlr4::Token> createDedent();
  // Width of a run of blanks: a tab moves on to the next multiple of 8.
  static int getIndentationCount(const std::string& spaces);

  bool atStartOfInput() const;
  void openBrace();
  void closeBrace();
  void onNewLine();

 protected:
  struct LastToken {
    std::size_t line;
  };

  std::deque<std::unique_ptr<antlr4::Token>> tokens;
  // Widths of the open blocks, innermost last; empty stands for width 0.
  std::vector<std::int32_t> indents;
  // Bracket depth; an unmatched closing bracket takes it below 0.
  std::int32_t opened = 0;
  // The last default-channel token the runtime's token loop returned.
  std::optional<LastToken> lastToken;
};

}  // namespace tolvane::check::antlr::python
