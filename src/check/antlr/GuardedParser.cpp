#include "check/antlr/GuardedParser.h"

#include "check/antlr/SlimTokens.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <mutex>
#include <shared_mutex>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "check/antlr/CompactConfigSet.h"
#include "check/antlr/LookaheadMemo.h"
#include "check/antlr/ThreadCaches.h"
#include "check/platform/Failure.h"

namespace tolvane::check::antlr {

namespace {

using antlr4::atn::ATNConfig;
using antlr4::atn::PredictionContext;
using antlr4::atn::RuleTransition;

// The runtime's list of the nodes a parser made is private; an explicit instantiation is
// where the language lets a member pointer to it be formed.
using Allocated = std::vector<antlr4::tree::ParseTree*> antlr4::tree::ParseTreeTracker::*;
Allocated allocatedMember();
template <Allocated member>
struct OpenTracker {
  friend Allocated allocatedMember() { return member; }
};
template struct OpenTracker<&antlr4::tree::ParseTreeTracker::_allocated>;

// The same for a configuration set's lookup, which only adding to the set reads.
using ConfigLookup = std::unordered_map<size_t, antlr4::atn::ATNConfig*> antlr4::atn::ATNConfigSet::*;
ConfigLookup configLookupMember();
template <ConfigLookup member>
struct OpenConfigSet {
  friend ConfigLookup configLookupMember() { return member; }
};
template struct OpenConfigSet<&antlr4::atn::ATNConfigSet::_configLookup>;

// A state the cache keeps is read only from then on: its set's lookup and what growth
// reserved for its configurations go: about 40 MB of the cache on the JDK's java.base.
void releaseSlack(antlr4::dfa::DFAState& state) {
  antlr4::atn::ATNConfigSet* configs = state.configs.get();
  if (!configs || !configs->isReadonly()) return;
  std::unordered_map<size_t, antlr4::atn::ATNConfig*>().swap(configs->*configLookupMember());
  configs->configs.shrink_to_fit();
}

// A set in open addressing, for the keys asked of on every prediction step or tree node.
// The value-made key marks an empty slot and is held apart.
template <class Key, class Hash>
class OpenSet {
 public:
  explicit OpenSet(std::size_t expected = 0) { resize(expected * 2); }

  // Whether the key is new to the set.
  bool insert(const Key& key) {
    if (key == Key{}) {
      bool fresh = !holdsEmpty_;
      holdsEmpty_ = true;
      return fresh;
    }
    if ((size_ + 1) * 2 > slots_.size()) grow();
    std::size_t at = slotOf(key);
    while (!(slots_[at] == Key{})) {
      if (slots_[at] == key) return false;
      at = (at + 1) & (slots_.size() - 1);
    }
    slots_[at] = key;
    ++size_;
    return true;
  }

  bool contains(const Key& key) const {
    if (key == Key{}) return holdsEmpty_;
    if (slots_.empty()) return false;
    for (std::size_t at = slotOf(key); !(slots_[at] == Key{}); at = (at + 1) & (slots_.size() - 1)) {
      if (slots_[at] == key) return true;
    }
    return false;
  }

 private:
  std::size_t slotOf(const Key& key) const {
    return static_cast<std::size_t>((Hash()(key) * 0xFF51AFD7ED558CCDull) >> 32) & (slots_.size() - 1);
  }
  void resize(std::size_t wanted) {
    std::size_t slots = 16;
    while (slots < wanted) slots *= 2;
    std::vector<Key> old(slots);
    old.swap(slots_);
    for (const Key& key : old) {
      if (key == Key{}) continue;
      std::size_t at = slotOf(key);
      while (!(slots_[at] == Key{})) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = key;
    }
  }
  void grow() { resize(slots_.size() * 2); }

  std::vector<Key> slots_;
  std::size_t size_ = 0;
  bool holdsEmpty_ = false;
};

using EdgeSet = OpenSet<SharedCaches::EdgeKey, SharedCaches::EdgeHash>;

// Nearly every configuration holds the runtime's one empty semantic context, and those of a
// prediction without outer context its one empty stack: a copy of a configuration counts a
// reference on each, one line of memory that every parsing thread writes at every closure
// step. A thread holds the same objects under counts of its own instead; the runtime tells
// them apart by address alone.
struct ThreadEmpties {
  Ref<antlr4::atn::SemanticContext> none{antlr4::atn::SemanticContext::NONE.get(),
                                         [keep = antlr4::atn::SemanticContext::NONE](antlr4::atn::SemanticContext*) {}};
  Ref<PredictionContext> empty{PredictionContext::EMPTY.get(),
                               [keep = PredictionContext::EMPTY](PredictionContext*) {}};
};

const ThreadEmpties& threadEmpties() {
  thread_local const ThreadEmpties empties;
  return empties;
}

bool sameCount(const auto& a, const auto& b) { return !a.owner_before(b) && !b.owner_before(a); }

// Puts a configuration no other thread sees yet on the thread's own counts.
void useThreadEmpties(ATNConfig& config) {
  const ThreadEmpties& empties = threadEmpties();
  if (config.semanticContext.get() == empties.none.get() && !sameCount(config.semanticContext, empties.none)) {
    config.semanticContext = empties.none;
  }
  if (config.context.get() == empties.empty.get() && !sameCount(config.context, empties.empty)) {
    config.context = empties.empty;
  }
}

// Counts the times any grammar's shared caches were emptied: what a parse remembers of
// their states holds only while this stays the same.
std::atomic<std::uint64_t> cachesEmptied{0};

// The runtime's own wording, "failed predicate: TEXT?", becomes "failed predicate: {TEXT}?";
// a message of the grammar's own is kept.
std::string bracedPredicate(const std::string& predicate, const std::string& what) {
  std::string plain = "failed predicate: " + predicate + "?";
  return what == plain ? "failed predicate: {" + predicate + "}?" : what;
}

}  // namespace

// Prediction looks ahead through nested input before the parser descends into it, and the
// runtime walks its context stacks recursively (closure, merge, release). Bounding how
// deep a context stack may grow bounds all of those.
class GuardedParser::PredictionGuard : public antlr4::atn::ParserATNSimulator {
 public:
  // Predicts over the caches the process shares (SharedCaches), under their locks.
  PredictionGuard(GuardedParser& owner, antlr4::atn::ParserATNSimulator& plain, SharedCaches& caches)
      : ParserATNSimulator(&owner, plain.atn, caches.decisionToDFA, caches.contextCache),
        owner_(owner),
        caches_(caches) {
    if (owner.fullContextDecisions_) {
      fullContextAt_.resize(atn.decisionToState.size());
      for (std::size_t decision = 0; decision < fullContextAt_.size(); ++decision) {
        fullContextAt_[decision] = owner.fullContextDecisions_(*atn.decisionToState[decision]);
      }
      fullContext_.configs = std::make_unique<antlr4::atn::ATNConfigSet>();
      fullContext_.isAcceptState = true;
      fullContext_.requiresFullContext = true;
      fullContext_.prediction = antlr4::atn::ATN::INVALID_ALT_NUMBER;
    }
    if (owner.guessAfter_ == 0 || !owner.guessable_) return;
    guessable_.resize(atn.decisionToState.size());
    for (std::size_t decision = 0; decision < guessable_.size(); ++decision) {
      guessable_[decision] = owner.guessable_(*atn.decisionToState[decision]);
    }
  }

  // Empties the caches once no thread is predicting; the costs of the edges go with the
  // edges.
  void clearDFA() override {
    std::unique_lock<PredictionEpoch> alone(caches_.epoch);
    emptyAlone();
  }

  // Empties the caches when their states hold more configurations than the bound. The
  // caches count what their states hold as states are added.
  void bound(std::size_t mostConfigurations) {
    if (caches_.configurations.load(std::memory_order_relaxed) <= mostConfigurations) return;
    std::unique_lock<PredictionEpoch> alone(caches_.epoch);
    // Another thread may have emptied them meanwhile.
    if (caches_.configurations.load(std::memory_order_relaxed) > mostConfigurations) emptyAlone();
  }

