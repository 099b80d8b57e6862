#include "check/Main.h"

// The optional passes. They do nothing yet; each will read its options from the
// command object and leave the findings and the exit code alone.

namespace tolvane::check {

void Main::runEventEmitterPass(const StorePtr&) {}

void Main::runCortexPass(const StorePtr&, const Findings&) {}

void Main::runCortexTrain() {}

}  // namespace tolvane::check
