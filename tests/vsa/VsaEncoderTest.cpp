/*
 * Pins down how VsaEncoder turns a method call or a TolvaneCheck rule into a HyperVector. Small
 * cases are rebuilt by hand from codebook atoms with bind and permute, while larger ones are
 * compared with fixed words, bit counts and hashes. The remaining tests compare encodings with
 * each other: order and role must change the result, and a rule must encode exactly like the call
 * it describes. Equality is exact throughout, with no tolerance, even for similarities.
 */
#include "check/vsa/VsaEncoder.h"

#include <gtest/gtest.h>

#include "check/violations/TolvaneCheck.h"
#include "check/vsa/Codebook.h"

namespace tolvane::check::vsa {
namespace {

using violations::TolvaneCheck;

HyperVector atom(const char* text) { return Codebook::get(std::string(text)); }

// Sets just the four fields that the encoder reads and leaves the others at their defaults. Null
// and empty text stay distinct here, so tests can pass either one.
TolvaneCheck rule(platform::Text type, platform::Text member, platform::Text argument, platform::Text pattern) {
  TolvaneCheck::Fields f;
  f.objectType = std::move(type);
  f.objectMember = std::move(member);
  f.matchArgumentType = std::move(argument);
  f.pattern = std::move(pattern);
  return TolvaneCheck(f);
}

TEST(VsaEncoderTest, NothingToEncodeGivesZero) {
  const platform::Text none;
  const platform::Text empty = std::string();
  // Null and empty are interchangeable for receiver and member, so all four pairings must give the
  // zero vector. For a rule the same holds for argument and pattern.
  for (const auto& receiver : {none, empty}) {
    for (const auto& member : {none, empty}) {
      EXPECT_EQ(VsaEncoder::encodeMethodInvocation(receiver, member), HyperVector::zero());
      EXPECT_EQ(VsaEncoder::encodeRule(rule(receiver, member, empty, none)), HyperVector::zero());
      EXPECT_EQ(VsaEncoder::encodeRule(rule(receiver, member, none, empty)), HyperVector::zero());
    }
  }
}

TEST(VsaEncoderTest, SinglePartIsTheBoundAtom) {
  EXPECT_EQ(VsaEncoder::encodeMethodInvocation(std::nullopt, std::string("find")),
            atom("$ROLE:MEMBER").bind(atom("find")));
  // A null inside the argument list still counts as an argument and takes the "<null>" atom.
  // Positions start at one, so even the first argument is permuted.
  EXPECT_EQ(VsaEncoder::encodeMethodInvocation(std::nullopt, std::nullopt, std::vector<platform::Text>{std::nullopt}),
            atom("$ROLE:ARGUMENT").bind(atom("<null>").permute(1)));
  // An empty argument is encoded, not skipped; a blank receiver is a receiver.
  EXPECT_EQ(VsaEncoder::encodeMethodInvocation(std::nullopt, std::nullopt, std::vector<std::string>{""}),
            atom("$ROLE:ARGUMENT").bind(atom("").permute(1)));
  EXPECT_EQ(VsaEncoder::encodeMethodInvocation(std::string("  "), std::nullopt), atom("$ROLE:RECEIVER").bind(atom("  ")));
  EXPECT_EQ(VsaEncoder::encodeRule(rule(std::nullopt, std::nullopt, std::nullopt, std::string("a.*b"))),
            atom("$ROLE:PATTERN").bind(atom("a.*b")));
}

// Reference words computed independently from the stated algorithm; stored label files
// depend on every one of these bits.
TEST(VsaEncoderTest, KnownEncodings) {
  // Two arguments are used so that the shift of a later position is pinned as well as the first.
  HyperVector call = VsaEncoder::encodeMethodInvocation(std::string("MongoCollection"), std::string("find"),
                                                        std::vector<std::string>{"filter", "opts"});
  EXPECT_EQ(call.words()[0], 0xc5155471555cd198ULL);
  EXPECT_EQ(call.words()[499], 0x0ab4afb384e60aabULL);
  EXPECT_EQ(call.setBits(), 15968);
  EXPECT_EQ(call.hashCode(), -1975677224);

  HyperVector r = VsaEncoder::encodeRule(rule(std::string("T"), std::string("m"), std::string("a"), std::string("p.*")));
  EXPECT_EQ(r.words()[0], 0x39569639f545dd35ULL);
  EXPECT_EQ(r.words()[499], 0xb8b2aaa2bea52ba9ULL);
  EXPECT_EQ(r.setBits(), 15989);
  EXPECT_EQ(r.hashCode(), -1961008170);
}

TEST(VsaEncoderTest, PositionsAndRolesMatter) {
  auto enc = [](const char* r, const char* m, std::vector<std::string> args) {
    return VsaEncoder::encodeMethodInvocation(std::string(r), std::string(m), args);
  };
  EXPECT_NE(enc("T", "m", {"x", "y"}), enc("T", "m", {"y", "x"}));
  // The same two strings swap roles here; without the role binding both calls would encode alike.
  EXPECT_NE(enc("T", "m", {}), enc("m", "T", {}));
  EXPECT_EQ(enc("T", "m", {"x", "y"}), enc("T", "m", {"x", "y"}));
  EXPECT_EQ(enc("T", "m", {"x"}).cosineSimilarity(enc("T", "m", {"x"})), 1.0);
}

TEST(VsaEncoderTest, RuleEncodesLikeTheCallItNames) {
  HyperVector call = VsaEncoder::encodeMethodInvocation(std::string("T"), std::string("m"), std::vector<std::string>{"a"});
  // The pattern stays null because a call has no counterpart for it. The rule's single argument
  // must match position one of the call's list.
  HyperVector fromRule = VsaEncoder::encodeRule(rule(std::string("T"), std::string("m"), std::string("a"), std::nullopt));
  EXPECT_EQ(call, fromRule);
  EXPECT_EQ(VsaEncoder::similarity(call, fromRule), 1.0);
  // A null rule argument is left out altogether, unlike a null element in a call's argument list,
  // which is encoded.
  EXPECT_EQ(VsaEncoder::encodeMethodInvocation(std::string("T"), std::string("m")),
            VsaEncoder::encodeRule(rule(std::string("T"), std::string("m"), std::nullopt, std::nullopt)));
}

TEST(VsaEncoderTest, OnlyTheFourRuleFieldsTakePart) {
  TolvaneCheck::Fields f;
  f.objectType = "MongoCollection";
  f.objectMember = "watch";
  // Built before the other fields are filled in, so the two checks differ only in those.
  TolvaneCheck plain(f);
  f.message = "change streams are not supported";
  f.level = violations::Level("SEVERE", 1000);
  f.id = "watch-1";
  f.verdict = violations::Verdict::SUPPORTED;
  f.ruleNumber = 12;
  TolvaneCheck decorated(f);
  EXPECT_EQ(VsaEncoder::encodeRule(plain), VsaEncoder::encodeRule(decorated));
  EXPECT_EQ(decorated.getHyperVector(), VsaEncoder::encodeRule(plain));
  // Two reads give equal vectors but distinct objects, so callers must compare by value, not
  // identity.
  EXPECT_FALSE(decorated.getHyperVector().sameObject(decorated.getHyperVector()));
}

}  // namespace
}  // namespace tolvane::check::vsa
