/*
 * Keeps named text values in one process-wide map, created on first use, that both functions reach
 * under the same mutex.
 */
#include "check/platform/LaunchSettings.h"

#include <map>
#include <mutex>

namespace tolvane::platform {

namespace {

struct Settings {
  std::mutex lock;
  std::map<std::string, std::string> values;
};

Settings& settings() {
  static Settings all;
  return all;
}

}  // namespace

Text launchSetting(const std::string& name) {
  auto& all = settings();
  std::lock_guard<std::mutex> guard(all.lock);
  auto it = all.values.find(name);
  return it == all.values.end() ? Text() : Text(it->second);
}

void setLaunchSetting(const std::string& name, Text value) {
  auto& all = settings();
  std::lock_guard<std::mutex> guard(all.lock);
  // A null value removes the entry, so a later read gives the same empty Text as a name never set.
  if (value) {
    all.values[name] = *value;
  } else {
    all.values.erase(name);
  }
}

}  // namespace tolvane::platform
