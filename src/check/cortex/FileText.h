#pragma once

#include <string>

namespace tolvane::check::cortex {

// Whether anything exists at the path, links followed; a failing test counts as nothing.
bool pathExists(const std::string& path);

// The whole file, which must be valid UTF-8. Throws an IOException whose message
// says why ("Is a directory", "Input is not valid UTF-8").
std::string readUtf8File(const std::string& path);

// Replaces the file with the content: a temporary file beside the file that a link at
// the path points to, written, flushed to disk, given the old file's permissions and
// renamed over it. On failure the old file is untouched, the temporary removed, and an
// IOException is thrown.
void writeFileAtomically(const std::string& path, const std::string& content);

}  // namespace tolvane::check::cortex