  std::size_t adaptivePredict(antlr4::TokenStream* input, std::size_t decision,
                              antlr4::ParserRuleContext* outerContext) override {
    if (getPredictionMode() == antlr4::atn::PredictionMode::SLL) {
      if (std::size_t alt = owner_.attemptAlternative(decision)) return alt;
    }
    struct Fresh {
      PredictionGuard* self;
      // Clearing a hash map costs as much as the largest it ever was, and the runtime
      // clears its merge cache after every prediction: hand it a new one instead.
      ~Fresh() {
        self->mergeCache = antlr4::atn::PredictionContextMergeCache();
        self->contextMemo_.clear();
        if (!self->sets_.empty()) decltype(self->sets_)().swap(self->sets_);
      }
    } fresh{this};
    lookedAhead_ = 0;
    startIndex_ = input->index();
    input_ = input;
    outerContext_ = outerContext;
    // The runtime goes to full context at a conflict in any mode but SLL.
    struct FullContext {
      PredictionGuard* self;
      bool on;
      ~FullContext() {
        if (!on) return;
        self->fullContextAhead_.reset();
        self->setPredictionMode(antlr4::atn::PredictionMode::SLL);
      }
    } fullContext{this, getPredictionMode() == antlr4::atn::PredictionMode::SLL && decision < fullContextAt_.size() &&
                            fullContextAt_[decision]};
    if (fullContext.on) {
      fullContextAhead_ = 0;
      setPredictionMode(antlr4::atn::PredictionMode::LL);
    }
    std::shared_lock<PredictionEpoch> inEpoch(caches_.epoch);
    // A walk that goes to full context after so many tokens depends on more than the state.
    remembering_ = owner_.rememberLookahead_ && guessable_.empty() && !fullContext.on;
    if (remembering_) {
      std::uint64_t emptied = cachesEmptied.load(std::memory_order_relaxed);
      if (emptied != memoEpoch_) {
        memo_.clear();
        memoEpoch_ = emptied;
      }
      memo_.begin();
      try {
        std::size_t alt = predictOnCaches(input, decision, outerContext);
        memo_.end(input->size());
        return alt;
      } catch (const antlr4::NoViableAltException&) {
        memo_.end(input->size());
        throw;
      }
    }
    return predictOnCaches(input, decision, outerContext);
  }

 private:
  std::size_t predictOnCaches(antlr4::TokenStream* input, std::size_t decision,
                              antlr4::ParserRuleContext* outerContext) {
    PredictionLock& lock = *caches_.locks[decision];
    std::shared_lock<PredictionLock> start(lock);
    if (!startStateKnown(decision)) {
      // The runtime sets a decision's start state without a lock that readers take:
      // the prediction that makes it holds the decision alone.
      start.unlock();
      std::unique_lock<PredictionLock> writing(lock);
      struct Alone {
        PredictionGuard* self;
        ~Alone() { self->alone_ = false; }
      } alone{this};
      alone_ = true;
      return ParserATNSimulator::adaptivePredict(input, decision, outerContext);
    }
    // Held until the runtime has read the start state, at the prediction's first step.
    struct Start {
      PredictionGuard* self;
      ~Start() { self->start_ = nullptr; }
    } held{this};
    start_ = &start;
    return ParserATNSimulator::adaptivePredict(input, decision, outerContext);
  }

 protected:
  // Read under the decision's lock, shared for the step.
  antlr4::dfa::DFAState* getExistingTargetState(antlr4::dfa::DFAState* previousD, size_t t) override {
    // A lookahead may read far on edges the file took before, which are not charged again.
    owner_.checkMemory();
    if (fullContextAhead_ && (*fullContextAhead_)++ >= owner_.fullContextAfter_) {
      pastStart();
      return &fullContext_;
    }
    if (guessing(previousD)) {
      pastStart();
      if (antlr4::dfa::DFAState* guessed = guess(*previousD)) return guessed;
    }
    // The steps skipped were taken in this parse, and so charged already.
    if (remembering_) {
      pastStart();
      if (auto end = memo_.step(previousD, t, *input_)) return end->state;
    }
    return cachedEdge(_dfa->decision, previousD, t);
  }

  // Adding to the caches takes them alone; the prediction's states stay valid meanwhile,
  // since only a new epoch empties the caches. The edge's cost is stored with it.
  // The runtime's own addition, without its two locks of the process: the decision's lock
  // covers its states and edges already, and every thread that added an edge to any
  // decision took turns at those.
  antlr4::dfa::DFAState* addDFAEdge(antlr4::dfa::DFA& dfa, antlr4::dfa::DFAState* from, ssize_t t,
                                    antlr4::dfa::DFAState* to) override {
    auto add = [&]() -> antlr4::dfa::DFAState* {
      DfaEdgeTable::Edge* edge = nullptr;
      if (computing_ && from) {
        edge = &caches_.edges[dfa.decision].slot(from, static_cast<std::size_t>(t));
        edge->work = static_cast<std::uint32_t>(std::min<std::size_t>(work_ - before_, UINT32_MAX));
      }
      if (to == nullptr) return nullptr;
      to = addDFAState(dfa, to);
      if (from == nullptr || t > static_cast<ssize_t>(atn.maxTokenType)) return to;
      // An edge whose work is unknown costs a step.
      if (!edge) {
        DfaEdgeTable& edges = caches_.edges[dfa.decision];
        const bool known = edges.find(from, static_cast<std::size_t>(t)) != nullptr;
        edge = &edges.slot(from, static_cast<std::size_t>(t));
        if (!known) edge->work = 1;
      }
      edge->to = to;
      return to;
    };
    return writing(dfa, add);
  }

  antlr4::dfa::DFAState* addDFAState(antlr4::dfa::DFA& dfa, antlr4::dfa::DFAState* state) override {
    return writing(dfa, [&] {
      antlr4::dfa::DFAState* added = newState(dfa, state);
      // The error state is every decision's: no one decision's lock covers it.
      if (added == state && state && state != ERROR.get() && state->configs) {
        compact(*state);
        caches_.configurations.fetch_add(state->configs->size(), std::memory_order_relaxed);
      }
      // The start closure a precedence decision keeps beside its start states, which only
      // the computing of a start state from it reads, as it is set.
      if (dfa.isPrecedenceDfa() && dfa.s0 && dfa.s0 != state) compact(*dfa.s0);
      return added;
    });
  }

  // The runtime's addition of a state, without its step that swaps the set's contexts for
  // equal ones of its cache of contexts: a kept state's contexts go into the graph of
  // contexts as its set is made compact. A state of the SLL step is kept apart where its set
  // can be compact; the runtime's states are the decisions' start states and those whose
  // sets cannot.
  antlr4::dfa::DFAState* newState(antlr4::dfa::DFA& dfa, antlr4::dfa::DFAState* state) {
    if (state == ERROR.get()) return state;
    if (antlr4::dfa::DFAState* existing = equalState(dfa, *state)) return existing;
    if (stepping_) {
      if (antlr4::dfa::DFAState* kept = keepApart(dfa, *state)) return kept;
    }
    state->stateNumber = static_cast<int>(dfa.states.size() + caches_.kept[dfa.decision].size());
    state->configs->setReadonly(true);
    dfa.states.insert(state);
    return state;
  }

