/*
 * Reads whole files up to a bound of code points, and replaces a store's file in one step.
 * replaceLocked follows links to the real target, locks a file beside it, reads the current
 * content, has the caller's merge make the new content and renames a finished temporary file over
 * the target. The lock has to last from the read to the rename, or two writers could start from
 * the same content and one result would be lost. A failed read comes back as a status, a failed
 * replacement as an exception.
 */
#include "check/storage/StoreFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>

#include "check/platform/Failure.h"

namespace tolvane::check::storage {

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw platform::ioFailure("IOException", what + ": " + std::strerror(error));
}

[[noreturn]] void refuse(const std::string& why) { throw platform::ioFailure("IOException", why); }

std::size_t countIn(std::string_view bytes) {
  std::size_t count = 0;
  for (unsigned char byte : bytes) {
    // Continuation bytes look like 10xxxxxx, so every other byte starts a code point: E2 82 AC
    // counts as one. Since each byte is judged alone, a character split between two reads still
    // counts once.
    if ((byte & 0xC0) != 0x80) ++count;
  }
  return count;
}

std::string parentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string beside(const std::string& directory, const std::string& name) {
  // Without the special case a name in the root would come out as "//name".
  return (directory == "/" ? "" : directory) + "/" + name;
}

// The file a write to the path replaces: links are followed to their end, also to a
// target that does not exist yet, so that the link stays a link.
std::string writeTarget(const std::string& path) {
  std::string target = path;
  // The limit on hops ends the walk when links form a cycle.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(target.c_str(), buffer, sizeof buffer);
    // readlink cuts a long target short without an error, so a result that fills the buffer is not
    // followed.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) break;
    std::string next(buffer, static_cast<std::size_t>(n));
    // A relative link counts from the link's own directory, not the working directory: "/a/link"
    // to "../b" gives "/a/../b".
    target = next.front() == '/' ? next : beside(parentOf(target), next);
  }
  return target;
}

// Refuses a target that exists and is anything but a regular file: renaming over a
// device or a pipe would replace the node itself (a store named /dev/null, run as root).
void requireRegularOrMissing(const std::string& target) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return;
  if (!S_ISREG(info.st_mode)) refuse(kNotRegular);
}

// Holds an exclusive lock for as long as the object lives. The file itself stays on disk: if it
// were removed, one process could hold the lock on the old file while another locks a new one of
// the same name.
class LockFile {
 public:
  explicit LockFile(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd_ < 0) fail("cannot create the lock file " + path, errno);
    struct stat info {};
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd_);
      refuse("cannot lock with " + path + ": " + kNotRegular);
    }
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the cause is saved first.
      int error = errno;
      ::close(fd_);
      fail("cannot lock " + path, error);
    }
  }
  ~LockFile() { ::close(fd_); }  // closing releases the lock
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

 private:
  int fd_ = -1;
};

// The temporary file is made in the target's directory because rename works only within one file
// system; there it swaps the file whole, so a reader sees the old content or the new, never a
// mixture.
void writeReplacing(const std::string& target, const std::string& content) {
  const std::string directory = parentOf(target);
  struct stat old {};
  const bool hadOld = ::stat(target.c_str(), &old) == 0;
  std::string temporary = beside(directory, "." + nameOf(target) + ".tmp-XXXXXX");
  int fd = ::mkstemp(temporary.data());
  if (fd < 0) fail("cannot create a temporary file beside " + target, errno);
  auto abandon = [&](const std::string& what) {
    // errno is read before close and unlink can overwrite it.
    int error = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(temporary.c_str());
    fail(what, error);
  };
  // write may take fewer bytes than it was given, so each round goes on where the last one
  // stopped.
  for (std::size_t written = 0; written < content.size();) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) abandon("cannot write " + temporary);
    written += static_cast<std::size_t>(n);
  }
  // mkstemp makes the file readable by its owner alone, so the mode has to be set. The owner is
  // changed before the mode, because a change of owner can clear the set-id bits.
  mode_t mode;
  if (hadOld) {
    mode = old.st_mode & 07777;
    // Ownership follows the old file where we may give it; permissions matter more.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) errno = 0;
  } else {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) abandon("cannot set the permissions of " + temporary);
  // The content must reach the disk before the rename, or a crash could leave the store's name on
  // an incomplete file.
  if (::fsync(fd) != 0) abandon("cannot flush " + temporary);
  // fd is cleared first so that abandon does not close the same number again.
  int closing = fd;
  fd = -1;
  if (::close(closing) != 0) abandon("cannot close " + temporary);
  if (::rename(temporary.c_str(), target.c_str()) != 0) abandon("cannot replace " + target);
  // Flushing the directory makes the rename itself durable. Failure here is not reported, as the
  // new file is already in place.
  int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

}  // namespace

