/*
 * Provides path text handling, directory reading and the depth-first walk on top of the POSIX
 * calls. The path functions work on text alone, while the others ask the file system. Errors from
 * directory reading and lstat pass through throwIoError, which turns an errno into a named
 * failure, and the walk wraps such failures once more as unchecked ones. Simple queries such as
 * exists report a failure as false or an empty optional instead of throwing.
 */
#include "check/managers/FileSystem.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <set>
#include <utility>

#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/Files.h"
#include "check/platform/Utf.h"

namespace tolvane::check::managers::fs {

namespace {

// The system calls take "." for the empty path, which names the working directory.
const char* osPath(const std::string& path) { return path.empty() ? "." : path.c_str(); }

// A link is recognised only in a mode that came from lstat, since stat reports the link's target.
EntryType typeOf(mode_t mode) {
  if (S_ISDIR(mode)) return EntryType::DIRECTORY;
  if (S_ISREG(mode)) return EntryType::REGULAR_FILE;
  if (S_ISLNK(mode)) return EntryType::SYMBOLIC_LINK;
  return EntryType::OTHER;
}

EntryType lstatType(const std::string& path) {
  struct stat st;
  if (lstat(osPath(path), &st) != 0) throwIoError(errno, path);
  return typeOf(st.st_mode);
}

// dtype is the raw d_type from readdir and may be DT_UNKNOWN, which walkBelow resolves with lstat.
struct Listed {
  std::string name;
  unsigned char dtype;
};

// One directory's entries, read whole so that a deep walk holds no open handles.
std::vector<Listed> readOpened(DIR* dir, const std::string& directory) {
  // Takes over the open handle: it is closed here both at the end of the directory and on a read
  // error, so callers must not close it.
  std::vector<Listed> entries;
  while (true) {
    // readdir returns null at the end and on an error alike; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
    dirent* entry = readdir(dir);
    if (entry == nullptr) {
      // Saved first because closedir may change errno.
      int error = errno;
      closedir(dir);
      if (error != 0) throwIoError(error, directory);
      return entries;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    entries.push_back({entry->d_name, entry->d_type});
  }
}

std::vector<Listed> readDirectory(const std::string& directory) {
  DIR* dir = opendir(osPath(directory));
  if (dir == nullptr) throwIoError(errno, directory);
  return readOpened(dir, directory);
}

}  // namespace

// Collapses runs of slashes and drops a trailing one, so "a//b///" becomes "a/b" while "/" stays.
// Elements "." and ".." are left alone.
std::string canonicalText(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

// An absolute child replaces the parent. An empty parent adds no slash, because that would turn
// the relative "a" into "/a".
std::string join(std::string_view parent, std::string_view child) {
  if (!child.empty() && child.front() == '/') return canonicalText(child);
  if (child.empty()) return canonicalText(parent);
  if (parent.empty()) return canonicalText(child);
  std::string joined(parent);
  joined.push_back('/');
  joined.append(child);
  return canonicalText(joined);
}

// A plain prefix is not enough: "/work/app" lies within "/work" because a slash follows the
// prefix, but "/workshop" does not. The root "/" already ends in its slash, hence the test of the
// last character. Expects a non-empty directory.
bool isWithin(std::string_view path, std::string_view directory) {
  if (path.size() < directory.size() || path.substr(0, directory.size()) != directory) return false;
  if (path.size() == directory.size()) return true;
  return directory.back() == '/' || path[directory.size()] == '/';
}

// Gives an empty string for the directory itself and no value for a path outside it, so callers
// must tell the two apart.
std::optional<std::string> below(std::string_view path, std::string_view directory) {
  if (!isWithin(path, directory)) return std::nullopt;
  std::string_view rest = path.substr(directory.size());
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  return std::string(rest);
}

// stat follows links, so a dangling link does not exist by this test, and neither does a path that
// cannot be reached for lack of permission.
bool exists(const std::string& path) {
  struct stat st;
  return stat(osPath(path), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(osPath(path), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(osPath(path), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> listNames(const std::string& directory) {
  std::vector<std::string> names;
  for (auto& entry : readDirectory(directory)) names.push_back(std::move(entry.name));
  return names;
}

// Only a failure to open gives no value; an error while reading the opened directory is thrown,
// with the original failure as its cause.
std::optional<std::vector<std::string>> listNamesIfOpen(const std::string& directory) {
  DIR* dir = opendir(osPath(directory));
  if (dir == nullptr) return std::nullopt;
  std::vector<Listed> entries;
  try {
    entries = readOpened(dir, directory);
  } catch (const platform::Failure&) {
    auto cause = std::current_exception();
    throw platform::Failure("DirectoryIteratorException", platform::failureText(cause, false), cause);
  }
  std::vector<std::string> names;
  for (auto& entry : entries) names.push_back(std::move(entry.name));
  return names;
}

std::optional<std::string> readBytes(const std::string& path) {
  platform::FileRead read = platform::readRegularFile(path);
  if (read.status != platform::ReadStatus::kRead) return std::nullopt;
  return std::move(read.bytes);
}

BuildFileRead readBuildFile(const std::string& path) {
  platform::FileRead read = platform::readRegularFile(path);
  switch (read.status) {
    case platform::ReadStatus::kRead:
      return {std::move(read.bytes), ""};
    case platform::ReadStatus::kDirectory:
      return {std::nullopt, "IOException: Is a directory"};
    case platform::ReadStatus::kNotRegular:
      return {std::nullopt, "IOException: Not a regular file"};
    case platform::ReadStatus::kFailed:
      break;
  }
  try {
    // Thrown and caught on the spot so that the mapping from errno to failure kind stays in
    // throwIoError alone.
    throwIoError(read.error, path);
  } catch (const platform::Failure& failure) {
    return {std::nullopt, failure.kind()};
  }
}

void printOnce(const std::string& line) {
  static std::mutex lock;
  static std::set<std::string> printed;
  {
    std::lock_guard<std::mutex> guard(lock);
    // insert reports whether the line is new. The lock covers only the set, so printing does not
    // hold up other threads.
    if (!printed.insert(line).second) return;
  }
  platform::printErr(line);
}

void warnModulesSkipped(const std::string& path, const std::string& cause) {
  printOnce("cannot read " + path + " \xE2\x80\x94 its modules are skipped (" + cause + ")");
}

std::optional<std::string> realPath(const std::string& path) {
  // With a null buffer realpath allocates the result, which has to be released with free after it
  // is copied.
  char* resolved = ::realpath(osPath(path), nullptr);
  if (!resolved) return std::nullopt;
  std::string result(resolved);
  std::free(resolved);
  return result;
}

// Every branch throws, so callers rely on control not coming back.
void throwIoError(int error, const std::string& path) {
  switch (error) {
    case EACCES:
    case EPERM:
      throw platform::ioFailure("AccessDeniedException", path);
    case ENOENT:
      throw platform::ioFailure("NoSuchFileException", path);
    case ENOTDIR:
      throw platform::ioFailure("NotDirectoryException", path);
    case ELOOP:
      throw platform::ioFailure(
          "FileSystemException",
          path + ": " + std::strerror(error) + " or unable to access attributes of symbolic link");
    default:
      throw platform::ioFailure("FileSystemException", path + ": " + std::strerror(error));
  }
}

void rethrowUnchecked(std::exception_ptr ioFailure) {
  throw platform::Failure("UncheckedIOException", platform::failureText(ioFailure, false), ioFailure);
}

namespace {

// Runs one I/O step of a walk; its failure becomes the walk's unchecked failure.
template <class Step>
auto unchecked(Step step) {
  // Only platform::Failure is converted; other exceptions pass through unchanged. No return
  // follows the catch because rethrowUnchecked always throws.
  try {
    return step();
  } catch (const platform::Failure&) {
    rethrowUnchecked(std::current_exception());
  }
}

}  // namespace

void requireEntry(const std::string& start) {
  // Uses lstat, so a dangling link counts as an entry.
  unchecked([&] { return lstatType(start); });
}

// Visits each entry before the contents of its directory, in the order readdir gave, with an
// explicit stack in place of recursion. A start that is a file or a link to a directory yields no
// visits. Exceptions from the visitor are not wrapped.
void walkBelow(const std::string& start, const WalkVisitor& visit) {
  struct Frame {
    std::string directory;
    std::vector<Listed> entries;
    std::size_t next = 0;
  };
  if (unchecked([&] { return lstatType(start); }) != EntryType::DIRECTORY) return;
  std::vector<Frame> stack;
  stack.push_back({start, unchecked([&] { return readDirectory(start); })});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      continue;
    }
    // The entry is moved out and the index advanced before anything is pushed, because push_back
    // may relocate the frames and invalidate the reference.
    Listed entry = std::move(frame.entries[frame.next++]);
    std::string path = join(frame.directory, entry.name);
    EntryType type;
    switch (entry.dtype) {
      case DT_DIR: type = EntryType::DIRECTORY; break;
      case DT_REG: type = EntryType::REGULAR_FILE; break;
      case DT_LNK: type = EntryType::SYMBOLIC_LINK; break;
      // Some file systems do not report a type with the entry, so it is looked up separately.
      case DT_UNKNOWN: type = unchecked([&] { return lstatType(path); }); break;
      default: type = EntryType::OTHER; break;
    }
    // Returning true matters only for a real directory. Links are not entered, so a cycle of links
    // cannot trap the walk.
    if (visit(path, entry.name, type) && type == EntryType::DIRECTORY) {
      // Read in a separate statement because the braces below are evaluated left to right, and
      // path would already be moved from.
      auto entries = unchecked([&] { return readDirectory(path); });
      stack.push_back({std::move(path), std::move(entries)});
    }
  }
}

}  // namespace tolvane::check::managers::fs
