#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "antlr4-runtime.h"
#include "check/extractors/SyntheticContext.h"

namespace tolvane::check::extractors::go {

// What a reader of a usage's node asks of one of its tokens, in 32 bits a field: facts are
// kept for every call of a project. The runtime's "none" (all bits set) stays "none".
struct TokenFields {
  std::uint32_t type = 0;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::uint32_t tokenIndex = 0;
  std::uint32_t startIndex = 0;
  std::uint32_t stopIndex = 0;

  static TokenFields of(const antlr4::Token& token);
  static std::uint32_t narrow(std::size_t value);
  static std::size_t wide(std::uint32_t value);
};

// A node's first and last tokens, each absent when the tree had none.
struct NodeFields {
  TokenFields start;
  TokenFields stop;
  bool hasStart = false;
  bool hasStop = false;

  static NodeFields of(const antlr4::ParserRuleContext& node);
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
