/*
 * Ties the language name "dotnet" to a getUsages override, so that callers can hold the extractor
 * as a TypeUsageExtractor.
 */
#pragma once

#include <string>

#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors {

// The usage extractor of "dotnet".
class DotNetExtractor : public TypeUsageExtractor {
 public:
  platform::Seq<IdentifierUsageInfo> getUsages(ManagerPtr manager, const TolvaneCheck& rule, StorePtr store) override;
  std::string language() const override { return "dotnet"; }
};

}  // namespace tolvane::check::extractors
