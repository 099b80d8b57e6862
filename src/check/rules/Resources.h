#pragma once

#include <optional>
#include <string_view>

namespace tolvane::check::rules::resources {

// A file of resources/ compiled into the program, by its path below resources/
// ("java/mongodb/sdk.yaml"); none when the program holds no such file.
std::optional<std::string_view> findResource(std::string_view name);

}  // namespace tolvane::check::rules::resources
