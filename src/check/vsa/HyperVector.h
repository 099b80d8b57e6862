#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::check::vsa {

// An immutable 32,000-bit binary vector: 500 words, bit j of word i being bit 64*i + j.
// Copies share their words. Every bit is part of stored formats (label files), so
// the operations are bit-exact.
class HyperVector {
 public:
  static constexpr int kDimension = 32000;
  static constexpr int kWords = 500;
  using Words = std::array<std::uint64_t, kWords>;

  // A copy of exactly 500 words; any other count throws IllegalArgumentException
  // "HyperVector requires exactly 500 64-bit words".
  explicit HyperVector(const std::vector<std::uint64_t>& words);
  explicit HyperVector(const Words& words);

  static HyperVector zero();

  std::vector<std::uint64_t> getWords() const;
  const Words& words() const { return *words_; }

  HyperVector bind(const HyperVector& other) const;
  // Bitwise majority; a tie (count == n/2 rounded down) takes 1 where word index +
  // bit index is even. One input comes back as that very vector; none gives zero.
  static HyperVector bundle(const std::vector<HyperVector>& vectors);
  // Rotation towards higher bit numbers; a shift of 0 mod 32,000 gives this very vector.
  HyperVector permute(std::int32_t shift) const;

  std::int32_t hammingDistance(const HyperVector& other) const;
  double cosineSimilarity(const HyperVector& other) const;
  std::int32_t setBits() const;

  // Whether both share one set of words (the original's "same object").
  bool sameObject(const HyperVector& other) const { return words_ == other.words_; }

  bool operator==(const HyperVector& other) const;
  // 1, then 31 * h + (upper ^ lower half) per word, wrapping 32-bit.
  std::int32_t hashCode() const;
  // "HyperVector[dim=32000, setBits=N]".
  std::string toString() const;

 private:
  explicit HyperVector(std::shared_ptr<const Words> words) : words_(std::move(words)) {}
  std::shared_ptr<const Words> words_;
};

}  // namespace tolvane::check::vsa
