#include <Eigen/Eigenvalues>
#include <cmath>

#include "check/cortex/CovarianceBlock.h"

namespace tolvane::check::cortex::PCA {

namespace {

// max(a, b) that hands a value that is not a number through unchanged.
double maxKeepNaN(double a, double b) { return std::isnan(a) ? a : (a < b ? b : a); }

}  // namespace

namespace {

// The distances of the fitted vectors give d2Mean and d2Std.
void finish(CovarianceBlock& block, const std::vector<std::vector<double>>& vectors) {
  const std::size_t n = vectors.size();
  std::vector<double> d2(n);
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    d2[i] = mahalanobis(vectors[i], block.mu, block.vectors, block.eigenvalues, block.shrinkage);
    sum += d2[i];
  }
  block.d2Mean = sum / static_cast<double>(n);
  double spread = 0;
  for (std::size_t i = 0; i < n; ++i) spread += (d2[i] - block.d2Mean) * (d2[i] - block.d2Mean);
  block.d2Std = maxKeepNaN(std::sqrt(spread / static_cast<double>(n)), 1e-9);
}

std::size_t axesFor(int rank, std::size_t n) { return std::min(static_cast<std::size_t>(std::max(rank, 1)), n - 1); }

// Through the n × n Gram matrix of the centred vectors: the road for n <= d.
void fitThroughGram(CovarianceBlock& block, const std::vector<std::vector<double>>& vectors, int rank) {
  const std::size_t n = vectors.size();
  const std::size_t d = block.mu.size();
  std::vector<std::vector<double>> centred(n, std::vector<double>(d));
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < d; ++j) centred[i][j] = vectors[i][j] - block.mu[j];
  }
  Eigen::MatrixXd gram(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a; b < n; ++b) {
      double dot = 0;
      for (std::size_t t = 0; t < d; ++t) dot += centred[a][t] * centred[b][t];
      double value = dot / static_cast<double>(n);
      gram(static_cast<Eigen::Index>(a), static_cast<Eigen::Index>(b)) = value;
      gram(static_cast<Eigen::Index>(b), static_cast<Eigen::Index>(a)) = value;
    }
  }
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(gram);
  const Eigen::VectorXd& lambda = solver.eigenvalues();
  const Eigen::MatrixXd& u = solver.eigenvectors();

  const std::vector<std::size_t> idx = descendingOrder(std::vector<double>(lambda.data(), lambda.data() + n));

  const std::size_t k = axesFor(rank, n);
  for (std::size_t c = 0; c < k; ++c) {
    const auto j = static_cast<Eigen::Index>(idx[c]);
    block.eigenvalues.push_back(maxKeepNaN(lambda(j), 1e-9));
    std::vector<double> w(d, 0.0);
    for (std::size_t t = 0; t < d; ++t) {
      double sum = 0;
      for (std::size_t i = 0; i < n; ++i) sum += u(static_cast<Eigen::Index>(i), j) * centred[i][t];
      w[t] = sum;
    }
    double squares = 0;
    for (double x : w) squares += x * x;
    double norm = std::sqrt(squares);
    if (norm < 1e-9) {
      w[0] = 1;
    } else {
      for (double& x : w) x /= norm;
    }
    block.vectors.push_back(std::move(w));
  }

  double rest = 0;
  for (std::size_t c = k; c < n; ++c) rest += maxKeepNaN(lambda(static_cast<Eigen::Index>(idx[c])), 0.0);
  block.shrinkage = maxKeepNaN(rest / static_cast<double>(n - k), 1e-9);
}

