#pragma once

#include <optional>
#include <string>

namespace tolvane::platform {

// Lines of a file descriptor (standard input), read as UTF-8 with U+FFFD for malformed
// bytes. A line ends at LF, CR or CR LF; a last line without an end is a line. Reads
// block until a line is complete, terminal or not; the descriptor is never closed.
class LineInput {
 public:
  explicit LineInput(int fd) : fd_(fd) {}

  // The next line without its end, or none at the end of input. A read error throws an
  // I/O Failure whose message is the system's description.
  std::optional<std::string> readLine();

 private:
  bool fill();

  int fd_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool ended_ = false;
  // A CR ended the last line: an LF right after it belongs to that line end.
  bool skipLineFeed_ = false;
};

}  // namespace tolvane::platform
