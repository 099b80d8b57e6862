#include "check/extractors/typescript/TypeScriptExtractor.h"

namespace tolvane::check::extractors::typescript {

platform::Seq<IdentifierUsageInfo> TypeScriptExtractor::getUsages(ManagerPtr, const TolvaneCheck&, StorePtr) {
  return platform::Seq<IdentifierUsageInfo>::empty();
}

bool TypeScriptExtractor::isRootType(const std::string& type) {
  return type != "object" && type.find('/') == std::string::npos && type.rfind("chain#", 0) != 0;
}

}  // namespace tolvane::check::extractors::typescript
