#pragma once

#include <string>
#include <vector>

#include "check/platform/Text.h"
#include "check/vsa/HyperVector.h"

namespace tolvane::check::violations {
class TolvaneCheck;
}

namespace tolvane::check::vsa {

// Encodes a call, or a rule, as the bundle of its parts, each part being the atom of
// its text bound to the atom of its role. A rule and a call naming the same type,
// member and first argument encode to the same vector.
class VsaEncoder {
 public:
  // Receiver and member take part when present and not empty; argument i (an absent
  // one reads as "<null>", an empty one is kept) is rotated by i + 1. No part at all
  // gives the zero vector.
  static HyperVector encodeMethodInvocation(const platform::Text& receiver, const platform::Text& member,
                                            const std::vector<platform::Text>& arguments = {});
  static HyperVector encodeMethodInvocation(const platform::Text& receiver, const platform::Text& member,
                                            const std::vector<std::string>& arguments);

  // From objectType, objectMember, matchArgumentType (as a first argument) and pattern.
  static HyperVector encodeRule(const violations::TolvaneCheck& rule);

  static double similarity(const HyperVector& a, const HyperVector& b);
};

}  // namespace tolvane::check::vsa
