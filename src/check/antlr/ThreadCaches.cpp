#include "check/antlr/ThreadCaches.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace tolvane::check::antlr {

namespace {

// Edges met lately are looked up in caches no other thread touches, without a lock; the
// states themselves are the process's (SharedLexerCaches).
class ThreadLexerSimulator : public antlr4::atn::LexerATNSimulator {
 public:
  ThreadLexerSimulator(antlr4::Lexer* lexer, const antlr4::atn::ATN& atn, SharedLexerCaches& shared,
                       ThreadCaches& caches)
      : LexerATNSimulator(lexer, atn, shared.decisionToDFA, caches.contextCache), shared_(shared), caches_(caches) {
    caches_.starts.resize(shared.decisionToDFA.size(), nullptr);
  }

  // Other threads lex with the same states, which stay to the end of the process: only what
  // this thread remembers of them goes.
  void clearDFA() override {
    std::fill(caches_.lexerEdges.begin(), caches_.lexerEdges.end(), ThreadCaches::LexerEdge{});
    caches_.predicatedEdges.clear();
    caches_.lexerActions.clear();
  }

  // The runtime's match without its count of calls, one counter of the process that every
  // lexing thread wrote once a token.
  size_t match(antlr4::CharStream* input, size_t mode) override {
    const ssize_t mark = input->mark();
    struct Release {
      antlr4::CharStream* input;
      ssize_t mark;
      ~Release() { input->release(mark); }
    } release{input, mark};
    // The runtime's reset is the one way to empty the last accept state from here; the
    // position it also resets stays as it was.
    const size_t line = _line;
    const size_t column = _charPositionInLine;
    LexerATNSimulator::reset();
    _line = line;
    _charPositionInLine = column;
    _mode = mode;
    _startIndex = input->index();
    antlr4::dfa::DFAState*& start = caches_.starts[mode];
    if (start == nullptr) {
      std::shared_lock<PredictionLock> guard(shared_.lock);
      start = _decisionToDFA[mode].s0;
    }
    return start == nullptr ? matchATN(input) : execATN(input, start);
  }

  // The runtime's, with the start state set under the lock.
  size_t matchATN(antlr4::CharStream* input) override {
    std::unique_ptr<antlr4::atn::ATNConfigSet> closure = computeStartState(input, atn.modeToStartState[_mode]);
    const bool suppressEdge = closure->hasSemanticContext;
    closure->hasSemanticContext = false;
    antlr4::dfa::DFAState* next = addDFAState(closure.release());
    if (!suppressEdge) {
      std::lock_guard<PredictionLock> guard(shared_.lock);
      _decisionToDFA[_mode].s0 = next;
    }
    return execATN(input, next);
  }

 protected:
  antlr4::dfa::DFAState* getExistingTargetState(antlr4::dfa::DFAState* s, size_t t) override {
    if (t > MAX_DFA_EDGE) return nullptr;
    auto key = (reinterpret_cast<std::uintptr_t>(s) + t * 0x9E3779B97F4A7C15ull) * 0xFF51AFD7ED558CCDull;
    ThreadCaches::LexerEdge& seen = caches_.lexerEdges[key >> (64 - ThreadCaches::kLexerEdgeBits)];
    if (seen.from == s && seen.symbol == t) return seen.to;
    // Only edges that exist are remembered: an edge added later is found in the map.
    antlr4::dfa::DFAState* to = nullptr;
    {
      std::shared_lock<PredictionLock> guard(shared_.lock);
      auto edge = s->edges.find(t - MIN_DFA_EDGE);
      if (edge == s->edges.end()) return nullptr;
      to = edge->second;
    }
    seen = ThreadCaches::LexerEdge{s, t, to};
    return to;
  }

  // The work of an edge depends on the source state, the symbol, the predicates' answers
  // and, through the offsets that position-dependent actions take, the offset into the
  // token; an edge of a predicate is kept with all of them and used again when they repeat.
  antlr4::dfa::DFAState* computeTargetState(antlr4::CharStream* input, antlr4::dfa::DFAState* s, size_t t) override {
    const std::size_t offset = input->index() - _startIndex;
    auto known = caches_.predicatedEdges.find({s, t});
    if (known != caches_.predicatedEdges.end()) {
      for (const ThreadCaches::PredicatedEdge& edge : known->second.edges) {
        if (known->second.offsetMatters && edge.offset != offset) continue;
        if (answersRepeat(input, edge.answers)) return edge.to;
      }
    }
    std::vector<ThreadCaches::PredicateAnswer> answers;
    asked_ = &answers;
    antlr4::dfa::DFAState* to = nullptr;
    try {
      to = LexerATNSimulator::computeTargetState(input, s, t);
    } catch (...) {
      asked_ = nullptr;
      throw;
    }
    asked_ = nullptr;
    // Without a predicate the runtime has kept the edge itself.
    if (answers.empty()) return to;
    auto [slot, made] = caches_.predicatedEdges.try_emplace({s, t});
    if (made) slot->second.offsetMatters = positionDependent(*s);
    // A few variants cover real predicates; past them the work is done afresh.
    constexpr std::size_t kMostVariants = 16;
    if (slot->second.edges.size() < kMostVariants) slot->second.edges.push_back({offset, std::move(answers), to});
    return to;
  }

