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

double UsageClassifier::maxSimilarity(const HyperVector& vector, const std::vector<HyperVector>& exemplars) {
  // Every exemplar is compared in full (a word-wise popcount of the differing bits);
  // no index and no early exit, so ties keep the first exemplar's value.
  double best = -1.0;
  for (const HyperVector& exemplar : exemplars) {
    double s = VsaEncoder::similarity(vector, exemplar);
    if (s > best) best = s;
  }
  return best == -1.0 ? 0.0 : best;
}

UsageClassifier::Classification UsageClassifier::classify(const extractors::RawUsage& usage) const {
  const HyperVector& v = usage.senseVector;
  double sU = maxSimilarity(v, unsupported_);
  double sS = maxSimilarity(v, supported_);
  if (sU >= heuristicThreshold_ && (sU - sS) >= heuristicMargin_) {
    return {Kind::UNSUPPORTED_HEURISTIC, sU, sS, sU - sS};
  }
  if (std::max(sU, sS) < surpriseThreshold_) return {Kind::SURPRISE, sU, sS, 0.0};
  return {Kind::OK, sU, sS, 0.0};
}

}  // namespace tolvane::check::vsa
