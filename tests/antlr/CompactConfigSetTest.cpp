/*
 * Checks that a CompactConfigSet stands in faithfully for the ANTLR runtime's ATNConfigSet. Each
 * test describes configurations as Spec values, has the runtime build its own set from them, and
 * converts that set with CompactConfigSet::from. The runtime's set then serves as the reference
 * for contents, hash, printout and equality. Table-driven cases vary the sequence of
 * configurations or a single property, and the last test covers sets that from declines to
 * convert.
 */
#include "check/antlr/CompactConfigSet.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "TinyLexer.h"
#include "TinyParser.h"

namespace tolvane::check::antlr {
namespace {

using antlr4::atn::ATNConfig;
using antlr4::atn::ATNConfigSet;
using antlr4::atn::PredictionContext;
using antlr4::atn::SemanticContext;
using antlr4::atn::SingletonPredictionContext;

// Bit 30, or-ed into a reach beside the depth. It counts for equality while the depth does not:
// changing reach 3 to 7 leaves sets equal, changing 2 | kSuppressed to 2 does not.
constexpr std::size_t kSuppressed = 0x40000000;

// What one configuration is made of.
struct Spec {
  // An index into the grammar's ATN states, so it must be below their number.
  std::size_t state;
  std::size_t alt;
  Ref<PredictionContext> context;
  Ref<SemanticContext> semantic;
  std::size_t reach = 0;
};

// Declaration order matters: the lexer takes the address of the input, the token stream that of
// the lexer, and the parser that of the tokens, so each must be constructed after the one it
// points to.
struct Grammar {
  antlr4::ANTLRInputStream input{""};
  test::tiny::TinyLexer lexer{&input};
  antlr4::CommonTokenStream tokens{&lexer};
  test::tiny::TinyParser parser{&tokens};
  ContextGraph graph;
  const antlr4::atn::ATN& atn() { return parser.getATN(); }
};

// The runtime's own read-only set of the configurations, added as prediction adds them.
std::unique_ptr<ATNConfigSet> runtimeSet(const antlr4::atn::ATN& atn, const std::vector<Spec>& specs,
                                         const std::function<void(ATNConfigSet&)>& fields = {}) {
  auto set = std::make_unique<ATNConfigSet>(false);
  for (const Spec& spec : specs) {
    auto config = std::make_shared<ATNConfig>(atn.states[spec.state], spec.alt, spec.context, spec.semantic);
    config->reachesIntoOuterContext = spec.reach;
    // The runtime's add merges a configuration into an earlier one with the same state,
    // alternative and semantic context. A set can therefore be shorter than its spec list, so
    // sizes are compared with the set and not with the list.
    set->add(config);
  }
  if (fields) fields(*set);
  // Comes last, because add throws on a read-only set.
  set->setReadonly(true);
  return set;
}

// Building blocks for the specs. The two call contexts with return state 5 are equal, the one with
// 6 differs, and the two predicates differ only in their predicate index.
struct Shared {
  Ref<PredictionContext> empty = PredictionContext::EMPTY;
  Ref<PredictionContext> call = SingletonPredictionContext::create(PredictionContext::EMPTY, 5);
  // Equal to `call` by value, another object.
  Ref<PredictionContext> sameCall = SingletonPredictionContext::create(PredictionContext::EMPTY, 5);
  Ref<PredictionContext> otherCall = SingletonPredictionContext::create(PredictionContext::EMPTY, 6);
  Ref<SemanticContext> none = SemanticContext::NONE;
  Ref<SemanticContext> predicate = std::make_shared<SemanticContext::Predicate>(0, 0, false);
  Ref<SemanticContext> otherPredicate = std::make_shared<SemanticContext::Predicate>(0, 1, false);

