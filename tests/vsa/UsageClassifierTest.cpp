/*
 * Tests how a call's vector is classified by its best similarity to unsupported exemplars (sU) and
 * to supported ones (sS). Vectors at a known Hamming distance from one base vector give exact
 * similarities, so the table can sit right on each threshold. Other tests check how build() sorts
 * rules into the two exemplar lists and that the thresholds passed to it are the ones used.
 * Results are compared as exact doubles, so the order of the arithmetic matters.
 */
#include "check/vsa/UsageClassifier.h"

#include <gtest/gtest.h>

#include "TestNames.h"
#include "check/violations/TolvaneCheck.h"
#include "check/vsa/Codebook.h"
#include "check/vsa/VsaEncoder.h"

namespace tolvane::check::vsa {
namespace {

using Kind = UsageClassifier::Kind;
using violations::TolvaneCheck;
using violations::Verdict;

// A function-local static, because kCases calls this while namespace-scope objects are still being
// initialized. The vector is built on first use and then shared.
const HyperVector& base() {
  static const HyperVector v = Codebook::get(std::string("PyMongoCollection.find"));
  return v;
}

// The base vector with its first k bits flipped: Hamming distance k to it.
HyperVector flipped(int k) {
  HyperVector::Words words = base().words();
  // The 64-bit one is needed because shifting a plain int by up to 63 places is undefined. k must
  // not exceed 32000, the vector's bit count, or the index runs past the words.
  for (int bit = 0; bit < k; ++bit) words[bit / 64] ^= std::uint64_t{1} << (bit % 64);
  return HyperVector(words);
}

// Every bit differs from the base, so the distance is 32000 and the raw similarity is -1.
HyperVector complement() {
  HyperVector::Words words = base().words();
  for (auto& w : words) w = ~w;
  return HyperVector(words);
}

// Only the vector varies. The fixed call text stays even when the vector encodes another method,
// as in the rule test below.
extractors::RawUsage call(HyperVector vector) {
  return {std::string("./a.py"), 1, 0, std::string("c.find()"), std::string("find"), std::move(vector)};
}

// Maps distance 0 to 1, 16000 to 0 and 32000 to -1. For example, 6400 gives 1 - 12800 / 32000 =
// 0.6.
double similarity(int distance) { return 1.0 - (2.0 * distance) / 32000.0; }

struct Case {
  const char* name;
  std::vector<HyperVector> unsupported;
  std::vector<HyperVector> supported;
  Kind kind;
  double sU;
  double sS;
  double confidence;
};

std::string caseName(const Case& c) { return c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A call is flagged when sU >= 0.6 and sU - sS >= 0.1, and the confidence is then that difference;
// otherwise it is 0. A call not flagged is a surprise when both sides are below 0.35, and OK if
// either reaches it. Distances 4800 and 6400 give 0.7 and 0.6, whose double difference falls just
// short of 0.1, hence OK. A best value of exactly -1 reads as 0.0, like an empty list, while other
// negative values are kept, such as -0.25 for distance 20000.
const Case kCases[] = {
    {"sU 0.6 exactly passes the threshold", {flipped(6400)}, {}, Kind::UNSUPPORTED_HEURISTIC, similarity(6400), 0.0,
     similarity(6400)},
    {"margin 0.09999999999999998 is below 0.1", {flipped(4800)}, {flipped(6400)}, Kind::OK, similarity(4800),
     similarity(6400), 0.0},
    {"0.35 exactly is no surprise", {flipped(10400)}, {}, Kind::OK, 0.35, 0.0, 0.0},
    {"0.3499375 is a surprise", {flipped(10401)}, {}, Kind::SURPRISE, 0.3499375, 0.0, 0.0},
    {"identical with sS 0.9 is ok", {base()}, {flipped(1600)}, Kind::OK, 1.0, similarity(1600), 0.0},
    {"identical with sS just under 0.9", {base()}, {flipped(1601)}, Kind::UNSUPPORTED_HEURISTIC, 1.0,
     similarity(1601), 1.0 - similarity(1601)},
    {"complement reads as 0.0", {complement()}, {}, Kind::SURPRISE, 0.0, 0.0, 0.0},
    {"all negative side keeps its best", {flipped(24000), flipped(20000)}, {complement()}, Kind::SURPRISE, -0.25, 0.0,
     0.0},
    {"empty lists are a surprise", {}, {}, Kind::SURPRISE, 0.0, 0.0, 0.0},
    {"supported side near and unsupported far", {flipped(16000)}, {flipped(800)}, Kind::OK, 0.0, 0.95, 0.0},
    {"a surprise on the unsupported side", {flipped(12000)}, {flipped(14000)}, Kind::SURPRISE, 0.25, 0.125, 0.0},
};

class ClassifierTable : public ::testing::TestWithParam<Case> {};

TEST_P(ClassifierTable, KindAndSimilarities) {
  const Case& c = GetParam();
  // No rules are passed, so the exemplars are just the case's own. The supported list comes before
  // the unsupported one, the reverse of the order in Case.
  UsageClassifier classifier = UsageClassifier::build({}, c.supported, c.unsupported, 0.6, 0.1, 0.35);
  UsageClassifier::Classification got = classifier.classify(call(base()));
  EXPECT_EQ(got, (UsageClassifier::Classification{c.kind, c.sU, c.sS, c.confidence}));
}

INSTANTIATE_TEST_SUITE_P(Defaults, ClassifierTable, ::testing::ValuesIn(kCases),
                         testnames::namedAfter(kCases, caseName));

TEST(UsageClassifierTest, DifferencesComputeInDoublePrecision) {
  EXPECT_EQ(similarity(4800) - similarity(6400), 0.09999999999999998);
  EXPECT_EQ(1.0 - similarity(1600), 0.09999999999999998);
  // The complement must not count as 0.0 when another exemplar is present, or it would beat the
  // -0.9999375 expected here.
  EXPECT_EQ(UsageClassifier::maxSimilarity(base(), {complement(), flipped(32000 - 1)}), similarity(31999));
}

// The defaults describe a plain reporting rule: no stored type and an unsupported verdict.
TolvaneCheck rule(platform::Text type, platform::Text member, platform::Text storeAsType = std::nullopt,
                  Verdict verdict = Verdict::UNSUPPORTED) {
  TolvaneCheck::Fields f;
  f.objectType = std::move(type);
  f.objectMember = std::move(member);
  f.storeAsType = std::move(storeAsType);
  f.verdict = verdict;
  return TolvaneCheck(f);
}

TEST(UsageClassifierTest, RulesSplitByVerdictAndStoredType) {
  const TolvaneCheck reporting = rule(std::string("PyMongoCollection"), std::string("watch"));
  const TolvaneCheck capture = rule(std::string("pymongo.MongoClient"), std::string("db"), std::string("PyMongoDb"));
  const TolvaneCheck captureSaysUnsupported =
      rule(std::string("PyMongoDb"), std::string("collection"), std::string("C"), Verdict::UNSUPPORTED);
  const TolvaneCheck supported = rule(std::string("PyMongoCollection"), std::string("find"), std::nullopt,
                                      Verdict::SUPPORTED);
  const TolvaneCheck untyped = rule(std::nullopt, std::string("anything"));
  const TolvaneCheck emptyType = rule(std::string(""), std::string("drop"));
  const HyperVector label = flipped(3);
  const HyperVector codebook = flipped(5);

  UsageClassifier classifier = UsageClassifier::build(
      {reporting, capture, untyped, captureSaysUnsupported, supported, emptyType}, {label}, {codebook}, 0.6, 0.1, 0.35);
  // Rule exemplars come first in rule order, then the vectors passed in. A rule without an object
  // type adds nothing to either list, while one with an empty type is still encoded.
  EXPECT_EQ(classifier.unsupportedExemplars(),
            (std::vector<HyperVector>{VsaEncoder::encodeRule(reporting), VsaEncoder::encodeRule(emptyType), codebook}));
  // A stored type puts a rule on the supported side even when its verdict is UNSUPPORTED, as
  // captureSaysUnsupported shows.
  EXPECT_EQ(classifier.supportedExemplars(),
            (std::vector<HyperVector>{VsaEncoder::encodeRule(capture), VsaEncoder::encodeRule(captureSaysUnsupported),
                                      VsaEncoder::encodeRule(supported), label}));

  // A rule's own encoding as a call is flagged with full similarity; doubling the rules
  // changes nothing.
  auto asCall = call(VsaEncoder::encodeRule(reporting));
  // Each side counts only its best match, so repeated exemplars cannot shift the result.
  UsageClassifier doubled =
      UsageClassifier::build({reporting, capture, reporting, capture}, {}, {}, 0.6, 0.1, 0.35);
  UsageClassifier single = UsageClassifier::build({reporting, capture}, {}, {}, 0.6, 0.1, 0.35);
  EXPECT_EQ(doubled.classify(asCall), single.classify(asCall));
  EXPECT_EQ(single.classify(asCall).kind, Kind::UNSUPPORTED_HEURISTIC);
  EXPECT_EQ(single.classify(asCall).sU, 1.0);
}

TEST(UsageClassifierTest, ThresholdsComeFromTheBuild) {
  // A lower surprise threshold and a higher heuristic threshold make the same call OK.
  UsageClassifier strict = UsageClassifier::build({}, {}, {flipped(6400)}, 0.7, 0.1, 0.1);
  // sU is 0.6, below the 0.7 needed to flag, yet above the 0.1 surprise limit.
  EXPECT_EQ(strict.classify(call(base())).kind, Kind::OK);
  // Distances 6400 and 8000 give 0.6 and 0.5. The margin of about 0.1 fails a required 0.2 here
  // but meets the 0.09 used below, so only the margin setting changes the outcome.
  UsageClassifier wideMargin = UsageClassifier::build({}, {flipped(8000)}, {flipped(6400)}, 0.6, 0.2, 0.35);
  EXPECT_EQ(wideMargin.classify(call(base())).kind, Kind::OK);
  UsageClassifier narrowMargin = UsageClassifier::build({}, {flipped(8000)}, {flipped(6400)}, 0.6, 0.09, 0.35);
  EXPECT_EQ(narrowMargin.classify(call(base())).kind, Kind::UNSUPPORTED_HEURISTIC);
}

}  // namespace
}  // namespace tolvane::check::vsa
