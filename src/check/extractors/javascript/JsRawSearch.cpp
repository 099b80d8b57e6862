// Rules whose pattern is plain text, answered from the files' text without parsing.
#include "check/extractors/SyntheticContext.h"
#include "check/extractors/javascript/JsState.h"
#include "check/managers/ProjectManager.h"
#include "check/platform/Utf.h"

namespace tolvane::check::extractors::javascript {

using JS = JavaScriptExtractor;

namespace {

// Whatever the read gave is kept under the path, so later rules ask the same string. The reference
// holds only while the cache keeps the entry.
const std::string& textOf(const std::string& path) {
  auto& cache = state().contentsCache;
  auto it = cache.find(path);
  if (it == cache.end()) it = cache.emplace(path, ParserUtils::readOrWarn(path)).first;
  return it->second;
}

// Asks the cheap questions first, on the raw text and the kept grams, and builds the code view
// only for a file that passes them.
std::vector<IdentifierUsageInfo> hitsOfFile(const std::string& path, const TolvaneCheck& rule,
                                            const std::string& packageName, const std::string& type,
                                            const std::string& pattern) {
  const std::string& text = textOf(path);
  if (rule.fileGate() && text.find(*rule.fileGate()) == std::string::npos) return {};
  // A type of "object" or one with a slash is searched even where the package is not mentioned.
  // Any other needs the package name somewhere in the text, a comment included.
  if (type != "object" && type.find('/') == std::string::npos && text.find(packageName) == std::string::npos) {
    return {};
  }
  const std::u16string needle = platform::toUtf16(pattern);
  // A file whose skeleton lacks the literal needs no search. Only the skeleton's grams are
  // kept: where they let the literal pass, the skeleton is made again and asked.
  auto& skeletons = state().rawSearchSkeletons;
  auto skeleton = skeletons.find(path);
  if (skeleton != skeletons.end()) {
    const std::optional<std::string> key = skeletonKey(needle);
    if (key && !skeleton->second.mayContain(*key)) return {};
  }
  const std::u16string units = platform::toUtf16(text);
  // Only the occurrences that stand for code: a word in a string, a switch label, an option
  // turned off and the like are left out.
  const JS::CodeView view = JS::codeViewOf(units);
  const std::string made = skeletonOf(view);
  // Stored before the literal is tested, so a file that lacks this one can still answer the next
  // literal from its grams.
  if (skeleton == skeletons.end()) skeletons.emplace(path, TextGrams(made));
  if (!skeletonMayHold(made, needle)) return {};
  // The set drops duplicates and sorts the places, which the loop below needs: its cursor only
  // moves forward, counting each newline once for all hits.
  std::set<std::int32_t> hits;
  for (std::size_t start : LiteralUse(view).uses(needle, LiteralUse::Options{})) hits.insert(view.origins[start]);
  std::vector<IdentifierUsageInfo> out;
  std::size_t cursor = 0;
  std::int32_t lines = 0;
  std::size_t lineStart = 0;
  const auto length = static_cast<std::int32_t>(needle.size());
  for (std::int32_t hit : hits) {
    const auto h = static_cast<std::size_t>(hit);
    for (; cursor < h; ++cursor) {
      if (units[cursor] == u'\n') {
        ++lines;
        lineStart = cursor + 1;
      }
    }
    const std::int32_t startLine = lines + 1;
    const auto startColumn = static_cast<std::int32_t>(h - lineStart);
    const std::int32_t last = hit + length - 1;
    std::int32_t endLine = startLine;
    std::int32_t endColumn = startColumn + length - 1;
    // A newline within the stretch moves the end down: with hit 10, length 8 and a newline at 13,
    // last is 17 and endColumn becomes 17 - 14 = 3.
    for (std::int32_t j = hit; j < last && static_cast<std::size_t>(j) < units.size(); ++j) {
      if (units[static_cast<std::size_t>(j)] == u'\n') {
        ++endLine;
        endColumn = last - (j + 1);
      }
    }
    Node context = std::make_shared<SyntheticContext>(Text(pattern), startLine, startColumn, endLine, endColumn);
    out.emplace_back(Text(path), Identifier(Text(path), Text(type), std::nullopt, Node()), std::nullopt, context);
  }
  return out;
}

}  // namespace

// The lambdas capture copies, so they need none of this call's arguments should they run after it
// returned.
platform::Seq<IdentifierUsageInfo> JS::patternLeafTextSearch(ManagerPtr manager, const TolvaneCheck& rule,
                                                             const std::string& packageName, const std::string& type,
                                                             const std::string& pattern) {
  return manager->findSourceFiles(JS_EXTENSIONS()).flatMap([rule, packageName, type, pattern](const std::string& path) {
    return platform::Seq<IdentifierUsageInfo>::defer([rule, packageName, type, pattern, path]() {
      return platform::Seq<IdentifierUsageInfo>::of(hitsOfFile(path, rule, packageName, type, pattern));
    });
  });
}

JS::CodeView JS::codeViewOf(const std::u16string& text) { return extractors::codeViewOf(text); }

JS::CodeView JS::collapsedOf(const CodeView& view) { return extractors::collapsedOf(view); }

void JS::collectRawHits(const CodeView& view, const std::u16string& pattern, std::set<std::int32_t>& hits) {
  // An empty pattern has no last character to read and would be found at every index.
  if (pattern.empty()) return;
  const bool tail = TolvaneCheck::isIdentifierChar(pattern.back());
  for (std::size_t k = view.code.find(pattern); k != std::u16string::npos; k = view.code.find(pattern, k + 1)) {
    const std::size_t after = k + pattern.size();
    // A pattern ending in an identifier character must end the word too: find is taken in db.find(
    // but not in db.findOne(. What stands before it is not asked.
    if (tail && after < view.code.size() && TolvaneCheck::isIdentifierChar(view.code[after])) continue;
    hits.insert(view.origins[k]);
  }
}

}  // namespace tolvane::check::extractors::javascript
