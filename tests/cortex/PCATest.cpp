#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "check/cortex/CovarianceBlock.h"

namespace tolvane::check::cortex {
namespace {

using Vectors = std::vector<std::vector<double>>;

TEST(PCAFit, NoBlock) {
  EXPECT_FALSE(PCA::fit({}, 16));
  EXPECT_FALSE(PCA::fit({{1, 2}}, 16));
  EXPECT_FALSE(PCA::fit({{1, 2, 3}, {1, 2, 3, 4}}, 16));
  EXPECT_FALSE(PCA::fit({{}, {}}, 16));
  EXPECT_FALSE(PCA::fit({{1, std::nan("")}, {0, 1}}, 16));
  EXPECT_FALSE(PCA::fit({{1, INFINITY}, {0, 1}}, 16));
}

TEST(PCAFit, TwoVectors) {
  const std::vector<double> a{1, 2, 0.5}, b{0, -1, 2.5};
  for (int rank : {0, 1, 16}) {
    auto block = PCA::fit({a, b}, rank);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->vectors.size(), 1u);
    double squared = 0;
    for (int j = 0; j < 3; ++j) squared += (a[j] - b[j]) * (a[j] - b[j]);
    const double length = std::sqrt(squared);
    const double sign = block->vectors[0][0] > 0 ? 1 : -1;
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(block->vectors[0][j], sign * (a[j] - b[j]) / length, 1e-12);
    EXPECT_NEAR(block->eigenvalues[0], squared / 4, 1e-12);
    EXPECT_EQ(block->shrinkage, 1e-9);
    EXPECT_NEAR(block->mu[1], 0.5, 1e-12);
    EXPECT_NEAR(block->d2Mean, 1, 1e-12);
    EXPECT_NEAR(block->d2Std, 1e-9, 1e-12);
  }
}

TEST(PCAFit, IdenticalVectors) {
  auto block = PCA::fit({{0.5, 0.5, 0}, {0.5, 0.5, 0}, {0.5, 0.5, 0}}, 16);
  ASSERT_TRUE(block);
  ASSERT_EQ(block->vectors.size(), 2u);
  for (const auto& axis : block->vectors) EXPECT_EQ(axis, (std::vector<double>{1, 0, 0}));
  EXPECT_EQ(block->eigenvalues, (std::vector<double>{1e-9, 1e-9}));
  EXPECT_EQ(block->shrinkage, 1e-9);
  EXPECT_EQ(block->d2Mean, 0);
  EXPECT_EQ(block->d2Std, 1e-9);
}

TEST(PCAFit, NumberOfAxes) {
  Vectors five{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}};
  EXPECT_EQ(PCA::fit(five, 16)->vectors.size(), 4u);
  EXPECT_EQ(PCA::fit(five, 0)->vectors.size(), 1u);
  EXPECT_EQ(PCA::fit(five, -3)->vectors.size(), 1u);
  EXPECT_EQ(PCA::fit(five, 2)->eigenvalues.size(), 2u);
  Vectors twenty;
  for (int i = 0; i < 20; ++i) twenty.push_back({std::cos(i * 0.7) * (1 + i % 3), std::sin(i * 1.3)});
  auto block = PCA::fit(twenty, 16);
  ASSERT_EQ(block->vectors.size(), 16u);
  EXPECT_GT(block->eigenvalues[0], 1e-3);
  EXPECT_GT(block->eigenvalues[1], 1e-3);
  EXPECT_GE(block->eigenvalues[0], block->eigenvalues[1]);
  for (std::size_t c = 2; c < 16; ++c) EXPECT_NEAR(block->eigenvalues[c], 1e-9, 1e-12) << c;
  EXPECT_NEAR(block->shrinkage, 1e-9, 1e-12);
}

// Beyond as many vectors as dimensions the fit goes through the covariance matrix. It
// gives what the Gram road gives for the same vectors padded with zero components up to
// their number (the padding changes no distance).
TEST(PCAFit, MoreVectorsThanDimensionsFitAsThroughTheGramMatrix) {
  std::mt19937 random(5);
  std::normal_distribution<double> normal;
  for (std::size_t d : {1u, 3u, 6u}) {
    for (std::size_t n : {d + 1, 4 * d + 3}) {
      for (int rank : {1, 2, 16}) {
        Vectors vectors(n, std::vector<double>(d));
        for (auto& v : vectors) {
          for (std::size_t j = 0; j < d; ++j) v[j] = normal(random) * static_cast<double>(j + 1);
        }
        Vectors padded = vectors;
        for (auto& v : padded) v.resize(n, 0.0);
        auto block = PCA::fit(vectors, rank);
        auto gram = PCA::fit(padded, rank);
        ASSERT_TRUE(block && gram);
        const std::string where = "d " + std::to_string(d) + ", n " + std::to_string(n) + ", rank " +
                                  std::to_string(rank);
        ASSERT_EQ(block->vectors.size(), gram->vectors.size()) << where;
        for (std::size_t c = 0; c < block->vectors.size(); ++c) {
          EXPECT_NEAR(block->eigenvalues[c], gram->eigenvalues[c], 1e-9) << where;
          if (gram->eigenvalues[c] < 1e-6) continue;  // an axis of no variance has no direction to compare
          double sign = block->vectors[c][0] * gram->vectors[c][0] < 0 ? -1 : 1;
          for (std::size_t j = 0; j < d; ++j) EXPECT_NEAR(block->vectors[c][j], sign * gram->vectors[c][j], 1e-7) << where;
        }
        EXPECT_NEAR(block->shrinkage, gram->shrinkage, 1e-9) << where;
        // Where the shrinkage sits at its floor of 1e-9, rounding in the residual is
        // magnified a billion times, on either road.
        EXPECT_NEAR(block->d2Mean, gram->d2Mean, 1e-3) << where;
        EXPECT_NEAR(block->d2Std, gram->d2Std, 1e-3) << where;
      }
    }
  }
}

TEST(PCAOrder, ExchangeSortKeepsTiesAndNaNInPlace) {
  EXPECT_EQ(PCA::descendingOrder({1, 3, 3, std::nan(""), 2}), (std::vector<std::size_t>{1, 2, 4, 3, 0}));
  EXPECT_EQ(PCA::descendingOrder({2, 2, 2}), (std::vector<std::size_t>{0, 1, 2}));
}

TEST(PCAMahalanobis, Distances) {
  const std::vector<double> mu{1, 1};
  const Vectors axes{{1, 0}};
  EXPECT_EQ(PCA::mahalanobis(mu, mu, axes, {4}, 1), 0);
  EXPECT_EQ(PCA::mahalanobis({1, 1, 1}, mu, axes, {4}, 1), 0);
  EXPECT_EQ(PCA::mahalanobis({2, 1}, mu, axes, {4}, 1), 0.25);
  // Off the axis, the displacement is charged at the residual variance.
  EXPECT_EQ(PCA::mahalanobis({1, 3}, mu, axes, {4}, 0.5), 8);
  // An axis of another length, or without an eigenvalue, is skipped.
  EXPECT_EQ(PCA::mahalanobis({2, 1}, mu, {{1, 0, 0}}, {4}, 1), 1);
  EXPECT_EQ(PCA::mahalanobis({2, 1}, mu, {{1, 0}, {0, 1}}, {4}, 1), 0.25);
  // Eigenvalues and shrinkage are floored at 1e-9.
  EXPECT_NEAR(PCA::mahalanobis({2, 1}, mu, axes, {0}, 0), 1e9, 1e-3);
}

}  // namespace
}  // namespace tolvane::check::cortex
