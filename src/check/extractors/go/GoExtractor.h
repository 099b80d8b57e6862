#pragma once

#include <string>

#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors::go {

// The usage extractor of "go".
class GoExtractor : public TypeUsageExtractor {
 public:
  platform::Seq<IdentifierUsageInfo> getUsages(ManagerPtr manager, const TolvaneCheck& rule, StorePtr store) override;
  std::string language() const override { return "go"; }
};

}  // namespace tolvane::check::extractors::go