  // A state of the cache that equals the new one as the runtime compares them: the runtime
  // would look it up in the decision's states, whose comparison reads each set's list of
  // configurations, which a compact set leaves empty.
  antlr4::dfa::DFAState* equalState(antlr4::dfa::DFA& dfa, antlr4::dfa::DFAState& state) {
    const std::size_t hash = state.hashCode();
    auto [kept, end] = caches_.kept[dfa.decision].equal_range(hash);
    for (; kept != end; ++kept) {
      if (kept->second->held().sameAs(*state.configs, &contextMemo_)) return kept->second.get();
    }
    if (dfa.states.empty()) return nullptr;
    const std::size_t bucket = dfa.states.bucket(&state);
    for (auto at = dfa.states.begin(bucket); at != dfa.states.end(bucket); ++at) {
      antlr4::dfa::DFAState* existing = *at;
      if (existing->hashCode() != hash) continue;
      if (auto* compact = dynamic_cast<CompactConfigSet*>(existing->configs.get())) {
        if (compact->sameAs(*state.configs, &contextMemo_)) return existing;
      } else if (*state.configs == *existing->configs) {
        return existing;
      }
    }
    return nullptr;
  }

  // The state as one of the decision's compact states, which takes its place; none when its
  // set cannot be compact.
  antlr4::dfa::DFAState* keepApart(antlr4::dfa::DFA& dfa, antlr4::dfa::DFAState& state) {
    state.configs->setReadonly(true);
    auto compact = CompactConfigSet::from(*state.configs, atn, caches_.graph, &contextMemo_);
    if (!compact) return nullptr;
    const std::size_t hash = state.hashCode();
    auto kept = std::make_unique<CompactState>(CompactConfigSet::keep(std::move(compact)), hash);
    auto& states = caches_.kept[dfa.decision];
    kept->stateNumber = static_cast<int>(dfa.states.size() + states.size());
    kept->isAcceptState = state.isAcceptState;
    kept->prediction = state.prediction;
    kept->requiresFullContext = state.requiresFullContext;
    // The state's predictions go with it: the state itself is deleted.
    kept->predicates.swap(state.predicates);
    caches_.configurations.fetch_add(kept->held().size(), std::memory_order_relaxed);
    return states.emplace(hash, std::move(kept))->second.get();
  }

  // The configurations of a cached state: a compact state's as a set made again, the same
  // object for the rest of the prediction.
  antlr4::atn::ATNConfigSet* configsOf(const antlr4::dfa::DFAState* state) {
    if (state->configs) return state->configs.get();
    const auto* kept = dynamic_cast<const CompactState*>(state);
    if (!kept) return nullptr;
    std::unique_ptr<CompactConfigSet>& set = sets_[kept];
    if (!set) set = kept->held().set();
    return set.get();
  }

  // A state the cache keeps holds its configurations compactly from then on.
  void compact(antlr4::dfa::DFAState& state) {
    if (!state.configs || dynamic_cast<CompactConfigSet*>(state.configs.get())) return;
    if (auto compact = CompactConfigSet::from(*state.configs, atn, caches_.graph, &contextMemo_)) {
      state.configs = std::move(compact);
    } else {
      releaseSlack(state);
    }
  }

  // The runtime's step to the configurations reached on the token, for a cached state's
  // compact set: the runtime reads the list of configurations, which that set leaves empty.
  // Its configurations are made from the records where the runtime copies them.
  std::unique_ptr<antlr4::atn::ATNConfigSet> computeReachSet(antlr4::atn::ATNConfigSet* source, size_t t,
                                                             bool fullCtx) override {
    auto* from = dynamic_cast<CompactConfigSet*>(source);
    if (!from) return ParserATNSimulator::computeReachSet(source, t, fullCtx);
    const ThreadEmpties& empties = threadEmpties();
    const std::vector<Ref<PredictionContext>> contexts = from->contexts(&contextMemo_);
    auto configOf = [&](const CompactConfigSet::Record& record, antlr4::atn::ATNState* state) {
      const Ref<PredictionContext>& context = contexts[record.context];
      const Ref<antlr4::atn::SemanticContext>& semantic = from->semanticOf(record);
      auto config = std::make_shared<ATNConfig>(state, record.alt,
                                                context.get() == empties.empty.get() ? empties.empty : context,
                                                semantic.get() == empties.none.get() ? empties.none : semantic);
      config->reachesIntoOuterContext = record.reach;
      return config;
    };
    auto intermediate = std::make_unique<antlr4::atn::ATNConfigSet>(fullCtx);
    // Configurations at a rule's end are left out of the closure and added at the end.
    std::vector<Ref<ATNConfig>> skippedStopStates;
    from->forEachRecord([&](const CompactConfigSet::Record& record) {
      antlr4::atn::ATNState* state = from->stateOf(record);
      if (state->getStateType() == antlr4::atn::ATNState::RULE_STOP) {
        if (fullCtx || t == antlr4::Token::EOF) skippedStopStates.push_back(configOf(record, state));
        return;
      }
      for (antlr4::atn::Transition* transition : state->transitions) {
        if (antlr4::atn::ATNState* target = getReachableTarget(transition, t)) {
          intermediate->add(configOf(record, target), &mergeCache);
        }
      }
    });
    std::unique_ptr<antlr4::atn::ATNConfigSet> reach;
    // One configuration, or one alternative, needs no closure.
    if (skippedStopStates.empty() && t != antlr4::Token::EOF &&
        (intermediate->size() == 1 || getUniqueAlt(intermediate.get()) != antlr4::atn::ATN::INVALID_ALT_NUMBER)) {
      reach = std::move(intermediate);
    }
    if (!reach) {
      reach = std::make_unique<antlr4::atn::ATNConfigSet>(fullCtx);
      ATNConfig::Set closureBusy;
      const bool treatEofAsEpsilon = t == antlr4::Token::EOF;
      for (const Ref<ATNConfig>& config : intermediate->configs) {
        closure(config, reach.get(), closureBusy, false, fullCtx, treatEofAsEpsilon);
      }
    }
    if (t == antlr4::IntStream::EOF) {
      // Past the end only the configurations at a rule's end count.
      antlr4::atn::ATNConfigSet* ends = removeAllConfigsNotInRuleStopState(reach.get(), *reach == *intermediate);
      if (ends != reach.get()) reach.reset(ends);
    }
    if (!skippedStopStates.empty() &&
        (!fullCtx || !antlr4::atn::PredictionModeClass::hasConfigInRuleStopState(reach.get()))) {
      for (const Ref<ATNConfig>& config : skippedStopStates) reach->add(config, &mergeCache);
    }
    if (reach->isEmpty()) return nullptr;
    return reach;
  }

  // A failure names the configurations in the runtime's own form: a compact set is
  // expanded, and the failure owns the copy.
  antlr4::NoViableAltException noViableAlt(antlr4::TokenStream* input, antlr4::ParserRuleContext* outerContext,
                                           antlr4::atn::ATNConfigSet* configs, size_t startIndex,
                                           bool deleteConfigs) override {
    if (auto* compact = dynamic_cast<CompactConfigSet*>(configs)) {
      return ParserATNSimulator::noViableAlt(input, outerContext, compact->expand().release(), startIndex, true);
    }
    return ParserATNSimulator::noViableAlt(input, outerContext, configs, startIndex, deleteConfigs);
  }

