#pragma once

#include <string>

#include "check/platform/Text.h"

namespace tolvane::check::violations {

enum class Verdict { SUPPORTED, UNSUPPORTED };

// "SUPPORTED" / "UNSUPPORTED".
const char* verdictName(Verdict verdict);

// Lenient reading: the value's text form, trimmed of everything up to U+0020 at both
// ends, equal to "supported" ignoring case gives SUPPORTED; anything else, the
// absent value included, gives UNSUPPORTED. Callers pass non-text values as the text
// they print as (the boolean true as "true").
Verdict parseVerdict(const platform::Text& value);

}  // namespace tolvane::check::violations
