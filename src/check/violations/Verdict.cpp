/*
 * Turns verdicts into their fixed spelling and back. Reading does not fail: a missing or misspelt
 * verdict counts as UNSUPPORTED, so support has to be stated outright.
 */
#include "check/violations/Verdict.h"

#include "check/platform/JavaText.h"

namespace tolvane::check::violations {

const char* verdictName(Verdict verdict) {
  return verdict == Verdict::SUPPORTED ? "SUPPORTED" : "UNSUPPORTED";
}

Verdict parseVerdict(const platform::Text& value) {
  if (!value) return Verdict::UNSUPPORTED;
  return platform::equalsIgnoreCase(platform::trim(*value), "supported") ? Verdict::SUPPORTED
                                                                          : Verdict::UNSUPPORTED;
}

}  // namespace tolvane::check::violations
