#pragma once

#include <string>

#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors::go {

// The usage extractor of "go": textual matching over the parse tree, one file at a
// time, with a binding table of imports, variables and parameters per file and rule.
class GoExtractor : public TypeUsageExtractor {
 public:
  platform::Seq<IdentifierUsageInfo> getUsages(ManagerPtr manager, const TolvaneCheck& rule, StorePtr store) override;
  std::string language() const override { return "go"; }
  // One "file" event per file, then one per statement, file-level declaration, function
  // and import declaration, in pre-order.
  platform::Seq<CodeEvent> emitEvents(ManagerPtr manager, StorePtr store) override;
  // One observed call per call site, receivers typed by imports and by stored matches of
  // the same file.
  platform::Seq<RawUsage> observeAllCalls(ManagerPtr manager, StorePtr store) override;

  // The names a rule type is known by: the text after its last "/" (trailing ones
  // dropped), and of that the text after its last "." (trailing ones dropped).
  // Throws IllegalArgumentException when nothing is left of either.
  struct TypeNames {
    std::string lastSegment;
    std::string simpleName;
  };
  static TypeNames typeNames(const std::string& type);

  // "*" and "&" removed, then trimmed.
  static std::string cleanReceiver(const std::string& receiver);
  // One enclosing "(" ... ")" pair removed, unmatched.
  static std::string stripParens(const std::string& text);
  // The first and last characters removed when the first is a double quote or backquote.
  static std::string stripQuotes(const std::string& text);
  // The longest prefix of letters, digits and "_".
  static std::string leadingWord(const std::string& text);
};

}  // namespace tolvane::check::extractors::go
