#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::platform {

// Float.toString / Double.toString: shortest round-trip digits (with two digits
// where one would do, as 1.4E-45), plain for 1e-3 <= |x| < 1e7 ("100.0", "0.001"),
// otherwise "d.dddE-n"; "NaN", "Infinity", "-Infinity", "0.0", "-0.0".
std::string floatToString(float value);
std::string doubleToString(double value);

// String.format("%.Nf", value): HALF_UP rounding of the shortest decimal that reads
// back as the value (0.145 gives "0.15"); "NaN", "Infinity", "-Infinity".
std::string formatFixed(double value, int decimals);

// Integer.parseInt / Long.parseLong of a decimal text with an optional sign; none when
// the text is not such a number or out of range.
std::optional<std::int32_t> parseInt(std::string_view text, int radix = 10);
std::optional<std::int64_t> parseLong(std::string_view text, int radix = 10);
// Double.parseDouble (Java's accepted syntax, surrounding trim included); none when rejected.
std::optional<double> parseDouble(std::string_view text);

}  // namespace tolvane::platform