  // The base list that the equality variants edit by index. The third element, s[2], is the one
  // with a predicate and the suppressed mark; the second and fourth use equal but separate
  // contexts.
  std::vector<Spec> specs() const {
    return {{1, 1, empty, none}, {2, 2, call, none, 3}, {3, 1, call, predicate, 2 | kSuppressed}, {4, 3, sameCall, none}};
  }
};

// The compact set shows the configurations it was made from, and expands to an equal set.
TEST(CompactConfigSet, HoldsWhatTheRuntimeSetHeld) {
  Grammar grammar;
  Shared shared;
  auto original = runtimeSet(grammar.atn(), shared.specs(), [](ATNConfigSet& set) {
    set.uniqueAlt = 2;
    set.conflictingAlts.set(1);
    set.conflictingAlts.set(3);
  });
  auto compact = CompactConfigSet::from(*original, grammar.atn(), grammar.graph);
  ASSERT_TRUE(compact);
  // The inherited configs vector stays empty although size() reports the configurations, so code
  // that reads configs directly sees nothing and has to use get or expand.
  EXPECT_TRUE(compact->configs.empty());
  EXPECT_TRUE(compact->isReadonly());
  EXPECT_EQ(compact->size(), original->size());
  EXPECT_FALSE(compact->isEmpty());
  EXPECT_EQ(compact->hashCode(), original->hashCode());
  EXPECT_EQ(compact->uniqueAlt, 2u);
  EXPECT_TRUE(compact->conflictingAlts == original->conflictingAlts);
  // The predicate of the third spec sets this flag, and the non-zero depths of the second and
  // third set the one below.
  EXPECT_TRUE(compact->hasSemanticContext);
  EXPECT_TRUE(compact->dipsIntoOuterContext);
  for (std::size_t i = 0; i < original->size(); ++i) {
    Ref<ATNConfig> config = compact->get(i);
    EXPECT_TRUE(*config == *original->configs[i]) << i;
    // Compared separately, because the runtime's equality of configurations looks at the
    // suppressed mark but not at the depth.
    EXPECT_EQ(config->reachesIntoOuterContext, original->configs[i]->reachesIntoOuterContext) << i;
    EXPECT_TRUE(*config->context == *original->configs[i]->context) << i;
  }
  EXPECT_EQ(compact->getStates(), original->getStates());
  EXPECT_EQ(compact->getPredicates(), original->getPredicates());
  // Equal contexts held once, whether one object or two: the empty one and the call.
  EXPECT_EQ(compact->contextCount(), 2u);

  auto expanded = compact->expand();
  EXPECT_TRUE(*expanded == *original);
  EXPECT_TRUE(*original == *expanded);
  EXPECT_TRUE(expanded->isReadonly());
  EXPECT_EQ(expanded->hashCode(), original->hashCode());
  EXPECT_EQ(expanded->toString(), original->toString());
  EXPECT_EQ(compact->toString(), original->toString());
  for (std::size_t i = 0; i < original->size(); ++i) {
    EXPECT_EQ(expanded->configs[i]->reachesIntoOuterContext, original->configs[i]->reachesIntoOuterContext) << i;
    // Compares addresses: expanding must create new objects, so that changing one cannot alter the
    // original set.
    EXPECT_NE(expanded->configs[i].get(), original->configs[i].get()) << "no configuration is shared";
  }
}

// Each configuration is coded by how it differs from the one before: every kind of change
// comes back as it was.
struct Sequence {
  std::string name;
  // A function and not a ready list, because the last state is known only once the test body has
  // built the grammar, after the cases are registered.
  std::function<std::vector<Spec>(const Shared&, std::size_t lastState)> specs;
};

class CompactConfigSetCoding : public ::testing::TestWithParam<Sequence> {};

TEST_P(CompactConfigSetCoding, GivesBackEveryConfiguration) {
  Grammar grammar;
  Shared shared;
  const std::size_t last = grammar.atn().states.size() - 1;
  // Keeps state 17, the highest fixed number in the table, a valid index, and leaves a jump of at
  // least 31 between state 1 and the last.
  ASSERT_GE(last, 32u);
  auto original = runtimeSet(grammar.atn(), GetParam().specs(shared, last));
  auto compact = CompactConfigSet::from(*original, grammar.atn(), grammar.graph);
  ASSERT_TRUE(compact);
  ASSERT_EQ(compact->size(), original->size());
  for (std::size_t i = 0; i < original->size(); ++i) {
    Ref<ATNConfig> config = compact->get(i);
    EXPECT_TRUE(*config == *original->configs[i]) << i;
    EXPECT_EQ(config->reachesIntoOuterContext, original->configs[i]->reachesIntoOuterContext) << i;
    EXPECT_TRUE(*config->context == *original->configs[i]->context) << i;
    // Compares pointers, so the very same predicate object must come back. Contexts are compared
    // by value above, as equal ones are held once and sameCall may return as another object.
    EXPECT_EQ(config->semanticContext, original->configs[i]->semanticContext) << i;
  }
  EXPECT_TRUE(compact->sameAs(*original));
  EXPECT_TRUE(*compact->expand() == *original);
  EXPECT_EQ(compact->getStates(), original->getStates());
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CompactConfigSetCoding,
    ::testing::Values(
        Sequence{"StatesNearAndFarBothWays",
                 [](const Shared& c, std::size_t last) {
                   // The first four specs drop from the last state to 1, rise by 16 to 17 and fall
                   // by 15 to 2.
                   return std::vector<Spec>{{last, 1, c.empty, c.none}, {1, 1, c.empty, c.none},
                                            {17, 1, c.empty, c.none},   {2, 1, c.empty, c.none},
                                            {17, 1, c.empty, c.none},   {1, 1, c.empty, c.none},
                                            {last, 1, c.empty, c.none}, {last, 2, c.empty, c.none}};
                 }},
        Sequence{"ContextsBackAndForth",
                 [](const Shared& c, std::size_t) {
                   // Six different states, so nothing is merged. The sequence returns to contexts
                   // seen earlier, and the last one equals the second by value only.
                   return std::vector<Spec>{{1, 1, c.empty, c.none},     {2, 1, c.call, c.none},
                                            {3, 1, c.otherCall, c.none}, {4, 1, c.empty, c.none},
                                            {5, 1, c.otherCall, c.none}, {6, 1, c.sameCall, c.none}};
                 }},
        Sequence{"LargeNumbers",
                 [](const Shared& c, std::size_t) {
                   // 300 does not fit in a byte, and 65535 and 0xFFFFFFFF are the largest values
                   // of 16 and 32 bits. One more in either field is refused, as the last test
                   // shows. 127 and 128 lie on either side of the seven-bit limit.
                   return std::vector<Spec>{{1, 300, c.empty, c.none, 0xFFFFFFFF},
                                            {2, 1, c.empty, c.none, 200 | kSuppressed},
                                            {3, 65535, c.call, c.predicate, 128},
                                            {4, 65535, c.call, c.none, 127}};
                 }},
        Sequence{"OneChangeAtATime",
                 [](const Shared& c, std::size_t) {
                   // The third and fifth specs share state, alternative and semantic context with
                   // the second, so add merges them into it and keeps the larger reach, 1. Five
                   // configurations remain of the seven.
                   return std::vector<Spec>{{5, 1, c.empty, c.none},      {5, 2, c.empty, c.none},
                                            {5, 2, c.empty, c.none, 1},   {5, 2, c.empty, c.predicate, 1},
                                            {5, 2, c.empty, c.none, 1},   {5, 1, c.empty, c.otherPredicate},
                                            {4, 1, c.empty, c.otherPredicate}};
                 }}),
    [](const ::testing::TestParamInfo<Sequence>& info) { return info.param.name; });

// A cached state is found again exactly when the runtime would find the sets equal.
struct Variant {
  std::string name;
  // Edits a copy of the base specs, while `fields` changes the set itself before it becomes
  // read-only. Either may be null, which leaves that side as it is.
  std::function<void(std::vector<Spec>&, const Shared&)> specs;
  std::function<void(ATNConfigSet&)> fields;
  bool equal;
};

class CompactConfigSetEquality : public ::testing::TestWithParam<Variant> {};

TEST_P(CompactConfigSetEquality, AgreesWithTheRuntime) {
  Grammar grammar;
  Shared shared;
  auto original = runtimeSet(grammar.atn(), shared.specs());
  auto compact = CompactConfigSet::from(*original, grammar.atn(), grammar.graph);
  ASSERT_TRUE(compact);
  std::vector<Spec> specs = shared.specs();
  if (GetParam().specs) GetParam().specs(specs, shared);
  auto other = runtimeSet(grammar.atn(), specs, GetParam().fields);
  // Tests the table row against the runtime first. If the expectation is wrong the case stops
  // here, before the compact set is judged by it.
  ASSERT_EQ(*other == *original, GetParam().equal);
  EXPECT_EQ(compact->sameAs(*other), GetParam().equal);
}

// Apart from Same, each row makes one change. MarkDropped keeps depth 2 and clears only the bit,
// and OtherOrder holds the same configurations in another order, which the runtime counts as
// different.
INSTANTIATE_TEST_SUITE_P(
    Variants, CompactConfigSetEquality,
    ::testing::Values(
        Variant{"Same", nullptr, nullptr, true},
        Variant{"EqualContextAnotherObject", [](auto& s, const Shared& c) { s[1].context = c.sameCall; }, nullptr,
                true},
        Variant{"OtherDepthSameMark", [](auto& s, const Shared&) { s[1].reach = 7; }, nullptr, true},
        Variant{"OtherState", [](auto& s, const Shared&) { s[0].state = 5; }, nullptr, false},
        Variant{"OtherAlt", [](auto& s, const Shared&) { s[3].alt = 2; }, nullptr, false},
        Variant{"OtherContext", [](auto& s, const Shared& c) { s[1].context = c.otherCall; }, nullptr, false},
        Variant{"OtherPredicate", [](auto& s, const Shared& c) { s[2].semantic = c.otherPredicate; }, nullptr,
                false},
        Variant{"MarkDropped", [](auto& s, const Shared&) { s[2].reach = 2; }, nullptr, false},
        Variant{"OtherOrder", [](auto& s, const Shared&) { std::swap(s[0], s[1]); }, nullptr, false},
        Variant{"OneLess", [](auto& s, const Shared&) { s.pop_back(); }, nullptr, false},
        Variant{"OtherUniqueAlt", nullptr, [](ATNConfigSet& set) { set.uniqueAlt = 1; }, false},
        Variant{"OtherConflict", nullptr, [](ATNConfigSet& set) { set.conflictingAlts.set(2); }, false}),
    [](const ::testing::TestParamInfo<Variant>& info) { return info.param.name; });

// A configuration no record can hold leaves the set in the runtime's form.
TEST(CompactConfigSet, LeavesWhatARecordCannotHold) {
  Grammar grammar;
  Shared shared;
  // Each list breaks one limit: 1 << 16 is 65536, one above the largest alternative that fits, and
  // 1 << 32 needs a 33rd bit. In the first list one configuration does fit, yet the whole set is
  // declined.
  const std::vector<std::vector<Spec>> unfit{
      {{1, 1, shared.empty, shared.none}, {2, std::size_t{1} << 16, shared.empty, shared.none}},
      {{1, 1, shared.empty, shared.none, std::size_t{1} << 32}},
  };
  for (const auto& specs : unfit) EXPECT_FALSE(CompactConfigSet::from(*runtimeSet(grammar.atn(), specs), grammar.atn(), grammar.graph));
  // Having no configurations is not a reason to decline: the result is an empty compact set, not a
  // null pointer.
  auto empty = CompactConfigSet::from(*runtimeSet(grammar.atn(), {}), grammar.atn(), grammar.graph);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());
}

}  // namespace
}  // namespace tolvane::check::antlr
