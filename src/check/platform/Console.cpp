#include "check/platform/Console.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace tolvane::platform {

namespace {

std::mutex& consoleLock() {
  static std::mutex lock;
  return lock;
}

void printLine(std::FILE* stream, std::string_view line) {
  std::string whole(line);
  whole.push_back('\n');
  std::lock_guard<std::mutex> guard(consoleLock());
  std::fwrite(whole.data(), 1, whole.size(), stream);
  std::fflush(stream);
}

}  // namespace

void printErr(std::string_view line) { printLine(stderr, line); }
void printOut(std::string_view line) { printLine(stdout, line); }

}  // namespace tolvane::platform
