#include "check/antlr/CompactConfigSet.h"

#include <cstdint>
#include <limits>
#include <utility>

namespace tolvane::check::antlr {

using antlr4::atn::ATNConfig;
using antlr4::atn::ATNConfigSet;
using antlr4::atn::PredictionContext;
using antlr4::atn::SemanticContext;

namespace {

static_assert(sizeof(CompactConfigSet::Record) == 12);

// The runtime's mark on a configuration that the precedence filter passes over.
constexpr std::size_t kPrecedenceFilterSuppressed = 0x40000000;

// Each distinct object of a set once, by address, in the order first met. A small table of
// addresses is the thread's, kept from one set to the next: a cache makes a set for every
// state it adds.
template <class Object>
class Distinct {
 public:
  explicit Distinct(std::size_t expected) {
    std::size_t size = 16;
    while (size < expected * 2) size *= 2;
    constexpr std::size_t kKept = 4096;
    slots_ = size <= kKept ? &scratch() : &own_;
    slots_->assign(size, Slot{});
  }
  // The object's index, or none when the set holds more than a record can name.
  bool indexOf(const Ref<Object>& object, std::uint16_t& index) {
    if (!object) return false;
    // Configurations made from one another lie side by side and share their contexts.
    if (object.get() == last_.object) {
      index = last_.index;
      return true;
    }
    std::vector<Slot>& slots = *slots_;
    const std::size_t mask = slots.size() - 1;
    auto key = reinterpret_cast<std::uintptr_t>(object.get());
    for (std::size_t at = (key * 0x9E3779B97F4A7C15ull >> 40) & mask;; at = (at + 1) & mask) {
      Slot& slot = slots[at];
      if (slot.object == object.get()) {
        last_ = slot;
        index = slot.index;
        return true;
      }
      if (slot.object != nullptr) continue;
      if (objects_.size() > std::numeric_limits<std::uint16_t>::max()) return false;
      slot = Slot{object.get(), static_cast<std::uint16_t>(objects_.size())};
      last_ = slot;
      index = slot.index;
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

}  // namespace

CompactConfigSet::CompactConfigSet(const ATNConfigSet& set, const antlr4::atn::ATN& atn)
    : ATNConfigSet(set.fullCtx), atn_(&atn) {
  uniqueAlt = set.uniqueAlt;
  conflictingAlts = set.conflictingAlts;
  hasSemanticContext = set.hasSemanticContext;
  dipsIntoOuterContext = set.dipsIntoOuterContext;
  setReadonly(true);
}

std::unique_ptr<CompactConfigSet> CompactConfigSet::from(ATNConfigSet& set, const antlr4::atn::ATN& atn) {
  std::vector<Record> records;
  records.reserve(set.configs.size());
  Distinct<PredictionContext> contexts(set.configs.size());
  Distinct<SemanticContext> semantics(set.configs.size());
  for (const Ref<ATNConfig>& config : set.configs) {
    const std::size_t state = config->state->stateNumber;
    if (state >= atn.states.size() || atn.states[state] != config->state) return nullptr;
    if (state > std::numeric_limits<std::uint16_t>::max()) return nullptr;
    if (config->alt > std::numeric_limits<std::uint16_t>::max()) return nullptr;
    if (config->reachesIntoOuterContext > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    Record record;
    record.state = static_cast<std::uint16_t>(state);
    record.reach = static_cast<std::uint32_t>(config->reachesIntoOuterContext);
    record.alt = static_cast<std::uint16_t>(config->alt);
    if (!contexts.indexOf(config->context, record.context)) return nullptr;
    if (!semantics.indexOf(config->semanticContext, record.semantic)) return nullptr;
    records.push_back(record);
  }
  std::unique_ptr<CompactConfigSet> compact(new CompactConfigSet(set, atn));
  compact->hash_ = set.hashCode();
  compact->records_ = std::move(records);
  compact->contexts_ = contexts.take();
  compact->semantics_ = semantics.take();
  return compact;
}

Ref<ATNConfig> CompactConfigSet::configOf(const Record& record, antlr4::atn::ATNState* state) const {
  auto config = std::make_shared<ATNConfig>(state, record.alt, contextOf(record), semanticOf(record));
  config->reachesIntoOuterContext = record.reach;
  return config;
}

bool CompactConfigSet::sameAs(ATNConfigSet& other) const {
  if (other.configs.size() != records_.size()) return false;
  if (other.fullCtx != fullCtx || other.uniqueAlt != uniqueAlt || !(other.conflictingAlts == conflictingAlts) ||
      other.hasSemanticContext != hasSemanticContext || other.dipsIntoOuterContext != dipsIntoOuterContext) {
    return false;
  }
  for (std::size_t i = 0; i < records_.size(); ++i) {
    const ATNConfig* config = other.configs[i].get();
    const Record& record = records_[i];
    if (!config) return false;
    const Ref<PredictionContext>& context = contextOf(record);
    if (config->state->stateNumber != record.state || config->alt != record.alt) return false;
    if (config->context != context && !(*config->context == *context)) return false;
    if (!(*config->semanticContext == *semanticOf(record))) return false;
    if (config->isPrecedenceFilterSuppressed() != ((record.reach & kPrecedenceFilterSuppressed) != 0)) return false;
  }
  return true;
}

void CompactConfigSet::copyFieldsTo(ATNConfigSet& set) const {
  set.uniqueAlt = uniqueAlt;
  set.conflictingAlts = conflictingAlts;
  set.hasSemanticContext = hasSemanticContext;
  set.dipsIntoOuterContext = dipsIntoOuterContext;
}

std::unique_ptr<ATNConfigSet> CompactConfigSet::expand() const {
  auto set = std::make_unique<ATNConfigSet>(fullCtx);
  set->configs.reserve(records_.size());
  for (const Record& record : records_) set->configs.push_back(configOf(record, stateOf(record)));
  copyFieldsTo(*set);
  set->setReadonly(true);
  return set;
}

Ref<ATNConfig> CompactConfigSet::get(size_t i) const { return configOf(records_.at(i), stateOf(records_.at(i))); }

std::vector<antlr4::atn::ATNState*> CompactConfigSet::getStates() {
  std::vector<antlr4::atn::ATNState*> states;
  states.reserve(records_.size());
  for (const Record& record : records_) states.push_back(stateOf(record));
  return states;
}

std::vector<Ref<SemanticContext>> CompactConfigSet::getPredicates() {
  std::vector<Ref<SemanticContext>> predicates;
  for (const Record& record : records_) {
    if (semanticOf(record) != SemanticContext::NONE) predicates.push_back(semanticOf(record));
  }
  return predicates;
}

std::string CompactConfigSet::toString() { return expand()->toString(); }

}  // namespace tolvane::check::antlr
