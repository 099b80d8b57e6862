/*
 * Derives a symbol's vector in two steps, a 64-bit hash of its bytes and a generator seeded with
 * that hash, and keeps the result in a process-wide map from which nothing is removed. A lookup
 * tries the shared lock first and takes the exclusive one only on a miss.
 */
#include "check/vsa/Codebook.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

namespace tolvane::check::vsa {

namespace {

struct Cache {
  std::shared_mutex lock;
  std::unordered_map<std::string, HyperVector> atoms;
};

Cache& cache() {
  static Cache instance;
  return instance;
}

}  // namespace

std::uint64_t Codebook::hash64(std::string_view bytes) {
  std::uint64_t h = 0x123456789abcdef0ULL ^ static_cast<std::uint64_t>(bytes.size());
  for (char c : bytes) {
    // Without the unsigned cast, bytes above 0x7F would sign-extend where char is signed, and
    // hashes would differ between platforms.
    h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  }
  return h;
}

HyperVector Codebook::generateDeterministicVector(std::string_view bytes) {
  std::uint64_t state = hash64(bytes);
  HyperVector::Words words;
  for (std::uint64_t& word : words) {
    state += 0x9e3779b97f4a7c15ULL;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    word = z ^ (z >> 31);
  }
  return HyperVector(words);
}

HyperVector Codebook::get(const platform::Text& symbol) {
  static const std::string kAbsent = "<null>";
  const std::string& key = symbol ? *symbol : kAbsent;
  Cache& c = cache();
  {
    std::shared_lock<std::shared_mutex> read(c.lock);
    auto it = c.atoms.find(key);
    if (it != c.atoms.end()) return it->second;
  }
  // Generated under the writer lock, so one symbol's atom is made at most once and
  // concurrent callers for it wait and receive the same vector.
  std::unique_lock<std::shared_mutex> write(c.lock);
  // Look again: another thread may have inserted the key between the two locks.
  auto it = c.atoms.find(key);
  if (it == c.atoms.end()) it = c.atoms.emplace(key, generateDeterministicVector(key)).first;
  return it->second;
}

}  // namespace tolvane::check::vsa
