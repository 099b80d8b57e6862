/*
 * Checks the 64-bit population count against a plain bit loop, then through std::bitset.
 */
#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>

// Declared by hand because this compiler runtime helper has no header.
extern "C" int __popcountdi2(std::uint64_t word);

namespace {

int byLoop(std::uint64_t word) {
  int bits = 0;
  for (; word != 0; word >>= 1) bits += static_cast<int>(word & 1);
  return bits;
}

// The program's own count, which the runtime's sets reach through their count().
TEST(PopCount, CountsAsABitLoop) {
  // The shifted value sets bits 28 to 35, across the middle of the word.
  for (std::uint64_t word : {0ull, 1ull, 0x8000000000000000ull, ~0ull, 0x5555555555555555ull,
                             0x0123456789ABCDEFull, 0xFFull << 28}) {
    EXPECT_EQ(__popcountdi2(word), byLoop(word)) << std::hex << word;
  }
  std::bitset<2048> set;
  // Covers both ends of the set and the neighbours 63 and 64, where a 64-bit word ends.
  for (std::size_t bit : {0u, 63u, 64u, 1000u, 2047u}) set.set(bit);
  EXPECT_EQ(set.count(), 5u);
}

}  // namespace
