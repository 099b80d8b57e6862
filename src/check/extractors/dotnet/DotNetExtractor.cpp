#include "check/extractors/dotnet/DotNetExtractor.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "check/extractors/ParserUtils.h"
#include "check/extractors/SourceLineUtils.h"
#include "check/extractors/dotnet/LinePatterns.h"
#include "check/extractors/dotnet/StatementIndex.h"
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

// The using directive and call-prefix patterns, compiled once for the process; the other
// line patterns are matched by hand (LinePatterns.h).
struct Patterns {
  Pattern usingDirective = Pattern::compile(R"re(using\s+([\w.]+)\s*;)re");
  Pattern callPrefix = Pattern::compile(R"re(([\w.<>\[\]]+)\.([\w]+))re");
};

const Patterns& patterns() {
  static const Patterns compiled;
  return compiled;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
bool endsWith(const std::string& text, const std::string& suffix) { return text.ends_with(suffix); }

// The text with each builder the driver's static Builders<T> hands out (Builders<T>.IndexKeys)
// written as the builder's own type (IndexKeysDefinitionBuilder<T>), which is how the type
// tests know it; other text is kept.
std::string withBuilderTypes(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> kBuilders[] = {
      {"IndexKeys", "IndexKeysDefinitionBuilder"}, {"Filter", "FilterDefinitionBuilder"},
      {"Projection", "ProjectionDefinitionBuilder"}, {"Sort", "SortDefinitionBuilder"},
      {"Update", "UpdateDefinitionBuilder"}};
  constexpr std::string_view kStatic = "Builders<";
  std::string out;
  std::size_t done = 0;
  for (std::size_t at = text.find(kStatic); at != std::string_view::npos; at = text.find(kStatic, at + 1)) {
    if (at > 0 && (std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_')) continue;
    std::size_t close = at + kStatic.size();
    for (int depth = 1; close < text.size() && depth > 0; ++close) {
      if (text[close] == '<') ++depth;
      if (text[close] == '>') --depth;
    }
    if (close >= text.size() || text[close] != '.') continue;
    for (const auto& [accessor, type] : kBuilders) {
      const std::size_t end = close + 1 + accessor.size();
      if (text.substr(close + 1, accessor.size()) != accessor) continue;
      if (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) continue;
      out.append(text.substr(done, at - done));
      out.append(type);
      out.append(text.substr(at + kStatic.size() - 1, close - (at + kStatic.size() - 1)));
      done = end;
      break;
    }
  }
  out.append(text.substr(done));
  return out;
}

// Whether the text names a builder of the type through Builders<T>.
bool namesBuilderOf(std::string_view text, const std::string& simpleName) {
  return text.find("Builders<") != std::string_view::npos && contains(withBuilderTypes(text), simpleName);
}

// Whether the line is skipped before any pattern is tried: blank or a line comment.
bool skippedLine(const std::string& trimmed) { return trimmed.empty() || trimmed.starts_with("//"); }

// The names of variables recorded with the rule type, with the one question the
// declaration typing asks of them: does any of them begin the initialiser? A trie
// answers it in the initialiser's length, however many names there are.
class RecordedNames {
 public:
  void add(const std::string& name) {
    if (!names_.insert(name).second) return;
    std::uint32_t state = 0;
    for (char c : name) {
      auto key = (std::uint64_t{state} << 8) | static_cast<unsigned char>(c);
      auto it = edges_.find(key);
      if (it == edges_.end()) {
        it = edges_.emplace(key, static_cast<std::uint32_t>(terminal_.size())).first;
        terminal_.push_back(false);
      }
      state = it->second;
    }
    terminal_[state] = true;
  }
  bool has(const std::string& name) const { return names_.count(name) != 0; }
  bool anyIsPrefixOf(std::string_view text) const {
    std::uint32_t state = 0;
    for (char c : text) {
      auto it = edges_.find((std::uint64_t{state} << 8) | static_cast<unsigned char>(c));
      if (it == edges_.end()) return false;
      state = it->second;
      if (terminal_[state]) return true;
    }
    return false;
  }

 private:
  std::unordered_set<std::string> names_;
  std::unordered_map<std::uint64_t, std::uint32_t> edges_;
  std::vector<bool> terminal_ = {false};
};

// Every rule reads the same files: each is read once for the run, and an unreadable one
// warns once and reads as empty.
std::shared_ptr<const std::string> fileText(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const std::string>> texts;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = texts.find(path);
    if (it != texts.end()) return it->second;
  }
  auto text = std::make_shared<const std::string>(ParserUtils::readOrWarn(path));
  std::lock_guard<std::mutex> guard(lock);
  return texts.emplace(path, std::move(text)).first->second;
}

std::vector<std::size_t> lineStarts(const std::string& text);

// A file's expressions and where its lines begin: one lexical pass for the run, whichever
// rules first need it. The text it reads is the one fileText keeps for the run.
struct Layout {
  explicit Layout(const std::string& text) : index(text), starts(lineStarts(text)) {}
  StatementIndex index;
  std::vector<std::size_t> starts;
};

std::shared_ptr<const Layout> fileLayout(const std::string& path, const std::string& text) {
  static std::mutex lock;
  static std::map<std::string, std::shared_ptr<const Layout>> layouts;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = layouts.find(path);
    if (it != layouts.end()) return it->second;
  }
  auto layout = std::make_shared<const Layout>(text);
  std::lock_guard<std::mutex> guard(lock);
  return layouts.emplace(path, std::move(layout)).first->second;
}

// Where each line of splitLines begins in the text.
std::vector<std::size_t> lineStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  std::size_t i = 0;
  while (i < text.size()) {
    starts.push_back(i);
    while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (i < text.size()) ++i;
  }
  return starts;
}