// Through the d × d covariance matrix, for n > d: its eigenvalues are the Gram
// matrix's non-zero ones, the Gram matrix adding n - d zeros, and its unit
// eigenvectors are the axes that the Gram road reaches through the centred vectors
// (whose length there is the square root of n × λ). The work grows with n only
// linearly, where the Gram road's grows with its cube and its memory with its square.
void fitThroughCovariance(CovarianceBlock& block, const std::vector<std::vector<double>>& vectors, int rank) {
  const std::size_t n = vectors.size();
  const std::size_t d = block.mu.size();
  const auto rows = static_cast<Eigen::Index>(d);
  Eigen::MatrixXd scatter = Eigen::MatrixXd::Zero(rows, rows);
  constexpr std::size_t kBatch = 1024;
  Eigen::MatrixXd batch(rows, static_cast<Eigen::Index>(kBatch));
  for (std::size_t start = 0; start < n; start += kBatch) {
    const std::size_t count = std::min(kBatch, n - start);
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t j = 0; j < d; ++j) {
        batch(static_cast<Eigen::Index>(j), static_cast<Eigen::Index>(i)) = vectors[start + i][j] - block.mu[j];
      }
    }
    scatter.selfadjointView<Eigen::Lower>().rankUpdate(batch.leftCols(static_cast<Eigen::Index>(count)));
  }
  const Eigen::MatrixXd covariance =
      Eigen::MatrixXd(scatter.selfadjointView<Eigen::Lower>()) / static_cast<double>(n);
  Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(covariance);
  const Eigen::VectorXd& lambda = solver.eigenvalues();
  const Eigen::MatrixXd& axes = solver.eigenvectors();

  // The order of all n eigenvalues: the positive ones of the covariance, then the
  // zeros, then the others. An index of d stands for one of the n - d zeros.
  const std::vector<std::size_t> sorted = descendingOrder(std::vector<double>(lambda.data(), lambda.data() + d));
  std::vector<std::size_t> order;
  order.reserve(d + 1);
  std::size_t c = 0;
  while (c < d && lambda(static_cast<Eigen::Index>(sorted[c])) > 0) order.push_back(sorted[c++]);
  const std::size_t firstZero = order.size();
  order.push_back(d);
  while (c < d) order.push_back(sorted[c++]);
  const std::size_t zeros = n - d;
  auto slot = [&](std::size_t position) {
    if (position < firstZero) return order[position];
    if (position < firstZero + zeros) return d;
    return order[position - zeros + 1];
  };
  auto eigenvalue = [&](std::size_t index) { return index == d ? 0.0 : lambda(static_cast<Eigen::Index>(index)); };

  const std::size_t k = axesFor(rank, n);
  for (std::size_t position = 0; position < k; ++position) {
    const std::size_t index = slot(position);
    const double value = eigenvalue(index);
    block.eigenvalues.push_back(maxKeepNaN(value, 1e-9));
    std::vector<double> w(d, 0.0);
    if (index == d || std::sqrt(static_cast<double>(n) * std::max(value, 0.0)) < 1e-9) {
      w[0] = 1;
    } else {
      for (std::size_t t = 0; t < d; ++t) w[t] = axes(static_cast<Eigen::Index>(t), static_cast<Eigen::Index>(index));
    }
    block.vectors.push_back(std::move(w));
  }
  // The eigenvalues not kept, in their order; past the positive ones each counts 0.
  double rest = 0;
  for (std::size_t position = k; position < firstZero; ++position) rest += eigenvalue(order[position]);
  block.shrinkage = maxKeepNaN(rest / static_cast<double>(n - k), 1e-9);
}

}  // namespace

std::optional<CovarianceBlock> fit(const std::vector<std::vector<double>>& vectors, int rank) {
  const std::size_t n = vectors.size();
  if (n < 2) return std::nullopt;
  const std::size_t d = vectors.front().size();
  if (d == 0) return std::nullopt;
  for (const auto& v : vectors) {
    if (v.size() != d) return std::nullopt;
    for (double x : v) {
      if (!std::isfinite(x)) return std::nullopt;
    }
  }

  CovarianceBlock block;
  block.mu.assign(d, 0.0);
  for (std::size_t j = 0; j < d; ++j) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += vectors[i][j];
    block.mu[j] = sum / static_cast<double>(n);
  }
  if (n <= d) {
    fitThroughGram(block, vectors, rank);
  } else {
    fitThroughCovariance(block, vectors, rank);
  }
  finish(block, vectors);
  return block;
}

std::vector<std::size_t> descendingOrder(const std::vector<double>& eigenvalues) {
  const std::size_t n = eigenvalues.size();
  std::vector<std::size_t> idx(n);
  for (std::size_t i = 0; i < n; ++i) idx[i] = i;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      if (eigenvalues[idx[i]] < eigenvalues[idx[j]]) std::swap(idx[i], idx[j]);
    }
  }
  return idx;
}

double mahalanobis(const std::vector<double>& x, const std::vector<double>& mu,
                   const std::vector<std::vector<double>>& vectors, const std::vector<double>& eigenvalues,
                   double shrinkage) {
  if (x.size() != mu.size()) return 0;
  double r2 = 0;
  for (std::size_t j = 0; j < x.size(); ++j) r2 += (x[j] - mu[j]) * (x[j] - mu[j]);
  double m = 0;
  double s = 0;
  for (std::size_t c = 0; c < vectors.size(); ++c) {
    const auto& axis = vectors[c];
    if (axis.size() != x.size() || c >= eigenvalues.size()) continue;
    double p = 0;
    for (std::size_t j = 0; j < x.size(); ++j) p += (x[j] - mu[j]) * axis[j];
    double lambda = maxKeepNaN(eigenvalues[c], 1e-9);
    m += p * p / lambda;
    s += p * p;
  }
  return m + maxKeepNaN(r2 - s, 0.0) / maxKeepNaN(shrinkage, 1e-9);
}

}  // namespace tolvane::check::cortex::PCA
