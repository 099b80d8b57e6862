// The entry, the per-file road and the argument-type filter.
#include "check/extractors/typescript/TypeScriptExtractor.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "check/extractors/ImportersIndex.h"
#include "check/extractors/LiteralUse.h"
#include "check/extractors/ParserUtils.h"
#include "check/extractors/typescript/TsState.h"
#include "check/managers/ProjectManager.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

const platform::Pattern& literalOnly() {
  static const platform::Pattern pattern = platform::Pattern::compile("[A-Za-z0-9_ \\t:,'\"=<>!@%&;/]*");
  return pattern;
}

std::string removeAll(std::string_view text, const char* regex, std::string_view replacement) {
  static std::unordered_map<std::string, platform::Pattern> compiled;
  auto found = compiled.find(regex);
  if (found == compiled.end()) found = compiled.emplace(regex, platform::Pattern::compile(regex)).first;
  platform::Matcher matcher(found->second, text);
  return matcher.replaceAll(replacement);
}

// The literal occurs in the text as the rule test finds plain text: followed by a character
// that ends a name, unless the literal itself ends in one.
bool occurs(std::u16string_view text, std::u16string_view literal) {
  const bool tail = TolvaneCheck::isIdentifierChar(literal.back());
  for (std::size_t k = text.find(literal); k != std::u16string_view::npos; k = text.find(literal, k + 1)) {
    const std::size_t after = k + literal.size();
    if (!tail || after == text.size() || !TolvaneCheck::isIdentifierChar(text[after])) return true;
  }
  return false;
}

// What a warm walk of a file reads besides the tree: its stored matches' places and names,
// the stored type and the type of a chased value.
std::string warmWalkKey(const std::string& file, const std::string& storedType, const Text& fallbackType,
                        const MatchList& stored) {
  std::string key = file + "|" + storedType + "|" + (fallbackType ? *fallbackType : std::string("\x01"));
  for (const CheckMatch& match : stored) {
    const IdentifierUsageInfo& usage = match.match;
    key += usage.sourceFile() == file ? "|+" : "|-";
    if (const Node& context = usage.context()) {
      if (context->getStart() && context->getStop()) {
        key += std::to_string(context->getStart()->getLine()) + ":" +
               std::to_string(context->getStart()->getCharPositionInLine()) + "-" +
               std::to_string(context->getStop()->getLine()) + ":" +
               std::to_string(context->getStop()->getCharPositionInLine());
      }
    }
    const Text name = usage.identifier() ? usage.identifier()->identifier() : Text();
    key += name ? "=" + *name : std::string("\x01");
  }
  return key;
}

// The index of one manager's .ts files. A file's imports are known once its text is read, its
// tree parsed and its import sites found; none of those is ever replaced.
struct ScriptImporters {
  std::weak_ptr<managers::ProjectManager> manager;
  ImportersIndex index;
};

std::optional<std::vector<std::string>> knownImports(const std::string& path) {
  if (!state().contentsCache.count(path) || !TypeScriptExtractor::parsedBefore(path)) return std::nullopt;
  auto sites = state().importSitesCache.find(path);
  if (sites == state().importSitesCache.end()) return std::nullopt;
  return sites->second;
}

// The manager's index; null when its files cannot be listed or walked by index.
std::shared_ptr<ScriptImporters> importersOf(const ManagerPtr& manager) {
  static std::vector<std::shared_ptr<ScriptImporters>> listings;
  return listingOf(listings, manager, {".ts"}, [&](std::vector<std::string> files) {
    return ScriptImporters{manager, ImportersIndex(std::move(files), knownImports)};
  });
}

}  // namespace

