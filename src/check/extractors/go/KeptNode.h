#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "antlr4-runtime.h"
#include "check/extractors/SyntheticContext.h"

namespace tolvane::check::extractors::go {

// What a reader of a usage's node asks of one of its tokens.
struct TokenFields {
  std::size_t type = 0;
  std::size_t line = 0;
  std::size_t column = 0;
  std::size_t tokenIndex = 0;
  std::size_t startIndex = 0;
  std::size_t stopIndex = 0;

  static std::optional<TokenFields> of(const antlr4::Token* token);
};

// A node's first and last tokens, each absent when the tree had none.
struct NodeFields {
  std::optional<TokenFields> start;
  std::optional<TokenFields> stop;

  static NodeFields of(const antlr4::ParserRuleContext* node);
};

// A node of a tree that is gone, for the usages that outlive it: the tree node's text and
// the fields of its first and last tokens, with no parent and no children. Owns itself.
class KeptNode : public SyntheticContext {
 public:
  KeptNode(std::string text, const NodeFields& fields);

  std::string text() const override { return text_; }

 private:
  std::string text_;
};

}  // namespace tolvane::check::extractors::go
