#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr {

// A grammar's prediction caches for the calling thread alone. The runtime shares one set
// per grammar between all threads, behind process-wide locks taken on every lookup;
// threads that parse side by side each keep their own instead, and read them without a lock.
struct ThreadCaches {
  std::vector<antlr4::dfa::DFA> decisionToDFA;
  antlr4::atn::PredictionContextCache contextCache;
  // The prediction work it took to compute each edge of the DFA, by the edge's source
  // state and symbol; emptied with the DFA.
  struct EdgeKey {
    const antlr4::dfa::DFAState* from;
    std::size_t symbol;
    bool operator==(const EdgeKey&) const = default;
  };
  struct EdgeHash {
    std::size_t operator()(const EdgeKey& key) const {
      return std::hash<const void*>()(key.from) * 31 + key.symbol;
    }
  };
  std::unordered_map<EdgeKey, std::uint32_t, EdgeHash> edgeWork;
};

// The calling thread's caches for the network, made on first use.
ThreadCaches& threadCaches(const antlr4::atn::ATN& atn);

// Puts the lexer on the calling thread's caches; the lexer must not have read anything yet.
void useThreadCaches(antlr4::Lexer& lexer);

}  // namespace tolvane::check::antlr
