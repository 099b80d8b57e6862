/*
 * Answers a usage request with an empty sequence, leaving manager, rule and store unread.
 */
#include "check/extractors/DotNetExtractor.h"

namespace tolvane::check::extractors {

platform::Seq<IdentifierUsageInfo> DotNetExtractor::getUsages(ManagerPtr, const TolvaneCheck&, StorePtr) {
  return platform::Seq<IdentifierUsageInfo>::empty();
}

}  // namespace tolvane::check::extractors
