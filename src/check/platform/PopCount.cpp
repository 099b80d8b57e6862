// The parser runtime counts the members of its alternative sets, 2048 bits each, a word at
// a time through the compiler library's __popcountdi2, a table walk, since it was built
// for any x86-64 processor: tens of millions of calls in a JavaScript parse. This
// definition, which the link takes before the library's, has a processor that counts bits
// itself do so.
#include <cstdint>

namespace {

__attribute__((target("popcnt"))) int counted(std::uint64_t word) { return __builtin_popcountll(word); }

// Without the instruction: no builtin here, which would call back into this very function.
int added(std::uint64_t word) {
  word = word - ((word >> 1) & 0x5555555555555555ull);
  word = (word & 0x3333333333333333ull) + ((word >> 2) & 0x3333333333333333ull);
  word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((word * 0x0101010101010101ull) >> 56);
}

bool hasPopcnt() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt");
}

}  // namespace

extern "C" int __popcountdi2(std::uint64_t word) {
  static const bool hardware = hasPopcnt();
  return hardware ? counted(word) : added(word);
}