  bool evaluatePredicate(antlr4::CharStream* input, size_t ruleIndex, size_t predIndex, bool speculative) override {
    const bool answer = LexerATNSimulator::evaluatePredicate(input, ruleIndex, predIndex, speculative);
    if (asked_) asked_->push_back({ruleIndex, predIndex, speculative, answer});
    return answer;
  }

  // The runtime's accept, its actions run from this thread's list of them: the runtime
  // copies each action's shared reference, and the actions (a skip above all) are the
  // grammar's, one per process, so every lexing thread wrote their counts once a token.
  void accept(antlr4::CharStream* input, const Ref<antlr4::atn::LexerActionExecutor>& executor, size_t,
              size_t index, size_t line, size_t charPos) override {
    input->seek(index);
    _line = line;
    _charPositionInLine = charPos;
    if (executor == nullptr || _recog == nullptr) return;
    // As the runtime does: each action at its place, and no seek back after the last, since
    // the runtime's own seek back reads a flag taken before the actions ran.
    const size_t stopIndex = input->index();
    for (const ThreadCaches::LexerStep& step : actionsOf(*executor)) {
      if (step.indexed) {
        input->seek(_startIndex + step.offset);
      } else if (step.positionDependent) {
        input->seek(stopIndex);
      }
      step.action->execute(_recog);
    }
  }

  // The runtime's two additions, under the grammar's lexer lock instead of the runtime's
  // process-wide ones, which every lexer and parser of the process would wait on.
  void addDFAEdge(antlr4::dfa::DFAState* p, size_t t, antlr4::dfa::DFAState* q) override {
    if (t > MAX_DFA_EDGE) return;
    std::lock_guard<PredictionLock> guard(shared_.lock);
    p->edges[t - MIN_DFA_EDGE] = q;
  }

  antlr4::dfa::DFAState* addDFAState(antlr4::atn::ATNConfigSet* configs) override {
    auto* proposed = new antlr4::dfa::DFAState(std::unique_ptr<antlr4::atn::ATNConfigSet>(configs));
    for (const auto& config : configs->configs) {
      if (config->state->getStateType() != antlr4::atn::ATNState::RULE_STOP) continue;
      proposed->isAcceptState = true;
      proposed->lexerActionExecutor = static_cast<antlr4::atn::LexerATNConfig*>(config.get())->getLexerActionExecutor();
      proposed->prediction = atn.ruleToTokenType[config->state->ruleIndex];
      break;
    }
    antlr4::dfa::DFA& dfa = _decisionToDFA[_mode];
    std::lock_guard<PredictionLock> guard(shared_.lock);
    auto existing = dfa.states.find(proposed);
    if (existing != dfa.states.end()) {
      delete proposed;
      return *existing;
    }
    proposed->stateNumber = static_cast<int>(dfa.states.size());
    proposed->configs->setReadonly(true);
    dfa.states.insert(proposed);
    return proposed;
  }

 private:
  // Whether the predicates asked now answer as they did when the edge was worked out;
  // they are asked in the same order, so the work would go the same way.
  bool answersRepeat(antlr4::CharStream* input, const std::vector<ThreadCaches::PredicateAnswer>& answers) {
    for (const ThreadCaches::PredicateAnswer& asked : answers) {
      if (LexerATNSimulator::evaluatePredicate(input, asked.rule, asked.predicate, asked.speculative) != asked.answer) {
        return false;
      }
    }
    return true;
  }

  const std::vector<ThreadCaches::LexerStep>& actionsOf(const antlr4::atn::LexerActionExecutor& executor) {
    auto [slot, made] = caches_.lexerActions.try_emplace(&executor);
    if (made) {
      for (const auto& action : executor.getLexerActions()) {
        ThreadCaches::LexerStep step;
        if (auto indexed = std::dynamic_pointer_cast<antlr4::atn::LexerIndexedCustomAction>(action)) {
          step.indexed = true;
          step.offset = indexed->getOffset();
          step.action = indexed->getAction().get();
        } else {
          step.positionDependent = action->isPositionDependent();
          step.action = action.get();
        }
        slot->second.push_back(step);
      }
    }
    return slot->second;
  }