std::size_t codePointCount(const std::string& utf8) { return countIn(utf8); }

FileRead readBounded(const std::string& path, std::size_t maxCodePoints, Pipes pipes) {
  FileRead result;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return result;
  const bool pipesRead = pipes == Pipes::kRead;
  if ((S_ISFIFO(info.st_mode) && !pipesRead) || S_ISSOCK(info.st_mode)) {
    result.status = FileRead::Status::kNotRegular;
    return result;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | (pipesRead ? 0 : O_NONBLOCK));
  if (fd < 0) {
    result.status = FileRead::Status::kFailed;
    result.reason = std::strerror(errno);
    return result;
  }
  // The type that counts is the one of what was opened, which may have been swapped in.
  if (::fstat(fd, &info) != 0) {
    result.status = FileRead::Status::kFailed;
    result.reason = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    result.status = FileRead::Status::kFailed;
    // A directory can be opened for reading and fails only at read, so its error is given here.
    result.reason = std::strerror(EISDIR);
  } else if ((S_ISFIFO(info.st_mode) && !pipesRead) || S_ISSOCK(info.st_mode)) {
    result.status = FileRead::Status::kNotRegular;
  }
  // kMissing is also the starting value: here it means that none of the checks above objected.
  if (result.status != FileRead::Status::kMissing) {
    ::close(fd);
    return result;
  }
  std::size_t count = 0;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      result.bytes.append(buffer, static_cast<std::size_t>(n));
      count += countIn(std::string_view(buffer, static_cast<std::size_t>(n)));
      // Exactly the bound still passes. The check follows each chunk, so at most one buffer is
      // read beyond it.
      if (count > maxCodePoints) {
        result.status = FileRead::Status::kTooLarge;
        result.bytes.clear();
        break;
      }
    } else if (n == 0) {
      result.status = FileRead::Status::kRead;
      result.identity = {static_cast<unsigned long long>(info.st_dev), static_cast<unsigned long long>(info.st_ino),
                         static_cast<long long>(info.st_size),
                         static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec,
                         static_cast<long long>(info.st_ctim.tv_sec) * 1000000000LL + info.st_ctim.tv_nsec};
      break;
    } else if (errno != EINTR) {
      result.status = FileRead::Status::kFailed;
      result.reason = std::strerror(errno);
      result.bytes.clear();
      break;
    }
  }
  ::close(fd);
  return result;
}

void replaceLocked(const std::string& path, std::size_t maxCodePoints,
                   const std::function<std::string(const FileRead& current)>& merge) {
  // Resolving links first puts the lock beside the real file, so writers that come through
  // different links share one lock.
  const std::string target = writeTarget(path);
  // Checked before the lock file is made, so nothing is created beside a device.
  requireRegularOrMissing(target);
  LockFile lock(beside(parentOf(target), "." + nameOf(target) + ".lock"));
  // The target may have changed during the wait for the lock.
  requireRegularOrMissing(target);
  // merge is called whatever the status of the read, so it must not take empty bytes for an empty
  // store. It must not replace the same store itself either: that would wait forever for the lock
  // held here.
  const std::string content = merge(readBounded(target, maxCodePoints));
  const std::size_t size = countIn(content);
  if (size > maxCodePoints) {
    refuse("the store would hold " + std::to_string(size) + " code points, more than the " +
           std::to_string(maxCodePoints) + " that a load reads");
  }
  writeReplacing(target, content);
}

}  // namespace tolvane::check::storage
