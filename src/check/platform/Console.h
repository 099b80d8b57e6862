#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::platform {

// Whole lines to the console, UTF-8, each written and flushed in one piece so that
// lines of warnings and findings never interleave. The line end is added here.
void printErr(std::string_view line);
void printOut(std::string_view line);
// Text to standard output without a line end, flushed at once (a prompt).
void writeOut(std::string_view text);

// One line that a print call made while its thread's lines were held.
struct ConsoleLine {
  bool toErr;
  std::string text;
};

// While one lives, the calling thread's print calls append to `lines` instead of writing:
// work done ahead on another thread prints its lines when the scan reaches it.
class HeldConsole {
 public:
  explicit HeldConsole(std::vector<ConsoleLine>& lines);
  ~HeldConsole();
  HeldConsole(const HeldConsole&) = delete;
  HeldConsole& operator=(const HeldConsole&) = delete;

 private:
  std::vector<ConsoleLine>* previous_;
};

// Prints held lines, in order, as their print calls would have.
void printHeld(const std::vector<ConsoleLine>& lines);

}  // namespace tolvane::platform
