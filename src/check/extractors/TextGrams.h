#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tolvane::check::extractors {

// Which three-byte sequences a text holds, hashed into a bitset of about two bits per
// byte. A text test asks many names of every file and most are absent: a name one of
// whose sequences the text lacks is absent without reading the text. A yes may be false
// and is checked against the text itself.
class TextGrams {
 public:
  explicit TextGrams(std::string_view text);

  // False only when the text cannot hold the part.
  bool mayContain(std::string_view part) const;

 private:
  std::size_t slot(unsigned char a, unsigned char b, unsigned char c) const;

  std::vector<std::uint64_t> bits_;
  unsigned shift_ = 0;
};

// Whether the part occurs in the text, with the grams (when given) deciding most misses.
bool containsPart(std::string_view text, std::string_view part, const TextGrams* grams = nullptr);

}  // namespace tolvane::check::extractors