namespace detail {

bool holdsLiteralUse(const IdentifierUsageInfo& usage, const LiteralSite* site, std::string_view utf8,
                     std::u16string_view literal) {
  if (!usage.context()) return false;
  if (site && site->kind != LiteralSite::Kind::kNone) {
    LiteralUse::Options options;
    switch (site->kind) {
      case LiteralSite::Kind::kArgumentString: {
        const std::uint32_t from = site->callStartByte;
        const std::u16string text = platform::toUtf16(utf8.substr(from, site->endByte - from));
        const auto offset =
            static_cast<std::int32_t>(platform::toUtf16(utf8.substr(from, site->startByte - from)).size());
        const CodeView view = codeViewOf(text);
        for (std::size_t start : LiteralUse(view).uses(literal, options)) {
          if (view.origins[start] >= offset) return true;
        }
        return false;
      }
      case LiteralSite::Kind::kConstruction:
        options.strings = false;  // its strings are candidates of their own
        break;
      default:
        break;
    }
    return LiteralUse::anyUse(platform::toUtf16(TreeSitterUtils::text(utf8, site->startByte, site->endByte)),
                              literal, options);
  }
  // The rule test falls back to the definition when the context does not hold the literal.
  const LiteralUse::Options canonical{false, true};
  const std::u16string text = platform::toUtf16(usage.context()->getText());
  if (occurs(text, literal)) return LiteralUse::anyUse(text, literal, canonical);
  const Node definition = usage.identifier() ? usage.identifier()->definition() : Node();
  return definition && LiteralUse::anyUse(platform::toUtf16(definition->getText()), literal, canonical);
}

}  // namespace detail

TypeScriptExtractor::TypeSplit TypeScriptExtractor::splitType(const std::string& type) {
  // A module-path type of the export bridge ("src/reports.service.*") keeps its dots.
  if (type.find('/') != std::string::npos && type.size() >= 2 && type.compare(type.size() - 2, 2, ".*") == 0) {
    return {type.substr(0, type.size() - 2), "*"};
  }
  std::vector<std::string> segments = platform::splitLiteral(type, ".");
  if (segments.empty()) throw platform::illegalArgument("rule type \"" + type + "\" has no segments");
  return {segments.front(), segments.back()};
}

bool TypeScriptExtractor::isRootType(const std::string& type, const std::string& packageText) {
  if (type == "object" || contains(type, "/") || type.rfind("chain#", 0) == 0) return false;
  return !packageText.empty();
}

bool TypeScriptExtractor::isLiteralSemanticsOnly(const Text& pattern) {
  if (!pattern || pattern->empty()) return false;
  if (literalOnly().matches(*pattern)) return true;
  return pattern->front() == '$' && pattern->back() != '$' && literalOnly().matches(std::string_view(*pattern).substr(1));
}

std::string TypeScriptExtractor::withoutWhitespace(std::string_view text) { return removeAll(text, "\\s+", ""); }

std::string TypeScriptExtractor::withoutComments(std::string_view text) {
  std::string blockless = removeAll(text, "/\\*[^*]*\\*+(?:[^/*][^*]*\\*+)*/", " ");
  std::string lineless = removeAll(blockless, "//[^\\n]*", " ");
  return removeAll(lineless, "\\s+", "");
}

TypeScriptExtractor::Seq TypeScriptExtractor::getUsages(ManagerPtr manager, const TolvaneCheck& rule, StorePtr store) {
  if (!rule.objectType()) return Seq::empty();
  const std::string type = *rule.objectType();
  const TypeSplit split = splitType(type);
  if (isRootType(type, split.packageText) && !store->contains(split.simpleType)) {
    ensureCrossFileRootSeeds(manager, type, split.packageText, split.simpleType, store);
  }
  const bool warm = store->contains(split.simpleType);
  auto walk = std::make_shared<StoredMatchWalk>(store, split.simpleType);
  auto listed = std::make_shared<std::vector<std::string>>();
  auto perFile = [manager, rule, store, type, split, walk](const std::string& file) {
    // One file's failure ends that file's usages alone.
    return ParserUtils::containedPerFile(
        Seq::defer([manager, rule, store, type, split, file, walk]() {
          return extractFromFile(manager, file, rule, type, split.simpleType, split.packageText, store, *walk)
              .filter([rule](const IdentifierUsageInfo& usage) { return rule.test(usage); });
        }),
        file);
  };
  // A rule on a module's exports that starts cold tests a file it has parsed by its import
  // sites alone, as long as the store does not hold the rule's simple type (such a type is
  // never seeded across files: only root types are).
  std::shared_ptr<ScriptImporters> importers;
  if (!warm && contains(type, "/") && !rule.pattern() && !rule.fileGate()) importers = importersOf(manager);
  platform::Seq<std::string> files =
      importers ? platform::Seq<std::string>([importers, store, split, at = std::size_t{0}]() mutable
                                                 -> std::optional<std::string> {
        const std::vector<std::string>& all = importers->index.files();
        if (at >= all.size()) return std::nullopt;
        const std::size_t next = store->contains(split.simpleType)
                                     ? at
                                     : importers->index.next(at, split.packageText, compiledPackage(split.packageText));
        if (next >= all.size()) {
          at = all.size();
          return std::nullopt;
        }
        at = next + 1;
        return all[next];
      })
                : manager->findSourceFiles({".ts"});
  Seq walked = files.flatMap([listed, perFile](const std::string& file) {
    listed->push_back(file);
    return perFile(file);
  });
  if (!warm) return walked;
  // Matches the bridge stored, while the walk ran, for files it had passed are taken in
  // further rounds, in the files' order.
  return walked.concat(StoredMatchWalk::rounds<IdentifierUsageInfo>(walk, listed, perFile));
}

