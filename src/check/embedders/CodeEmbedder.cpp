/*
 * Embeds a batch by embedding its events one by one, and supplies an embedder that computes its
 * vector locally: the hashes of kind and text form a seed, and a generator started from it yields
 * the components.
 */
#include "check/embedders/CodeEmbedder.h"

#include <cstdint>

#include "check/platform/JavaText.h"

namespace tolvane::check::embedders {

std::vector<std::vector<float>> CodeEmbedder::embed(const std::vector<CodeEvent>& events) {
  std::vector<std::vector<float>> out;
  out.reserve(events.size());
  for (const auto& event : events) out.push_back(embed(event));
  return out;
}

std::vector<float> StructuralEmbedder::embed(const CodeEvent& event) {
  const std::int32_t kindHash = platform::hashCode(event.kind ? *event.kind : "stmt");
  const std::int32_t textHash = platform::hashCode(event.text ? *event.text : "");
  // Each hash passes through 32 unsigned bits first; a negative text hash would otherwise be
  // sign-extended and flip the kind's half.
  const std::uint64_t seed = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(kindHash)) << 32) ^
                             static_cast<std::uint64_t>(static_cast<std::uint32_t>(textHash));
  // The 48-bit linear congruential generator of drand48, seeded as java.util.Random is.
  constexpr std::uint64_t kMultiplier = 0x5DEECE66DULL;
  constexpr std::uint64_t kMask = (std::uint64_t{1} << 48) - 1;
  std::uint64_t state = (seed ^ kMultiplier) & kMask;
  std::vector<float> out(kDimension);
  for (int i = 0; i < kDimension; ++i) {
    state = (state * kMultiplier + 11) & kMask;
    const auto n = static_cast<std::int32_t>(state >> 24);
    // n is the top 24 bits of the state, 0 to 16777215, which a float holds exactly. 8388608 gives
    // 0.5 and then 0; the result stays in [-1, 1).
    const float unitValue = static_cast<float>(n) * (1.0f / static_cast<float>(1 << 24));
    out[static_cast<std::size_t>(i)] = unitValue * 2.0f - 1.0f;
  }
  return out;
}

}  // namespace tolvane::check::embedders
