#pragma once

#include <vector>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr {

// A grammar's prediction caches for the calling thread alone. The runtime shares one set
// per grammar between all threads, behind process-wide locks taken on every lookup;
// threads that parse side by side each keep their own instead, and read them without a lock.
struct ThreadCaches {
  std::vector<antlr4::dfa::DFA> decisionToDFA;
  antlr4::atn::PredictionContextCache contextCache;
};

// The calling thread's caches for the network, made on first use.
ThreadCaches& threadCaches(const antlr4::atn::ATN& atn);

// Puts the lexer on the calling thread's caches; the lexer must not have read anything yet.
void useThreadCaches(antlr4::Lexer& lexer);

}  // namespace tolvane::check::antlr
