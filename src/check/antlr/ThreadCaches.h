#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "antlr4-runtime.h"
#include "check/antlr/CompactConfigSet.h"
#include "check/antlr/ContextGraph.h"

namespace tolvane::check::antlr {

// An edge of a DFA, by its source state and symbol.
struct DfaEdgeKey {
  const antlr4::dfa::DFAState* from = nullptr;
  std::size_t symbol = 0;
  bool operator==(const DfaEdgeKey&) const = default;
};
struct DfaEdgeHash {
  std::size_t operator()(const DfaEdgeKey& key) const {
    return std::hash<const void*>()(key.from) * 31 + key.symbol;
  }
};

// A decision's edges, by source state and symbol: the target state and the work it took to
// compute the edge. Open addressing, a slot of 24 bytes each, where the runtime's map of
// edges in each state and a map of the work beside them took about 150 bytes an edge.
class DfaEdgeTable {
 public:
  struct Edge {
    const antlr4::dfa::DFAState* from = nullptr;
    std::uint32_t symbol = 0;
    std::uint32_t work = 0;
    antlr4::dfa::DFAState* to = nullptr;  // none when only the work is known
  };

  const Edge* find(const antlr4::dfa::DFAState* from, std::size_t symbol) const {
    if (slots_.empty()) return nullptr;
    const std::uint32_t key = keyOf(symbol);
    for (std::size_t at = slotOf(from, key);; at = (at + 1) & (slots_.size() - 1)) {
      const Edge& edge = slots_[at];
      if (edge.from == from && edge.symbol == key) return &edge;
      if (edge.from == nullptr) return nullptr;
    }
  }

  // The edge's slot, made when new.
  Edge& slot(const antlr4::dfa::DFAState* from, std::size_t symbol);

  void clear() {
    std::vector<Edge>().swap(slots_);
    size_ = 0;
  }

 private:
  // The end of the input, the runtime's largest symbol, keeps its place as the largest.
  static std::uint32_t keyOf(std::size_t symbol) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(symbol, UINT32_MAX));
  }
  std::size_t slotOf(const antlr4::dfa::DFAState* from, std::uint32_t key) const {
    const std::uint64_t mixed =
        (reinterpret_cast<std::uintptr_t>(from) ^ (std::uint64_t{key} << 40)) * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(mixed >> 32) & (slots_.size() - 1);
  }

  std::vector<Edge> slots_;
  std::size_t size_ = 0;
};

// What a lexer remembers on the calling thread alone, in front of its grammar's states,
// which every thread shares (SharedLexerCaches): the lexer steps through the states once a
// character, so each thread reads the edges it met lately, and the start states, without
// a lock.
struct ThreadCaches {
  // The runtime's own cache of contexts, which its simulator is made with, stays empty.
  antlr4::atn::PredictionContextCache contextCache;
  // Each mode's start state once the shared states have it.
  std::vector<antlr4::dfa::DFAState*> starts;
  // The lexer's edges met lately, direct-mapped in front of each state's own map of edges:
  // the lexer takes one per character.
  struct LexerEdge {
    const antlr4::dfa::DFAState* from = nullptr;
    std::size_t symbol = 0;
    antlr4::dfa::DFAState* to = nullptr;
  };
  static constexpr std::size_t kLexerEdgeBits = 12;
  std::vector<LexerEdge> lexerEdges = std::vector<LexerEdge>(std::size_t{1} << kLexerEdgeBits);

  // Edges whose work asked a lexer predicate: the runtime keeps no edge for them and works
  // them out again at every use (Python's blanks, one after nearly every word). Each is
  // kept here with the predicates its work asked, in order, and their answers; the same
  // answers asked again lead to the same state.
  struct PredicateAnswer {
    std::size_t rule = 0;
    std::size_t predicate = 0;
    bool speculative = false;
    bool answer = false;
  };
  struct PredicatedEdge {
    std::size_t offset = 0;
    std::vector<PredicateAnswer> answers;
    antlr4::dfa::DFAState* to = nullptr;
  };
  struct PredicatedEdges {
    bool offsetMatters = false;  // a position-dependent action waits in the source state
    std::vector<PredicatedEdge> edges;
  };
  std::unordered_map<DfaEdgeKey, PredicatedEdges, DfaEdgeHash> predicatedEdges;

  // The actions of each action executor met, as the runtime runs them, by plain pointer: the
  // executors belong to this thread's states, the actions to the grammar.
  struct LexerStep {
    antlr4::atn::LexerAction* action = nullptr;
    bool indexed = false;  // to run at an offset from the token's start
    int offset = 0;
    bool positionDependent = false;
  };
  std::unordered_map<const antlr4::atn::LexerActionExecutor*, std::vector<LexerStep>> lexerActions;
};

