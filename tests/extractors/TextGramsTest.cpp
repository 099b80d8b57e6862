/*
 * Checks a filter over short pieces of a text that may answer "possibly there" too often but must
 * not deny a part the text holds. Generated texts test that one-sided promise on pieces cut from
 * the text itself, and a fixed table then compares full answers with and without the filter. The
 * filter is built from a text and handed to the search together with that same text.
 */
#include "check/extractors/TextGrams.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tolvane::check::extractors {
namespace {

// The grams only ever rule a part out: every piece of a text, at every length, stays
// possible, and containsPart answers as a plain search would.
TEST(TextGrams, NeverRulesOutWhatTheTextHolds) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (std::size_t size : {0u, 1u, 2u, 3u, 50u, 700u, 5000u}) {
    std::string text;
    // The two bytes of é are drawn separately, so most longer texts hold broken UTF-8, and the
    // filter has to work on plain bytes.
    for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>("ab.Mc\n\xC3\xA9"[random() % 8]));
    TextGrams grams(text);
    // The step keeps long texts affordable: at 5000 bytes it is 126, about 40 starts with up to 12
    // lengths each.
    for (std::size_t start = 0; start < text.size(); start += 1 + size / 40) {
      for (std::size_t length = 1; length <= 12 && start + length <= text.size(); ++length) {
        std::string part = text.substr(start, length);
        ASSERT_TRUE(grams.mayContain(part)) << size << " " << start << " " << length;
        ASSERT_TRUE(containsPart(text, part, &grams));
      }
    }
  }
}

TEST(TextGrams, AnswersLikeAPlainSearch) {
  const std::string text = "package a;\nimport com.mongodb.client.MongoCollection;\nclass T { MongoClients c; }\n";
  TextGrams grams(text);
  struct Case {
    std::string part;
    bool found;
  };
  // The last part joins two pieces that both occur, but not side by side. Each three-byte run of
  // it is in the text, so the search itself has to say no.
  for (const Case& c : std::vector<Case>{{"", true},
                                        {"M", true},
                                        {"Mo", true},
                                        {"MongoClients", true},
                                        {"com.mongodb.client", true},
                                        {"MongoDatabase", false},
                                        {"Decimal128", false},
                                        {"x", false},
                                        {"\n", true},
                                        {"T {", true},
                                        {"com.mongodb.client.MongoClients", false}}) {
    EXPECT_EQ(containsPart(text, c.part, &grams), c.found) << c.part;
    EXPECT_EQ(containsPart(text, c.part), c.found) << c.part;
  }
}

}  // namespace
}  // namespace tolvane::check::extractors
