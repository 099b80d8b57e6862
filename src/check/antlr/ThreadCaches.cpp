#include "check/antlr/ThreadCaches.h"

#include <map>
#include <memory>

namespace tolvane::check::antlr {

namespace {

// Edges are looked up in caches no other thread touches: no lock is needed.
class ThreadLexerSimulator : public antlr4::atn::LexerATNSimulator {
 public:
  ThreadLexerSimulator(antlr4::Lexer* lexer, const antlr4::atn::ATN& atn, ThreadCaches& caches)
      : LexerATNSimulator(lexer, atn, caches.decisionToDFA, caches.contextCache) {}

 protected:
  antlr4::dfa::DFAState* getExistingTargetState(antlr4::dfa::DFAState* s, size_t t) override {
    if (t > MAX_DFA_EDGE) return nullptr;
    auto edge = s->edges.find(t - MIN_DFA_EDGE);
    return edge == s->edges.end() ? nullptr : edge->second;
  }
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

void useThreadCaches(antlr4::Lexer& lexer) {
  auto* plain = lexer.getInterpreter<antlr4::atn::LexerATNSimulator>();
  if (!plain || dynamic_cast<ThreadLexerSimulator*>(plain)) return;
  const antlr4::atn::ATN& atn = lexer.getATN();
  // setInterpreter deletes the simulator it replaces.
  lexer.setInterpreter(new ThreadLexerSimulator(&lexer, atn, threadCaches(atn)));
}

}  // namespace tolvane::check::antlr
