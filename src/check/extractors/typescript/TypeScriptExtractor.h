#pragma once

#include <string>

#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors::typescript {

// The usage extractor of "typescript".
class TypeScriptExtractor : public TypeUsageExtractor {
 public:
  platform::Seq<IdentifierUsageInfo> getUsages(ManagerPtr manager, const TolvaneCheck& rule, StorePtr store) override;
  std::string language() const override { return "typescript"; }

  // Whether a rule's type names a driver type: not "object", no "/" in it, and not
  // the internal type of a member chain.
  static bool isRootType(const std::string& type);
};

}  // namespace tolvane::check::extractors::typescript
