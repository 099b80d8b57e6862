#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace tolvane::check::cortex {

// A model of the supported statements: their mean, principal axes with the variance
// along each, one residual variance for the other directions, and the mean and
// spread of the fitted vectors' own squared distances.
struct CovarianceBlock {
  std::vector<double> mu;
  std::vector<std::vector<double>> vectors;
  std::vector<double> eigenvalues;
  double shrinkage = 0;
  double d2Mean = 0;
  double d2Std = 0;

  bool operator==(const CovarianceBlock& other) const = default;
};

// Principal axes of the centred vectors: through their n × n Gram matrix while there
// are no more vectors than dimensions, through the d × d covariance matrix beyond.
namespace PCA {

// No block for fewer than two vectors, vectors of unequal length, vectors of length 0
// or vectors holding a value that is not finite.
std::optional<CovarianceBlock> fit(const std::vector<std::vector<double>>& vectors, int rank);

// Indexes of the eigenvalues in decreasing order by an exchange sort: a comparison
// with a value that is not a number never swaps, equal values keep their order.
std::vector<std::size_t> descendingOrder(const std::vector<double>& eigenvalues);

// Squared distance of x from the block: Mahalanobis within the axes, the rest of the
// displacement at the residual variance. 0 when x and mu differ in length; axes of
// another length, and axes without an eigenvalue, are skipped.
double mahalanobis(const std::vector<double>& x, const std::vector<double>& mu,
                   const std::vector<std::vector<double>>& vectors, const std::vector<double>& eigenvalues,
                   double shrinkage);

}  // namespace PCA

}  // namespace tolvane::check::cortex
