#include "check/violations/Level.h"

namespace tolvane::check::violations {

Level Level::info() { return Level("INFO", 800); }

}  // namespace tolvane::check::violations
