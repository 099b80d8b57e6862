#pragma once

#include <vector>

#include "check/extractors/UsageModel.h"
#include "check/violations/TolvaneCheck.h"
#include "check/vsa/HyperVector.h"

namespace tolvane::check::vsa {

// The nearest-exemplar judge of observed calls: how close a call's sense vector comes
// to the nearest unsupported and the nearest supported exemplar. Immutable once built.
class UsageClassifier {
 public:
  enum class Kind { UNSUPPORTED_HEURISTIC, SURPRISE, OK };

  struct Classification {
    Kind kind;
    double sU;
    double sS;
    double confidence;  // sU - sS for UNSUPPORTED_HEURISTIC, else 0.0

    bool operator==(const Classification& other) const = default;
  };

  // Rules with a type become exemplars: supported when their verdict says so or they
  // store a type (capture rules), unsupported otherwise. The extra vectors follow the
  // rule vectors on their side, in order.
  static UsageClassifier build(const std::vector<violations::TolvaneCheck>& rules,
                               const std::vector<HyperVector>& extraSupported,
                               const std::vector<HyperVector>& extraUnsupported, double heuristicThreshold,
                               double heuristicMargin, double surpriseThreshold);

  Classification classify(const extractors::RawUsage& usage) const;

  // The best similarity to any exemplar; 0.0 for no exemplar, and also when the best is
  // exactly -1.0 (the complement).
  static double maxSimilarity(const HyperVector& vector, const std::vector<HyperVector>& exemplars);

  const std::vector<HyperVector>& unsupportedExemplars() const { return unsupported_; }
  const std::vector<HyperVector>& supportedExemplars() const { return supported_; }

 private:
  UsageClassifier(std::vector<HyperVector> unsupported, std::vector<HyperVector> supported, double heuristicThreshold,
                  double heuristicMargin, double surpriseThreshold);

  std::vector<HyperVector> unsupported_;
  std::vector<HyperVector> supported_;
  double heuristicThreshold_;
  double heuristicMargin_;
  double surpriseThreshold_;
};

}  // namespace tolvane::check::vsa
