#pragma once

#include <string_view>

namespace tolvane::platform {

// Whole lines to the console, UTF-8, each written and flushed in one piece so that
// lines of warnings and findings never interleave. The line end is added here.
void printErr(std::string_view line);
void printOut(std::string_view line);

}  // namespace tolvane::platform
