/*
 * Forms the "file:line" key of a location; an absent file reads "null".
 */
#include "check/Main.h"

namespace tolvane::check {

std::string Main::locationKey(const platform::Text& sourceFile, std::int32_t line) {
  return (sourceFile ? *sourceFile : std::string("null")) + ":" + std::to_string(line);
}

}  // namespace tolvane::check
