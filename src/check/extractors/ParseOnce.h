#pragma once

#include <optional>
#include <string>

#include "check/extractors/ParserUtils.h"

namespace tolvane::check::extractors {

// The file's text read afresh, or nothing after the warn-once "cannot read" line.
std::optional<std::string> readOrSkip(const std::string& path);

// The file's tree from the cache, parsed on first need. A failed parse leaves a null
// entry and rethrows, for the caller's containment to warn once; the file then gives
// nothing on every later road.
std::optional<Node> parseOnce(ParseCache& cache, const std::string& path, const std::string& text,
                              const ParserFunction& parserFunction);

}  // namespace tolvane::check::extractors
