/*
 * Yields an empty usage sequence whatever manager, check and store it is given.
 */
#include "check/extractors/PythonExtractor.h"

namespace tolvane::check::extractors {

platform::Seq<IdentifierUsageInfo> PythonExtractor::getUsages(ManagerPtr, const TolvaneCheck&, StorePtr) {
  return platform::Seq<IdentifierUsageInfo>::empty();
}

}  // namespace tolvane::check::extractors
