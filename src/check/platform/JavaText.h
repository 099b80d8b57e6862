#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::platform {

class Pattern;

// Character tests on one UTF-16 unit, with the Java platform's meaning
// (its Unicode tables). A surrogate unit is never a letter or digit.
bool isWhitespace(char16_t c);  // Character.isWhitespace: U+001C..U+001F yes; U+00A0, U+2007, U+202F no
bool isLetter(char16_t c);      // Lu, Ll, Lt, Lm, Lo
bool isDigit(char16_t c);       // Nd
bool isLetterOrDigit(char16_t c);
// Java's Character.getType of a code point, as its numeric category constant
// (UPPERCASE_LETTER = 1, ..., DECIMAL_DIGIT_NUMBER = 9, ...).
int generalCategory(char32_t codePoint);

// Character.isUpperCase / isLowerCase of a code point (the Unicode Uppercase and
// Lowercase properties, so Other_Uppercase and Other_Lowercase count).
bool isUpperCase(char32_t codePoint);
bool isLowerCase(char32_t codePoint);
// Character.toUpperCase / toLowerCase of a code point: the simple one-to-one mappings.
char32_t toUpperCase(char32_t codePoint);
char32_t toLowerCase(char32_t codePoint);

// String.trim: strips every character up to U+0020 at both ends.
std::string trim(std::string_view text);
// String.strip: strips Character.isWhitespace at both ends.
std::string strip(std::string_view text);
// String.split(regex): pieces between matches; trailing empty pieces dropped,
// leading ones kept (except that a zero-width match at 0 gives no leading piece).
std::vector<std::string> split(std::string_view text, const Pattern& separator);
// The same for a literal separator text (String.split with a regex that is one plain character or text).
std::vector<std::string> splitLiteral(std::string_view text, std::string_view separator);

// String.equalsIgnoreCase: per UTF-16 unit, equal after upper- or lower-casing.
bool equalsIgnoreCase(std::string_view a, std::string_view b);
// String.toLowerCase(Locale.ROOT) and toUpperCase(Locale.ROOT), full mappings.
std::string toLowerRoot(std::string_view text);
std::string toUpperRoot(std::string_view text);

// String.hashCode over the UTF-16 units, wrapping 32-bit arithmetic.
std::int32_t hashCode(std::string_view utf8);

}  // namespace tolvane::platform
