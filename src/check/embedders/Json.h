#pragma once

#include <optional>
#include <string>
#include <vector>

#include "check/platform/Text.h"

namespace tolvane::check::embedders {

// The few pieces of JSON text the program writes itself; callers assemble objects.
namespace Json {

// The text with '"', '\\', \n, \r, \t and the other controls below U+0020 escaped;
// everything else (U+007F, non-ASCII, '/') as it is. Absent gives "".
std::string escape(const platform::Text& text);
// escape between double quotes; absent gives "\"\"".
std::string quote(const platform::Text& text);
// "[v1,v2,...]" with each float in its shortest round-trip form, a value that is not
// finite as null; absent gives "null".
std::string array(const std::vector<float>& values);
std::string array(const std::optional<std::vector<float>>& values);

}  // namespace Json

}  // namespace tolvane::check::embedders