  // Whether a configuration of the state carries an action whose offset the next step fixes.
  static bool positionDependent(const antlr4::dfa::DFAState& s) {
    if (!s.configs) return false;
    for (const auto& config : s.configs->configs) {
      auto executor = static_cast<antlr4::atn::LexerATNConfig*>(config.get())->getLexerActionExecutor();
      if (!executor) continue;
      for (const auto& action : executor->getLexerActions()) {
        if (action->isPositionDependent()) return true;
      }
    }
    return false;
  }

  SharedLexerCaches& shared_;
  ThreadCaches& caches_;
  std::vector<ThreadCaches::PredicateAnswer>* asked_ = nullptr;
};

}  // namespace

ThreadCaches& threadCaches(const antlr4::atn::ATN& atn) {
  thread_local std::map<const antlr4::atn::ATN*, std::unique_ptr<ThreadCaches>> caches;
  auto& slot = caches[&atn];
  if (!slot) slot = std::make_unique<ThreadCaches>();
  return *slot;
}

namespace {

// The process's caches of one kind for the network, made on first use and never freed:
// threads may still use them while the process exits.
template <class Caches>
Caches& processCaches(const antlr4::atn::ATN& atn) {
  static std::mutex lock;
  static auto* caches = new std::map<const antlr4::atn::ATN*, std::unique_ptr<Caches>>();
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = (*caches)[&atn];
  if (!slot) slot = std::make_unique<Caches>(atn);
  return *slot;
}

}  // namespace

SharedLexerCaches& sharedLexerCaches(const antlr4::atn::ATN& atn) { return processCaches<SharedLexerCaches>(atn); }

SharedLexerCaches::SharedLexerCaches(const antlr4::atn::ATN& atn) {
  for (size_t i = 0; i < atn.getNumberOfDecisions(); ++i) decisionToDFA.emplace_back(atn.getDecisionState(i), i);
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
  // Marked first, so that the release that lets this thread in sees the mark; a lock that
  // changed meanwhile is looked at again instead.
  if ((seen & kSleepers) == 0 &&
      !state_.compare_exchange_strong(seen, seen | kSleepers, std::memory_order_relaxed, std::memory_order_relaxed)) {
    return;
  }
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&state_), FUTEX_WAIT_PRIVATE, seen | kSleepers, nullptr,
          nullptr, 0);
}

void PredictionLock::wake() {
  state_.fetch_and(~kSleepers, std::memory_order_relaxed);
  syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&state_), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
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
  // Readers sleep only behind a writer: the last reader out lets it in.
  if ((now & kReaders) == 0 && (now & kSleepers) != 0) wake();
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
  std::uint32_t before = state_.fetch_sub(kWriter, std::memory_order_release);
  if ((before & kSleepers) != 0) wake();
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

DfaEdgeTable::Edge& DfaEdgeTable::slot(const antlr4::dfa::DFAState* from, std::size_t symbol) {
  // At most seven slots in ten taken.
  if ((size_ + 1) * 10 > slots_.size() * 7) {
    std::vector<Edge> old(std::max<std::size_t>(16, slots_.size() * 2));
    old.swap(slots_);
    for (const Edge& edge : old) {
      if (edge.from == nullptr) continue;
      std::size_t at = slotOf(edge.from, edge.symbol);
      while (slots_[at].from != nullptr) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = edge;
    }
  }
  const std::uint32_t key = keyOf(symbol);
  std::size_t at = slotOf(from, key);
  while (slots_[at].from != nullptr && !(slots_[at].from == from && slots_[at].symbol == key)) {
    at = (at + 1) & (slots_.size() - 1);
  }
  Edge& edge = slots_[at];
  if (edge.from == nullptr) {
    edge.from = from;
    edge.symbol = key;
    ++size_;
  }
  return edge;
}

SharedCaches& sharedCaches(const antlr4::atn::ATN& atn) { return processCaches<SharedCaches>(atn); }

std::size_t SharedCaches::stateCount() const {
  std::size_t count = 0;
  for (const auto& dfa : decisionToDFA) count += dfa.states.size();
  for (const auto& states : kept) count += states.size();
  return count;
}

SharedCaches::SharedCaches(const antlr4::atn::ATN& atn)
    : edges(atn.getNumberOfDecisions()), kept(atn.getNumberOfDecisions()) {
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
  lexer.setInterpreter(new ThreadLexerSimulator(&lexer, atn, sharedLexerCaches(atn), threadCaches(atn)));
}

}  // namespace tolvane::check::antlr
