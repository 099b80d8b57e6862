/*
 * Tells root types by their spelling alone; the usage query reads none of its arguments and yields
 * an empty sequence.
 */
#include "check/extractors/javascript/JavaScriptExtractor.h"

namespace tolvane::check::extractors::javascript {

platform::Seq<IdentifierUsageInfo> JavaScriptExtractor::getUsages(ManagerPtr, const TolvaneCheck&, StorePtr) {
  return platform::Seq<IdentifierUsageInfo>::empty();
}

bool JavaScriptExtractor::isRootType(const std::string& type) {
  // A slash anywhere rules a type out, but "chain#" only at the start: "a/b" fails, "xchain#a"
  // passes, as does an empty type.
  return type != "object" && type.find('/') == std::string::npos && type.rfind("chain#", 0) != 0;
}

}  // namespace tolvane::check::extractors::javascript
