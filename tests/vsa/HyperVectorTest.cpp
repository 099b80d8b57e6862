/*
 * Tests arithmetic on vectors of 32000 bits held in 500 words: binding, majority bundling,
 * rotation, distance, equality and hash. Small builders make vectors whose result is known by hand
 * or draw them from seeded generators, so a failure repeats. For bundling, a slow count of one bit
 * position at a time serves as the reference for the result of the real code.
 */
#include "check/vsa/HyperVector.h"

#include <gtest/gtest.h>

#include <random>

#include "check/platform/Failure.h"

namespace tolvane::check::vsa {
namespace {

HyperVector filled(std::uint64_t word) {
  HyperVector::Words words;
  words.fill(word);
  return HyperVector(words);
}

// Bit 65, for example, is bit 1 of word 1. The bit must lie in 0 to 31999, or the index leaves the
// array.
HyperVector singleBit(int bit) {
  HyperVector::Words words{};
  words[bit / 64] = 1ULL << (bit % 64);
  return HyperVector(words);
}

HyperVector random(std::mt19937_64& rng) {
  HyperVector::Words words;
  for (auto& w : words) w = rng();
  return HyperVector(words);
}

// The majority exactly as stated, one bit position at a time.
HyperVector bundleBitByBit(const std::vector<HyperVector>& vectors) {
  // Half is rounded down, so with an odd number of inputs the parity rule applies one vote short
  // of a majority: of three inputs, two votes set the bit, and one vote sets it where word plus
  // bit is even.
  const std::size_t h = vectors.size() / 2;
  HyperVector::Words out{};
  for (int i = 0; i < HyperVector::kWords; ++i) {
    for (int j = 0; j < 64; ++j) {
      std::size_t c = 0;
      for (const auto& v : vectors) c += (v.words()[i] >> j) & 1U;
      if (c > h || (c == h && (i + j) % 2 == 0)) out[i] |= 1ULL << j;
    }
  }
  return HyperVector(out);
}

TEST(HyperVectorTest, ZeroAndTextForm) {
  HyperVector z = HyperVector::zero();
  EXPECT_EQ(z.setBits(), 0);
  EXPECT_EQ(z.toString(), "HyperVector[dim=32000, setBits=0]");
  EXPECT_FALSE(z.sameObject(HyperVector::zero()));
  EXPECT_EQ(filled(~0ULL).toString(), "HyperVector[dim=32000, setBits=32000]");
}

TEST(HyperVectorTest, ConstructionNeedsExactly500WordsAndCopies) {
  for (std::size_t size : {0u, 499u, 501u}) {
    try {
      HyperVector v(std::vector<std::uint64_t>(size, 1));
      FAIL() << size << " words accepted";
    } catch (const platform::Failure& f) {
      EXPECT_EQ(f.kind(), "IllegalArgumentException");
      EXPECT_EQ(f.message(), "HyperVector requires exactly 500 64-bit words");
    }
  }
  std::vector<std::uint64_t> words(500, 7);
  HyperVector v(words);
  // Neither the caller's words nor the copy handed out may reach into the vector.
  words[0] = 0;
  EXPECT_EQ(v.words()[0], 7u);
  auto out = v.getWords();
  out[1] = 0;
  EXPECT_EQ(v.words()[1], 7u);
  EXPECT_EQ(v.getWords().size(), 500u);
}

TEST(HyperVectorTest, Bind) {
  std::mt19937_64 rng(1);
  HyperVector a = random(rng);
  // Binding acts like XOR: a vector cancels itself, and binding twice with the same one undoes it.
  EXPECT_EQ(a.bind(a), HyperVector::zero());
  EXPECT_EQ(a.bind(HyperVector::zero()), a);
  HyperVector b = random(rng);
  EXPECT_EQ(a.bind(b).bind(b), a);
}

TEST(HyperVectorTest, BundleOfNoneOrOne) {
  EXPECT_EQ(HyperVector::bundle({}), HyperVector::zero());
  HyperVector one = filled(0x1234);
  EXPECT_TRUE(HyperVector::bundle({one}).sameObject(one));
}

TEST(HyperVectorTest, BundleTiesFollowWordPlusBitParity) {
  HyperVector ones = filled(~0ULL);
  HyperVector zero = HyperVector::zero();
  for (const auto& inputs : {std::vector<HyperVector>{ones, zero}, std::vector<HyperVector>{ones, zero, zero},
                             std::vector<HyperVector>{zero, ones, zero}}) {
    HyperVector b = HyperVector::bundle(inputs);
    for (int i = 0; i < HyperVector::kWords; ++i) {
      // In an even word the even bits win the tie, which is the pattern 0x5555; in an odd word the
      // odd bits do, 0xaaaa.
      ASSERT_EQ(b.words()[i], i % 2 == 0 ? 0x5555555555555555ULL : 0xaaaaaaaaaaaaaaaaULL) << "word " << i;
    }
  }
  // Two votes of three exceed the half of 1; below, one vote of four stays under the half of 2.
  EXPECT_EQ(HyperVector::bundle({ones, zero, ones}), ones);
  EXPECT_EQ(HyperVector::bundle({zero, zero, zero, ones}), zero);
}

TEST(HyperVectorTest, WordParallelBundleMatchesBitByBitCount) {
  std::mt19937_64 rng(42);
  // With the two vectors added below, the inputs number from 4 to 19, even and odd.
  for (std::size_t n : {2u, 3u, 4u, 5u, 7u, 8u, 9u, 16u, 17u}) {
    std::vector<HyperVector> vectors;
    for (std::size_t k = 0; k < n; ++k) vectors.push_back(random(rng));
    // Sparse and dense inputs put many positions right at the threshold.
    vectors.push_back(filled(0));
    vectors.push_back(filled(~0ULL));
    HyperVector expected = bundleBitByBit(vectors);
    EXPECT_EQ(HyperVector::bundle(vectors), expected) << n + 2 << " inputs";
    std::reverse(vectors.begin(), vectors.end());
    EXPECT_EQ(HyperVector::bundle(vectors), expected) << "order must not matter";
  }
}

TEST(HyperVectorTest, PermuteRotatesTowardsHigherBits) {
  HyperVector bit0 = singleBit(0);
  // A shift by a multiple of 32000 moves nothing, and the vector itself comes back.
  EXPECT_TRUE(bit0.permute(0).sameObject(bit0));
  EXPECT_TRUE(bit0.permute(32000).sameObject(bit0));
  EXPECT_TRUE(bit0.permute(-32000).sameObject(bit0));
  EXPECT_TRUE(bit0.permute(-64000).sameObject(bit0));

  struct Case {
    std::int32_t shift;
    int bit;
  };
  for (Case c : {Case{1, 1}, Case{-1, 31999}, Case{64, 64}, Case{31999, 31999}, Case{65, 65}, Case{32001, 1},
                 Case{127, 127}, Case{-32001, 31999}}) {
    EXPECT_EQ(bit0.permute(c.shift), singleBit(c.bit)) << "shift " << c.shift;
  }
  EXPECT_EQ(singleBit(31999).permute(1), bit0);
  // 31990 + 20 = 32010, which wraps to 10.
  EXPECT_EQ(singleBit(31990).permute(20), singleBit(10));
  // The extreme shifts reduce without overflow: -2147483648 rem 32000 is -27648.
  EXPECT_EQ(bit0.permute(INT32_MIN), singleBit(32000 - 27648));
  EXPECT_EQ(bit0.permute(INT32_MAX), singleBit(2147483647 % 32000));

  std::mt19937_64 rng(7);
  HyperVector v = random(rng);
  // 63, 64 and 65 lie around the word size: 64 moves whole words, the others also carry bits
  // across words.
  for (std::int32_t k : {1, 63, 64, 65, 1000, 31999, -5}) {
    EXPECT_EQ(v.permute(k).permute(-k), v) << k;
    EXPECT_EQ(v.permute(k).setBits(), v.setBits());
  }
}

TEST(HyperVectorTest, DistanceAndSimilarity) {
  std::mt19937_64 rng(3);
  HyperVector v = random(rng);
  HyperVector complement = v.bind(filled(~0ULL));
  EXPECT_EQ(v.hammingDistance(complement), 32000);
  EXPECT_EQ(v.cosineSimilarity(complement), -1.0);
  EXPECT_EQ(v.hammingDistance(v), 0);
  EXPECT_EQ(v.cosineSimilarity(v), 1.0);
  EXPECT_EQ(singleBit(3).hammingDistance(singleBit(5)), 2);
  // Similarity is 1 - 2 * distance / 32000, which runs from 1 for equal vectors to -1 for
  // complements; here the distance is 2.
  EXPECT_EQ(singleBit(3).cosineSimilarity(singleBit(5)), 1.0 - 4.0 / 32000.0);
}

TEST(HyperVectorTest, EqualityAndHash) {
  EXPECT_EQ(HyperVector::zero().hashCode(), -1767704191);  // 31^500 wrapping
  HyperVector::Words words{};
  words[0] = 0x0000000100000002ULL;  // halves 1 and 2 fold to 3
  EXPECT_NE(HyperVector(words).hashCode(), HyperVector::zero().hashCode());
  EXPECT_EQ(HyperVector(words), HyperVector(words));
  EXPECT_NE(HyperVector(words), HyperVector::zero());
  words[0] = 0x0000000300000000ULL;  // the same fold: same hash, different vector
  HyperVector other(words);
  words[0] = 3;
  EXPECT_EQ(other.hashCode(), HyperVector(words).hashCode());
  EXPECT_NE(other, HyperVector(words));
}

}  // namespace
}  // namespace tolvane::check::vsa
