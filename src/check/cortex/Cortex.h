#pragma once

#include <optional>
#include <vector>

#include "check/cortex/CovarianceBlock.h"
#include "check/extractors/UsageModel.h"

namespace tolvane::check::cortex {

// The novelty detector over one file's statement events, and its vector operations.
// Everything here is a pure computation on copies of its inputs.
namespace Cortex {

using extractors::CodeEvent;
using FloatVec = std::vector<float>;
using DoubleVec = std::vector<double>;

struct CortexConfig {
  bool covariance = false;
  double mahalanobisThreshold = 2.0;
  bool povm = false;
  double temperature = 0.1;
};

struct EventState {
  CodeEvent event;
  double novelty = 0;
  double similarity = 0;
  bool surprise = false;
  double rejectSim = 0;
  bool violation = false;
  double z = 0;
};

struct RunResult {
  std::vector<EventState> states;
  std::optional<DoubleVec> finalField;
};

// Judges every event against the field as it moves along the file. Throws
// IllegalArgumentException when events and embeddings differ in number, and
// IllegalStateException for a vector longer than the field.
RunResult run(const std::vector<CodeEvent>& events, const std::vector<FloatVec>& embeddings,
              const std::optional<DoubleVec>& startingField, double alpha, double surpriseThreshold,
              const std::vector<FloatVec>& rejects, double rejectThreshold, const CortexConfig& config,
              const std::optional<CovarianceBlock>& covariance, double povmBeta);

// v widened to doubles, its squares summed in single precision, scaled to length 1
// unless its norm is 1e-12 or less.
DoubleVec unit(const FloatVec& v);
std::vector<DoubleVec> unitRejects(const std::vector<FloatVec>& rejects);
double norm(const DoubleVec& a);
// Over a's components; throws IllegalStateException when b is shorter.
double dot(const DoubleVec& a, const DoubleVec& b);
// The largest dot product with a row of v's length, never below 0.
double maxCos(const DoubleVec& v, const std::vector<DoubleVec>& rows);
// Folds unit(v) into the field in place (a missing field starts at zeros); a field of
// another length is left alone.
void absorbSupported(std::optional<DoubleVec>& field, const FloatVec& v, double alpha);
// The 90th percentile of the supported vectors' largest cosines to the reject set;
// NaN when either list is empty.
double povmBeta(const std::vector<DoubleVec>& supported, const std::vector<FloatVec>& rejects);

}  // namespace Cortex

}  // namespace tolvane::check::cortex
