/*
 * Reads a regular file through POSIX calls and reports open and read errors as a status with
 * errno. The result starts as kFailed, and only reaching end of file turns it into kRead.
 */
#include "check/platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tolvane::platform {

FileRead readRegularFile(const std::string& path) {
  FileRead result;
  int fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    result.error = errno;
    return result;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    result.error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    result.status = ReadStatus::kDirectory;
  } else if (!S_ISREG(info.st_mode)) {
    result.status = ReadStatus::kNotRegular;
  } else {
    // The size is only a hint for the reservation; the loop reads until end of file, whatever
    // fstat said.
    if (info.st_size > 0) result.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (true) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        result.bytes.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0) {
        result.status = ReadStatus::kRead;
        break;
      } else if (errno != EINTR) {
        // An interrupted read (EINTR) is tried again. Other errors drop the bytes read so far, so
        // a partial file is not handed on.
        result.error = errno;
        result.bytes.clear();
        break;
      }
    }
  }
  ::close(fd);
  return result;
}

}  // namespace tolvane::platform
