/*
 * Reads and replaces whole files through POSIX and stream calls, turning failures into one kind of
 * exception whose message carries the reason. A read takes all the bytes and then checks them as
 * UTF-8, so a caller gets either the full text or a throw. A write follows links to the real file,
 * fills a temporary beside it and renames that into place, so a reader sees the old content or the
 * new, not a mixture.
 */
#include "check/cortex/FileText.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "check/platform/Failure.h"
#include "check/platform/Utf.h"

namespace tolvane::check::cortex {

namespace {

platform::Failure ioError(const std::string& why) { return platform::ioFailure("IOException", why); }

std::string errnoText(int code) { return std::strerror(code); }

// The file that a write to the path replaces: the target of a link, followed.
std::filesystem::path writeTarget(const std::string& path) {
  std::filesystem::path target(path);
  std::error_code error;
  // The hop limit ends the walk when links form a cycle.
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(target, error); ++hops) {
    std::filesystem::path next = std::filesystem::read_symlink(target, error);
    if (error) break;
    // A relative link is resolved from its own directory: conf/a pointing to b gives conf/b.
    target = next.is_absolute() ? next : target.parent_path() / next;
  }
  return target;
}

}  // namespace

bool pathExists(const std::string& path) {
  // A link counts by what it points to: a dangling one is nothing.
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string readUtf8File(const std::string& path) {
  std::error_code error;
  // Checked first because opening a directory for reading can succeed, with the failure showing
  // only at the read.
  if (std::filesystem::is_directory(path, error)) throw ioError("Is a directory");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ioError(errnoText(errno));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw ioError("read failed");
  if (!platform::isValidUtf8(bytes)) throw ioError("Input is not valid UTF-8");
  return bytes;
}

void writeFileAtomically(const std::string& path, const std::string& content) {
  const std::filesystem::path target = writeTarget(path);
  const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
  std::random_device seed;
  const std::string name = "." + target.filename().string() + ".tmp" + std::to_string(seed() % 1000000000u);
  const std::string temporary = (directory / name).string();

  mode_t mode = 0644;
  struct stat old;
  bool replacing = ::stat(target.c_str(), &old) == 0;
  // The mask drops the file type bits, so 0100640 becomes 0640.
  if (replacing) mode = old.st_mode & 07777;

  // O_EXCL refuses a name already taken, and 0600 keeps the content private until the final mode
  // is set.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw ioError(errnoText(errno));
  // The code is passed by value because close and unlink may overwrite errno. It always throws, so
  // the steps after a failed call don't run.
  auto fail = [&](int code) {
    ::close(fd);
    ::unlink(temporary.c_str());
    throw ioError(errnoText(code));
  };
  std::size_t written = 0;
  // A write may take only part: after 4 of 10 bytes, the next call starts at offset 4 with 6 left.
  while (written < content.size()) {
    ssize_t n = ::write(fd, content.data() + written, content.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    written += static_cast<std::size_t>(n);
  }
  // A new file gets the permissions a plain create would have given it.
  if (!replacing) {
    mode_t mask = ::umask(0);
    ::umask(mask);
    // With a mask of 022 this gives 0644.
    mode = 0666 & ~mask;
  }
  if (::fchmod(fd, mode) != 0) fail(errno);
  // Flushed before the rename, so that after a crash the name doesn't lead to data that never
  // reached the disk.
  if (::fsync(fd) != 0) fail(errno);
  // Handled apart from fail, which would close the descriptor a second time.
  if (::close(fd) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    throw ioError(errnoText(code));
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    int code = errno;
    ::unlink(temporary.c_str());
    throw ioError(errnoText(code));
  }
}

}  // namespace tolvane::check::cortex
