/*
 * Sorts an observed call by comparing its sense vector with two exemplar lists, one unsupported
 * and one supported. The lists are filled once, from rules and extra vectors, and classification
 * then only reads them. It takes the best similarity on each side and applies the three thresholds
 * to the pair, testing for the unsupported kind before the surprise kind.
 */
#include "check/vsa/UsageClassifier.h"

#include <algorithm>

#include "check/vsa/VsaEncoder.h"

namespace tolvane::check::vsa {

UsageClassifier::UsageClassifier(std::vector<HyperVector> unsupported, std::vector<HyperVector> supported,
                                 double heuristicThreshold, double heuristicMargin, double surpriseThreshold)
    : unsupported_(std::move(unsupported)),
      supported_(std::move(supported)),
      heuristicThreshold_(heuristicThreshold),
      heuristicMargin_(heuristicMargin),
      surpriseThreshold_(surpriseThreshold) {}

UsageClassifier UsageClassifier::build(const std::vector<violations::TolvaneCheck>& rules,
                                       const std::vector<HyperVector>& extraSupported,
                                       const std::vector<HyperVector>& extraUnsupported, double heuristicThreshold,
                                       double heuristicMargin, double surpriseThreshold) {
  std::vector<HyperVector> unsupported;
  std::vector<HyperVector> supported;
  for (const auto& rule : rules) {
    // Only an absent type is skipped. One that is present but empty passes, and its vector is
    // built without a receiver part.
    if (!rule.objectType()) continue;
    HyperVector vector = VsaEncoder::encodeRule(rule);
    if (rule.verdict() == violations::Verdict::SUPPORTED || rule.storeAsType()) {
      supported.push_back(std::move(vector));
    } else {
      unsupported.push_back(std::move(vector));
    }
  }
  supported.insert(supported.end(), extraSupported.begin(), extraSupported.end());
  unsupported.insert(unsupported.end(), extraUnsupported.begin(), extraUnsupported.end());
  return UsageClassifier(std::move(unsupported), std::move(supported), heuristicThreshold, heuristicMargin,
                         surpriseThreshold);
}

namespace {

// Bits in which the two vectors differ, word by word. Every call meets every exemplar, so
// this loop is the pass's cost: the hardware popcount, where the processor has one, is
// several times faster than the portable one the baseline target gets.
__attribute__((target_clones("popcnt", "default"))) std::int32_t differingBits(const std::uint64_t* a,
                                                                            const std::uint64_t* b) {
  std::int32_t distance = 0;
  for (int i = 0; i < HyperVector::kWords; ++i) distance += __builtin_popcountll(a[i] ^ b[i]);
  return distance;
}

}  // namespace

double UsageClassifier::maxSimilarity(const HyperVector& vector, const std::vector<HyperVector>& exemplars) {
  // Every exemplar is compared in full; no index and no early exit.
  double best = -1.0;
  for (const HyperVector& exemplar : exemplars) {
    std::int32_t distance = differingBits(vector.words().data(), exemplar.words().data());
    // Maps the bit distance to a scale from 1 to -1: distance 0 gives 1.0, 8000 gives 0.5, 16000
    // gives 0.0 and 32000 gives -1.0. The divisor has to equal the vector's bit count for this to
    // hold.
    double s = 1.0 - (2.0 * static_cast<double>(distance)) / 32000.0;
    if (s > best) best = s;
  }
  return best == -1.0 ? 0.0 : best;
}

UsageClassifier::Classification UsageClassifier::classify(const extractors::RawUsage& usage) const {
  const HyperVector& v = usage.senseVector;
  double sU = maxSimilarity(v, unsupported_);
  double sS = maxSimilarity(v, supported_);
  // Both conditions must hold. With a threshold of 0.6 and a margin of 0.1, sU 0.7 and sS 0.65
  // fail on the margin (0.05) and fall through to the surprise test.
  if (sU >= heuristicThreshold_ && (sU - sS) >= heuristicMargin_) {
    return {Kind::UNSUPPORTED_HEURISTIC, sU, sS, sU - sS};
  }
  // Reached also by near ties. Without exemplars both sides are 0.0, so a positive surprise
  // threshold gives SURPRISE.
  if (std::max(sU, sS) < surpriseThreshold_) return {Kind::SURPRISE, sU, sS, 0.0};
  return {Kind::OK, sU, sS, 0.0};
}

}  // namespace tolvane::check::vsa