  // The runtime's walk through the decision's states, with the configurations of a state
  // it fails at read from the failure's copy of them (see noViableAlt): the runtime reads
  // the state's list itself there. The listeners it tells of a full-context attempt or an
  // ambiguity get the state's set as it is, read through its accessors.
  size_t execATN(antlr4::dfa::DFA& dfa, antlr4::dfa::DFAState* s0, antlr4::TokenStream* input, size_t startIndex,
                 antlr4::ParserRuleContext* outerContext) override {
    antlr4::dfa::DFAState* previousD = s0;
    size_t t = input->LA(1);
    while (true) {
      antlr4::dfa::DFAState* D = getExistingTargetState(previousD, t);
      if (D == nullptr) D = computeTargetState(dfa, previousD, t);
      if (D == ERROR.get()) {
        // Input up to t may have finished the decision's rule: the error comes after the
        // decision, with a better message.
        antlr4::NoViableAltException e = noViableAlt(input, outerContext, configsOf(previousD), startIndex, false);
        input->seek(startIndex);
        size_t alt = getSynValidOrSemInvalidAltThatFinishedDecisionEntryRule(e.getDeadEndConfigs(), outerContext);
        if (alt != antlr4::atn::ATN::INVALID_ALT_NUMBER) return alt;
        throw e;
      }
      if (D->requiresFullContext && getPredictionMode() != antlr4::atn::PredictionMode::SLL) {
        antlrcpp::BitSet conflictingAlts;
        if (!D->predicates.empty()) {
          const size_t conflictIndex = input->index();
          if (conflictIndex != startIndex) input->seek(startIndex);
          conflictingAlts = evalSemanticContext(D->predicates, outerContext, true);
          if (conflictingAlts.count() == 1) return conflictingAlts.nextSetBit(0);
          if (conflictIndex != startIndex) input->seek(conflictIndex);
        }
        Ref<antlr4::atn::ATNConfigSet> s0_closure = computeStartState(dfa.atnStartState, outerContext, true);
        reportAttemptingFullContext(dfa, conflictingAlts, configsOf(D), startIndex, input->index());
        return execATNWithFullContext(dfa, D, s0_closure.get(), input, startIndex, outerContext);
      }
      if (D->isAcceptState) {
        if (D->predicates.empty()) return D->prediction;
        const size_t stopIndex = input->index();
        input->seek(startIndex);
        antlrcpp::BitSet alts = evalSemanticContext(D->predicates, outerContext, true);
        switch (alts.count()) {
          case 0:
            throw noViableAlt(input, outerContext, configsOf(D), startIndex, false);
          case 1:
            return alts.nextSetBit(0);
          default:
            reportAmbiguity(dfa, D, startIndex, stopIndex, false, alts, configsOf(D));
            return alts.nextSetBit(0);
        }
      }
      previousD = D;
      if (t != antlr4::Token::EOF) {
        input->consume();
        t = input->LA(1);
      }
    }
  }

  // The runtime's closure, step for step, but with the kinds of states and transitions read
  // from their type fields: the runtime asks by dynamic casts, a seventh of the time of a
  // JavaScript parse. It runs on a stack of its own rather than the thread's: the runtime
  // recurses once per epsilon step, and a closure that falls out of a deeply nested rule
  // context takes several steps per level it leaves (3,000 nested unary operators after a
  // syntax error in JavaScript: 12,000 levels), which the rule-depth guard does not see.
  void closureCheckingStopState(Ref<ATNConfig> const& config, antlr4::atn::ATNConfigSet* configs,
                                ATNConfig::Set& closureBusy, bool collectPredicates, bool fullCtx, int depth,
                                bool treatEofAsEpsilon) override {
    runClosure(config, depth, collectPredicates, false, configs, closureBusy, fullCtx, treatEofAsEpsilon);
  }

  void closure_(Ref<ATNConfig> const& config, antlr4::atn::ATNConfigSet* configs, ATNConfig::Set& closureBusy,
                bool collectPredicates, bool fullCtx, int depth, bool treatEofAsEpsilon) override {
    runClosure(config, depth, collectPredicates, true, configs, closureBusy, fullCtx, treatEofAsEpsilon);
  }

  // The C++ runtime takes the two branches of its SLL-conflict test the other way round
  // from the Java runtime: in LL mode it copies and re-merges every configuration set
  // that carries predicates after each token, without a merge cache, which is
  // exponential in the nesting of ambiguous constructs (nested callbacks in
  // JavaScript). Running the test as the SLL branch gives the Java runtime's LL
  // behaviour; full-context prediction still decides every conflict.
  antlr4::dfa::DFAState* computeTargetState(antlr4::dfa::DFA& dfa, antlr4::dfa::DFAState* previousD,
                                            size_t t) override {
    pastStart();
    SharedCaches::EdgeKey key{previousD, t};
    // The edge is this thread's to compute until it is in the cache. A prediction that
    // holds its decision alone neither waits nor makes others wait: they wait on its lock.
    struct Claim {
      SharedCaches& caches;
      SharedCaches::EdgeKey key;
      bool held = false;
      ~Claim() {
        if (!held) return;
        {
          std::lock_guard<std::mutex> guard(caches.computingLock);
          caches.computing.erase(key);
        }
        caches.computed.notify_all();
      }
    } claim{caches_, key};
    while (!alone_) {
      {
        std::unique_lock<std::mutex> guard(caches_.computingLock);
        if (caches_.computing.insert(key).second) {
          claim.held = true;
        } else {
          caches_.computed.wait(guard, [&] { return !caches_.computing.contains(key); });
        }
      }
      // Added meanwhile (by the thread waited for, or just before the claim): charged as
      // any cached edge. A thread that failed mid-way leaves it to the next claim.
      if (antlr4::dfa::DFAState* cached = cachedEdge(dfa.decision, previousD, t)) return cached;
      if (claim.held) break;
    }
    std::size_t before = work_;
    before_ = before;
    computing_ = true;
    struct Computed {
      PredictionGuard* self;
      ~Computed() { self->computing_ = false; }
    } computed{this};
    antlr4::dfa::DFAState* target = nullptr;
    if (getPredictionMode() != antlr4::atn::PredictionMode::LL) {
      target = sllTargetState(dfa, previousD, t);
    } else {
      struct Restore {
        PredictionGuard* self;
        ~Restore() { self->setPredictionMode(antlr4::atn::PredictionMode::LL); }
      } restore{this};
      setPredictionMode(antlr4::atn::PredictionMode::SLL);
      target = sllTargetState(dfa, previousD, t);
    }
    // The edge may be computed again after a failed parse emptied the cache mid-way:
    // charged once per file all the same.
    auto cost = static_cast<std::uint32_t>(std::min<std::size_t>(work_ - before, UINT32_MAX));
    if (taken_.insert(key)) owner_.chargePrediction(cost);
    return target;
  }

  // Full-context prediction looks ahead for as long as a conflict lasts, with the parser's
  // whole stack as context, and its answers are not cached: a construct that stays
  // ambiguous to the end of a chain (`new a = new b = ...`) costs about the cube of the
  // chain on every parse that reaches it. Past the file's share of that work, a conflict
  // is resolved as the SLL attempt resolves it: a file that attempt parses gets the tree
  // it gets there, any other one a tree in bounded time. The runtime's loop, with the sets
  // owned so that a step cut short frees them.
  size_t execATNWithFullContext(antlr4::dfa::DFA& dfa, antlr4::dfa::DFAState* D, antlr4::atn::ATNConfigSet* s0,
                                antlr4::TokenStream* input, size_t startIndex,
                                antlr4::ParserRuleContext* outerContext) override {
    if (getPredictionMode() == antlr4::atn::PredictionMode::LL_EXACT_AMBIG_DETECTION) {
      return ParserATNSimulator::execATNWithFullContext(dfa, D, s0, input, startIndex, outerContext);
    }
    if (fullContextSpent()) return asSll(*D, input, startIndex, outerContext);
    input->seek(startIndex);
    std::size_t t = input->LA(1);
    std::unique_ptr<antlr4::atn::ATNConfigSet> previous;
    std::unique_ptr<antlr4::atn::ATNConfigSet> reach;
    std::size_t predicted = antlr4::atn::ATN::INVALID_ALT_NUMBER;
    while (true) {
      antlr4::atn::ATNConfigSet* from = previous ? previous.get() : s0;
      if (!withinFullContextBound([&] { reach = computeReachSet(from, t, true); })) {
        return asSll(*D, input, startIndex, outerContext);
      }
      if (!reach) {
        // The failure owns the set it names, unless that is the caller's start set.
        const bool owned = previous != nullptr;
        antlr4::NoViableAltException e = noViableAlt(input, outerContext, from, startIndex, owned);
        previous.release();
        input->seek(startIndex);
        std::size_t alt = getSynValidOrSemInvalidAltThatFinishedDecisionEntryRule(from, outerContext);
        if (alt != antlr4::atn::ATN::INVALID_ALT_NUMBER) return alt;
        throw e;
      }
      previous.reset();
      std::vector<antlrcpp::BitSet> altSubSets =
          antlr4::atn::PredictionModeClass::getConflictingAltSubsets(reach.get());
      reach->uniqueAlt = getUniqueAlt(reach.get());
      if (reach->uniqueAlt != antlr4::atn::ATN::INVALID_ALT_NUMBER) {
        predicted = reach->uniqueAlt;
        break;
      }
      predicted = antlr4::atn::PredictionModeClass::resolvesToJustOneViableAlt(altSubSets);
      if (predicted != antlr4::atn::ATN::INVALID_ALT_NUMBER) break;
      previous = std::move(reach);
      if (t != antlr4::Token::EOF) {
        input->consume();
        t = input->LA(1);
      }
    }
    if (reach->uniqueAlt != antlr4::atn::ATN::INVALID_ALT_NUMBER) {
      reportContextSensitivity(dfa, predicted, reach.get(), startIndex, input->index());
      return predicted;
    }
    reportAmbiguity(dfa, D, startIndex, input->index(), false, reach->getAlts(), reach.get());
    return predicted;
  }

