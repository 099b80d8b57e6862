#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "check/cortex/Cortex.h"
#include "check/platform/Failure.h"

namespace tolvane::check::cortex {
namespace {

using Cortex::DoubleVec;
using Cortex::FloatVec;
using extractors::CodeEvent;

CodeEvent stmt() { return CodeEvent{}; }
CodeEvent fileEvent() {
  CodeEvent e;
  e.scope = CodeEvent::Scope::FILE;
  return e;
}

struct Detect {
  Detect(std::vector<CodeEvent> events, std::vector<FloatVec> vectors, std::optional<DoubleVec> start = std::nullopt)
      : events(std::move(events)), vectors(std::move(vectors)), start(std::move(start)) {}

  std::vector<CodeEvent> events;
  std::vector<FloatVec> vectors;
  std::optional<DoubleVec> start;
  double alpha = 0.8;
  double surprise = 0.3;
  std::vector<FloatVec> rejects;
  double reject = 0.8;
  Cortex::CortexConfig config;
  std::optional<CovarianceBlock> block;
  double povmBeta = 0;

  Cortex::RunResult operator()() const {
    return Cortex::run(events, vectors, start, alpha, surprise, rejects, reject, config, block, povmBeta);
  }
};

CovarianceBlock unitBlock() {
  // Mean at the origin, one axis along x with variance 1, residual variance 1.
  return CovarianceBlock{{0, 0}, {{1, 0}}, {1}, 1, 0, 1};
}

TEST(CortexOps, Unit) {
  EXPECT_EQ(Cortex::unit({3, 4}), (DoubleVec{0.6, 0.8}));
  EXPECT_EQ(Cortex::unit({0, 0}), (DoubleVec{0, 0}));
  EXPECT_EQ(Cortex::unit({1e-13f, 0}), (DoubleVec{static_cast<double>(1e-13f), 0}));
  // Squares in single precision: 0.1f² rounds in float before it is summed.
  const float c = 0.1f;
  const float square = c * c;
  const double n = std::sqrt(static_cast<double>(square) * 3);
  EXPECT_EQ(Cortex::unit({c, c, c})[0], static_cast<double>(c) / n);
  EXPECT_NE(static_cast<double>(square), static_cast<double>(c) * static_cast<double>(c));
}

TEST(CortexOps, MaxCosAndRejects) {
  EXPECT_TRUE(Cortex::unitRejects({}).empty());
  EXPECT_EQ(Cortex::maxCos({1, 0}, {}), 0.0);
  EXPECT_EQ(Cortex::maxCos({1, 0}, Cortex::unitRejects({{-1, 0}, {0, -2}})), 0.0);
  // A row of another length is skipped even when it would be nearest.
  EXPECT_EQ(Cortex::maxCos({1, 0}, Cortex::unitRejects({{1, 0, 0}, {3, 4}})), 0.6);
  EXPECT_THROW(Cortex::dot({1, 2}, {1}), platform::Failure);
}

TEST(CortexOps, AbsorbSupported) {
  std::optional<DoubleVec> field;
  Cortex::absorbSupported(field, {3, 4}, 0.8);
  ASSERT_TRUE(field);
  EXPECT_NEAR((*field)[0], 0.2 * 0.6, 1e-15);
  EXPECT_NEAR((*field)[1], 0.2 * 0.8, 1e-15);
  std::optional<DoubleVec> other = DoubleVec{1, 2, 3};
  Cortex::absorbSupported(other, {3, 4}, 0.8);
  EXPECT_EQ(*other, (DoubleVec{1, 2, 3}));
  std::optional<DoubleVec> replaced = DoubleVec{9, 9};
  Cortex::absorbSupported(replaced, {3, 4}, 0);
  EXPECT_EQ(*replaced, (DoubleVec{0.6, 0.8}));
  std::optional<DoubleVec> kept = DoubleVec{9, 9};
  Cortex::absorbSupported(kept, {3, 4}, 1);
  EXPECT_EQ(*kept, (DoubleVec{9, 9}));
}

TEST(CortexOps, PovmBeta) {
  EXPECT_TRUE(std::isnan(Cortex::povmBeta({}, {{1}})));
  EXPECT_TRUE(std::isnan(Cortex::povmBeta({{1}}, {})));
  // Two-dimensional unit vectors whose cosine to the reject (1, 0) is the given value.
  auto at = [](double cosine) { return DoubleVec{cosine, std::sqrt(1 - cosine * cosine)}; };
  std::vector<DoubleVec> ten;
  for (int i = 10; i >= 1; --i) ten.push_back(at(i / 10.0));
  EXPECT_NEAR(Cortex::povmBeta(ten, {{1, 0}}), 0.91, 1e-12);
  std::vector<DoubleVec> eleven;
  for (int i = 0; i <= 10; ++i) eleven.push_back(at(i / 10.0));
  EXPECT_EQ(Cortex::povmBeta(eleven, {{1, 0}}), 0.9);  // pos 9: the tenth smallest
  EXPECT_EQ(Cortex::povmBeta({at(0.5)}, {{2, 0}}), 0.5);
  // A supported vector of no reject's length counts 0.
  EXPECT_NEAR(Cortex::povmBeta({at(0.5), {1, 0, 0}}, {{1, 0}}), 0.45, 1e-15);
}

// The percentile is taken over maxCos of each supported vector against the unit reject
// rows, exactly: rows of several lengths, counts that fill no whole group of eight.
TEST(CortexOps, PovmBetaIsThePercentileOfMaxCosToTheBit) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> component(-1, 1);
  auto vector = [&](std::size_t length) {
    FloatVec v(length);
    for (float& x : v) x = component(random);
    return v;
  };
  std::vector<FloatVec> rejects;
  for (int i = 0; i < 37; ++i) rejects.push_back(vector(i % 5 == 0 ? 3 : 7));
  std::vector<DoubleVec> supported;
  for (int i = 0; i < 53; ++i) supported.push_back(Cortex::unit(vector(i % 6 == 0 ? 3 : i % 7 == 0 ? 4 : 7)));
  const auto rows = Cortex::unitRejects(rejects);
  std::vector<double> s;
  for (const auto& v : supported) s.push_back(Cortex::maxCos(v, rows));
  std::sort(s.begin(), s.end());
  const double pos = 52 * 0.9;
  const double expected = s[46] + (pos - 46) * (s[47] - s[46]);
  EXPECT_EQ(Cortex::povmBeta(supported, rejects), expected);
}

TEST(CortexRun, ColdFirstStatement) {
  Detect run{{stmt()}, {{3, 4}}};
  auto result = run();
  ASSERT_EQ(result.states.size(), 1u);
  const auto& s = result.states[0];
  EXPECT_EQ(s.similarity, 0.0);
  EXPECT_TRUE(s.surprise);
  EXPECT_NEAR(s.novelty, 0.2, 1e-15);
  EXPECT_EQ(s.z, 0.0);
  EXPECT_FALSE(s.violation);
  ASSERT_TRUE(result.finalField);
  EXPECT_NEAR((*result.finalField)[0], 0.2 * 0.6, 1e-15);
}

TEST(CortexRun, ColdFileEventSeedsTheField) {
  Detect run{{fileEvent(), stmt(), fileEvent()}, {{3, 4}, {3, 4}, {0, 0}}};
  auto result = run();
  EXPECT_NEAR(result.states[0].novelty, 1.0, 1e-15);
  EXPECT_FALSE(result.states[0].surprise);
  EXPECT_NEAR(result.states[1].similarity, 1.0, 1e-15);
  EXPECT_NEAR(result.states[1].novelty, 0.0, 1e-15);
  EXPECT_FALSE(result.states[1].surprise);
  // The run stays cold: a later file event copies its vector in again.
  EXPECT_EQ(result.states[2].novelty, 0.0);
  EXPECT_EQ(*result.finalField, (DoubleVec{0, 0}));
}

TEST(CortexRun, ResumedFileEventLeavesTheField) {
  Detect run{{fileEvent()}, {{0, 5}}, DoubleVec{1, 0}};
  auto result = run();
  EXPECT_EQ(result.states[0].novelty, 1.0);
  EXPECT_EQ(*result.finalField, (DoubleVec{1, 0}));
  // A starting field of another length starts cold.
  Detect other{{stmt()}, {{1, 0}}, DoubleVec{1, 0, 0}};
  EXPECT_EQ(other().states[0].similarity, 0.0);
  EXPECT_EQ(other().finalField->size(), 2u);
}

TEST(CortexRun, ThresholdsMetExactly) {
  Detect similar{{stmt()}, {{1, 0}}, DoubleVec{1, 0}};
  similar.surprise = 1.0;
  similar.rejects = {{2, 0}};
  similar.reject = 1.0;
  auto s = similar().states[0];
  EXPECT_EQ(s.similarity, 1.0);
  EXPECT_FALSE(s.surprise);  // equal to the threshold
  EXPECT_EQ(s.rejectSim, 1.0);
  EXPECT_TRUE(s.violation);  // equal to the threshold

  Detect gated{{stmt()}, {{1, 0}}, DoubleVec{1, 0}};
  gated.config.covariance = true;
  gated.config.mahalanobisThreshold = 1.0;
  gated.block = unitBlock();
  auto g = gated().states[0];
  EXPECT_EQ(g.novelty, 1.0);
  EXPECT_EQ(g.z, 1.0);
  EXPECT_FALSE(g.surprise);
  gated.config.mahalanobisThreshold = 0.99;
  EXPECT_TRUE(gated().states[0].surprise);
  // The gate leaves the field as it started.
  EXPECT_EQ(*gated().finalField, (DoubleVec{1, 0}));
}

TEST(CortexRun, PovmScore) {
  Detect none{{stmt()}, {{1, 0}}};
  none.config.povm = true;
  none.povmBeta = 0.5;
  EXPECT_NEAR(none().states[0].rejectSim, 1 / (1 + std::exp(0.5 / 0.1)), 1e-15);
  Detect step{{stmt()}, {{1, 0}}};
  step.rejects = {{1, 0}};
  step.config.povm = true;
  step.config.temperature = 0;
  step.povmBeta = 1.0;
  EXPECT_EQ(step().states[0].rejectSim, 0.5);
  // Switched on without a positive threshold: the plain maximum cosine.
  for (double beta : {0.0, -1.0, std::nan("")}) {
    step.povmBeta = beta;
    EXPECT_EQ(step().states[0].rejectSim, 1.0);
  }
  // Switched on without a block: the similarity gate.
  Detect plain{{stmt()}, {{1, 0}}};
  plain.config.covariance = true;
  EXPECT_TRUE(plain().states[0].surprise);
  EXPECT_EQ(plain().states[0].z, 0.0);
}

TEST(CortexRun, ZeroDeviationGivesInfiniteOrNaNZ) {
  Detect run{{stmt(), stmt()}, {{1, 0}, {0, 0}}};
  run.config.covariance = true;
  run.block = CovarianceBlock{{0, 0}, {{1, 0}}, {1}, 1, 0, 0};
  auto result = run();
  EXPECT_TRUE(std::isinf(result.states[0].z));
  EXPECT_TRUE(result.states[0].surprise);
  EXPECT_TRUE(std::isnan(result.states[1].z));
  EXPECT_FALSE(result.states[1].surprise);
}

TEST(CortexRun, NoEventsAndErrors) {
  Detect empty{{}, {}, DoubleVec{1, 2}};
  auto result = empty();
  EXPECT_TRUE(result.states.empty());
  EXPECT_FALSE(result.finalField);
  Detect misaligned{{stmt(), stmt()}, {{1}}};
  try {
    misaligned();
    FAIL();
  } catch (const platform::Failure& f) {
    EXPECT_EQ(f.kind(), "IllegalArgumentException");
    EXPECT_EQ(f.message(), "events (2) and embeddings (1) must align");
  }
  Detect longer{{stmt(), stmt()}, {{1, 0}, {1, 0, 0}}};
  EXPECT_THROW(longer(), platform::Failure);
  // A shorter vector is compared with, and moves, only the leading components.
  Detect shorter{{stmt(), stmt()}, {{1, 1}, {1}}};
  const auto shortened = shorter();
  const double r = 1 / std::sqrt(2.0);  // each component of the first unit vector
  const double first = 0.2 * r;         // the field after it, in both components
  ASSERT_EQ(shortened.states.size(), 2u);
  EXPECT_NEAR(shortened.states[1].similarity, first / 0.2, 1e-12);
  EXPECT_FALSE(shortened.states[1].surprise);
  EXPECT_NEAR(shortened.states[1].novelty, (1 - first) * 0.2, 1e-12);
  ASSERT_TRUE(shortened.finalField);
  ASSERT_EQ(shortened.finalField->size(), 2u);
  EXPECT_NEAR((*shortened.finalField)[0], 0.8 * first + 0.2, 1e-12);
  EXPECT_NEAR((*shortened.finalField)[1], first, 1e-12);
}

}  // namespace
}  // namespace tolvane::check::cortex