// A reader-writer lock that lets a waiting writer in before readers that come after it, so
// that a writer never waits behind a stream of readers. Both sides hold it for a moment
// only (a prediction step, an added edge), so a thread that finds it taken spins a little
// before it sleeps: sleeping and waking cost more than the wait. A sleeper marks the lock,
// and only a release that finds the mark wakes anyone: most releases make no system call.
class PredictionLock {
 public:
  PredictionLock() = default;
  PredictionLock(const PredictionLock&) = delete;
  PredictionLock& operator=(const PredictionLock&) = delete;
  void lock_shared();
  void unlock_shared();
  void lock();
  void unlock();

 private:
  // Readers in the low half, waiting writers above them, a mark that some thread sleeps,
  // the writer in the top bit.
  static constexpr std::uint32_t kReaders = 0xFFFF;
  static constexpr std::uint32_t kOneWaiting = 0x10000;
  static constexpr std::uint32_t kWaiting = 0x3FFF0000;
  static constexpr std::uint32_t kSleepers = 0x40000000;
  static constexpr std::uint32_t kWriter = 0x80000000;
  void pause(unsigned round, std::uint32_t seen);
  void wake();
  std::atomic<std::uint32_t> state_{0};
};

// Lets the caches be emptied only while no thread predicts. A prediction marks itself in
// a slot of its thread's own (no line of memory shared with other predictions); the
// one that empties the caches raises a flag and waits for every slot to clear.
class PredictionEpoch {
 public:
  void lock_shared();
  void unlock_shared();
  void lock();
  void unlock();

 private:
  static constexpr std::size_t kSlots = 64;
  struct alignas(64) Slot {
    std::atomic<std::size_t> predicting{0};
  };
  Slot& mine();

  Slot slots_[kSlots];
  std::atomic<bool> emptying_{false};
  std::mutex alone_;
  std::mutex resume_;
  std::condition_variable resumed_;
};

// A grammar's parser prediction caches, shared by every thread that parses with it, so
// that each prediction state is worked out once for the process. Each prediction holds
// `epoch` shared from start to end; it reads a decision's cache under that decision's
// lock shared, one step at a time, and adds to it (or sets its start state) with the
// lock alone. `epoch` alone empties the caches between predictions.
struct SharedCaches {
  explicit SharedCaches(const antlr4::atn::ATN& atn);
  using EdgeKey = DfaEdgeKey;
  using EdgeHash = DfaEdgeHash;
  std::vector<antlr4::dfa::DFA> decisionToDFA;
  // The runtime's own cache of contexts, which its simulator is made with, stays empty.
  antlr4::atn::PredictionContextCache contextCache;
  // The contexts of the states kept compactly, as ids (emptied with the caches).
  ContextGraph graph;
  // By decision: its lock, and its edges with the work it took to compute each (emptied
  // with the caches). A state's own map of edges stays empty.
  std::vector<std::unique_ptr<PredictionLock>> locks;
  std::vector<DfaEdgeTable> edges;
  // By decision: the states an SLL step added, kept compactly beside the runtime's states
  // (emptied with the caches), by the runtime's hash of each.
  std::vector<std::unordered_multimap<std::size_t, std::unique_ptr<CompactState>>> kept;
  // The states cached, the runtime's and the compact ones.
  std::size_t stateCount() const;
  // The configurations the cached states hold, counted as states are added.
  std::atomic<std::size_t> configurations{0};
  // The edges some thread is computing now: another that needs one of them waits for it
  // instead of computing it too (threads parsing alike files meet the same new edges).
  std::mutex computingLock;
  std::condition_variable computed;
  std::unordered_set<EdgeKey, EdgeHash> computing;
  PredictionEpoch epoch;
};

// A grammar's lexer states, one set for every thread that lexes with it: a set per thread
// cost about 0.6 MB a thread on the JavaScript grammar. A thread looks an edge up under
// `lock` shared when its own memo of edges misses, and adds a state, an edge or a start
// state with the lock alone. The states stay to the end of the process.
struct SharedLexerCaches {
  explicit SharedLexerCaches(const antlr4::atn::ATN& atn);
  std::vector<antlr4::dfa::DFA> decisionToDFA;
  PredictionLock lock;
};

// The calling thread's caches for the network, made on first use.
ThreadCaches& threadCaches(const antlr4::atn::ATN& atn);

// The process's lexer states for the network, made on first use.
SharedLexerCaches& sharedLexerCaches(const antlr4::atn::ATN& atn);

// The process's shared caches for the network, made on first use and kept to the end of
// the process (parse-ahead workers may still predict while it exits).
SharedCaches& sharedCaches(const antlr4::atn::ATN& atn);

// Puts the lexer on the calling thread's caches; the lexer must not have read anything yet.
void useThreadCaches(antlr4::Lexer& lexer);

}  // namespace tolvane::check::antlr
