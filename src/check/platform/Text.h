#pragma once

#include <optional>
#include <string>

namespace tolvane::platform {

// A text that may be absent. Absent and empty are different values, as the
// rule records and usage records keep them apart. Present texts are UTF-8.
using Text = std::optional<std::string>;

}  // namespace tolvane::platform
