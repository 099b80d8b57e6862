#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "check/platform/Text.h"

namespace tolvane::platform {
class Pattern;
}

namespace tolvane::check::extractors {

// Finds call sites in source text without a parser: a pattern supplies receiver (group
// 1) and member (group 2); the scanner skips comment lines and numeric receivers, steps
// over type arguments and splits the balanced argument list. It knows quoted literals
// ("", '', ``) with backslash escapes and line comments ("//", "#"), not block comments.
// Offsets, lines and columns count UTF-16 units; only a line feed ends a line.
namespace SourceLineUtils {

struct CallRegion {
  std::string receiver;           // group 1 with '*' and '&' removed, trimmed
  std::string member;             // group 2 as matched
  std::vector<std::string> args;  // top-level arguments, trimmed
  std::string fullText;           // from the receiver to the region's end, as written
  std::int32_t startLine = 0;
  std::int32_t startCol = 0;
  std::int32_t stopLine = 0;
  std::int32_t stopCol = 0;  // just past the region's last character

  bool operator==(const CallRegion& other) const = default;
};

// Every call the pattern finds, in match order; a call inside another's arguments
// follows the enclosing call.
std::vector<CallRegion> findCalls(std::string_view text, const platform::Pattern& callPattern);
// The top-level arguments of an argument list's inner text, each trimmed. A trailing
// comma gives an empty last argument; a blank text gives none.
std::vector<std::string> splitArgs(std::string_view argumentText);

// The steps of the scan, over UTF-16 units.
using Units = std::u16string_view;
std::vector<std::int32_t> lineStarts(Units text);
std::int32_t lineOf(const std::vector<std::int32_t>& starts, std::int32_t offset);
std::int32_t colOf(const std::vector<std::int32_t>& starts, std::int32_t offset);
bool isCommentLine(Units text, const std::vector<std::int32_t>& starts, std::int32_t offset);
std::string cleanReceiver(const platform::Text& receiver);
std::int32_t skipWs(Units text, std::int32_t index);
std::int32_t skipGeneric(Units text, std::int32_t index);
// From the opening quote to just past the closing one, or to the line feed (or end)
// that leaves the literal unclosed.
std::int32_t skipString(Units text, std::int32_t openIndex);
// Index of the closing character that balances the opening one at openIndex, or -1.
std::int32_t matchingBracket(Units text, std::int32_t openIndex, char16_t open, char16_t close);
std::vector<std::string> splitArgs(Units argumentText);

}  // namespace SourceLineUtils

}  // namespace tolvane::check::extractors
