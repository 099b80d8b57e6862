#pragma once

#include <string>

#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors::python {

// The usage extractor of "python".
class PythonExtractor : public TypeUsageExtractor {
 public:
  platform::Seq<IdentifierUsageInfo> getUsages(ManagerPtr manager, const TolvaneCheck& rule, StorePtr store) override;
  std::string language() const override { return "python"; }
};

}  // namespace tolvane::check::extractors::python
