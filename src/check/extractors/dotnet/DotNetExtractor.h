#pragma once

#include <string>
#include <vector>

#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors::dotnet {

// The C# usage extractor. C# has no grammar here: each .cs file is read as text and
// matched line by line with a few fixed line patterns (using directives,
// declarations, constructions, calls). Each file is read once for the run. A call rule's
// pattern also reads the call's expression past its line and the pipelines it passes by name.
class DotNetExtractor : public TypeUsageExtractor {
 public:
  DotNetExtractor();

  platform::Seq<IdentifierUsageInfo> getUsages(ManagerPtr manager, const TolvaneCheck& rule,
                                               StorePtr store) override;
  std::string language() const override { return "dotnet"; }
  platform::Seq<RawUsage> observeAllCalls(ManagerPtr manager, StorePtr store) override;

  // All usages of one file for one rule, found at once. Throws when the file cannot be
  // read or a match fails; the caller contains that per file.
  static std::vector<IdentifierUsageInfo> extractFile(const std::string& path, const TolvaneCheck& rule,
                                                      const CaptureStore& store, const std::string& ruleType,
                                                      const std::string& simpleName, const std::string& nameSpace);

  // Every member access or call of one file, found at once; same failure contract.
  static std::vector<RawUsage> observeCallsInFile(const std::string& path, const CaptureStore& store);

  // The file's lines: a line ends at "\n", "\r" or "\r\n"; a terminator at the very end
  // starts no further line.
  static std::vector<std::string> splitLines(const std::string& text);
};

}  // namespace tolvane::check::extractors::dotnet
