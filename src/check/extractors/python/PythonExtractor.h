#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "check/extractors/UsageModel.h"

namespace tolvane::check::extractors::python {

// The usage extractor of "python": textual matching over the parse tree with a binding
// table of imports and assignments per file and rule, and for object rules a scan of
// the file's lines for the rule's pattern.
class PythonExtractor : public TypeUsageExtractor {
 public:
  platform::Seq<IdentifierUsageInfo> getUsages(ManagerPtr manager, const TolvaneCheck& rule, StorePtr store) override;
  std::string language() const override { return "python"; }
  // One "file" event per file, then one per statement, nested ones included, in pre-order.
  platform::Seq<CodeEvent> emitEvents(ManagerPtr manager, StorePtr store) override;
  // One observed access per attribute access, with its call; receivers typed by imports
  // and by stored matches of the same file.
  platform::Seq<RawUsage> observeAllCalls(ManagerPtr manager, StorePtr store) override;

  // The names an import statement binds, written as in the file and trimmed, in order;
  // a later pair of the same name replaces an earlier one.
  static std::vector<std::pair<std::string, std::string>> importBindings(const std::string& written);

  // The leading letters, digits and "_" of a text, or the whole text when it has none.
  static std::string leadingWord(const std::string& text);

  // Column spans [start, end) by line from 1; kRestOfLine ends a span at the line's end.
  static constexpr std::int32_t kRestOfLine = 2147483647;
  using Span = std::pair<std::int32_t, std::int32_t>;
  using SpansByLine = std::map<std::int32_t, std::vector<Span>>;
  // What the line scan leaves out: strings and comments, which are no code, and the
  // parameter lists of functions and lambdas, whose names and defaults are no use.
  struct FileSpans {
    SpansByLine nonCode;
    SpansByLine parameters;
  };
  // The spans of a file, made by one token pass the first time the path is asked for.
  static const FileSpans& spansOf(const std::string& path, const std::string& text);
  static const SpansByLine& nonCodeSpansByLine(const std::string& path, const std::string& text) {
    return spansOf(path, text).nonCode;
  }
  static bool fullyInsideNonCodeSpan(const std::vector<Span>* spans, std::int32_t start, std::int32_t end);

  // The line scan of an object rule: one usage per line at most, in line order.
  static void collectObjectPattern(const std::string& path, const std::string& text, const TolvaneCheck& rule,
                                   const std::string& type, std::vector<IdentifierUsageInfo>& out);
};

}  // namespace tolvane::check::extractors::python
