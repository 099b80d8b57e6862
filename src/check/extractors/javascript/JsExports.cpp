// Exports and the values that cross into other files.
#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"

namespace tolvane::check::extractors::javascript {

using JS = JavaScriptExtractor;

std::vector<IdentifierUsageInfo> JS::processExports(const Node&, const Identifier&, ManagerPtr, StorePtr,
                                                    const Text&) {
  return {};
}

void JS::ensureCrossFileRootSeeds(ManagerPtr, const std::string&, const std::string&, const std::string&, StorePtr) {}

std::vector<Identifier> JS::crossFileRootSeeds(const std::string&, const std::string&, const CaptureStore&) {
  return {};
}

}  // namespace tolvane::check::extractors::javascript
