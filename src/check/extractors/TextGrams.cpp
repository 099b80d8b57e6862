/*
 * Sets a bit for each three-byte sequence of a text and looks up a part's sequences with the same
 * hash. One clear bit proves the part absent; containsPart settles the rest with memmem.
 */
#include "check/extractors/TextGrams.h"

#include <string.h>

#include <algorithm>
#include <bit>

namespace tolvane::check::extractors {

TextGrams::TextGrams(std::string_view text) {
  // A power of two from 512 bits up, two bits per byte of text, at most 8 MB.
  constexpr std::size_t kFewest = 512, kMost = std::size_t{1} << 26;
  std::size_t bits = std::clamp(std::bit_ceil(std::max<std::size_t>(text.size(), 1) * 2), kFewest, kMost);
  bits_.assign(bits / 64, 0);
  // A text of 1000 bytes gets 2048 bits, so the shift is 32 - 11 = 21 and slots run from 0 to
  // 2047.
  shift_ = 32 - static_cast<unsigned>(std::countr_zero(bits));
  for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
    std::size_t at = slot(text[i], text[i + 1], text[i + 2]);
    bits_[at / 64] |= std::uint64_t{1} << (at % 64);
  }
}

// Unsigned parameters keep bytes from 128 up from sign-extending over their neighbours.
std::size_t TextGrams::slot(unsigned char a, unsigned char b, unsigned char c) const {
  std::uint32_t gram = (std::uint32_t{a} << 16) | (std::uint32_t{b} << 8) | c;
  return (gram * 2654435761u) >> shift_;
}

// A part under three bytes has no sequence to test and gets true.
bool TextGrams::mayContain(std::string_view part) const {
  for (std::size_t i = 0; i + 3 <= part.size(); ++i) {
    std::size_t at = slot(part[i], part[i + 1], part[i + 2]);
    if (!(bits_[at / 64] >> (at % 64) & 1)) return false;
  }
  return true;
}

bool containsPart(std::string_view text, std::string_view part, const TextGrams* grams) {
  if (part.empty()) return true;
  if (grams && !grams->mayContain(part)) return false;
  return memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

}  // namespace tolvane::check::extractors
