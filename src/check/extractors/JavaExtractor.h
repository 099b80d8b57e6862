/*
 * Ties the language name "java" to a getUsages override, so that callers can work through the
 * TypeUsageExtractor interface alone.
 */
#pragma once

#include <string>

#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors {

// The usage extractor of "java".
class JavaExtractor : public TypeUsageExtractor {
 public:
  platform::Seq<IdentifierUsageInfo> getUsages(ManagerPtr manager, const TolvaneCheck& rule, StorePtr store) override;
  std::string language() const override { return "java"; }
};

}  // namespace tolvane::check::extractors
