#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr {

// Where the cached part of a prediction ends, by the states it passes and the tokens it
// reads them at. Walking a decision's cache is deterministic: from one state at one token
// of the file, the same states follow to the same end. A decision whose alternatives stay
// alive together to the end of a block (Go's statement end after `a = b`, where the
// separator may belong to the statement or to the next one) walks the rest of the block
// at every statement, which is quadratic in the statements; this lets each later walk
// jump to where the first one ended, and the runtime takes the last step as before.
//
// Only states a walk passes after its first kSkipped tokens are kept, and at most about
// kPerToken of them per token read: short lookaheads, the common case, cost a counter.
// The states are those of the shared caches: the memo must be cleared whenever those
// caches are emptied.
class LookaheadMemo {
 public:
  static constexpr std::size_t kSkipped = 8;
  static constexpr std::size_t kPerToken = 4;

  // A state the walk is in, or to jump to, and the index of the token it reads next
  // (for a jump: the index from which the runtime's next consume reaches that token).
  struct Point {
    antlr4::dfa::DFAState* state = nullptr;
    std::size_t index = 0;
  };

  void clear() {
    ends_.clear();
    walk_.clear();
    jump_.reset();
  }

  // A prediction starts: its walk so far is empty.
  void begin() {
    steps_ = 0;
    walk_.clear();
    jump_.reset();
  }

  // The walk is at `state` with the token `symbol` at `index` next: where it ends, when a
  // walk before passed here, with the stream left where the runtime's consume takes it
  // on to the last step.
  std::optional<Point> step(antlr4::dfa::DFAState* state, std::size_t symbol, antlr4::TokenStream& input) {
    if (++steps_ <= kSkipped || jump_) return std::nullopt;
    const std::size_t index = input.index();
    if (symbol != antlr4::Token::EOF) {
      if (auto known = ends_.find(Key{state, index}); known != ends_.end()) {
        jump_ = known->second;
        input.seek(jump_->index);
        return jump_;
      }
    }
    walk_.push_back(Step{state, index, symbol});
    return std::nullopt;
  }

  // The prediction's walk ended at the last step taken: every state it kept before the
  // one that stepped into the state of that last step leads there.
  void end(std::size_t tokens) {
    std::optional<Point> to = jump_;
    std::size_t kept = walk_.size();
    if (!to) {
      if (walk_.size() < 3) return;
      const Step& last = walk_.back();
      const Step& before = walk_[walk_.size() - 2];
      if (before.symbol == antlr4::Token::EOF) return;
      to = Point{last.state, before.index};
      kept = walk_.size() - 2;
    }
    for (std::size_t i = 0; i < kept && ends_.size() < tokens * kPerToken + 1024; ++i) {
      ends_.emplace(Key{walk_[i].state, walk_[i].index}, *to);
    }
  }

 private:
  struct Key {
    const antlr4::dfa::DFAState* state;
    std::size_t index;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      return (reinterpret_cast<std::uintptr_t>(key.state) * 0x9E3779B97F4A7C15ull) ^ key.index;
    }
  };
  struct Step {
    antlr4::dfa::DFAState* state;
    std::size_t index;
    std::size_t symbol;
  };

  std::unordered_map<Key, Point, KeyHash> ends_;
  std::vector<Step> walk_;
  std::size_t steps_ = 0;
  std::optional<Point> jump_;
};

}  // namespace tolvane::check::antlr