TypeScriptExtractor::Seq TypeScriptExtractor::extractFromFile(ManagerPtr manager, const std::string& file,
                                                              const TolvaneCheck& rule, const std::string& type,
                                                              const std::string& simpleType,
                                                              const std::string& packageText, StorePtr store,
                                                              StoredMatchWalk& walk) {
  const bool warm = store->contains(simpleType);
  MatchList stored;
  std::string warmKey;
  if (warm) {
    stored = walk.take(file);
    if (stored.empty()) return Seq::empty();
    warmKey = warmWalkKey(file, simpleType, rule.storeAsType(), stored);
    // A member the file never spells is found by no use of it; only a chase's first export
    // of a binding reaches past the file. Once every export its chases check is marked, the
    // walk finds nothing, and the file is not parsed for it.
    const Text& member = rule.objectMember();
    auto known = state().warmMarkers.find(warmKey);
    if (member && !member->empty() && known != state().warmMarkers.end() &&
        contents(file).find(*member) == std::string::npos &&
        std::all_of(known->second.begin(), known->second.end(),
                    [&store](const std::string& marker) { return store->contains(marker); })) {
      return Seq::empty();
    }
  } else {
    const std::string& text = contents(file);
    if (rule.fileGate() && !contains(text, *rule.fileGate())) return Seq::empty();
    const bool seeded = !crossFileRootSeeds(file, type, store).empty();
    const bool noPackageTest = seeded || type == "object" || contains(type, "/");
    if (!noPackageTest && !contains(text, packageText)) return Seq::empty();
    if (isLiteralSemanticsOnly(rule.pattern())) {
      const std::string& literal = *rule.pattern();
      bool found = contains(text, literal);
      if (!found) {
        auto& views = state().strippedNoWhitespace;
        auto view = views.find(file);
        if (view == views.end()) {
          std::string stripped = withoutWhitespace(text);
          stripped.shrink_to_fit();  // kept for the run
          view = views.emplace(file, std::move(stripped)).first;
        }
        found = contains(view->second, literal);
      }
      if (!found) {
        auto& views = state().strippedNoComments;
        auto view = views.find(file);
        if (view == views.end()) {
          std::string stripped = withoutComments(text);
          stripped.shrink_to_fit();
          view = views.emplace(file, std::move(stripped)).first;
        }
        found = contains(view->second, literal);
      }
      if (!found) return Seq::empty();
    }
    // A file parsed before is tested by its import sites, which were taken with its tree.
    if (type != "object" && !seeded && parsedBefore(file)) {
      const std::vector<std::string>& sites = state().importSitesCache.at(file);
      const platform::Pattern* pattern = compiledPackage(packageText);
      bool imported = false;
      for (const std::string& site : sites) {
        if (site == packageText || (pattern && pattern->matches(site))) {
          imported = true;
          break;
        }
      }
      if (!imported) return Seq::empty();
    }
  }
  // The rules on object literals read the file's object facts, which outlive its tree.
  if (!warm && type == "object") return objectRuleUsages(file, simpleType, rule);
  TsFilePtr parsed = parseCached(file);
  TSNode root = parsed->root();
  std::string_view utf8 = parsed->utf8;
  Seq found;
  if (warm) {
    // The walk is made whole here; the markers its chases check are kept for the walk.
    std::vector<std::string> markers;
    std::vector<std::string>* outer = std::exchange(state().exportMarkers, &markers);
    try {
      found = warmPath(root, utf8, file, simpleType, stored, rule, manager, store);
    } catch (...) {
      state().exportMarkers = outer;
      throw;
    }
    state().exportMarkers = outer;
    if (outer) outer->insert(outer->end(), markers.begin(), markers.end());
    state().warmMarkers.insert_or_assign(warmKey, std::move(markers));
  } else {
    found = coldPath(root, utf8, file, type, simpleType, packageText, rule, manager, store);
  }
  // The literal of a plain-text rule counts where it stands for code, as on the raw text
  // search of the JavaScript road.
  const bool literal = LiteralUse::appliesTo(rule);
  const std::u16string needle = literal ? platform::toUtf16(*rule.pattern()) : std::u16string();
  const bool objectRule = type == "object";
  // The filters hold the parse for as long as the file's usages are read.
  return found.filter([rule, store, parsed, literal, needle, objectRule](const IdentifierUsageInfo& usage) {
    if (rule.objectMember() && usage.memberName() != rule.objectMember()) return false;
    if (!matchesArgumentType(usage, parsed->root(), rule, store)) return false;
    if (!literal) return true;
    const LiteralSite site = objectRule ? literalSiteAt(parsed->root(), usage.context()) : LiteralSite();
    return holdsLiteralUse(usage, objectRule ? &site : nullptr, parsed->utf8, needle);
  });
}

