#pragma once

#include <cstddef>
#include <string>

#include "antlr4-runtime.h"
#include "check/antlr/GuardedParser.h"

namespace tolvane::check::antlr::javascript {

// Hand-written base of the generated JavaScriptParser: the tests that its predicates
// call (automatic semicolons, contextual words, the start of an expression statement),
// all read-only looks at the token stream, on top of the shared depth guard.
class JavaScriptBaseParser : public GuardedParser {
 public:
  // Rule invocations nested deeper than this, or rule contexts stacked deeper by
  // prediction, end the parse with a Failure of kind platform::kStackOverflow instead of
  // exhausting the thread's stack. At the limit a
  // chain of prefix operators, the deepest case measured, needs about 2.5 MB of stack.
  static constexpr std::size_t kMaxRuleDepth = 4000;
  // Tokens the first attempt of a parse looks ahead before it guesses, where it may.
  static constexpr std::size_t kGuessAfter = 8;

  explicit JavaScriptBaseParser(antlr4::TokenStream* input);

  bool p(const std::string& text) const;
  bool prev(const std::string& text) const;
  bool n(const std::string& text) const;
  bool next(const std::string& text) const;
  bool notLineTerminator() const;
  bool notOpenBraceAndNotFunction() const;
  bool closeBrace() const;
  bool here(std::size_t type) const;
  // A line break before the next token, or a ';' before it that an inner statement's end
  // took (a yield expression's), so that the statement around it ends too.
  bool lineTerminatorAhead() const;
  // At a class element: a private field without an initialiser ('static'? '#' name) that
  // ends as a statement ends, and that no getter or setter shape could read on.
  bool fieldWithoutInitializer() const;

  // Runs once at the start of the program, before any prediction reads a token: gives the
  // words that the lexer cannot tell apart by their text the token type their neighbours
  // show. The words async, await and let become ContextualName where only a name can stand
  // (before ')', ',', '.', an operator that no keyword use takes ...); a 'yield' of code
  // that is not strict becomes Yield before an operand on its line that no name takes; a
  // class field's plain name that a line break or the class's '}' ends becomes FieldName.
  // Every token it changes stands where the older types give no parse, or where a name of
  // any kind reads the same; a second run changes nothing.
  void prepareTokens();

 private:
  // The token so many stream indexes before the given one, any channel; null before the
  // start of the stream.
  antlr4::Token* tokenBefore(antlr4::Token* token, std::size_t back) const;
  // Whether a line break stands between the token and the default-channel token before
  // it: a line terminator, or a block comment that holds one, among blanks and comments.
  bool lineTerminatorBefore(antlr4::Token* token) const;
};

}  // namespace tolvane::check::antlr::javascript
