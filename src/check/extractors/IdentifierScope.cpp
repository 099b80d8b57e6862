#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors {

// The scope rule reads Java parse-tree nodes; until a Java definition is seen every
// binding is project-wide.
IdentifierScope Identifier::getScope() const {
  return IdentifierScope::PROJECT;
}

}  // namespace tolvane::check::extractors
