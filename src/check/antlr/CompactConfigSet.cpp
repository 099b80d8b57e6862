/*
 * Packs an ANTLR configuration set into one block of memory and rebuilds runtime objects from it
 * on demand. Each configuration is coded as its difference from the one before, naming its context
 * by place in a list of graph ids and its predicate by place in a list of objects. Records can
 * therefore only be read in order from the start. A set either owns its block or is a view of one
 * that a Held owns, and comparison works on the coding without expanding it.
 */
#include "check/antlr/CompactConfigSet.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <stdexcept>
#include <string>
#include <utility>

namespace tolvane::check::antlr {

using antlr4::atn::ATNConfig;
using antlr4::atn::ATNConfigSet;
using antlr4::atn::PredictionContext;
using antlr4::atn::SemanticContext;

namespace {

// The runtime's mark on a configuration that the precedence filter passes over.
constexpr std::size_t kPrecedenceFilterSuppressed = 0x40000000;

// Each distinct object of a set once, by address, in the order first met. A small table of
// addresses is the thread's, kept from one set to the next: a cache makes a set for every
// state it adds.
template <class Object>
class Distinct {
 public:
  explicit Distinct(std::size_t expected) {
    // A power of two, as the mask needs, and at least twice the expected count, so a probe finds a
    // free slot: 20 expected objects get 64 slots.
    std::size_t size = 16;
    while (size < expected * 2) size *= 2;
    constexpr std::size_t kKept = 4096;
    // The scratch table is one per thread and object type, so two of these for the same type must
    // not be in use at once on a thread. Tables above 4096 slots belong to the object and go with
    // it. As slots_ may point at own_, a copied or moved object would point into the old one.
    slots_ = size <= kKept ? &scratch() : &own_;
    slots_->assign(size, Slot{});
  }
  // The object's index, or none when the set holds more than a record can name.
  bool indexOf(const Ref<Object>& object, std::uint16_t& index) {
    // Null is refused, since a null address marks a free slot.
    if (!object) return false;
    // Configurations made from one another lie side by side and share their contexts.
    if (object.get() == last_.object) {
      index = last_.index;
      return true;
    }
    std::vector<Slot>& slots = *slots_;
    const std::size_t mask = slots.size() - 1;
    auto key = reinterpret_cast<std::uintptr_t>(object.get());
    // The multiplication spreads the address and the shift takes upper bits of the product, as the
    // low bits of aligned addresses hardly differ. Collisions move on to the next slot, wrapping
    // at the end.
    for (std::size_t at = (key * 0x9E3779B97F4A7C15ull >> 40) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots[at];
      if (slot.object == object.get()) {
        last_ = slot;
        index = slot.index;
        return true;
      }
      if (slot.object != nullptr) continue;
      // Indexes 0 to 65535 fit, so the 65537th distinct object is refused.
      if (objects_.size() > std::numeric_limits<std::uint16_t>::max()) return false;
      slot = Slot{object.get(), static_cast<std::uint16_t>(objects_.size())};
      last_ = slot;
      index = slot.index;
      // The reference held here also keeps the object alive, so its address can't pass to another
      // object while the table is in use.
      objects_.push_back(object);
      return true;
    }
  }
  std::vector<Ref<Object>> take() {
    objects_.shrink_to_fit();
    return std::move(objects_);
  }

