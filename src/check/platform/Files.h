#pragma once

#include <string>

namespace tolvane::platform {

// How reading a whole file ended.
enum class ReadStatus { kRead, kFailed, kDirectory, kNotRegular };

struct FileRead {
  ReadStatus status = ReadStatus::kFailed;
  int error = 0;  // errno when the status is kFailed
  std::string bytes;
};

// Reads a whole regular file. The file is opened without blocking and its type checked
// on the open handle, so a named pipe, a device or a socket (also one swapped in for a
// listed file during the scan) fails at once instead of waiting for a writer.
FileRead readRegularFile(const std::string& path);

}  // namespace tolvane::platform
