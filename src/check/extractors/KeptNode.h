#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "antlr4-runtime.h"
#include "check/extractors/SyntheticContext.h"

namespace tolvane::check::extractors {

// What a reader of a usage's node asks of its first or last token, in 24 bytes: facts keep
// one pair for every call of a project. The runtime's "none" (all bits set) stays "none".
struct KeptToken {
  std::uint32_t line = 0, column = 0, index = 0, start = 0, stop = 0;
  std::uint16_t type = 0;  // a grammar's token types are few
  std::uint8_t channel = 0;
  bool present = false;

  // The token's fields; absent for a node without that token.
  static KeptToken of(const antlr4::Token* token);
  static std::uint32_t narrow(std::size_t value);
  static std::size_t wide(std::uint32_t value);

  // A token with the kept fields, or none for an absent one.
  std::unique_ptr<antlr4::CommonToken> make() const;
};

// A node's first and last tokens.
struct KeptSpan {
  KeptToken first;
  KeptToken last;

  static KeptSpan of(const antlr4::ParserRuleContext& node);
};

// A node of a tree that is gone, for the usages that outlive it: the tree node's text (as
// ParserUtils::text gives it) and its first and last tokens' fields, with no parent and no
// children. Owns itself, so what the scan keeps holds no tree.
class KeptNode : public SyntheticContext {
 public:
  KeptNode(std::string text, const KeptSpan& span);
};

}  // namespace tolvane::check::extractors
