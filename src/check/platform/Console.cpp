/*
 * Writes lines to the console under one process-wide lock, or diverts them into a vector while the
 * calling thread's pointer is set. printErr and printOut test that pointer before they touch the
 * lock or the stream.
 */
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
  // The line and its end are joined before the lock is taken, so one fwrite carries both.
  std::string whole(line);
  whole.push_back('\n');
  std::lock_guard<std::mutex> guard(consoleLock());
  std::fwrite(whole.data(), 1, whole.size(), stream);
  std::fflush(stream);
}

thread_local std::vector<ConsoleLine>* held = nullptr;

}  // namespace

void printErr(std::string_view line) {
  if (held) {
    held->push_back({true, std::string(line)});
    return;
  }
  printLine(stderr, line);
}

void printOut(std::string_view line) {
  if (held) {
    held->push_back({false, std::string(line)});
    return;
  }
  printLine(stdout, line);
}

void writeOut(std::string_view text) {
  std::lock_guard<std::mutex> guard(consoleLock());
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Keeping the old pointer lets holders nest: when the inner one ends, lines go to the outer vector
// again. The vector must outlive the holder.
HeldConsole::HeldConsole(std::vector<ConsoleLine>& lines) : previous_(held) { held = &lines; }

HeldConsole::~HeldConsole() { held = previous_; }

void printHeld(const std::vector<ConsoleLine>& lines) {
  for (const ConsoleLine& line : lines) {
    if (line.toErr) {
      printErr(line.text);
    } else {
      printOut(line.text);
    }
  }
}

}  // namespace tolvane::platform
