#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "antlr4-runtime.h"
#include "check/antlr/ContextGraph.h"

namespace tolvane::check::antlr {

// The configurations of a cached prediction state, held compactly once the state is read
// only, with each context and semantic context of the set held once: the contexts as ids of
// the grammar's graph of contexts, which makes the runtime's again when they are read. A
// cache holds millions of configurations (the JDK's java.base: 2.2 million). Each is coded
// by how it differs from the one before, about two bytes where the runtime's shared
// configuration object and its slot take about 100: a set lists configurations as its
// closure met them, so the next one mostly lies a few states on, in the same alternative,
// context and predicate. The coding, the contexts and the predicates share one block of
// memory.
//
// It is a runtime set of its own kind: its base keeps what the runtime's set keeps beside
// the configurations (unique and conflicting alternatives, the flags), and its list of
// configurations is empty. Its virtual accessors show the configurations it holds; the
// simulator reads the records where it reads the list, and hands the runtime an expanded
// copy where the runtime reads the list itself. What it holds can be kept without the set
// object (Held), whose base alone takes 368 bytes, and read through a set made again.
class CompactConfigSet : public antlr4::atn::ATNConfigSet {
  struct Block;

 public:
  // What a compact set holds, the runtime set's fields included, apart from any set object.
  class Held {
   public:
    Held() = default;
    Held(Held&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
    Held& operator=(Held&& other) noexcept;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held();

    // A set reading what is held, valid while this lives.
    std::unique_ptr<CompactConfigSet> set() const;
    // Whether the runtime would find `other` equal to the set this was made from.
    bool sameAs(antlr4::atn::ATNConfigSet& other, ContextGraph::Memo* memo = nullptr) const;
    std::size_t size() const;

   private:
    friend class CompactConfigSet;
    explicit Held(Block* block) : block_(block) {}
    Block* block_ = nullptr;
  };
  // Takes what the set holds, for keeping without it.
  static Held keep(std::unique_ptr<CompactConfigSet> set);

  // One configuration, as the set hands it out.
  struct Record {
    std::uint32_t reach = 0;     // how far into the outer context, the precedence filter's mark included
    std::uint16_t state = 0;     // the ATN state's number
    std::uint16_t alt = 0;
    std::uint16_t context = 0;   // index into the set's contexts
    std::uint16_t semantic = 0;  // index into its semantic contexts
  };

  // The compact form of a read-only set, its contexts put in the graph, or none when one of
  // its configurations does not fit a record.
  static std::unique_ptr<CompactConfigSet> from(antlr4::atn::ATNConfigSet& set, const antlr4::atn::ATN& atn,
                                                ContextGraph& graph, ContextGraph::Memo* memo = nullptr);
  CompactConfigSet(const CompactConfigSet&) = delete;
  CompactConfigSet& operator=(const CompactConfigSet&) = delete;
  ~CompactConfigSet() override;

  // Hands each record to `visit`, in the order of the configurations.
  template <class Visit>
  void forEachRecord(Visit visit) const;

  antlr4::atn::ATNState* stateOf(const Record& record) const { return block_->atn->states[record.state]; }
  const Ref<antlr4::atn::SemanticContext>& semanticOf(const Record& record) const {
    return semantics()[record.semantic];
  }
  // How many distinct contexts the set holds.
  std::size_t contextCount() const { return block_->contexts; }
  // The set's contexts, made again from the graph: a record's is at its `context`.
  std::vector<Ref<antlr4::atn::PredictionContext>> contexts(ContextGraph::Memo* memo = nullptr) const;
  // A new configuration object of the record, in the given state, with its context.
  Ref<antlr4::atn::ATNConfig> configOf(const Record& record, antlr4::atn::ATNState* state,
                                       const Ref<antlr4::atn::PredictionContext>& context) const;

  // Whether the runtime would find `other` (a set in the runtime's own form) equal to the
  // set this was made from: `other == original`, field for field and configuration for
  // configuration, in that order.
  bool sameAs(antlr4::atn::ATNConfigSet& other, ContextGraph::Memo* memo = nullptr) const;

  // A read-only set in the runtime's own form, equal to the one this was made from.
  std::unique_ptr<antlr4::atn::ATNConfigSet> expand() const;

  size_t hashCode() override { return block_->hash; }
  size_t size() override { return block_->count; }
  bool isEmpty() override { return block_->count == 0; }
  Ref<antlr4::atn::ATNConfig> get(size_t i) const override;
  std::vector<antlr4::atn::ATNState*> getStates() override;
  std::vector<Ref<antlr4::atn::SemanticContext>> getPredicates() override;
  std::string toString() override;

