/*
 * Gives an empty sequence for any rule, without touching the manager or the store.
 */
#include "check/extractors/GoExtractor.h"

namespace tolvane::check::extractors {

platform::Seq<IdentifierUsageInfo> GoExtractor::getUsages(ManagerPtr, const TolvaneCheck&, StorePtr) {
  return platform::Seq<IdentifierUsageInfo>::empty();
}

}  // namespace tolvane::check::extractors
