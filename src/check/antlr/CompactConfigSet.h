#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr {

// The configurations of a cached prediction state, held compactly once the state is read
// only: a record of 12 bytes each instead of the runtime's shared configuration object and
// its slot (about 100 bytes), with each context and semantic context of the set held once.
// A cache holds millions of them (the JDK's java.base: 2.2 million, about 210 MB).
//
// It is a runtime set of its own kind: its base keeps what the runtime's set keeps beside
// the configurations (unique and conflicting alternatives, the flags, the hash), and its
// list of configurations is empty. Its virtual accessors show the configurations it holds;
// the simulator reads the records where it reads the list, and hands the runtime an
// expanded copy where the runtime reads the list itself.
class CompactConfigSet : public antlr4::atn::ATNConfigSet {
 public:
  struct Record {
    std::uint32_t reach = 0;     // how far into the outer context, the precedence filter's mark included
    std::uint16_t state = 0;     // the ATN state's number
    std::uint16_t alt = 0;
    std::uint16_t context = 0;   // index into the set's contexts
    std::uint16_t semantic = 0;  // index into its semantic contexts
  };

  // The compact form of a read-only set, or none when one of its configurations does not
  // fit a record.
  static std::unique_ptr<CompactConfigSet> from(antlr4::atn::ATNConfigSet& set, const antlr4::atn::ATN& atn);

  const std::vector<Record>& records() const { return records_; }
  antlr4::atn::ATNState* stateOf(const Record& record) const { return atn_->states[record.state]; }
  const Ref<antlr4::atn::PredictionContext>& contextOf(const Record& record) const {
    return contexts_[record.context];
  }
  const Ref<antlr4::atn::SemanticContext>& semanticOf(const Record& record) const {
    return semantics_[record.semantic];
  }
  // A new configuration object of the record, in the given state.
  Ref<antlr4::atn::ATNConfig> configOf(const Record& record, antlr4::atn::ATNState* state) const;

  // Whether the runtime would find `other` (a set in the runtime's own form) equal to the
  // set this was made from: `other == original`, field for field and configuration for
  // configuration, in that order.
  bool sameAs(antlr4::atn::ATNConfigSet& other) const;

  // A read-only set in the runtime's own form, equal to the one this was made from.
  std::unique_ptr<antlr4::atn::ATNConfigSet> expand() const;

  size_t hashCode() override { return hash_; }
  size_t size() override { return records_.size(); }
  bool isEmpty() override { return records_.empty(); }
  Ref<antlr4::atn::ATNConfig> get(size_t i) const override;
  std::vector<antlr4::atn::ATNState*> getStates() override;
  std::vector<Ref<antlr4::atn::SemanticContext>> getPredicates() override;
  std::string toString() override;

 private:
  CompactConfigSet(const antlr4::atn::ATNConfigSet& set, const antlr4::atn::ATN& atn);
  void copyFieldsTo(antlr4::atn::ATNConfigSet& set) const;

  const antlr4::atn::ATN* atn_;
  std::size_t hash_ = 0;
  std::vector<Record> records_;
  std::vector<Ref<antlr4::atn::PredictionContext>> contexts_;
  std::vector<Ref<antlr4::atn::SemanticContext>> semantics_;
};

}  // namespace tolvane::check::antlr
