#include "check/antlr/ThreadCaches.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace tolvane::check::antlr {
namespace {

using antlr4::atn::ArrayPredictionContext;
using antlr4::atn::PredictionContext;
using antlr4::atn::SingletonPredictionContext;

// Every edge put in is found again with its target and work, through the table's growth;
// the end of the input is a symbol of its own.
TEST(DfaEdgeTable, FindsEveryEdgePutIn) {
  std::vector<antlr4::dfa::DFAState> states(300);
  DfaEdgeTable table;
  const std::vector<std::size_t> symbols{0, 1, 2, 77, antlr4::Token::EOF};
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (std::size_t symbol : symbols) {
      DfaEdgeTable::Edge& edge = table.slot(&states[s], symbol);
      EXPECT_EQ(edge.to, nullptr);
      edge.to = &states[(s + symbol) % states.size()];
      edge.work = static_cast<std::uint32_t>(s * 10 + symbol % 10);
    }
  }
  for (std::size_t s = 0; s < states.size(); ++s) {
    for (std::size_t symbol : symbols) {
      const DfaEdgeTable::Edge* edge = table.find(&states[s], symbol);
      ASSERT_NE(edge, nullptr) << s << " " << symbol;
      EXPECT_EQ(edge->to, &states[(s + symbol) % states.size()]);
      EXPECT_EQ(edge->work, s * 10 + symbol % 10);
      // The slot of a known edge is the one it has.
      EXPECT_EQ(&table.slot(&states[s], symbol), edge);
    }
    EXPECT_EQ(table.find(&states[s], 3), nullptr);
  }
  table.clear();
  EXPECT_EQ(table.find(&states[0], 0), nullptr);
}

// A context is held once by value, its parents first: an equal context made apart comes
// back as the one held, and one over an equal parent made apart is remade over the held one.
TEST(PredictionContextTable, HoldsEachValueOnceDownToTheParents) {
  PredictionContextTable table;
  const Ref<PredictionContext>& empty = PredictionContext::EMPTY;
  EXPECT_EQ(table.intern(empty), empty);
  EXPECT_EQ(table.size(), 0u);

  Ref<PredictionContext> call = SingletonPredictionContext::create(empty, 5);
  EXPECT_EQ(table.intern(call), call);
  EXPECT_EQ(table.intern(SingletonPredictionContext::create(empty, 5)), call);

  Ref<PredictionContext> nested = SingletonPredictionContext::create(SingletonPredictionContext::create(empty, 5), 9);
  Ref<PredictionContext> held = table.intern(nested);
  EXPECT_NE(held, nested);
  EXPECT_TRUE(*held == *nested);
  EXPECT_EQ(held->getParent(0), call);
  EXPECT_EQ(table.intern(nested), held);

  Ref<PredictionContext> array = std::make_shared<ArrayPredictionContext>(
      std::vector<Ref<PredictionContext>>{SingletonPredictionContext::create(empty, 5), empty},
      std::vector<std::size_t>{3, PredictionContext::EMPTY_RETURN_STATE});
  Ref<PredictionContext> heldArray = table.intern(array);
  EXPECT_TRUE(*heldArray == *array);
  EXPECT_EQ(heldArray->getParent(0), call);
  EXPECT_EQ(heldArray->getParent(1), empty);
  EXPECT_EQ(table.size(), 3u);

  // Through the table's growth every value stays one object.
  std::vector<Ref<PredictionContext>> many;
  for (std::size_t returnState = 100; returnState < 400; ++returnState) {
    many.push_back(table.intern(SingletonPredictionContext::create(call, returnState)));
  }
  for (std::size_t returnState = 100; returnState < 400; ++returnState) {
    EXPECT_EQ(table.intern(SingletonPredictionContext::create(call, returnState)), many[returnState - 100]);
  }
  EXPECT_EQ(table.intern(SingletonPredictionContext::create(empty, 5)), call);

  table.clear();
  EXPECT_EQ(table.size(), 0u);
  Ref<PredictionContext> again = SingletonPredictionContext::create(empty, 5);
  EXPECT_EQ(table.intern(again), again);
}

}  // namespace
}  // namespace tolvane::check::antlr
