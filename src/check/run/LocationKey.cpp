#include "check/run/Main.h"

namespace tolvane::check::run {

std::string Main::locationKey(const platform::Text& file, std::int32_t line) {
  return (file ? *file : std::string("null")) + ":" + std::to_string(line);
}

}  // namespace tolvane::check::run