  // The coding of a record, after the one before it: a head byte, then what the head says
  // follows. The head's low five bits hold the step in state number from -15 to 15, or
  // kFarState for a step coded after it; the next two how the context index goes on (the
  // same, one more, or coded after it); the top bit that the alternative, depth or
  // predicate changed, told in a byte of flags with their new values after it. Numbers
  // after the head are base-128, low bits first.
  static constexpr unsigned kFarState = 31;
  static constexpr unsigned kSameContext = 0;
  static constexpr unsigned kNextContext = 1;
  static constexpr unsigned kOtherContext = 2;
  static constexpr unsigned kOthersChange = 0x80;
  static constexpr unsigned kAltChanges = 1;
  static constexpr unsigned kReachChanges = 2;
  static constexpr unsigned kSemanticChanges = 4;

 private:
  // The memory of the set beyond its base: this head, with the runtime set's fields, then
  // the semantic contexts, the ids of the contexts and the coded records.
  struct Block {
    const antlr4::atn::ATN* atn;
    ContextGraph* graph;
    std::size_t hash;
    std::size_t uniqueAlt;
    antlrcpp::BitSet* conflictingAlts;  // none when no alternative conflicts
    std::uint32_t count;
    std::uint32_t contexts;
    std::uint32_t semantics;
    std::uint32_t codeBytes;
    bool fullCtx;
    bool hasSemanticContext;
    bool dipsIntoOuterContext;
  };

  // A set reading the block, and freeing it with itself when it owns it.
  CompactConfigSet(Block* block, bool owns);
  static void release(Block* block);
  void copyFieldsTo(antlr4::atn::ATNConfigSet& set) const;
  const Ref<antlr4::atn::SemanticContext>* semantics() const {
    return reinterpret_cast<const Ref<antlr4::atn::SemanticContext>*>(block_ + 1);
  }
  const ContextGraph::Id* contextIds() const {
    return reinterpret_cast<const ContextGraph::Id*>(semantics() + block_->semantics);
  }
  const std::uint8_t* code() const { return reinterpret_cast<const std::uint8_t*>(contextIds() + block_->contexts); }
  static std::uint32_t number(const std::uint8_t*& at) {
    std::uint32_t value = 0;
    for (unsigned shift = 0;; shift += 7) {
      const std::uint8_t byte = *at++;
      value |= static_cast<std::uint32_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) return value;
    }
  }

  Block* block_ = nullptr;
  bool owns_ = false;
};

// A cached prediction state that holds its configurations compactly and no set object of
// the runtime's: its `configs` stays empty, and prediction reads a set made again from what
// it holds. Such states sit beside a decision's set of the runtime's states, not in it:
// that set hashes and compares its states through their sets.
class CompactState final : public antlr4::dfa::DFAState {
 public:
  // The hash the runtime gave the state while it held its set.
  CompactState(CompactConfigSet::Held held, std::size_t hash) : held_(std::move(held)), hash_(hash) {}
  size_t hashCode() const override { return hash_; }
  const CompactConfigSet::Held& held() const { return held_; }

 private:
  CompactConfigSet::Held held_;
  std::size_t hash_;
};

template <class Visit>
void CompactConfigSet::forEachRecord(Visit visit) const {
  const std::uint8_t* at = code();
  Record record;
  for (std::uint32_t i = 0; i < block_->count; ++i) {
    const unsigned head = *at++;
    const unsigned step = head & 31;
    if (step == kFarState) {
      const std::uint32_t coded = number(at);
      // Zig-zag: the low bit is the sign.
      record.state = static_cast<std::uint16_t>(record.state + ((coded & 1) ? ~(coded >> 1) : (coded >> 1)));
    } else {
      record.state = static_cast<std::uint16_t>(record.state + step - 15);
    }
    switch ((head >> 5) & 3) {
      case kSameContext:
        break;
      case kNextContext:
        ++record.context;
        break;
      default:
        record.context = static_cast<std::uint16_t>(number(at));
    }
    if (head & kOthersChange) {
      const unsigned flags = *at++;
      if (flags & kAltChanges) record.alt = static_cast<std::uint16_t>(number(at));
      if (flags & kReachChanges) record.reach = number(at);
      if (flags & kSemanticChanges) record.semantic = static_cast<std::uint16_t>(number(at));
    }
    visit(static_cast<const Record&>(record));
  }
}

}  // namespace tolvane::check::antlr