// A variable named alone: ASCII word characters, not led by a digit.
bool isPlainName(std::string_view text) {
  if (text.empty() || (text.front() >= '0' && text.front() <= '9')) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The variable an argument passes: the argument itself, or a named argument's value.
std::string passedName(std::string_view argument) {
  std::string passed = platform::trim(argument);
  std::size_t colon = passed.find(':');
  if (colon != std::string::npos && isPlainName(platform::trim(std::string_view(passed).substr(0, colon)))) {
    passed = platform::trim(std::string_view(passed).substr(colon + 1));
  }
  return isPlainName(passed) ? passed : std::string();
}

// What the pattern reads of one expression or value beyond the call's line: a chain or
// pipeline is far shorter, and deeply nested calls would otherwise each read the long
// expressions around them again. The cut falls where a character begins, so the pattern
// reads whole characters.
constexpr std::size_t kMostRead = 4 * 1024;

std::string readable(const StatementIndex& layout, std::string_view text, std::size_t begin, std::size_t end) {
  if (end - begin > kMostRead) {
    end = begin + kMostRead;
    while (end > begin && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  return layout.withoutComments(begin, end);
}

// A call rule's pattern also reads what the line patterns cannot see of the call: the rest
// of the expression it begins (a fluent chain, over lines), and the value last assigned
// before it to each plain variable it passes (a pipeline built first), both without their
// comments.
bool callReadsPattern(const StatementIndex& layout, std::string_view text, std::size_t start, std::size_t open,
                      const Text& pattern) {
  std::size_t end = layout.expressionEnd(start);
  if (TolvaneCheck::matchesOrContains(readable(layout, text, start, end), pattern)) return true;
  for (const StatementIndex::Span& argument : layout.arguments(open)) {
    std::string name = passedName(text.substr(argument.begin, argument.end - argument.begin));
    if (name.empty()) continue;
    auto value = layout.lastAssigned(name, start);
    if (!value) continue;
    const std::size_t begin = static_cast<std::size_t>(value->data() - text.data());
    if (TolvaneCheck::matchesOrContains(readable(layout, text, begin, begin + value->size()), pattern)) return true;
  }
  return false;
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
  std::shared_ptr<const std::string> read = fileText(path);
  const std::string& text = *read;
  if (!contains(text, simpleName) && !contains(text, nameSpace) && !store.contains(ruleType) &&
      ruleType != "object") {
    return found;
  }
  const Patterns& p = patterns();
  // Variables known to hold the rule type; the only type ever recorded is the rule type.
  RecordedNames typed;
  const Text& member = rule.objectMember();
  std::vector<std::string> lines = splitLines(text);
  // Taken when a line first holds a match that fits the rule.
  std::shared_ptr<const Layout> shape;
  const StatementIndex* layout = nullptr;
  const std::vector<std::size_t>* lineBegins = nullptr;
  const Text& pattern = rule.pattern();
  const bool patterned = pattern && !pattern->empty();
  // One line's matches that fit the rule, constructions first, before their columns are known.
  struct Candidate {
    std::string_view matched;
    std::string identifier;
    std::string member;
    std::optional<std::size_t> open;  // a call's "(" in the trimmed line
  };
  std::vector<Candidate> candidates;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::string& line = lines[index];
    auto lineNumber = static_cast<std::int32_t>(index + 1);
    std::string trimmed = platform::trim(line);
    if (skippedLine(trimmed)) continue;
    if (Matcher(p.usingDirective, trimmed).find()) continue;

    LineScanner scanner(trimmed);
    if (auto decl = scanner.declaration()) {
      auto declared = decl->group(trimmed, 1);
      std::string name(*decl->group(trimmed, 2));
      std::string_view init = *decl->group(trimmed, 3);
      if ((declared && (contains(std::string(*declared), simpleName) || *declared == ruleType)) ||
          init.find(simpleName) != std::string_view::npos || typed.anyIsPrefixOf(init) ||
          namesBuilderOf(init, simpleName)) {
        typed.add(name);
      }
    }

    candidates.clear();
    std::size_t from = 0;
    while (auto creation = scanner.nextConstruction(from)) {
      // A construction handed to another or set in its initialiser is made too: the search
      // goes on inside the outer one rather than after it.
      from = creation->groups[1]->end;
      std::string_view createdType = *creation->group(trimmed, 1);
      bool typeFits = createdType == simpleName || createdType == ruleType ||
                      (createdType.size() > simpleName.size() && createdType.ends_with(simpleName) &&
                       createdType[createdType.size() - simpleName.size() - 1] == '.');
      bool memberFits = !member || *member == simpleName || *member == "new";
      if (!typeFits || !memberFits) continue;
      candidates.push_back({creation->text(trimmed), simpleName, simpleName, std::nullopt});
    }

    from = 0;
    while (auto call = scanner.nextCall(from)) {
      // A call in the arguments of another is made too (CreateOne(new CreateIndexModel<T>(
      // Builders<T>.IndexKeys.Text(...)))): the search goes on inside the outer call.
      from = call->groups[3]->begin;
      std::string receiver(*call->group(trimmed, 1));
      std::string_view name = *call->group(trimmed, 2);
      std::string_view args = *call->group(trimmed, 3);
      const std::string& receiverType = typed.has(receiver) ? ruleType : receiver;
      bool typeFits = receiverType == ruleType || endsWith(receiverType, "." + simpleName) ||
                      contains(receiverType, simpleName) || receiver == simpleName || store.contains(receiverType) ||
                      namesBuilderOf(receiver, simpleName);
      if (!typeFits) continue;
      if (const Text& argumentType = rule.matchArgumentType()) {
        auto stored = store.get(argumentType);
        bool storedAny = stored && !stored->empty();
        if (!storedAny && args.find(*argumentType) == std::string_view::npos) continue;
      }
      if (member && *member != name) continue;
      candidates.push_back({call->text(trimmed), receiver, std::string(name), call->groups[3]->begin - 1});
    }
    if (candidates.empty()) continue;

    if (!shape) {
      shape = fileLayout(path, text);
      layout = &shape->index;
      lineBegins = &shape->starts;
    }
    const std::vector<std::size_t>& starts = *lineBegins;
    // Where the trimmed line begins in the text.
    std::size_t base = starts[index];
    while (static_cast<unsigned char>(text[base]) <= 0x20) ++base;
    auto startOf = [&](const Candidate& candidate) {
      return base + static_cast<std::size_t>(candidate.matched.data() - trimmed.data());
    };
    // A construction or call written in a string or a comment is not made or called.
    std::erase_if(candidates, [&](const Candidate& candidate) { return !layout->inCode(startOf(candidate)); });
    if (candidates.empty()) continue;

    // Each match is placed at the first occurrence of its text in the untrimmed line that
    // lies in code; one in a string or comment before it is not the match.
    std::vector<std::string_view> texts;
    for (const auto& candidate : candidates) texts.push_back(candidate.matched);
    std::vector<std::size_t> offsets = firstOccurrences(line, texts);
    platform::Utf16Index units(line);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      const std::size_t own = startOf(candidates[i]) - starts[index];
      while (offsets[i] < own && !layout->inCode(starts[index] + offsets[i])) {
        offsets[i] = line.find(candidates[i].matched, offsets[i] + 1);
      }
      std::string matchText(candidates[i].matched);
      auto column = static_cast<std::int32_t>(units.toUtf16(offsets[i]));
      auto stop = column + static_cast<std::int32_t>(platform::utf16Length(matchText));
      Node context = std::make_shared<SyntheticContext>(matchText, lineNumber, column, lineNumber, stop);
      IdentifierUsageInfo usage(path, Identifier(path, ruleType, candidates[i].identifier, context),
                                candidates[i].member, context);
      bool accepted = rule.test(usage);
      if (!accepted && patterned && candidates[i].open) {
        accepted = callReadsPattern(*layout, text, startOf(candidates[i]), base + *candidates[i].open, pattern);
      }
      if (accepted) found.push_back(usage);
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
    auto decl = LineScanner(trimmed).declaration();
    if (!decl) continue;
    auto declared = decl->group(trimmed, 1);
    std::string name(*decl->group(trimmed, 2));
    std::string init = platform::trim(std::string(*decl->group(trimmed, 3)));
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
