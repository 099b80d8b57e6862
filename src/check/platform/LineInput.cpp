/*
 * Turns raw reads from a descriptor into decoded lines. readLine takes bytes from the buffer and
 * calls fill only once the buffer is used up, so unread bytes and the pending CR state carry over
 * between calls.
 */
#include "check/platform/LineInput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "check/platform/Failure.h"
#include "check/platform/Utf.h"

namespace tolvane::platform {

bool LineInput::fill() {
  if (ended_) return false;
  char chunk[4096];
  while (true) {
    ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ioFailure("IOException", std::string(std::strerror(errno)));
    if (n == 0) {
      ended_ = true;
      return false;
    }
    buffer_.erase(0, position_);
    position_ = 0;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

std::optional<std::string> LineInput::readLine() {
  std::string line;
  bool any = false;
  while (true) {
    if (position_ == buffer_.size() && !fill()) {
      // An LF skipped after a CR does not count as content, so "ab\r\n" gives "ab" and then none.
      if (!any) return std::nullopt;
      return decodeUtf8Lenient(line).text;
    }
    if (skipLineFeed_) {
      skipLineFeed_ = false;
      if (buffer_[position_] == '\n') {
        ++position_;
        continue;
      }
    }
    // Answer at a CR at once: waiting for a possible LF could block a terminal.
    std::size_t end = buffer_.find_first_of("\r\n", position_);
    if (end == std::string::npos) {
      // Bytes are gathered raw and decoded once the line is whole, since a chunk may end inside a
      // character.
      line.append(buffer_, position_, std::string::npos);
      position_ = buffer_.size();
      any = true;
      continue;
    }
    line.append(buffer_, position_, end - position_);
    skipLineFeed_ = buffer_[end] == '\r';
    position_ = end + 1;
    return decodeUtf8Lenient(line).text;
  }
}

}  // namespace tolvane::platform
