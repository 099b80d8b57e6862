/*
 * Builds the vector of a call or a rule from text atoms bound to role atoms and bundled together.
 * Calls and rules go through separate code that must stay in step: same roles, same rotation of
 * the first argument, same order of parts. Otherwise a rule would no longer match the call it
 * describes.
 */
#include "check/vsa/VsaEncoder.h"

#include "check/violations/TolvaneCheck.h"
#include "check/vsa/Codebook.h"

namespace tolvane::check::vsa {

namespace {

// The role atoms, looked up once (the codebook would give the same vectors anyway).
const HyperVector& receiverRole() {
  // A function-local static is initialised on first use, and by the language's rules only once
  // even when several threads arrive together.
  static const HyperVector atom = Codebook::get(std::string("$ROLE:RECEIVER"));
  return atom;
}
const HyperVector& memberRole() {
  static const HyperVector atom = Codebook::get(std::string("$ROLE:MEMBER"));
  return atom;
}
const HyperVector& argumentRole() {
  static const HyperVector atom = Codebook::get(std::string("$ROLE:ARGUMENT"));
  return atom;
}
const HyperVector& patternRole() {
  static const HyperVector atom = Codebook::get(std::string("$ROLE:PATTERN"));
  return atom;
}

bool presentAndNotEmpty(const platform::Text& text) { return text && !text->empty(); }

HyperVector combine(const std::vector<HyperVector>& parts) {
  // A call or rule with no usable part must not reach bundle with an empty list.
  return parts.empty() ? HyperVector::zero() : HyperVector::bundle(parts);
}

template <class Argument>
HyperVector encodeCall(const platform::Text& receiver, const platform::Text& member,
                       const std::vector<Argument>& arguments) {
  std::vector<HyperVector> parts;
  parts.reserve(2 + arguments.size());
  if (presentAndNotEmpty(receiver)) parts.push_back(receiverRole().bind(Codebook::get(receiver)));
  if (presentAndNotEmpty(member)) parts.push_back(memberRole().bind(Codebook::get(member)));
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    // The rotation records the position: arguments ("A", "B") are rotated by 1 and 2, so ("B",
    // "A") gives other parts. Empty arguments are not dropped, since that would shift the ones
    // after them.
    HyperVector rotated = Codebook::get(arguments[i]).permute(static_cast<std::int32_t>(i + 1));
    parts.push_back(argumentRole().bind(rotated));
  }
  return combine(parts);
}

}  // namespace

HyperVector VsaEncoder::encodeMethodInvocation(const platform::Text& receiver, const platform::Text& member,
                                               const std::vector<platform::Text>& arguments) {
  return encodeCall(receiver, member, arguments);
}

HyperVector VsaEncoder::encodeMethodInvocation(const platform::Text& receiver, const platform::Text& member,
                                               const std::vector<std::string>& arguments) {
  return encodeCall(receiver, member, arguments);
}

HyperVector VsaEncoder::encodeRule(const violations::TolvaneCheck& rule) {
  std::vector<HyperVector> parts;
  if (presentAndNotEmpty(rule.objectType())) parts.push_back(receiverRole().bind(Codebook::get(rule.objectType())));
  if (presentAndNotEmpty(rule.objectMember())) parts.push_back(memberRole().bind(Codebook::get(rule.objectMember())));
  if (presentAndNotEmpty(rule.matchArgumentType())) {
    // Rotation by 1 is what encodeCall gives argument 0, so the rule's type lines up with a call's
    // first argument and no other.
    parts.push_back(argumentRole().bind(Codebook::get(rule.matchArgumentType()).permute(1)));
  }
  // Calls never get a pattern part, so a rule with a pattern carries one part that no call is
  // built from.
  if (presentAndNotEmpty(rule.pattern())) parts.push_back(patternRole().bind(Codebook::get(rule.pattern())));
  return combine(parts);
}

double VsaEncoder::similarity(const HyperVector& a, const HyperVector& b) { return a.cosineSimilarity(b); }

}  // namespace tolvane::check::vsa

namespace tolvane::check::violations {

vsa::HyperVector TolvaneCheck::getHyperVector() const { return vsa::VsaEncoder::encodeRule(*this); }

}  // namespace tolvane::check::violations
