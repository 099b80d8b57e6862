#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "antlr4-runtime.h"
#include "check/platform/Text.h"

namespace tolvane::check::extractors {

// A parse-tree node for a match found without a generated parser (tree-sitter,
// line patterns): no parent, no children, a kept text and two tokens of its own
// that carry only the start and the stop position.
class SyntheticContext : public antlr4::ParserRuleContext {
 public:
  SyntheticContext(const platform::Text& text, std::int32_t startLine, std::int32_t startColumn,
                   std::int32_t stopLine, std::int32_t stopColumn);
  // Stands for a parse-tree node that is let go: its text and copies of its first and last
  // tokens (type, channel, positions, token and character indexes, text).
  SyntheticContext(const platform::Text& text, const antlr4::Token& startToken, const antlr4::Token& stopToken);

  std::string getText() override { return text(); }
  virtual std::string text() const { return text_; }

 protected:
  // For a context that makes its text when it is read.
  SyntheticContext(std::int32_t startLine, std::int32_t startColumn, std::int32_t stopLine, std::int32_t stopColumn);
  // For a context that brings its own first and last tokens (either may be none).
  SyntheticContext(std::string text, std::unique_ptr<antlr4::CommonToken> startToken,
                   std::unique_ptr<antlr4::CommonToken> stopToken);

 private:
  std::string text_;
  std::unique_ptr<antlr4::CommonToken> startToken_;
  std::unique_ptr<antlr4::CommonToken> stopToken_;
};

}  // namespace tolvane::check::extractors