  // The runtime computes the full-context start state before it predicts with it: once
  // the bound is spent, a set that goes unused.
  std::unique_ptr<antlr4::atn::ATNConfigSet> computeStartState(antlr4::atn::ATNState* p, antlr4::RuleContext* ctx,
                                                               bool fullCtx) override {
    if (!fullCtx) return ParserATNSimulator::computeStartState(p, ctx, fullCtx);
    std::unique_ptr<antlr4::atn::ATNConfigSet> start;
    if (!fullContextSpent()) {
      withinFullContextBound([&] { start = ParserATNSimulator::computeStartState(p, ctx, fullCtx); });
    }
    return start ? std::move(start) : std::make_unique<antlr4::atn::ATNConfigSet>(true);
  }

  Ref<ATNConfig> ruleTransition(Ref<ATNConfig> const& config, RuleTransition* t) override {
    std::size_t depth = depthOf(config->context.get());
    if (depth >= owner_.maxDepth_) owner_.tooDeep();
    Ref<ATNConfig> pushed = ParserATNSimulator::ruleTransition(config, t);
    remember(pushed->context.get(), depth + 1);
    return pushed;
  }

 private:
  struct FullContextSpent {};

  bool fullContextSpent() const { return owner_.fullContextWork_ >= owner_.fullContextBudget_; }

  // Runs one step of full-context prediction and charges its closure work; false when the
  // bound ran out during it, which ends the step.
  template <class Step>
  bool withinFullContextBound(Step step) {
    const std::size_t before = work_;
    fullContextStop_ = before + (owner_.fullContextBudget_ - owner_.fullContextWork_);
    struct Charge {
      PredictionGuard* self;
      std::size_t before;
      ~Charge() {
        self->owner_.fullContextWork_ += self->work_ - before;
        self->fullContextStop_ = SIZE_MAX;
      }
    } charge{this, before};
    try {
      step();
    } catch (const FullContextSpent&) {
      return false;
    }
    return true;
  }

  // What an SLL prediction answers at the conflict: the lowest alternative, or the lowest
  // whose predicates hold.
  std::size_t asSll(antlr4::dfa::DFAState& D, antlr4::TokenStream* input, std::size_t startIndex,
                    antlr4::ParserRuleContext* outerContext) {
    if (D.predicates.empty()) return D.prediction;
    input->seek(startIndex);
    antlrcpp::BitSet alts = evalSemanticContext(D.predicates, outerContext, true);
    if (alts.count() == 0) throw noViableAlt(input, outerContext, configsOf(&D), startIndex, false);
    return alts.nextSetBit(0);
  }

  // The runtime's step of an SLL prediction to the state after the token, with its test of
  // whether a conflict ends the prediction taken here where it can be.
  antlr4::dfa::DFAState* sllTargetState(antlr4::dfa::DFA& dfa, antlr4::dfa::DFAState* previousD, size_t t) {
    std::unique_ptr<antlr4::atn::ATNConfigSet> reach = computeReachSet(configsOf(previousD), t, false);
    if (!reach) {
      addDFAEdge(dfa, previousD, static_cast<ssize_t>(t), ERROR.get());
      return ERROR.get();
    }
    auto* state = new antlr4::dfa::DFAState(std::move(reach));
    antlr4::atn::ATNConfigSet* configs = state->configs.get();
    const std::size_t unique = getUniqueAlt(configs);
    if (unique != antlr4::atn::ATN::INVALID_ALT_NUMBER) {
      state->isAcceptState = true;
      configs->uniqueAlt = unique;
      state->prediction = unique;
    } else if (conflictEndsPrediction(*configs)) {
      configs->conflictingAlts = getConflictingAlts(configs);
      state->requiresFullContext = true;
      state->isAcceptState = true;
      state->prediction = configs->conflictingAlts.nextSetBit(0);
    }
    if (state->isAcceptState && configs->hasSemanticContext) {
      predicateDFAState(state, atn.getDecisionState(dfa.decision));
      if (!state->predicates.empty()) state->prediction = antlr4::atn::ATN::INVALID_ALT_NUMBER;
    }
    // Its contexts go into the grammar's graph of contexts as the state is kept: they
    // compare and hash by value, so the state is found or added as it would be with the
    // cache's own.
    configs->setReadonly(true);
    stepping_ = true;
    struct Stepped {
      PredictionGuard* self;
      ~Stepped() { self->stepping_ = false; }
    } stepped{this};
    antlr4::dfa::DFAState* added = addDFAEdge(dfa, previousD, static_cast<ssize_t>(t), state);
    // An equal state was there already, or a compact one took its place.
    if (added != state) delete state;
    return added;
  }

  // The runtime's SLL test: every configuration at a rule's end, or a state reached by two
  // alternatives in one context and none by one alternative alone. The runtime groups the
  // configurations in maps of 2,048-bit sets, a tenth of a JavaScript parse; here 64-bit
  // masks do. It first drops their predicates, merging the contexts of configurations that
  // then coincide: where no state holds one alternative twice there is nothing to merge.
  // A set where one does, or with an alternative past 63, is left to the runtime.
  bool conflictEndsPrediction(antlr4::atn::ATNConfigSet& configs) {
    auto runtimes = [&] {
      return antlr4::atn::PredictionModeClass::hasSLLConflictTerminatingPrediction(
          antlr4::atn::PredictionMode::SLL, &configs);
    };
    const std::size_t size = std::max<std::size_t>(16, std::bit_ceil(configs.configs.size() * 2));
    const std::size_t mask = size - 1;
    // The slot of the configuration's key, probing on from `at`: empty, or the one whose
    // configuration has the same key.
    auto slotOf = [mask](std::vector<Group>& table, std::size_t at, auto sameKey) -> Group& {
      for (;; at = (at + 1) & mask) {
        if (!table[at].config || sameKey(*table[at].config)) return table[at];
      }
    };
    states_.assign(size, Group{});
    bool allAtRuleEnd = true;
    for (const auto& held : configs.configs) {
      const ATNConfig* config = held.get();
      if (config->alt >= 64) return runtimes();
      if (config->state->getStateType() != antlr4::atn::ATNState::RULE_STOP) allAtRuleEnd = false;
      const std::uint64_t alt = std::uint64_t{1} << config->alt;
      const std::size_t number = config->state->stateNumber;
      Group& state = slotOf(states_, (number * 0x9E3779B97F4A7C15ull >> 20) & mask,
                            [&](const ATNConfig& other) { return other.state->stateNumber == number; });
      if (!state.config) state.config = config;
      if (state.alts & alt) return runtimes();
      state.alts |= alt;
    }
    if (allAtRuleEnd) return true;
    // Alternatives per state and context.
    groups_.assign(size, Group{});
    bool conflicting = false;
    for (const auto& held : configs.configs) {
      const ATNConfig* config = held.get();
      const std::size_t number = config->state->stateNumber;
      Group& group = slotOf(groups_, ((number * 0x9E3779B97F4A7C15ull) ^ config->context->hashCode()) & mask,
                            [&](const ATNConfig& other) {
                              return other.state->stateNumber == number &&
                                     (other.context == config->context || *other.context == *config->context);
                            });
      // Each state holds an alternative once: a second configuration under the key is a
      // second alternative.
      if (group.config) conflicting = true;
      group.config = config;
    }
    if (!conflicting) return false;
    for (const Group& state : states_) {
      if (state.config && !(state.alts & (state.alts - 1))) return false;
    }
    return true;
  }

