/*
 * Checks that a symbol leads to one fixed vector: hash64 turns its UTF-8 bytes into a seed, the
 * seed gives the 500 words, and get keeps the vector for later callers. Pinned numbers catch a
 * change in the derivation, and identity checks show that callers, also on different threads,
 * share one object.
 */
#include "check/vsa/Codebook.h"

#include <gtest/gtest.h>

#include <thread>

namespace tolvane::check::vsa {
namespace {

TEST(CodebookTest, SeedsAndFirstWordsOfKnownSymbols) {
  struct Case {
    std::string symbol;
    std::uint64_t seed;
    std::uint64_t word0;
    std::uint64_t word499;
  };
  for (const Case& c : {Case{"", 0x123456789abcdef0ULL, 0x161922c645ce50e8ULL, 0xb4bf9b001c8d1fb7ULL},
                        Case{"a", 0xabcd7eeeeeee2eb0ULL, 0x300d39e19171c529ULL, 0xe2ef4e216bcb453aULL},
                        Case{"$ROLE:MEMBER", 0xbd11bf4e59d9e8f0ULL, 0x40a06882dbacd02fULL, 0x622ab4c4ba2a5281ULL}}) {
    EXPECT_EQ(Codebook::hash64(c.symbol), c.seed) << c.symbol;
    HyperVector atom = Codebook::get(c.symbol);
    EXPECT_EQ(atom.words()[0], c.word0) << c.symbol;
    EXPECT_EQ(atom.words()[499], c.word499) << c.symbol;
  }
  EXPECT_EQ(Codebook::get(std::string()).hashCode(), 41641001);
}

TEST(CodebookTest, SeedHashesUtf8Bytes) {
  // é is two bytes: the length term is 2, not 1.
  std::uint64_t h = 0x123456789abcdef0ULL ^ 2;
  // Each byte is mixed in by XOR and then a multiplication that wraps at 64 bits, so the order of
  // the bytes counts.
  h = (h ^ 0xc3) * 0x100000001b3ULL;
  h = (h ^ 0xa9) * 0x100000001b3ULL;
  EXPECT_EQ(Codebook::hash64("\xc3\xa9"), h);
}

TEST(CodebookTest, CachesOneAtomPerSymbol) {
  HyperVector first = Codebook::get(std::string("MongoCollection"));
  EXPECT_TRUE(Codebook::get(std::string("MongoCollection")).sameObject(first));
  EXPECT_EQ(first, Codebook::generateDeterministicVector("MongoCollection"));
  // An absent symbol shares the vector of the text "<null>".
  EXPECT_TRUE(Codebook::get(std::nullopt).sameObject(Codebook::get(std::string("<null>"))));
  EXPECT_NE(Codebook::get(std::string("a")), Codebook::get(std::string("b")));
  // Unrelated atoms are close to orthogonal.
  EXPECT_NEAR(Codebook::get(std::string("a")).cosineSimilarity(Codebook::get(std::string("b"))), 0.0, 0.05);
}

TEST(CodebookTest, ConcurrentCallersShareOneAtom) {
  // The vector has its full size before the threads start, so each writes to a slot of its own.
  std::vector<HyperVector> seen(8, HyperVector::zero());
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&seen, t] { seen[t] = Codebook::get(std::string("concurrent-symbol")); });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& v : seen) EXPECT_TRUE(v.sameObject(seen.front()));
}

}  // namespace
}  // namespace tolvane::check::vsa
