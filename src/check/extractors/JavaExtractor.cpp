/*
 * Returns an empty usage sequence whatever manager, rule or store it is given.
 */
#include "check/extractors/JavaExtractor.h"

namespace tolvane::check::extractors {

platform::Seq<IdentifierUsageInfo> JavaExtractor::getUsages(ManagerPtr, const TolvaneCheck&, StorePtr) {
  return platform::Seq<IdentifierUsageInfo>::empty();
}

}  // namespace tolvane::check::extractors
