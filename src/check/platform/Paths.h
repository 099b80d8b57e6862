#pragma once

#include <string>
#include <string_view>

namespace tolvane::platform {

// Lexical path handling as the original platform's paths do it, on the text alone
// (no links resolved): "." segments dropped, "name/.." folded, repeated and trailing
// separators removed; ".." above the root of an absolute path is dropped, leading ".."
// of a relative path stays; an empty result is the empty text.
std::string normalizeLexically(std::string_view path);

// The path made absolute against the working directory (unchanged when absolute).
std::string toAbsolute(std::string_view path);

// toAbsolute, then normalizeLexically.
std::string normalizedAbsolute(std::string_view path);

}  // namespace tolvane::platform
