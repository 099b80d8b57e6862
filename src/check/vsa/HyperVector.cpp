/*
 * Does bit-exact arithmetic on shared word arrays. An operation that computes new words fills a
 * fresh array from blank() and then hands it over as const, so vectors can share storage without
 * seeing each other change. Similarity and the printed form rest on bit counts, and bundle counts
 * votes for 64 positions at a time.
 */
#include "check/vsa/HyperVector.h"

#include <algorithm>
#include <bit>

#include "check/platform/Failure.h"

namespace tolvane::check::vsa {

namespace {

// Tie bits of word i: bit j is set where i + j is even.
constexpr std::uint64_t kEvenTie = 0x5555555555555555ULL;
constexpr std::uint64_t kOddTie = 0xaaaaaaaaaaaaaaaaULL;

// The empty braces zero the array; zero() relies on that.
std::shared_ptr<HyperVector::Words> blank() { return std::make_shared<HyperVector::Words>(HyperVector::Words{}); }

}  // namespace

HyperVector::HyperVector(const std::vector<std::uint64_t>& words) {
  if (words.size() != static_cast<std::size_t>(kWords)) {
    throw platform::illegalArgument("HyperVector requires exactly 500 64-bit words");
  }
  auto copy = blank();
  std::copy(words.begin(), words.end(), copy->begin());
  words_ = std::move(copy);
}

HyperVector::HyperVector(const Words& words) : words_(std::make_shared<const Words>(words)) {}

HyperVector HyperVector::zero() { return HyperVector(std::shared_ptr<const Words>(blank())); }

std::vector<std::uint64_t> HyperVector::getWords() const { return {words_->begin(), words_->end()}; }

// XOR is its own inverse, so binding the result with the same vector again restores the first one.
HyperVector HyperVector::bind(const HyperVector& other) const {
  auto out = blank();
  const Words& a = *words_;
  const Words& b = *other.words_;
  for (int i = 0; i < kWords; ++i) (*out)[i] = a[i] ^ b[i];
  return HyperVector(std::shared_ptr<const Words>(std::move(out)));
}

HyperVector HyperVector::bundle(const std::vector<HyperVector>& vectors) {
  const std::size_t n = vectors.size();
  if (n == 0) return zero();
  if (n == 1) return vectors.front();

  // Bit-sliced counters: plane k holds bit k of the per-position count, so 64
  // positions are counted with a few word operations per input.
  const std::uint64_t h = n / 2;
  // Enough planes to hold the count n itself, so no carry is lost: n = 4 needs 3 planes, since 4
  // is binary 100.
  const int planes = std::bit_width(static_cast<std::uint64_t>(n));
  std::vector<std::uint64_t> count(static_cast<std::size_t>(planes));
  auto out = blank();
  for (int i = 0; i < kWords; ++i) {
    std::fill(count.begin(), count.end(), 0);
    for (const HyperVector& v : vectors) {
      std::uint64_t carry = (*v.words_)[i];
      // A ripple-carry add of one bit to 64 counters at once; it stops early when no position
      // carries any further.
      for (int k = 0; k < planes && carry != 0; ++k) {
        const std::uint64_t next = count[k] & carry;
        count[k] ^= carry;
        carry = next;
      }
    }
    // Compare each position's count with h, from the most significant plane down.
    std::uint64_t greater = 0;
    // Every position starts undecided and leaves `equal` at the first plane where it differs from
    // h. With n = 3 and h = 1, counts 2 and 3 end in `greater`, 1 stays equal and takes its tie
    // bit, and 0 gives 0.
    std::uint64_t equal = ~0ULL;
    for (int k = planes - 1; k >= 0; --k) {
      if ((h >> k) & 1U) {
        equal &= count[k];
      } else {
        greater |= equal & count[k];
        equal &= ~count[k];
      }
    }
    const std::uint64_t tie = (i % 2 == 0) ? kEvenTie : kOddTie;
    (*out)[i] = greater | (equal & tie);
  }
  return HyperVector(std::shared_ptr<const Words>(std::move(out)));
}

HyperVector HyperVector::permute(std::int32_t shift) const {
  // The remainder of a negative shift is negative in C++, so it is lifted into range: -1 becomes
  // 31999.
  const std::int32_t s = ((shift % kDimension) + kDimension) % kDimension;
  if (s == 0) return *this;
  const int q = s / 64;
  const int r = s % 64;
  const Words& in = *words_;
  auto out = blank();
  for (int i = 0; i < kWords; ++i) {
    const std::uint64_t high = in[((i - q) % kWords + kWords) % kWords];
    // Shifting a 64-bit word by 64 is undefined, so whole-word rotations are copied apart. A shift
    // of 70 gives q = 1 and r = 6: word 1 takes word 0 shifted up by 6, and its low 6 bits come
    // from the top of word 499.
    if (r == 0) {
      (*out)[i] = high;
    } else {
      const std::uint64_t low = in[((i - q - 1) % kWords + kWords) % kWords];
      (*out)[i] = (high << r) | (low >> (64 - r));
    }
  }
  return HyperVector(std::shared_ptr<const Words>(std::move(out)));
}

std::int32_t HyperVector::hammingDistance(const HyperVector& other) const {
  const Words& a = *words_;
  const Words& b = *other.words_;
  std::int32_t distance = 0;
  for (int i = 0; i < kWords; ++i) distance += std::popcount(a[i] ^ b[i]);
  return distance;
}

double HyperVector::cosineSimilarity(const HyperVector& other) const {
  // Equal vectors give 1, 16,000 differing bits give 0, and complements give -1.
  return 1.0 - (2.0 * static_cast<double>(hammingDistance(other))) / 32000.0;
}

std::int32_t HyperVector::setBits() const {
  std::int32_t bits = 0;
  for (std::uint64_t w : *words_) bits += std::popcount(w);
  return bits;
}

bool HyperVector::operator==(const HyperVector& other) const {
  return words_ == other.words_ || *words_ == *other.words_;
}

std::int32_t HyperVector::hashCode() const {
  // Unsigned, because the hash is meant to wrap and signed overflow would be undefined.
  std::uint32_t h = 1;
  for (std::uint64_t w : *words_) {
    h = 31U * h + static_cast<std::uint32_t>(w ^ (w >> 32));
  }
  return static_cast<std::int32_t>(h);
}

std::string HyperVector::toString() const {
  return "HyperVector[dim=32000, setBits=" + std::to_string(setBits()) + "]";
}

}  // namespace tolvane::check::vsa
