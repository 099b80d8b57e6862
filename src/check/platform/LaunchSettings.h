#pragma once

#include <string>

#include "check/platform/Text.h"

namespace tolvane::platform {

// Settings given at launch apart from the command's options ("-Dname=value"): one
// process-wide store, safe for concurrent use, that any module may read.
Text launchSetting(const std::string& name);
void setLaunchSetting(const std::string& name, Text value);

}  // namespace tolvane::platform
