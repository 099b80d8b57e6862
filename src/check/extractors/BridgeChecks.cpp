/*
 * Keeps one process-wide function behind a lock: setBridgeChecks replaces it and runBridgeChecks
 * calls it, so it has to be set before the first run.
 */
#include "check/extractors/BridgeChecks.h"

#include <mutex>

namespace tolvane::check::extractors {

namespace {

struct Installed {
  std::mutex lock;
  BridgeChecks checks;
};
Installed& installed() {
  static Installed holder;
  return holder;
}

}  // namespace

void setBridgeChecks(BridgeChecks checks) {
  std::lock_guard<std::mutex> guard(installed().lock);
  installed().checks = std::move(checks);
}

platform::Seq<CheckMatch> runBridgeChecks(platform::Seq<violations::TolvaneCheck> rules, const std::string& language,
                                          ManagerPtr manager, TypeUsageExtractor* extractor, StorePtr store) {
  BridgeChecks checks;
  {
    std::lock_guard<std::mutex> guard(installed().lock);
    // Copied out so that the call runs unlocked; a long run blocks no one, and the checks may
    // themselves come back here.
    checks = installed().checks;
  }
  return checks(std::move(rules), language, std::move(manager), extractor, std::move(store));
}

}  // namespace tolvane::check::extractors