 private:
  struct Slot {
    const Object* object = nullptr;
    std::uint16_t index = 0;
  };
  static std::vector<Slot>& scratch() {
    thread_local std::vector<Slot> slots;
    return slots;
  }
  std::vector<Slot> own_;
  std::vector<Slot>* slots_ = nullptr;
  Slot last_;
  std::vector<Ref<Object>> objects_;
};

// Writes a number base-128, low bits first.
void putNumber(std::vector<std::uint8_t>& code, std::uint32_t value) {
  // Seven bits to a byte, the top bit set while more follow: 300 becomes 0xAC 0x02.
  while (value >= 0x80) {
    code.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  code.push_back(static_cast<std::uint8_t>(value));
}

// The records coded one after the other (see CompactConfigSet).
void putRecord(std::vector<std::uint8_t>& code, const CompactConfigSet::Record& record,
               const CompactConfigSet::Record& before) {
  // The head byte comes first but is known last, so its place is held and filled at the end. An
  // index is kept, because a pointer would not survive the vector's growth.
  const std::size_t at = code.size();
  code.push_back(0);
  unsigned head = 0;
  const int step = static_cast<int>(record.state) - static_cast<int>(before.state);
  if (step >= -15 && step <= 15) {
    // The low five bits hold steps of -15 to 15 as 0 to 30: a step of -3 is 12.
    head = static_cast<unsigned>(step + 15);
  } else {
    head = CompactConfigSet::kFarState;
    // The sign goes into the lowest bit, so small steps either way stay short: 20 is written as 40
    // and -20 as 39.
    putNumber(code, step < 0 ? (static_cast<std::uint32_t>(-step - 1) << 1) | 1 : static_cast<std::uint32_t>(step) << 1);
  }
  if (record.context == before.context) {
    head |= CompactConfigSet::kSameContext << 5;
  } else if (record.context == before.context + 1) {
    head |= CompactConfigSet::kNextContext << 5;
  } else {
    head |= CompactConfigSet::kOtherContext << 5;
    putNumber(code, record.context);
  }
  // The numbers follow the head in a fixed order of state, context, flags, alternative, reach and
  // predicate, and a reader must take them in the same order. A record with a near state, the same
  // or next context and nothing else changed is a single byte.
  unsigned flags = 0;
  if (record.alt != before.alt) flags |= CompactConfigSet::kAltChanges;
  if (record.reach != before.reach) flags |= CompactConfigSet::kReachChanges;
  if (record.semantic != before.semantic) flags |= CompactConfigSet::kSemanticChanges;
  if (flags) {
    head |= CompactConfigSet::kOthersChange;
    code.push_back(static_cast<std::uint8_t>(flags));
    if (flags & CompactConfigSet::kAltChanges) putNumber(code, record.alt);
    if (flags & CompactConfigSet::kReachChanges) putNumber(code, record.reach);
    if (flags & CompactConfigSet::kSemanticChanges) putNumber(code, record.semantic);
  }
  code[at] = static_cast<std::uint8_t>(head);
}

}  // namespace

// The runtime reads these fields directly, so they are copied out of the block. A set that doesn't
// own its block must not outlive it.
CompactConfigSet::CompactConfigSet(Block* block, bool owns)
    : ATNConfigSet(block->fullCtx), block_(block), owns_(owns) {
  uniqueAlt = block->uniqueAlt;
  if (block->conflictingAlts) conflictingAlts = *block->conflictingAlts;
  hasSemanticContext = block->hasSemanticContext;
  dipsIntoOuterContext = block->dipsIntoOuterContext;
  setReadonly(true);
}

CompactConfigSet::~CompactConfigSet() {
  if (owns_) release(block_);
}

void CompactConfigSet::release(Block* block) {
  if (!block) return;
  // The block is raw memory, so the predicate references behind its header have to be destroyed by
  // hand, while their count can still be read. Without this their objects would never be freed.
  std::destroy_n(reinterpret_cast<Ref<SemanticContext>*>(block + 1), block->semantics);
  delete block->conflictingAlts;
  ::operator delete(block);
}

CompactConfigSet::Held& CompactConfigSet::Held::operator=(Held&& other) noexcept {
  // Without this test a move onto itself would free the block still held.
  if (this != &other) {
    release(block_);
    block_ = other.block_;
    other.block_ = nullptr;
  }
  return *this;
}

CompactConfigSet::Held::~Held() { release(block_); }

std::unique_ptr<CompactConfigSet> CompactConfigSet::Held::set() const {
  // A view: it must be gone before this Held is destroyed or assigned to.
  return std::unique_ptr<CompactConfigSet>(new CompactConfigSet(block_, false));
}

bool CompactConfigSet::Held::sameAs(ATNConfigSet& other, ContextGraph::Memo* memo) const {
  return CompactConfigSet(block_, false).sameAs(other, memo);
}

std::size_t CompactConfigSet::Held::size() const { return block_->count; }

CompactConfigSet::Held CompactConfigSet::keep(std::unique_ptr<CompactConfigSet> set) {
  // Cleared before the set is destroyed on return, or its destructor would free the block just
  // handed over. The set passed in must own its block, since a view would leave two owners.
  set->owns_ = false;
  return Held(set->block_);
}

// Returns null when a configuration can't be coded, for instance with a missing context or a
// number too large for its field; the given set is left as it was. The block keeps the addresses
// of atn and graph, so both must outlive it.
std::unique_ptr<CompactConfigSet> CompactConfigSet::from(ATNConfigSet& set, const antlr4::atn::ATN& atn,
                                                        ContextGraph& graph, ContextGraph::Memo* memo) {
  // The coding is the thread's, kept from one set to the next.
  thread_local std::vector<std::uint8_t> code;
  // Also drops what an earlier call left behind when it returned null halfway.
  code.clear();
  ContextGraph::Session session(graph, memo);
  // Each context object once by address, then each value once by id: equal contexts made
  // apart are one.
  Distinct<PredictionContext> objects(set.configs.size());
  std::vector<std::uint16_t> placeOfObject;
  std::vector<ContextGraph::Id> ids;
  std::unordered_map<ContextGraph::Id, std::uint16_t> placeOfId;
  Distinct<SemanticContext> semantics(set.configs.size());
  Record before;
  for (const Ref<ATNConfig>& config : set.configs) {
    const std::size_t state = config->state->stateNumber;
    // Only the state's number is stored, so the state must be the very object the network holds
    // under that number.
    if (state >= atn.states.size() || atn.states[state] != config->state) return nullptr;
    if (state > std::numeric_limits<std::uint16_t>::max()) return nullptr;
    if (config->alt > std::numeric_limits<std::uint16_t>::max()) return nullptr;
    // The precedence filter's mark is a bit of this value and lies within 32 bits, so it is stored
    // along with the depth.
    if (config->reachesIntoOuterContext > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    Record record;
    record.state = static_cast<std::uint16_t>(state);
    record.reach = static_cast<std::uint32_t>(config->reachesIntoOuterContext);
    record.alt = static_cast<std::uint16_t>(config->alt);
    std::uint16_t object = 0;
    if (!objects.indexOf(config->context, object)) return nullptr;
    // Indexes are given out in the order first met, so one equal to the size belongs to a new
    // object. For contexts A, B and a separate equal of A, placeOfObject becomes 0, 1, 0 and ids
    // holds two.
    if (object == placeOfObject.size()) {
      const std::optional<ContextGraph::Id> id = session.add(config->context);
      if (!id) return nullptr;
      auto [place, fresh] = placeOfId.emplace(*id, static_cast<std::uint16_t>(ids.size()));
      if (fresh) ids.push_back(*id);
      placeOfObject.push_back(place->second);
    }
    record.context = placeOfObject[object];
    // Predicates are told apart by address alone; equal ones made separately take a place each.
    if (!semantics.indexOf(config->semanticContext, record.semantic)) return nullptr;
    putRecord(code, record, before);
    before = record;
  }
  std::vector<Ref<SemanticContext>> heldSemantics = semantics.take();
  // Header, references, ids and bytes lie back to back without padding, so each part has to end
  // where the next may begin. These checks guard that if a type changes.
  static_assert(alignof(Block) >= alignof(Ref<SemanticContext>) && sizeof(Block) % alignof(Ref<SemanticContext>) == 0);
  static_assert(sizeof(Ref<SemanticContext>) % alignof(ContextGraph::Id) == 0);
  const std::size_t bytes = sizeof(Block) + heldSemantics.size() * sizeof(Ref<SemanticContext>) +
                            ids.size() * sizeof(ContextGraph::Id) + code.size();
  auto* block = static_cast<Block*>(::operator new(bytes));
  *block = Block{&atn,
                 &graph,
                 set.hashCode(),
                 set.uniqueAlt,
                 nullptr,
                 static_cast<std::uint32_t>(set.configs.size()),
                 static_cast<std::uint32_t>(ids.size()),
                 static_cast<std::uint32_t>(heldSemantics.size()),
                 static_cast<std::uint32_t>(code.size()),
                 set.fullCtx,
                 set.hasSemanticContext,
                 set.dipsIntoOuterContext};
  auto* semanticAt = reinterpret_cast<Ref<SemanticContext>*>(block + 1);
  // Constructed in place, as an assignment would first try to release whatever the raw memory
  // seemed to hold.
  for (auto& semantic : heldSemantics) new (semanticAt++) Ref<SemanticContext>(std::move(semantic));
  auto* idAt = reinterpret_cast<ContextGraph::Id*>(semanticAt);
  idAt = std::copy(ids.begin(), ids.end(), idAt);
  std::copy(code.begin(), code.end(), reinterpret_cast<std::uint8_t*>(idAt));
  // Most sets have no conflicting alternatives, whose set of bits takes 256 bytes.
  if (set.conflictingAlts.count() > 0) block->conflictingAlts = new antlrcpp::BitSet(set.conflictingAlts);
  return std::unique_ptr<CompactConfigSet>(new CompactConfigSet(block, true));
}

std::vector<Ref<PredictionContext>> CompactConfigSet::contexts(ContextGraph::Memo* memo) const {
  std::vector<Ref<PredictionContext>> made;
  made.reserve(block_->contexts);
  // One session serves all the ids, and the result has the same order as the places in the
  // records.
  ContextGraph::Session session(*block_->graph, memo);
  for (std::uint32_t i = 0; i < block_->contexts; ++i) made.push_back(session.make(contextIds()[i]));
  return made;
}

Ref<ATNConfig> CompactConfigSet::configOf(const Record& record, antlr4::atn::ATNState* state,
                                          const Ref<PredictionContext>& context) const {
  auto config = std::make_shared<ATNConfig>(state, record.alt, context, semanticOf(record));
  config->reachesIntoOuterContext = record.reach;
  return config;
}

bool CompactConfigSet::sameAs(ATNConfigSet& other, ContextGraph::Memo* memo) const {
  // The cheap comparisons come first. The rest goes position by position, so the same
  // configurations in another order don't match.
  if (other.configs.size() != block_->count) return false;
  if (other.fullCtx != fullCtx || other.uniqueAlt != uniqueAlt || !(other.conflictingAlts == conflictingAlts) ||
      other.hasSemanticContext != hasSemanticContext || other.dipsIntoOuterContext != dipsIntoOuterContext) {
    return false;
  }
  std::size_t i = 0;
  bool same = true;
  // The graph gives equal contexts one id, and holds every context of this set.
  ContextGraph::Session session(*block_->graph, memo);
  forEachRecord([&](const Record& record) {
    // After a mismatch the remaining records are still decoded but no longer compared.
    if (!same) return;
    const ATNConfig* config = other.configs[i++].get();
    if (!config) {
      same = false;
      return;
    }
    // Of the reach only the filter's mark counts: configurations that reach 1 and 2 levels out
    // still match. A context the graph doesn't know has no id and so equals none.
    same = config->state->stateNumber == record.state && config->alt == record.alt &&
           session.find(config->context) == contextIds()[record.context] &&
           *config->semanticContext == *semanticOf(record) &&
           config->isPrecedenceFilterSuppressed() == ((record.reach & kPrecedenceFilterSuppressed) != 0);
  });
  return same;
}

void CompactConfigSet::copyFieldsTo(ATNConfigSet& set) const {
  // fullCtx is left out because the set's constructor takes it.
  set.uniqueAlt = uniqueAlt;
  set.conflictingAlts = conflictingAlts;
  set.hasSemanticContext = hasSemanticContext;
  set.dipsIntoOuterContext = dipsIntoOuterContext;
}

std::unique_ptr<ATNConfigSet> CompactConfigSet::expand() const {
  auto set = std::make_unique<ATNConfigSet>(fullCtx);
  set->configs.reserve(block_->count);
  // Each context is made once, so configurations with the same place share one object again.
  const std::vector<Ref<PredictionContext>> made = contexts();
  forEachRecord([&](const Record& record) {
    // Pushed directly rather than through add, which could merge configurations and change their
    // number.
    set->configs.push_back(configOf(record, stateOf(record), made[record.context]));
  });
  copyFieldsTo(*set);
  set->setReadonly(true);
  return set;
}

// Read one at a time by the runtime's reports alone: each reads the coding from the start.
Ref<ATNConfig> CompactConfigSet::get(size_t i) const {
  if (i >= block_->count) throw std::out_of_range("no configuration " + std::to_string(i));
  Ref<ATNConfig> config;
  std::size_t at = 0;
  forEachRecord([&](const Record& record) {
    if (at++ == i) {
      // The session is opened for the wanted record alone, so only its context is made.
      ContextGraph::Session session(*block_->graph);
      config = configOf(record, stateOf(record), session.make(contextIds()[record.context]));
    }
  });
  return config;
}

std::vector<antlr4::atn::ATNState*> CompactConfigSet::getStates() {
  std::vector<antlr4::atn::ATNState*> states;
  states.reserve(block_->count);
  // One entry per configuration, so a state occurs as often as configurations stand in it.
  forEachRecord([&](const Record& record) { states.push_back(stateOf(record)); });
  return states;
}

std::vector<Ref<SemanticContext>> CompactConfigSet::getPredicates() {
  std::vector<Ref<SemanticContext>> predicates;
  forEachRecord([&](const Record& record) {
    // NONE stands for a configuration without a predicate and is left out; a predicate shared by
    // several is listed for each.
    if (semanticOf(record) != SemanticContext::NONE) predicates.push_back(semanticOf(record));
  });
  return predicates;
}

std::string CompactConfigSet::toString() { return expand()->toString(); }

}  // namespace tolvane::check::antlr