bool TypeScriptExtractor::sameRange(TSNode node, const Node& context) {
  if (!context || !context->getStart() || !context->getStop() || isNull(node)) return false;
  const TSPoint start = ts_node_start_point(node);
  const TSPoint end = ts_node_end_point(node);
  return context->getStart()->getLine() - 1 == start.row &&
         context->getStart()->getCharPositionInLine() == start.column &&
         context->getStop()->getLine() - 1 == end.row && context->getStop()->getCharPositionInLine() == end.column;
}

bool TypeScriptExtractor::matchesArgumentType(const TsUsage& usage, const TolvaneCheck& rule, const StorePtr& store) {
  const Text& argumentType = rule.matchArgumentType();
  if (!argumentType) return true;
  auto stored = store->get(argumentType);
  if (!stored) return false;
  TSNode arguments = field(usage.node, "arguments");
  if (isNull(arguments)) return false;
  std::unordered_set<TSNode, NodeHash, NodeEq> argumentNodes;
  for (TSNode node :
       TreeSitterUtils::flatten<TSNode>(arguments, [](TSNode node) { return platform::Seq<TSNode>::single(node); })
           .toVector()) {
    argumentNodes.insert(node);
  }
  auto scanned = state().filesByTree.find(usage.node.tree);
  const Text scannedFile = scanned == state().filesByTree.end() ? Text() : Text(scanned->second->path);
  const Text usageFile = usage.identifier ? usage.identifier->sourceFile() : Text();
  for (const CheckMatch& match : MatchList(*stored)) {
    const IdentifierUsageInfo& storedUsage = match.match;
    // Only stored matches of the scanned file can stand at one of its argument positions.
    if (storedUsage.sourceFile() == scannedFile) {
      TSNode at = findNodeByPosition(arguments, storedUsage.context());
      if (!isNull(at) && argumentNodes.count(at) && sameRange(at, storedUsage.context())) return true;
    }
    const Text name = storedUsage.identifier() ? storedUsage.identifier()->identifier() : Text();
    if (!usageFile || !name || usageFile != storedUsage.sourceFile()) continue;
    if (!parsedBefore(*usageFile)) continue;
    const std::string& utf8 = contents(*usageFile);
    for (TSNode argument : namedChildrenOf(arguments)) {
      if (typeIs(argument, "identifier") && textOf(utf8, argument) == *name) return true;
    }
  }
  return false;
}

bool TypeScriptExtractor::matchesArgumentType(const IdentifierUsageInfo& usage, TSNode root, const TolvaneCheck& rule,
                                              const StorePtr& store) {
  if (!rule.matchArgumentType()) return true;
  if (!usage.context()) return false;
  TSNode node = findNodeByPosition(root, usage.context());
  if (isNull(node)) return false;
  return matchesArgumentType(TsUsage{node, usage.identifier(), usage.memberName()}, rule, store);
}

}  // namespace tolvane::check::extractors::typescript
