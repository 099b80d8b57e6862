#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace tolvane::check::storage {

// The files that keep state between runs (the label store, the novelty field) and the
// files a run reads whole (verdict patches): bounded reads and locked replacement.

// The reason given for a path that leads to a named pipe, a socket or a device where a
// store is written, and to a pipe or a socket where one is read.
inline constexpr const char* kNotRegular = "not a regular file";

// Which file was read, as it was: a file replaced or written since differs in one of these.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = -1;
  long long modified = 0;  // nanoseconds
  long long changed = 0;

  bool operator==(const FileIdentity& other) const = default;
};

struct FileRead {
  enum class Status {
    kMissing,     // nothing at the path, or its existence could not be tested
    kRead,        // `bytes` holds the whole file
    kTooLarge,    // it holds more code points than the bound
    kNotRegular,  // a named pipe or a socket: never opened for reading
    kFailed,      // `reason` says why
  };
  Status status = Status::kMissing;
  std::string bytes;
  std::string reason;
  FileIdentity identity;  // of a file read (kRead)
};

// Whether a named pipe is read: a store never is (nothing may wait on a writer that
// never comes); an input the user hands in for one run (`<(make-patch)`) is.
enum class Pipes { kRefused, kRead };

// Reads the file at the path (links followed), at most `maxCodePoints` code points of
// UTF-8: past that it stops and reports kTooLarge, so an endless device costs no more
// than the bound. Where pipes are refused, it is opened without blocking and its type
// taken from the open handle, so a named pipe fails at once instead of waiting for a writer.
FileRead readBounded(const std::string& path, std::size_t maxCodePoints, Pipes pipes = Pipes::kRefused);

// The number of code points of UTF-8 text (bytes that do not continue a character).
std::size_t codePointCount(const std::string& utf8);

// Replaces the store at the path: under an advisory lock on ".NAME.lock" beside the file
// the path leads to (links followed), `merge` is given what that file holds now (read as
// readBounded reads it) and returns the content to write, which goes to a temporary
// file beside it, is flushed and renamed over it; the lock is then released. Writers of
// one store thus take turns and each sees what the one before wrote.
//
// Throws an IOException, and leaves the store as it was, when the path leads to
// something that exists and is not a regular file ("not a regular file"), when the new
// content holds more than `maxCodePoints` code points (a later read would refuse it),
// or when locking, writing or renaming fails; a temporary file is never left behind.
// What `merge` throws passes through, the store untouched.
void replaceLocked(const std::string& path, std::size_t maxCodePoints,
                   const std::function<std::string(const FileRead& current)>& merge);

}  // namespace tolvane::check::storage