  // The cached edge of the state on the symbol, read under the decision's lock shared,
  // or none; its work is charged the first time this parse takes it. The first step reads
  // under the hold the prediction took for its start state: most predictions end there, and
  // each taking of the lock writes a line of memory that every parsing thread reads.
  antlr4::dfa::DFAState* cachedEdge(std::size_t decision, antlr4::dfa::DFAState* previousD, size_t t) {
    antlr4::dfa::DFAState* target = nullptr;
    std::uint32_t work = 0;
    {
      struct Past {
        PredictionGuard* self;
        ~Past() { self->pastStart(); }
      } past{this};
      std::shared_lock<PredictionLock> reading(*caches_.locks[decision], std::defer_lock);
      if (!alone_ && !(start_ && start_->owns_lock())) reading.lock();
      const DfaEdgeTable::Edge* edge = caches_.edges[decision].find(previousD, t);
      if (edge == nullptr || edge->to == nullptr) return nullptr;
      target = edge->to;
      if (!taken_.insert(SharedCaches::EdgeKey{previousD, t})) return target;
      work = edge->work;
    }
    owner_.chargePrediction(work);
    return target;
  }

  // Whether the attempt guesses at this step: every so many tokens ahead, at a decision
  // the grammar lets it guess.
  bool guessing(const antlr4::dfa::DFAState* previousD) {
    if (guessable_.empty() || previousD == nullptr) return false;
    if (++lookedAhead_ % owner_.guessAfter_ != 0) return false;
    return getPredictionMode() == antlr4::atn::PredictionMode::SLL && guessable_[_dfa->decision];
  }

  // The lowest alternative alive in the state whose configurations' predicates all hold
  // at the decision, as an accept state of the guard's own; none when the lowest live
  // alternative's predicates are mixed. An alternative whose predicates all fail can never
  // win and is passed over, except in a precedence decision: its filter drops the
  // configurations of higher alternatives that the first one also reaches.
  antlr4::dfa::DFAState* guess(const antlr4::dfa::DFAState& state) {
    antlr4::atn::ATNConfigSet* configs = configsOf(&state);
    if (!configs || state.isAcceptState) return nullptr;
    std::vector<std::pair<std::size_t, antlr4::atn::SemanticContext*>> alts;
    alts.reserve(configs->size());
    if (auto* compact = dynamic_cast<const CompactConfigSet*>(configs)) {
      compact->forEachRecord([&](const CompactConfigSet::Record& record) {
        alts.emplace_back(record.alt, compact->semanticOf(record).get());
      });
    } else {
      for (const auto& config : configs->configs) alts.emplace_back(config->alt, config->semanticContext.get());
    }
    std::sort(alts.begin(), alts.end());
    alts.erase(std::unique(alts.begin(), alts.end()), alts.end());
    // Predicates read the stream at the decision; the lookahead goes on from here if no
    // alternative is taken.
    struct Back {
      antlr4::TokenStream* input;
      std::size_t index;
      bool moved = false;
      ~Back() {
        if (moved) input->seek(index);
      }
    } back{input_, input_->index()};
    const bool precedence = _dfa->isPrecedenceDfa();
    for (std::size_t at = 0; at < alts.size();) {
      const std::size_t alt = alts[at].first;
      bool anyHolds = false, anyFails = false;
      for (; at < alts.size() && alts[at].first == alt; ++at) {
        bool holds = true;
        if (alts[at].second != antlr4::atn::SemanticContext::NONE.get()) {
          if (!back.moved) {
            input_->seek(startIndex_);
            back.moved = true;
          }
          holds = alts[at].second->eval(parser, outerContext_);
        }
        (holds ? anyHolds : anyFails) = true;
      }
      if (anyHolds && !anyFails) {
        guessed_.isAcceptState = true;
        guessed_.requiresFullContext = false;
        guessed_.prediction = alt;
        return &guessed_;
      }
      if (anyHolds || precedence) return nullptr;
    }
    return nullptr;
  }

  // Empties the caches; the epoch is held alone.
  void emptyAlone() {
    cachesEmptied.fetch_add(1, std::memory_order_relaxed);
    ParserATNSimulator::clearDFA();
    for (auto& edges : caches_.edges) edges.clear();
    for (auto& states : caches_.kept) states.clear();
    caches_.graph.clear();
    caches_.configurations.store(0, std::memory_order_relaxed);
  }

  // Whether the decision's start state (for the parser's precedence, in a precedence
  // decision) is known; read under the lock.
  bool startStateKnown(std::size_t decision) {
    antlr4::dfa::DFA& dfa = decisionToDFA[decision];
    if (dfa.isPrecedenceDfa()) return dfa.getPrecedenceStartState(parser->getPrecedence()) != nullptr;
    return dfa.s0 != nullptr;
  }

  // Once the prediction's first step has read the cache, the runtime has read the start
  // state: the hold taken for it goes.
  void pastStart() {
    if (start_ && start_->owns_lock()) start_->unlock();
  }

  // Runs the change to a decision's cache with the decision alone, unless the prediction
  // holds it alone already.
  template <class Change>
  antlr4::dfa::DFAState* writing(antlr4::dfa::DFA& dfa, Change change) {
    pastStart();
    if (alone_ || inWrite_) return change();
    std::unique_lock<PredictionLock> writing(*caches_.locks[dfa.decision]);
    inWrite_ = true;
    struct Done {
      PredictionGuard* self;
      ~Done() { self->inWrite_ = false; }
    } done{this};
    return change();
  }

  // Depths of recently seen contexts, direct-mapped. A slot counts only while its context
  // still has the hash it had, so a freed and reused address reads as a miss.
  struct Slot {
    const PredictionContext* context = nullptr;
    std::size_t hash = 0;
    std::size_t depth = 0;
  };
  static constexpr unsigned kSlotBits = 14;

