#include "check/antlr/ContextGraph.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace tolvane::check::antlr {
namespace {

using antlr4::atn::ArrayPredictionContext;
using antlr4::atn::PredictionContext;
using antlr4::atn::SingletonPredictionContext;

constexpr std::size_t kEnd = PredictionContext::EMPTY_RETURN_STATE;

Ref<PredictionContext> single(const Ref<PredictionContext>& parent, std::size_t state) {
  return std::make_shared<SingletonPredictionContext>(parent, state);
}

Ref<PredictionContext> array(const std::vector<Ref<PredictionContext>>& parents, const std::vector<std::size_t>& states) {
  return std::make_shared<ArrayPredictionContext>(parents, states);
}

struct Named {
  std::string name;
  Ref<PredictionContext> context;
};

// Contexts equal and unequal in every way the runtime tells them apart, several made twice
// as separate objects.
std::vector<Named> contexts() {
  const Ref<PredictionContext> empty = PredictionContext::EMPTY;
  const Ref<PredictionContext> call = single(empty, 5);
  const Ref<PredictionContext> sameCall = single(empty, 5);
  const Ref<PredictionContext> otherCall = single(empty, 6);
  return {
      {"empty", empty},
      {"call", call},
      {"sameCall", sameCall},
      {"otherCall", otherCall},
      {"nested", single(call, 7)},
      {"sameNested", single(sameCall, 7)},
      {"nestedElsewhere", single(otherCall, 7)},
      {"pair", array({call, otherCall}, {7, 8})},
      {"samePair", array({sameCall, otherCall}, {7, 8})},
      {"pairOtherStates", array({call, otherCall}, {7, 9})},
      {"withEnd", array({call, nullptr}, {7, kEnd})},
      {"sameWithEnd", array({sameCall, nullptr}, {7, kEnd})},
      {"arrayOfOne", array({empty}, {5})},
  };
}

TEST(ContextGraph, OneIdExactlyForContextsTheRuntimeFindsEqual) {
  ContextGraph graph;
  const std::vector<Named> all = contexts();
  std::vector<ContextGraph::Id> ids;
  {
    ContextGraph::Session session(graph);
    for (const Named& named : all) {
      auto id = session.add(named.context);
      ASSERT_TRUE(id) << named.name;
      ids.push_back(*id);
    }
  }
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (std::size_t j = 0; j < all.size(); ++j) {
      EXPECT_EQ(ids[i] == ids[j], *all[i].context == *all[j].context) << all[i].name << " / " << all[j].name;
    }
  }
  // A later session finds each again, without adding.
  const std::size_t size = graph.size();
  {
    ContextGraph::Session again(graph);
    for (std::size_t i = 0; i < all.size(); ++i) EXPECT_EQ(again.find(all[i].context), ids[i]) << all[i].name;
  }
  EXPECT_EQ(graph.size(), size);
}

TEST(ContextGraph, MakesEqualContextsAgain) {
  ContextGraph graph;
  const std::vector<Named> all = contexts();
  const Ref<PredictionContext> end = array({single(PredictionContext::EMPTY, 5), nullptr}, {7, kEnd});
  std::vector<ContextGraph::Id> ids;
  ContextGraph::Id endId = 0;
  {
    ContextGraph::Session session(graph);
    for (const Named& named : all) {
      auto id = session.add(named.context);
      ASSERT_TRUE(id) << named.name;
      ids.push_back(*id);
    }
    endId = *session.add(end);
    // Within the session a context made for an id is the one met for it.
    EXPECT_EQ(session.make(ids[1]), all[1].context);
  }
  // A later session makes them from the graph's numbers alone.
  ContextGraph::Session session(graph);
  for (std::size_t i = 0; i < all.size(); ++i) {
    Ref<PredictionContext> made = session.make(ids[i]);
    ASSERT_TRUE(made) << all[i].name;
    EXPECT_TRUE(*made == *all[i].context) << all[i].name;
    EXPECT_TRUE(*all[i].context == *made) << all[i].name;
    EXPECT_EQ(made->hashCode(), all[i].context->hashCode()) << all[i].name;
    EXPECT_EQ(session.make(ids[i]), made) << all[i].name << ": one object per session";
  }
  // The empty context is the runtime's one object, and an array's end of stack no parent.
  EXPECT_EQ(session.make(ContextGraph::kEmpty), PredictionContext::EMPTY);
  auto withEnd = session.make(endId);
  EXPECT_NE(withEnd, end);
  EXPECT_EQ(withEnd->getParent(1), nullptr);
  EXPECT_EQ(withEnd->getReturnState(1), kEnd);
}

TEST(ContextGraph, FindsOnlyWhatWasAddedUntilCleared) {
  ContextGraph graph;
  const Ref<PredictionContext> call = single(PredictionContext::EMPTY, 5);
  const Ref<PredictionContext> nested = single(call, 7);
  {
    ContextGraph::Session session(graph);
    EXPECT_FALSE(session.find(nested));
    EXPECT_TRUE(session.add(call));
    // Its parent is held, itself not.
    EXPECT_FALSE(session.find(nested));
  }
  graph.clear();
  ContextGraph::Session session(graph);
  EXPECT_FALSE(session.find(call));
  EXPECT_EQ(session.find(PredictionContext::EMPTY), ContextGraph::kEmpty);
  // A return state the graph's numbers cannot hold leaves the context out.
  EXPECT_FALSE(session.add(single(PredictionContext::EMPTY, std::size_t{1} << 32)));
}

}  // namespace
}  // namespace tolvane::check::antlr
