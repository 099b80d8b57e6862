/*
 * Turns a level's text into a name and a value by way of a fixed table. Names are tried first,
 * then numbers, and a number found in the table takes its name, so "900" and "WARNING" give the
 * same level.
 */
#include "check/violations/Level.h"

#include <array>
#include <limits>
#include <utility>

#include "check/platform/Failure.h"
#include "check/platform/JavaNumbers.h"

namespace tolvane::check::violations {

namespace {

const std::array<std::pair<const char*, std::int32_t>, 9>& namedLevels() {
  static const std::array<std::pair<const char*, std::int32_t>, 9> levels = {{
      {"OFF", std::numeric_limits<std::int32_t>::max()},
      {"SEVERE", 1000},
      {"WARNING", 900},
      {"INFO", 800},
      {"CONFIG", 700},
      {"FINE", 500},
      {"FINER", 400},
      {"FINEST", 300},
      {"ALL", std::numeric_limits<std::int32_t>::min()},
  }};
  return levels;
}

}  // namespace

Level Level::info() { return Level("INFO", 800); }

Level Level::parse(const std::string& text) {
  for (const auto& [name, value] : namedLevels()) {
    if (text == name) return Level(name, value);
  }
  if (auto number = platform::parseInt(text)) {
    for (const auto& [name, value] : namedLevels()) {
      if (*number == value) return Level(name, value);
    }
    // A number outside the table keeps its text as its name: "850" gives a level named "850" with
    // value 850.
    return Level(text, *number);
  }
  throw platform::illegalArgument("Bad level \"" + text + "\"");
}

}  // namespace tolvane::check::violations