  // The table is made at the first rule step a closure takes: a parse whose predictions all
  // come from the cache takes none, and each of these tables is 384 KB of zeroed memory.
  Slot& slotOf(const PredictionContext* context) {
    if (slots_.empty()) slots_.resize(std::size_t{1} << kSlotBits);
    auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(context));
    return slots_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];
  }

  bool recall(const PredictionContext* context, std::size_t& depth) {
    if (slots_.empty()) return false;
    const Slot& slot = slotOf(context);
    if (slot.context != context || slot.hash != context->hashCode()) return false;
    depth = slot.depth;
    return true;
  }

  void remember(const PredictionContext* context, std::size_t depth) {
    if (context) slotOf(context) = Slot{context, context->hashCode(), depth};
  }

  // Longest path from the context to the empty stack, without recursion.
  std::size_t depthOf(const PredictionContext* root) {
    if (!root || root->isEmpty()) return 0;
    std::size_t known = 0;
    if (recall(root, known)) return known;
    struct Frame {
      const PredictionContext* context;
      std::size_t next = 0;
      std::size_t deepest = 0;
    };
    std::vector<Frame> stack;
    stack.push_back({root});
    std::size_t result = 0;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next < top.context->size()) {
        // The root holds its ancestors alive for the whole walk.
        const PredictionContext* parent = top.context->getParent(top.next++).get();
        if (!parent || parent->isEmpty()) continue;
        if (recall(parent, known)) {
          top.deepest = std::max(top.deepest, known);
          continue;
        }
        if (stack.size() > owner_.maxDepth_) owner_.tooDeep();
        stack.push_back({parent});
        continue;
      }
      std::size_t depth = top.deepest + 1;
      remember(top.context, depth);
      stack.pop_back();
      if (stack.empty()) {
        result = depth;
      } else {
        stack.back().deepest = std::max(stack.back().deepest, depth);
      }
    }
    return result;
  }

  // One call of the runtime's recursion: a check at a rule's stop state (which pops the
  // context, or goes on into the closure proper), or the closure proper of a configuration,
  // with the next context entry or transition to follow.
  struct ClosureStep {
    Ref<ATNConfig> owned;         // the step's configuration, unless the caller's is held
    const Ref<ATNConfig>* held;   // the caller's, which outlives the closure
    int depth;
    bool collectPredicates;
    bool proper;
    bool started = false;
    std::size_t next = 0;
    const Ref<ATNConfig>& config() const { return held ? *held : owned; }
  };

  void runClosure(const Ref<ATNConfig>& config, int depth, bool collectPredicates, bool proper,
                  antlr4::atn::ATNConfigSet* configs, ATNConfig::Set& closureBusy, bool fullCtx, bool treatEofAsEpsilon) {
    // The steps' storage is kept from one closure to the next, unless a closure starts
    // while another runs.
    // Every configuration a closure starts from is the caller's new one, not yet in a set.
    useThreadEmpties(*config);
    std::vector<ClosureStep> own;
    std::vector<ClosureStep>& steps = closureRunning_ ? own : closureSteps_;
    struct Running {
      GuardedParser::PredictionGuard* self;
      std::vector<ClosureStep>& steps;
      bool outer;
      ~Running() {
        steps.clear();
        if (outer) self->closureRunning_ = false;
      }
    } running{this, steps, !closureRunning_};
    closureRunning_ = true;
    steps.push_back(ClosureStep{nullptr, &config, depth, collectPredicates, proper});
    while (!steps.empty()) {
      ClosureStep& step = steps.back();
      const Ref<ATNConfig>& current = step.config();
      if (!step.proper) {
        // At a rule's stop state with a context: every stack top the context holds.
        const bool atStop = current->state->getStateType() == antlr4::atn::ATNState::RULE_STOP;
        if (!step.started) {
          step.started = true;
          if (!atStop || current->context->isEmpty()) {
            if (atStop && fullCtx) {
              // The end of the start rule.
              configs->add(current, &mergeCache);
              steps.pop_back();
            } else {
              step.proper = true;
              step.started = false;
            }
            continue;
          }
        }
        const Ref<PredictionContext>& context = current->context;
        if (step.next == context->size()) {
          steps.pop_back();
          continue;
        }
        const std::size_t i = step.next++;
        if (context->getReturnState(i) == PredictionContext::EMPTY_RETURN_STATE) {
          if (fullCtx) {
            configs->add(std::make_shared<ATNConfig>(current, current->state, PredictionContext::EMPTY), &mergeCache);
          } else {
            // Without context the follow links are chased.
            ClosureStep proper{step.held ? nullptr : step.owned, step.held, step.depth, step.collectPredicates, true};
            steps.push_back(std::move(proper));
          }
          continue;
        }
        antlr4::atn::ATNState* returnState = atn.states[context->getReturnState(i)];
        auto popped =
            std::make_shared<ATNConfig>(returnState, current->alt, context->getParent(i), current->semanticContext);
        // Keeps how far it went into the outer context, and the precedence filter's mark.
        popped->reachesIntoOuterContext = current->reachesIntoOuterContext;
        ClosureStep next{std::move(popped), nullptr, step.depth - 1, step.collectPredicates, false};
        steps.push_back(std::move(next));
        continue;
      }
      antlr4::atn::ATNState* state = current->state;
      if (!step.started) {
        step.started = true;
        if (++work_ > fullContextStop_) throw FullContextSpent{};
        // An EOF transition acts as both an epsilon and a matching one: no return here.
        if (!state->epsilonOnlyTransitions) configs->add(current, &mergeCache);
      }
      const std::size_t kind = state->getStateType();
      const bool fromRuleStop = kind == antlr4::atn::ATNState::RULE_STOP;
      // The runtime's test drops an edge only at a left-recursive rule's loop entry: asked
      // there alone.
      const bool loopEntry = kind == antlr4::atn::ATNState::STAR_LOOP_ENTRY &&
                             static_cast<antlr4::atn::StarLoopEntryState*>(state)->isPrecedenceDecision;
      bool deeper = false;
      while (step.next < state->transitions.size()) {
        const std::size_t i = step.next++;
        if (i == 0 && loopEntry && canDropLoopEntryEdgeInLeftRecursiveRule(current.get())) continue;
        antlr4::atn::Transition* transition = state->transitions[i];
        const auto type = transition->getSerializationType();
        const bool continueCollecting = type != antlr4::atn::Transition::ACTION && step.collectPredicates;
        Ref<ATNConfig> target =
            getEpsilonTarget(current, transition, continueCollecting, step.depth == 0, fullCtx, treatEofAsEpsilon);
        if (!target) continue;
        int newDepth = step.depth;
        if (fromRuleStop) {
          // Fell off the end of the rule into the outer context. Right-recursive rules would
          // recurse without end; the runtime asks the busy set before it marks the
          // configuration for the precedence filter, so a marked one already there does not
          // stop an unmarked one, and the steps counted depend on that order.
          if (!closureBusy.insert(target).second) continue;
          if (_dfa != nullptr && _dfa->isPrecedenceDfa()) {
            auto* epsilon = static_cast<antlr4::atn::EpsilonTransition*>(transition);
            if (epsilon->outermostPrecedenceReturn() == _dfa->atnStartState->ruleIndex) {
              target->setPrecedenceFilterSuppressed(true);
            }
          }
          target->reachesIntoOuterContext++;
          configs->dipsIntoOuterContext = true;
          newDepth--;
        } else {
          // EOF* and EOF+ likewise.
          if (!transition->isEpsilon() && !closureBusy.insert(target).second) continue;
          // Once out of the entry context, never back in.
          if (type == antlr4::atn::Transition::RULE && newDepth >= 0) newDepth++;
        }
        // The step and the configuration it reads may move with the push: nothing of them
        // is read after it.
        steps.push_back(ClosureStep{std::move(target), nullptr, newDepth, continueCollecting, false});
        deeper = true;
        break;
      }
      if (!deeper) steps.pop_back();
    }
  }

  std::vector<ClosureStep> closureSteps_;
  bool closureRunning_ = false;
  GuardedParser& owner_;
  SharedCaches& caches_;
  // The prediction's shared hold on its decision until the runtime has read the start
  // state; whether it holds the decision alone; whether a change to it is under way.
  std::shared_lock<PredictionLock>* start_ = nullptr;
  bool alone_ = false;
  bool inWrite_ = false;
  // The edge being computed and the work before it.
  bool computing_ = false;
  std::size_t before_ = 0;
  // Work of the closures run so far, and the edges this parse has taken; the work at which
  // the full-context step under way stops.
  std::size_t work_ = 0;
  std::size_t fullContextStop_ = SIZE_MAX;
  EdgeSet taken_;
  std::vector<Slot> slots_;
  // Which decisions the attempt may guess at; the current prediction's tokens looked at,
  // its start and the context it predicts in; the accept state a guess returns, which no
  // cache holds.
  std::vector<char> guessable_;
  std::size_t lookedAhead_ = 0;
  std::size_t startIndex_ = 0;
  antlr4::TokenStream* input_ = nullptr;
  antlr4::ParserRuleContext* outerContext_ = nullptr;
  antlr4::dfa::DFAState guessed_;
  // Where the walks of this parse's predictions ended, while the caches stay as they were.
  LookaheadMemo memo_;
  std::uint64_t memoEpoch_ = 0;
  bool remembering_ = false;
  // Which decisions the attempt predicts with full context after a while; the tokens the
  // current one has looked at, while it is one; the state that sends it to full context,
  // which no cache holds.
  std::vector<char> fullContextAt_;
  std::optional<std::size_t> fullContextAhead_;
  antlr4::dfa::DFAState fullContext_;
  // The conflict test's tables, kept for their capacity: a configuration standing for its
  // key, and the alternatives seen under it.
  struct Group {
    const ATNConfig* config = nullptr;
    std::uint64_t alts = 0;
  };
  std::vector<Group> groups_;
  std::vector<Group> states_;
  // The contexts the prediction turned into ids of the cache's graph and back: one object
  // for each.
  ContextGraph::Memo contextMemo_;
  // The sets made again for compact states in this prediction.
  std::unordered_map<const CompactState*, std::unique_ptr<CompactConfigSet>> sets_;
  // Set while the SLL step adds the state it reached.
  bool stepping_ = false;
};

