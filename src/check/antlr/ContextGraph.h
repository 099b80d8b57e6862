#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr {

// The prediction contexts of a grammar's cached states, each value once, as numbers: a
// context is its kind (one entry or an array) and its entries, each a parent and a return
// state, the parents themselves contexts of the graph. The runtime's context object takes
// about 90 bytes, its entry in a table of equal contexts 25 more; a context here about 40.
// Two contexts get one id exactly when the runtime finds them equal. The cache's states
// keep ids; prediction gets contexts of the runtime's made again from them, equal by value
// to the ones put in.
class ContextGraph {
 public:
  using Id = std::uint32_t;
  // A null parent (an array's entry for the end of the stack), and the runtime's one empty
  // context.
  static constexpr Id kNone = 0;
  static constexpr Id kEmpty = 1;

  // What was turned into ids and back, each way, holding the contexts: a context made again
  // for an id is the one met before. Prediction merges contexts value by value, and the
  // runtime compares two equal contexts by walking them unless they are one object: a
  // prediction keeps one memo from step to step so that equal contexts stay one object.
  struct Memo {
    std::unordered_map<const antlr4::atn::PredictionContext*, std::pair<Ref<antlr4::atn::PredictionContext>, Id>> ids;
    std::unordered_map<Id, Ref<antlr4::atn::PredictionContext>> made;
    // Clearing a hash map costs as much as the largest it ever was, and most predictions
    // turn nothing: a memo that holds something goes whole.
    void clear() {
      if (ids.empty() && made.empty()) return;
      decltype(ids)().swap(ids);
      decltype(made)().swap(made);
    }
  };

  // Turns contexts into ids and back under the graph's lock, with a memo of its own or the
  // caller's.
  class Session {
   public:
    explicit Session(ContextGraph& graph, Memo* memo = nullptr)
        : graph_(graph), lock_(graph.lock_), memo_(memo ? *memo : own_) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // The id of the context, added when new; none once the graph holds as many contexts as
    // an id can name, or for a return state past 32 bits.
    std::optional<Id> add(const Ref<antlr4::atn::PredictionContext>& context);
    // The id of the graph's context equal to this one; none when it holds no such context.
    std::optional<Id> find(const Ref<antlr4::atn::PredictionContext>& context);
    // A context equal to the one the id names: the same object each time in a session.
    Ref<antlr4::atn::PredictionContext> make(Id id);

   private:
    std::optional<Id> idOf(const Ref<antlr4::atn::PredictionContext>& context, bool adding);

    ContextGraph& graph_;
    std::lock_guard<std::mutex> lock_;
    Memo own_;
    Memo& memo_;
  };

  ContextGraph();

  // How many contexts it holds, the empty one included.
  std::size_t size() const;
  void clear();

 private:
  struct Node {
    std::uint32_t first = 0;  // into entries_, two numbers an entry
    std::uint32_t size = 0;   // of entries; the top bit marks an array
    std::uint32_t hash = 0;
  };
  static constexpr std::uint32_t kArray = 0x80000000u;

  static std::uint32_t hashOf(std::uint32_t kind, const std::uint32_t* entries, std::size_t count);
  // The id of the node equal to the key, or a fresh one (added when `adding`).
  std::optional<Id> lookUp(std::uint32_t kind, const std::vector<std::uint32_t>& entries, bool adding);
  void grow();

  mutable std::mutex lock_;
  std::vector<Node> nodes_;
  std::vector<std::uint32_t> entries_;
  std::vector<Id> slots_;  // open addressing; kNone marks an empty slot
};

}  // namespace tolvane::check::antlr
