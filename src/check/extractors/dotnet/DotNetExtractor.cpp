#include "check/extractors/dotnet/DotNetExtractor.h"

#include <map>
#include <set>

#include "check/extractors/ParserUtils.h"
#include "check/extractors/SourceLineUtils.h"
#include "check/extractors/SyntheticContext.h"
#include "check/managers/ProjectManager.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/Regex.h"
#include "check/platform/Utf.h"
#include "check/vsa/VsaEncoder.h"

namespace tolvane::check::extractors::dotnet {

namespace {

using platform::Matcher;
using platform::Pattern;

// The line patterns, compiled once for the process.
struct Patterns {
  Pattern usingDirective = Pattern::compile(R"re(using\s+([\w.]+)\s*;)re");
  Pattern call = Pattern::compile(R"re(([\w.<>\[\]]+)\.([\w]+)(?:<[^>]*>)?\s*\(([^)]*)\))re");
  Pattern construction = Pattern::compile(R"re(new\s+([\w.<>\[\]]+)\s*(?:\(([^)]*)\))?\s*(?:\{([^}]*)\})?)re");
  Pattern varDecl = Pattern::compile(R"re((?:var|([\w.<>\[\]]+))\s+([\w]+)\s*=\s*(.+))re");
  Pattern callPrefix = Pattern::compile(R"re(([\w.<>\[\]]+)\.([\w]+))re");
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool startsWith(const std::string& text, const std::string& prefix) { return text.starts_with(prefix); }
bool endsWith(const std::string& text, const std::string& suffix) { return text.ends_with(suffix); }

std::string groupText(const Matcher& m, int group) {
  auto g = m.group(group);
  return g ? std::string(*g) : std::string();
}

// Whether the line is skipped before any pattern is tried: blank or a line comment.
bool skippedLine(const std::string& trimmed) { return trimmed.empty() || trimmed.starts_with("//"); }

// The match's node: its text, on the line, from the first occurrence of that text in
// the untrimmed line, in UTF-16 units.
Node contextAt(const std::string& line, std::int32_t lineNumber, const std::string& matchText) {
  std::size_t at = line.find(matchText);
  if (at == std::string::npos) at = 0;
  auto column = static_cast<std::int32_t>(platform::utf16Length(std::string_view(line).substr(0, at)));
  auto stop = column + static_cast<std::int32_t>(platform::utf16Length(matchText));
  return std::make_shared<SyntheticContext>(matchText, lineNumber, column, lineNumber, stop);
}

// Runs one file's step, turning a failure into the per-file warning and no results.
template <class T, class Step>
std::vector<T> containedFile(const std::string& path, Step step) {
  try {
    return step();
  } catch (...) {
    auto failure = std::current_exception();
    if (platform::isFatal(failure)) throw;
    ParserUtils::warnExtractionFailed(path, failure);
    return {};
  }
}

}  // namespace

DotNetExtractor::DotNetExtractor() { patterns(); }

std::vector<std::string> DotNetExtractor::splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

platform::Seq<IdentifierUsageInfo> DotNetExtractor::getUsages(ManagerPtr manager, const TolvaneCheck& rule,
                                                              StorePtr store) {
  if (!rule.objectType()) return platform::Seq<IdentifierUsageInfo>::empty();
  std::string ruleType = *rule.objectType();
  std::vector<std::string> segments = platform::splitLiteral(ruleType, ".");
  if (ruleType.empty()) segments = {""};
  // A type made only of dots has no segment: the query fails here, and with it the scan.
  std::string nameSpace = ParserUtils::getPackageName(segments);
  std::string simpleName = segments.back();
  return manager->findSourceFiles({".cs"}).flatMap(
      [rule, store, ruleType, simpleName, nameSpace](const std::string& path) {
        return platform::Seq<IdentifierUsageInfo>::of(containedFile<IdentifierUsageInfo>(path, [&]() {
          return extractFile(path, rule, *store, ruleType, simpleName, nameSpace);
        }));
      });
}

std::vector<IdentifierUsageInfo> DotNetExtractor::extractFile(const std::string& path, const TolvaneCheck& rule,
                                                              const CaptureStore& store, const std::string& ruleType,
                                                              const std::string& simpleName,
                                                              const std::string& nameSpace) {
  std::vector<IdentifierUsageInfo> found;
  std::string text = ParserUtils::readLenient(path);
  if (!contains(text, simpleName) && !contains(text, nameSpace) && !store.contains(ruleType) &&
      ruleType != "object") {
    return found;
  }
  const Patterns& p = patterns();
  // Variables known to hold the rule type; the only type ever recorded is the rule type.
  std::map<std::string, std::string> typed;
  const Text& member = rule.objectMember();
  std::vector<std::string> lines = splitLines(text);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string& line = lines[index];
    auto lineNumber = static_cast<std::int32_t>(index + 1);
    std::string trimmed = platform::trim(line);
    if (skippedLine(trimmed)) continue;
    if (Matcher(p.usingDirective, trimmed).find()) continue;

    Matcher decl(p.varDecl, trimmed);
    if (decl.find()) {
      auto declared = decl.group(1);
      std::string name = groupText(decl, 2);
      std::string init = groupText(decl, 3);
      if (declared && (contains(std::string(*declared), simpleName) || *declared == ruleType)) {
        typed[name] = ruleType;
      } else if (contains(init, simpleName)) {
        typed[name] = ruleType;
      } else {
        for (const auto& [known, knownType] : typed) {
          if (startsWith(init, known)) {
            typed[name] = knownType;
            break;
          }
        }
      }
    }

    Matcher creation(p.construction, trimmed);
    while (creation.find()) {
      std::string createdType = groupText(creation, 1);
      bool typeFits = createdType == simpleName || createdType == ruleType || endsWith(createdType, "." + simpleName);
      bool memberFits = !member || *member == simpleName || *member == "new";
      if (!typeFits || !memberFits) continue;
      Node context = contextAt(line, lineNumber, groupText(creation, 0));
      IdentifierUsageInfo usage(path, Identifier(path, ruleType, simpleName, context), simpleName, context);
      if (rule.test(usage)) found.push_back(usage);
    }

    Matcher call(p.call, trimmed);
    while (call.find()) {
      std::string receiver = groupText(call, 1);
      std::string name = groupText(call, 2);
      std::string args = groupText(call, 3);
      auto known = typed.find(receiver);
      std::string receiverType = known != typed.end() ? known->second : receiver;
      bool typeFits = receiverType == ruleType || endsWith(receiverType, "." + simpleName) ||
                      contains(receiverType, simpleName) || receiver == simpleName || store.contains(receiverType);
      if (!typeFits) continue;
      if (const Text& argumentType = rule.matchArgumentType()) {
        auto stored = store.get(argumentType);
        bool storedAny = stored && !stored->empty();
        if (!storedAny && !contains(args, *argumentType)) continue;
      }
      if (member && *member != name) continue;
      Node context = contextAt(line, lineNumber, groupText(call, 0));
      IdentifierUsageInfo usage(path, Identifier(path, ruleType, receiver, context), name, context);
      if (rule.test(usage)) found.push_back(usage);
    }
  }
  return found;
}

platform::Seq<RawUsage> DotNetExtractor::observeAllCalls(ManagerPtr manager, StorePtr store) {
  return manager->findSourceFiles({".cs"}).flatMap([store](const std::string& path) {
    return platform::Seq<RawUsage>::of(
        containedFile<RawUsage>(path, [&]() { return observeCallsInFile(path, *store); }));
  });
}

std::vector<RawUsage> DotNetExtractor::observeCallsInFile(const std::string& path, const CaptureStore& store) {
  std::string text = ParserUtils::readLenient(path);
  const Patterns& p = patterns();
  std::set<std::int32_t> usingLines;
  // Variable name to the stored type name it was found to hold.
  std::map<std::string, Text> typed;
  std::vector<std::string> lines = splitLines(text);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    auto lineNumber = static_cast<std::int32_t>(index + 1);
    std::string trimmed = platform::trim(lines[index]);
    if (skippedLine(trimmed)) continue;
    if (Matcher(p.usingDirective, trimmed).find()) {
      usingLines.insert(lineNumber);
      continue;
    }
    Matcher decl(p.varDecl, trimmed);
    if (!decl.find()) continue;
    auto declared = decl.group(1);
    std::string name = groupText(decl, 2);
    std::string init = platform::trim(groupText(decl, 3));
    if (declared && store.contains(std::string(*declared))) typed[name] = std::string(*declared);
    for (const Text& key : store.keys()) {
      auto list = store.get(key);
      if (!list) continue;
      MatchList matches = *list;  // lists may grow while read
      for (const CheckMatch& stored : matches) {
        const IdentifierUsageInfo& usage = stored.match;
        if (usage.sourceFile() != path || !usage.context()) continue;
        std::string storedText = ParserUtils::text(usage.context());
        if (!storedText.empty() && contains(init, storedText)) typed[name] = key;
      }
    }
  }

  std::vector<RawUsage> observed;
  for (const auto& region : SourceLineUtils::findCalls(text, p.callPrefix)) {
    if (usingLines.count(region.startLine)) continue;
    auto known = typed.find(region.receiver);
    Text receiverType = known != typed.end() ? known->second : Text(region.receiver);
    std::vector<Text> args(region.args.begin(), region.args.end());
    observed.push_back(RawUsage{path, region.startLine, region.startCol, region.fullText, region.member,
                                vsa::VsaEncoder::encodeMethodInvocation(receiverType, Text(region.member), args)});
  }
  return observed;
}

}  // namespace tolvane::check::extractors::dotnet
