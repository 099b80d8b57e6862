#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr::javascript {

// Hand-written base of the generated JavaScriptLexer. It remembers the type of the last
// default-channel token and follows strict mode from brace scope to brace scope, which
// the grammar's predicates and actions read and change.
//
// Strict mode is a lexical approximation: every pair of braces is a scope, and a
// "use strict" string counts only as the first token of the file or of a scope.
class JavaScriptBaseLexer : public antlr4::Lexer {
 public:
  explicit JavaScriptBaseLexer(antlr4::CharStream* input);

  std::unique_ptr<antlr4::Token> nextToken() override;

  // Predicates.
  bool IsStartOfFile() const;
  bool IsRegexPossible() const;
  bool IsStrictMode() const;

  // Actions, run once their token has been matched and before it is recorded.
  void ProcessOpenBrace();
  void ProcessCloseBrace();
  void ProcessStringLiteral();
  // A template literal whose substitution holds a template of its own ends, by the
  // grammar's rule, at the inner template's opening backtick: the token is carried on to
  // the backtick that closes the outer literal. A template that ends where the rule ends
  // it is left as it is.
  void ProcessTemplateStringLiteral();

 private:
  std::vector<bool> scopeStrictModes_;
  // Only the presence and the type of the last default-channel token are read.
  bool hasLastToken_ = false;
  std::size_t lastTokenType_ = 0;
  bool useStrictDefault_ = false;
  bool useStrictCurrent_ = false;
  // Set once a template ran to the end of the input unclosed: every later one would scan
  // to the end again.
  bool unclosedTemplate_ = false;
};

}  // namespace tolvane::check::antlr::javascript