GuardedParser::GuardedParser(antlr4::TokenStream* input, std::size_t maxDepth,
                             std::optional<std::string> tooDeepMessage)
    : antlr4::Parser(input), maxDepth_(maxDepth), tooDeepMessage_(std::move(tooDeepMessage)) {}

std::size_t GuardedParser::predictionBudget(std::size_t inputUnits) const {
  return budgetBase_ + budgetPerUnit_ * inputUnits;
}

void GuardedParser::setPredictionBudget(std::size_t base, std::size_t perUnit) {
  budgetBase_ = base;
  budgetPerUnit_ = perUnit;
}

void GuardedParser::guessAfter(std::size_t tokens, GuessTest decisions) {
  guessAfter_ = tokens;
  guessable_ = std::move(decisions);
}

void GuardedParser::rememberLookahead() { rememberLookahead_ = true; }

void GuardedParser::fullContextAfter(std::size_t tokens, GuessTest decisions) {
  fullContextAfter_ = tokens;
  fullContextDecisions_ = std::move(decisions);
}

void GuardedParser::checkMemory(bool now) {
  if (!now && untilMemoryCheck_-- > 0) return;
  untilMemoryCheck_ = 1023;
  const std::size_t tokens = _input ? _input->size() : 0;
  const std::size_t nodes = (_tracker.*allocatedMember()).size();
  if (tokens * kTokenBytes + nodes * kNodeBytes <= kMemoryBound) return;
  throw platform::Failure(platform::kParseMemory, "the parse of this file takes more than " +
                                                      std::to_string(kMemoryBound >> 20) +
                                                      " MB, past the bound of one file");
}

void GuardedParser::chargePrediction(std::size_t work) {
  checkMemory();
  predictionWork_ += work;
  if (predictionWork_ <= predictionBudget_) return;
  throw platform::Failure(platform::kPredictionBudget, "prediction took more than " +
                                                           std::to_string(predictionBudget_) +
                                                           " steps, past the budget of a file of this size");
}

void GuardedParser::tooDeep() const { throw platform::Failure(platform::kStackOverflow, tooDeepMessage_); }

void GuardedParser::enterNested() {
  if (!predictionGuarded_) installPredictionGuard();
  if (depth_ >= maxDepth_) tooDeep();
  ++depth_;
  checkMemory();
}

void GuardedParser::enterRule(antlr4::ParserRuleContext* localctx, std::size_t state, std::size_t ruleIndex) {
  enterNested();
  Parser::enterRule(localctx, state, ruleIndex);
}

void GuardedParser::enterRecursionRule(antlr4::ParserRuleContext* localctx, std::size_t state,
                                       std::size_t ruleIndex, int precedence) {
  enterNested();
  Parser::enterRecursionRule(localctx, state, ruleIndex, precedence);
}

void GuardedParser::unrollRecursionContexts(antlr4::ParserRuleContext* parentctx) {
  if (depth_ > 0) --depth_;
  Parser::unrollRecursionContexts(parentctx);
}

void GuardedParser::exitRule() {
  if (depth_ > 0) --depth_;
  Parser::exitRule();
}

std::string GuardedParser::failedPredicateMessage(const std::string& ruleName, const std::string& predicate,
                                                  const std::string& what) {
  return "rule " + ruleName + " " + bracedPredicate(predicate, what);
}

void GuardedParser::notifyErrorListeners(antlr4::Token* offendingToken, const std::string& msg,
                                         std::exception_ptr e) {
  if (e) {
    try {
      std::rethrow_exception(e);
    } catch (antlr4::FailedPredicateException& failed) {
      std::string what = failed.what();
      std::string braced = bracedPredicate(failed.getPredicate(), what);
      if (braced != what && msg.ends_with(what)) {
        Parser::notifyErrorListeners(offendingToken, msg.substr(0, msg.size() - what.size()) + braced, e);
        return;
      }
    } catch (...) {
    }
  }
  Parser::notifyErrorListeners(offendingToken, msg, e);
}

namespace {

struct NodeHash {
  std::size_t operator()(const antlr4::tree::ParseTree* node) const {
    return reinterpret_cast<std::uintptr_t>(node) >> 4;
  }
};
// The nodes of one tree, by address.
using NodeSet = OpenSet<const antlr4::tree::ParseTree*, NodeHash>;

}  // namespace

bool GuardedParser::dropUnreachableNodes(antlr4::ParserRuleContext* root) {
  if (!root) return false;
  std::vector<antlr4::tree::ParseTree*>& allocated = _tracker.*allocatedMember();
  NodeSet reachable(allocated.size());
  std::vector<antlr4::tree::ParseTree*> pending{root};
  while (!pending.empty()) {
    antlr4::tree::ParseTree* node = pending.back();
    pending.pop_back();
    // A slim leaf is no node of the parser's: the file's array holds it.
    if (typeid(*node) == typeid(SlimLeaf)) continue;
    reachable.insert(node);
    for (auto* child : node->children) {
      // Only a tree whose every node names its holder as parent gives nodes up.
      if (child->parent != node) return false;
      pending.push_back(child);
    }
  }
  std::erase_if(allocated, [&reachable](antlr4::tree::ParseTree* node) {
    if (reachable.contains(node)) return false;
    delete node;
    return true;
  });
  allocated.shrink_to_fit();
  return true;
}

void GuardedParser::disownNodes() { std::vector<antlr4::tree::ParseTree*>().swap(_tracker.*allocatedMember()); }

std::size_t GuardedParser::nodesHeld() { return (_tracker.*allocatedMember()).size(); }

void GuardedParser::boundPredictionCache(std::size_t mostConfigurations) {
  if (auto* guard = dynamic_cast<PredictionGuard*>(_interpreter)) guard->bound(mostConfigurations);
}

void GuardedParser::releasePrediction() {
  delete _interpreter;
  _interpreter = nullptr;
}

// The generated constructor sets the runtime's plain simulator after this base is built;
// it is swapped for the guarded one before the first rule predicts anything.
void GuardedParser::installPredictionGuard() {
  predictionGuarded_ = true;
  std::size_t units = 0;
  if (auto* tokens = getTokenStream(); tokens && tokens->getTokenSource()) {
    if (auto* chars = tokens->getTokenSource()->getInputStream()) units = chars->size();
  }
  predictionBudget_ = predictionBudget(units);
  fullContextBudget_ = fullContextBudgetBase_ + fullContextBudgetPerUnit_ * units;
  auto* plain = getInterpreter<antlr4::atn::ParserATNSimulator>();
  if (!plain || dynamic_cast<PredictionGuard*>(plain)) return;
  auto* guarded = new PredictionGuard(*this, *plain, sharedCaches(plain->atn));
  guarded->setPredictionMode(plain->getPredictionMode());
  _interpreter = guarded;
  delete plain;
}

}  // namespace tolvane::check::antlr
