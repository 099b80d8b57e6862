#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "check/extractors/UsageModel.h"
#include "check/platform/Seq.h"
#include "check/run/Main.h"
#include "check/vsa/HyperVector.h"
#include "check/vsa/LabelStore.h"

// What the heuristic and learn passes share: the label exemplars, the places of the
// exact findings and the observed calls.
namespace tolvane::check::passes {

// Each label's vector to the supported list or the unsupported list, in file order.
void addLabelExemplars(const std::vector<vsa::LabelStore::Label>& labels, std::vector<vsa::HyperVector>& supported,
                       std::vector<vsa::HyperVector>& unsupported);

// The location keys of the findings: each usage's file and the line of its node's first token.
std::unordered_set<std::string> findingLocations(const run::Main::Findings& findings);

// Every call that the extractors observe, project manager by manager (discovered anew)
// and language by language, as they produce them.
platform::Seq<extractors::RawUsage> observedCalls(const run::Main::StorePtr& store);

// The `--labels` value as a path: separators collapsed, no trailing separator.
std::string labelPath(const std::string& path);

}  // namespace tolvane::check::passes
