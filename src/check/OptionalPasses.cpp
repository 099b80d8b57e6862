#include "check/Main.h"

// The optional passes. They do nothing yet; each will read its options from the
// command object and leave the findings and the exit code alone.

namespace tolvane::check {

void Main::runHeuristicPass(const RuleSource&, const StorePtr&, const Findings&) {}

void Main::runLearnPass(const RuleSource&, const StorePtr&, const Findings&) {}

}  // namespace tolvane::check
