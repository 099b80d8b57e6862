/*
 * Feeds raw bytes to LineInput through pipes and checks the lines that readLine() returns, with
 * std::nullopt as the end of input. The tests keep ownership of each descriptor and close it
 * themselves. Besides line ends they cover malformed UTF-8, a writer that is still open, and a
 * failing read.
 */
#include "check/platform/LineInput.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "check/platform/Failure.h"

namespace tolvane::platform {
namespace {

using Lines = std::vector<std::optional<std::string>>;

// The whole input is written before anything reads, so it must fit in the pipe's buffer or the
// write would block. The closing std::nullopt is kept as the last element.
Lines readAll(const std::string& input) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  LineInput in(fds[0]);
  Lines lines;
  while (true) {
    lines.push_back(in.readLine());
    if (!lines.back()) break;
  }
  ::close(fds[0]);
  return lines;
}

TEST(LineInputTest, LineEnds) {
  const std::nullopt_t end = std::nullopt;
  EXPECT_EQ(readAll(""), (Lines{end}));
  EXPECT_EQ(readAll("u\ns\n"), (Lines{"u", "s", end}));
  EXPECT_EQ(readAll("u\r\ns\r\n"), (Lines{"u", "s", end}));
  EXPECT_EQ(readAll("u\rs\r"), (Lines{"u", "s", end}));
  // The LF ends "u", then CR LF, CR and CR end one empty line each, and "last" counts without a
  // terminator.
  EXPECT_EQ(readAll("u\n\r\n\r\rlast"), (Lines{"u", "", "", "", "last", end}));
  EXPECT_EQ(readAll("\n"), (Lines{"", end}));
  // \xff and \xc3 become one U+FFFD each, but the cut-off sequence \xe2\x82 becomes a single one.
  EXPECT_EQ(readAll("a\xff\xc3\n\xe2\x82"), (Lines{"a\xef\xbf\xbd\xef\xbf\xbd", "\xef\xbf\xbd", end}));
}

TEST(LineInputTest, CarriageReturnAnswersWithoutWaiting) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  LineInput in(fds[0]);
  ASSERT_EQ(::write(fds[1], "q\r", 2), 2);
  // The writer is still open: the line must come back before anything follows the CR.
  EXPECT_EQ(in.readLine(), "q");
  ASSERT_EQ(::write(fds[1], "\nk\n", 3), 3);
  ::close(fds[1]);
  // The LF that arrived late belongs to the CR already answered, so it must not show up as an
  // empty line.
  EXPECT_EQ(in.readLine(), "k");
  EXPECT_EQ(in.readLine(), std::nullopt);
  // The descriptor stays open.
  EXPECT_NE(::fcntl(fds[0], F_GETFD), -1);
  ::close(fds[0]);
}

TEST(LineInputTest, ReadErrorIsAnIoFailure) {
  // A directory can be opened for reading, but read() on it fails.
  int fd = ::open("/", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  LineInput in(fd);
  try {
    in.readLine();
    ADD_FAILURE();
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), "IOException");
    EXPECT_EQ(failure.message(), "Is a directory");
  }
  ::close(fd);
}

}  // namespace
}  // namespace tolvane::platform
