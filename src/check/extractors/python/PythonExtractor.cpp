#include "check/extractors/python/PythonExtractor.h"

namespace tolvane::check::extractors::python {

platform::Seq<IdentifierUsageInfo> PythonExtractor::getUsages(ManagerPtr, const TolvaneCheck&, StorePtr) {
  return platform::Seq<IdentifierUsageInfo>::empty();
}

}  // namespace tolvane::check::extractors::python
