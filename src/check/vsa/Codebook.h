#pragma once

#include <cstdint>
#include <string_view>

#include "check/platform/Text.h"
#include "check/vsa/HyperVector.h"

namespace tolvane::check::vsa {

// The atom of a symbol: a pseudo-random vector that depends on the symbol's UTF-8
// bytes alone, so that stored vectors stay comparable across runs and machines.
class Codebook {
 public:
  // The symbol's atom, generated once per process and cached; an absent symbol is
  // the text "<null>". Safe for concurrent use.
  static HyperVector get(const platform::Text& symbol);

  // FNV-style seed of the bytes (not the FNV offset basis: 0x123456789abcdef0 ^ length).
  static std::uint64_t hash64(std::string_view bytes);
  // The first 500 SplitMix64 outputs from hash64 of the bytes.
  static HyperVector generateDeterministicVector(std::string_view bytes);
};

}  // namespace tolvane::check::vsa
