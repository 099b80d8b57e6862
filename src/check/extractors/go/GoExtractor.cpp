#include "check/extractors/go/GoExtractor.h"

namespace tolvane::check::extractors::go {

platform::Seq<IdentifierUsageInfo> GoExtractor::getUsages(ManagerPtr, const TolvaneCheck&, StorePtr) {
  return platform::Seq<IdentifierUsageInfo>::empty();
}

}  // namespace tolvane::check::extractors::go
