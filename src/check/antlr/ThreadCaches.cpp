#include "check/antlr/ThreadCaches.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace tolvane::check::antlr {

namespace {

// Edges are looked up in caches no other thread touches: no lock is needed.
class ThreadLexerSimulator : public antlr4::atn::LexerATNSimulator {
 public:
  ThreadLexerSimulator(antlr4::Lexer* lexer, const antlr4::atn::ATN& atn, ThreadCaches& caches)
      : LexerATNSimulator(lexer, atn, caches.decisionToDFA, caches.contextCache), caches_(caches) {}

  // Emptied states take their remembered edges with them.
  void clearDFA() override {
    LexerATNSimulator::clearDFA();
    std::fill(caches_.lexerEdges.begin(), caches_.lexerEdges.end(), ThreadCaches::LexerEdge{});
  }

 protected:
  antlr4::dfa::DFAState* getExistingTargetState(antlr4::dfa::DFAState* s, size_t t) override {
    if (t > MAX_DFA_EDGE) return nullptr;
    auto key = (reinterpret_cast<std::uintptr_t>(s) + t * 0x9E3779B97F4A7C15ull) * 0xFF51AFD7ED558CCDull;
    ThreadCaches::LexerEdge& seen = caches_.lexerEdges[key >> (64 - ThreadCaches::kLexerEdgeBits)];
    if (seen.from == s && seen.symbol == t) return seen.to;
    // Only edges that exist are remembered: an edge added later is found in the map.
    auto edge = s->edges.find(t - MIN_DFA_EDGE);
    if (edge == s->edges.end()) return nullptr;
    seen = ThreadCaches::LexerEdge{s, t, edge->second};
    return edge->second;
  }

 private:
  ThreadCaches& caches_;
};

}  // namespace

ThreadCaches& threadCaches(const antlr4::atn::ATN& atn) {
  thread_local std::map<const antlr4::atn::ATN*, std::unique_ptr<ThreadCaches>> caches;
  auto& slot = caches[&atn];
  if (!slot) {
    slot = std::make_unique<ThreadCaches>();
    for (size_t i = 0; i < atn.getNumberOfDecisions(); ++i) {
      slot->decisionToDFA.emplace_back(atn.getDecisionState(i), i);
    }
  }
  return *slot;
}

void PredictionLock::pause(unsigned round, std::uint32_t seen) {
  constexpr unsigned kSpins = 64;
  if (round < kSpins) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
    return;
  }
  // Every change that can let a sleeper in (the last reader out, the writer out) wakes it.
  state_.wait(seen, std::memory_order_relaxed);
}

void PredictionLock::lock_shared() {
  for (unsigned round = 0;; ++round) {
    std::uint32_t seen = state_.load(std::memory_order_relaxed);
    if ((seen & (kWriter | kWaiting)) == 0) {
      if (state_.compare_exchange_weak(seen, seen + 1, std::memory_order_acquire, std::memory_order_relaxed)) return;
      continue;
    }
    pause(round, seen);
  }
}

void PredictionLock::unlock_shared() {
  std::uint32_t now = state_.fetch_sub(1, std::memory_order_release) - 1;
  if ((now & kReaders) == 0 && (now & kWaiting) != 0) state_.notify_all();
}

void PredictionLock::lock() {
  state_.fetch_add(kOneWaiting, std::memory_order_relaxed);
  for (unsigned round = 0;; ++round) {
    std::uint32_t seen = state_.load(std::memory_order_relaxed);
    if ((seen & (kWriter | kReaders)) == 0) {
      if (state_.compare_exchange_weak(seen, seen - kOneWaiting + kWriter, std::memory_order_acquire,
                                       std::memory_order_relaxed)) {
        return;
      }
      continue;
    }
    pause(round, seen);
  }
}

void PredictionLock::unlock() {
  state_.fetch_sub(kWriter, std::memory_order_release);
  state_.notify_all();
}

PredictionEpoch::Slot& PredictionEpoch::mine() {
  static std::atomic<std::size_t> threads{0};
  thread_local std::size_t slot = threads.fetch_add(1) % kSlots;
  return slots_[slot];
}

void PredictionEpoch::lock_shared() {
  Slot& slot = mine();
  while (true) {
    slot.predicting.fetch_add(1, std::memory_order_seq_cst);
    if (!emptying_.load(std::memory_order_seq_cst)) return;
    slot.predicting.fetch_sub(1, std::memory_order_release);
    std::unique_lock<std::mutex> wait(resume_);
    resumed_.wait(wait, [this] { return !emptying_.load(std::memory_order_seq_cst); });
  }
}

void PredictionEpoch::unlock_shared() { mine().predicting.fetch_sub(1, std::memory_order_release); }

void PredictionEpoch::lock() {
  alone_.lock();
  emptying_.store(true, std::memory_order_seq_cst);
  for (Slot& slot : slots_) {
    while (slot.predicting.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
  }
}

void PredictionEpoch::unlock() {
  {
    std::lock_guard<std::mutex> guard(resume_);
    emptying_.store(false, std::memory_order_seq_cst);
  }
  resumed_.notify_all();
  alone_.unlock();
}

SharedCaches& sharedCaches(const antlr4::atn::ATN& atn) {
  static std::mutex lock;
  static auto* caches = new std::map<const antlr4::atn::ATN*, std::unique_ptr<SharedCaches>>();
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = (*caches)[&atn];
  if (!slot) slot = std::make_unique<SharedCaches>(atn);
  return *slot;
}

SharedCaches::SharedCaches(const antlr4::atn::ATN& atn) : edgeWork(atn.getNumberOfDecisions()) {
  for (size_t i = 0; i < atn.getNumberOfDecisions(); ++i) {
    decisionToDFA.emplace_back(atn.getDecisionState(i), i);
    locks.push_back(std::make_unique<PredictionLock>());
  }
}

void useThreadCaches(antlr4::Lexer& lexer) {
  auto* plain = lexer.getInterpreter<antlr4::atn::LexerATNSimulator>();
  if (!plain || dynamic_cast<ThreadLexerSimulator*>(plain)) return;
  const antlr4::atn::ATN& atn = lexer.getATN();
  // setInterpreter deletes the simulator it replaces.
  lexer.setInterpreter(new ThreadLexerSimulator(&lexer, atn, threadCaches(atn)));
}

}  // namespace tolvane::check::antlr
