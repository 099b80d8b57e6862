#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::check::managers::fs {

// Path texts are kept as the original platform's paths print them: separators
// collapsed, no trailing separator, the empty path standing for the working directory.

// The path text in that form ("a//b/" reads "a/b"; "/" stays "/").
std::string canonicalText(std::string_view path);
// `child` resolved against `parent`: an absolute child replaces the parent, an empty
// child gives the parent, an empty parent gives the child.
std::string join(std::string_view parent, std::string_view child);
// Whether `path` lies within `directory` (both absolute and normalised), element by
// element; a directory lies within itself.
bool isWithin(std::string_view path, std::string_view directory);
// The elements of `path` below `directory` as a relative text, when it lies within it.
std::optional<std::string> below(std::string_view path, std::string_view directory);

// Type tests that follow links and answer no when they cannot tell.
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
bool isRegularFile(const std::string& path);

// The names of a directory's entries in listing order. Throws the I/O failure
// (AccessDeniedException, NoSuchFileException, ...) when the directory cannot be
// listed.
std::vector<std::string> listNames(const std::string& directory);
// The same, but none when the directory cannot be opened; a failure while reading the
// opened listing is thrown as a DirectoryIteratorException.
std::optional<std::vector<std::string>> listNamesIfOpen(const std::string& directory);

// The whole file as bytes; none when it cannot be read.
std::optional<std::string> readBytes(const std::string& path);
// The path with every link resolved, when it exists.
std::optional<std::string> realPath(const std::string& path);

// A build file's bytes, or why they cannot be had: the cause as "Kind" or "Kind: detail".
struct BuildFileRead {
  std::optional<std::string> bytes;
  std::string cause;
};
BuildFileRead readBuildFile(const std::string& path);

// One "cannot read <path> — its modules are skipped (<cause>)" line per build file for
// the whole process: discovery runs again for every pass.
void warnModulesSkipped(const std::string& path, const std::string& cause);
// Prints the line unless the same line was printed before in this process.
void printOnce(const std::string& line);

// An entry's own type, links not followed.
enum class EntryType { DIRECTORY, REGULAR_FILE, SYMBOLIC_LINK, OTHER };

// Called for each entry below the start with its path (the start's text joined with
// the names below it), its own name and its own type; answers whether to enter the
// entry when it is a directory.
using WalkVisitor = std::function<bool(const std::string& path, const std::string& name, EntryType type)>;

// Depth-first, pre-order walk below `start` in the order in which the file system lists
// each directory, never following links and iteratively, so depth is unbounded. The
// start itself is not handed to the visitor; a start that is no directory (a link to
// one included) has nothing below it. A start that cannot be read or a directory that
// cannot be listed fails the walk with the unchecked I/O failure.
void walkBelow(const std::string& start, const WalkVisitor& visit);
// Fails as a walk would when the start's own attributes cannot be read.
void requireEntry(const std::string& start);

// The I/O failure for an errno value, in the original platform's kinds.
[[noreturn]] void throwIoError(int error, const std::string& path);

// The unchecked failure that carries an I/O failure as its cause, as a walk raises it.
[[noreturn]] void rethrowUnchecked(std::exception_ptr ioFailure);

}  // namespace tolvane::check::managers::fs
