#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "antlr4-runtime.h"
#include "check/antlr/ForwardingTokenSource.h"

namespace tolvane::check::extractors::java {

// The lexer's tokens for the parser, with each long run of literals that opens an array
// initializer (`= {1, 2, ...}`, `new int[] {...}` and the rows of one) handed over as one
// literal token whose text is the run's tokens' texts end to end. A generated table of a
// million numbers would otherwise cost the parse three tokens and half a dozen tree nodes
// per number, 180 times the source; no Java pass looks inside such a run, and the texts
// of the nodes around it stay as they were. Runs shorter than kShortestRun are left alone.
class JavaLiteralRuns : public antlr::ForwardingTokenSource {
 public:
  static constexpr std::size_t kShortestRun = 64;

  explicit JavaLiteralRuns(antlr4::TokenSource& lexer) : ForwardingTokenSource(lexer) {}

  std::unique_ptr<antlr4::Token> nextToken() override;

 private:
  // Reads the run of literals after an initializer's "{", if there is one.
  void readRun();
  // Notes a default-channel token handed to the parser.
  void handedOut(const antlr4::Token& token);

  std::deque<std::unique_ptr<antlr4::Token>> ready_;
  // Whether each "{" still open begins an array initializer.
  std::vector<bool> initializers_;
  std::size_t lastType_ = antlr4::Token::INVALID_TYPE;
};

}  // namespace tolvane::check::extractors::java
