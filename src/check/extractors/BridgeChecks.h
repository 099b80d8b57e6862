#pragma once

#include <functional>
#include <string>

#include "check/extractors/UsageModel.h"
#include "check/platform/Seq.h"
#include "check/violations/TolvaneCheck.h"

namespace tolvane::check::extractors {

// The JavaScript and TypeScript export bridges run the rules they derive from an export
// over the importing files: the exact pass again, which sits above the extractors. The
// driver installs it when it sets the run's rule source.
//
// The runner takes the derived rules, the language whose rule files the run's rule source
// gives, the manager, the extractor (none: the one registered for the language) and the
// capture store.
using BridgeChecks = std::function<platform::Seq<CheckMatch>(platform::Seq<violations::TolvaneCheck> rules,
                                                             const std::string& language, ManagerPtr manager,
                                                             TypeUsageExtractor* extractor, StorePtr store)>;

void setBridgeChecks(BridgeChecks checks);

// Runs the installed checks; without any, calling them fails as an empty function does.
platform::Seq<CheckMatch> runBridgeChecks(platform::Seq<violations::TolvaneCheck> rules, const std::string& language,
                                          ManagerPtr manager, TypeUsageExtractor* extractor, StorePtr store);

}  // namespace tolvane::check::extractors
