// The entry: rule kinds, the file filter and the per-file roads.
#include "check/extractors/ImportersIndex.h"
#include "check/extractors/ParseAhead.h"
#include "check/extractors/StoredMatchWalk.h"
#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"
#include "check/managers/ProjectManager.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"

namespace tolvane::check::extractors::javascript {

using JS = JavaScriptExtractor;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

bool isJavaSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

struct TypeSplit {
  std::string packageName;
  std::string lastSegment;
};

TypeSplit splitType(const std::string& type) {
  std::vector<std::string> segments = platform::splitLiteral(type, ".");
  TypeSplit split;
  split.packageName = ParserUtils::getPackageName(segments);
  split.lastSegment = segments.back();
  return split;
}

void append(std::vector<IdentifierUsageInfo>& out, std::vector<IdentifierUsageInfo> more) {
  for (auto& usage : more) out.push_back(std::move(usage));
}

void appendIds(std::vector<Identifier>& out, const std::vector<Identifier>& more) {
  out.insert(out.end(), more.begin(), more.end());
}

bool listed(const std::vector<Identifier>& list, const Identifier& identifier) {
  for (const auto& entry : list) {
    if (entry == identifier) return true;
  }
  return false;
}

// The usages of one tracked identifier on the cold road: its definition, its references,
// what its export hands on, then the chase from the references on the rule's member.
std::vector<IdentifierUsageInfo> usagesOfIdentifier(const std::string& path, const Node& program,
                                                    const TolvaneCheck& rule, ManagerPtr manager, StorePtr store,
                                                    const Identifier& tracked, JS::Chased& chased) {
  std::vector<IdentifierUsageInfo> out = JS::ownUsages(path, program, tracked);
  // The references follow the definition, up to what the bridge adds.
  const std::size_t referencesFrom = tracked.definition() ? 1 : 0;
  const std::size_t referencesTo = out.size();
  // An object literal's export hands on only a literal the rule's pattern accepts.
  const bool bridged = rule.objectType() != "object" ||
                       (tracked.definition() && JS::objectUseAccepted(rule, out.front()));
  if (bridged) append(out, JS::processExports(program, tracked, manager, store, rule.storeAsType()));
  if (rule.storeAsType() && rule.objectMember()) {
    for (std::size_t at = referencesFrom; at < referencesTo; ++at) {
      if (out[at].memberName() != rule.objectMember()) continue;
      // Made whole before out grows.
      std::vector<IdentifierUsageInfo> found = JS::chaseAliasesAndExports(
          path, program, out[at], *rule.storeAsType(), std::nullopt, manager, store, &chased);
      append(out, std::move(found));
    }
  }
  return out;
}

// The index of one manager's script files. A file's imports are known once its text is read
// and its import sites found; a file whose index was replaced since is unknown again.
struct ScriptImporters {
  std::weak_ptr<managers::ProjectManager> manager;
  ImportersIndex index;
  std::size_t dropsTaken = 0;
  bool parsesQueued = false;

  // The first walk by index reads and parses every file whose imports are not known yet,
  // one after the other in the listing's order: the parses are queued for the workers then.
  void queueParses() {
    if (parsesQueued) return;
    parsesQueued = true;
    ParseAhead* ahead = ParseAhead::instance();
    if (!ahead) return;
    for (const std::string& file : index.files()) queueParseAhead(*ahead, file);
  }

  ImportersIndex& current() {
    auto& dropped = state().importSitesDropped;
    for (; dropsTaken < dropped.size(); ++dropsTaken) index.forget(dropped[dropsTaken]);
    return index;
  }
};


// The manager's index; null when its files cannot be listed or walked by index.
std::shared_ptr<ScriptImporters> importersOf(const ManagerPtr& manager) {
  static std::vector<std::shared_ptr<ScriptImporters>> listings;
  return listingOf(listings, manager, JS::JS_EXTENSIONS(), [&](std::vector<std::string> files) {
    return ScriptImporters{manager, ImportersIndex(std::move(files), knownImports), state().importSitesDropped.size()};
  });
}

}  // namespace

bool JS::isRootType(const std::string& type, const std::string& packageName) {
  return type != "object" && !contains(type, "/") && type.rfind("chain#", 0) != 0 && !packageName.empty();
}

bool JS::isRootType(const std::string& type) {
  std::vector<std::string> segments = platform::splitLiteral(type, ".");
  if (segments.empty()) return false;
  return isRootType(type, ParserUtils::getPackageName(segments));
}

bool JS::isLiteralSemanticsOnly(const Text& pattern) {
  return pattern && LiteralUse::isPlainLiteral(*pattern);
}

const platform::Pattern* JS::compiledPackage(const std::string& packageName) {
  auto& cache = state().compiledPackages;
  if (auto it = cache.find(packageName); it != cache.end()) return &it->second;
  try {
    return &cache.emplace(packageName, platform::Pattern::compile(packageName)).first->second;
  } catch (const platform::Failure&) {
    return nullptr;
  }
}

std::string JS::withoutWhitespace(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!isJavaSpace(c)) out.push_back(c);
  }
  return out;
}

bool JS::holdsWithoutWhitespace(const std::string& text, const std::string& part) {
  if (part.empty()) return true;
  for (char c : part) {
    if (isJavaSpace(c)) return false;
  }
  const std::size_t size = text.size();
  for (std::size_t at = text.find(part[0]); at != std::string::npos; at = text.find(part[0], at + 1)) {
    std::size_t next = at + 1;
    std::size_t matched = 1;
    for (; matched < part.size(); ++next, ++matched) {
      while (next < size && isJavaSpace(text[next])) ++next;
      // A later start has fewer characters after it still.
      if (next == size) return false;
      if (text[next] != part[matched]) break;
    }
    if (matched == part.size()) return true;
  }
  return false;
}

std::string JS::withoutComments(const std::string& text) {
  std::string noBlocks;
  noBlocks.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t open = text.find("/*", at);
    std::size_t close = open == std::string::npos ? std::string::npos : text.find("*/", open + 2);
    if (close == std::string::npos) {
      noBlocks.append(text, at, std::string::npos);
      break;
    }
    noBlocks.append(text, at, open - at);
    noBlocks.push_back(' ');
    at = close + 2;
  }
  std::string noLines;
  noLines.reserve(noBlocks.size());
  at = 0;
  while (at < noBlocks.size()) {
    std::size_t open = noBlocks.find("//", at);
    if (open == std::string::npos) {
      noLines.append(noBlocks, at, std::string::npos);
      break;
    }
    noLines.append(noBlocks, at, open - at);
    noLines.push_back(' ');
    std::size_t lineEnd = noBlocks.find('\n', open);
    at = lineEnd == std::string::npos ? noBlocks.size() : lineEnd;
  }
  return withoutWhitespace(noLines);
}

bool JS::fileMayMatch(const CaptureStore& store, const std::string& type, const std::string& path, bool root,
                      const TolvaneCheck& rule, const std::string& lastSegment, const std::string& packageName,
                      const std::string& text) {
  if (auto stored = store.get(type)) return !store.byFile(stored).of(path).empty();
  const Text& fileGate = rule.fileGate();
  if (root && hasCrossFileRootSeeds(path, type, store)) return !fileGate || contains(text, *fileGate);
  if (isLiteralSemanticsOnly(rule.pattern())) {
    const std::string& pattern = *rule.pattern();
    if (contains(text, pattern) || holdsWithoutWhitespace(text, pattern)) return true;
    // Kept are only the grams of the text without comments: most files lack one of the
    // pattern's sequences there, the others make that text again.
    auto& noComments = state().strippedNoComments;
    auto jt = noComments.find(path);
    if (jt != noComments.end() && !jt->second.mayContain(pattern)) return false;
    const std::string stripped = withoutComments(text);
    if (jt == noComments.end()) noComments.emplace(path, TextGrams(stripped));
    return contains(stripped, pattern);
  }
  if (type != "object" && !store.contains(lastSegment) && importsKnownWithout(path, packageName)) return false;
  if (fileGate && !contains(text, *fileGate)) return false;
  return type == "object" || contains(type, "/") || contains(text, packageName);
}

std::vector<IdentifierUsageInfo> JS::usagesOfFile(StorePtr store, const std::string& lastSegment,
                                                  const std::string& path, const TolvaneCheck& rule,
                                                  ManagerPtr manager, const std::string& packageName,
                                                  const std::string& type, const Node& program,
                                                  StoredMatchWalk& walk) {
  std::vector<IdentifierUsageInfo> out;
  Chased chased;
  if (store->contains(lastSegment)) {
    // Warm road, over the file's matches taken from the list: the bridge may add to the list
    // while this file is pulled.
    for (const CheckMatch& match : walk.take(path)) {
      const IdentifierUsageInfo stored = liveUsage(match.match);
      if (auto enclosing = extractReferenceIfFound(stored)) out.push_back(*enclosing);
      append(out, chaseAliasesAndExports(path, program, stored, lastSegment, rule.storeAsType(), manager, store,
                                         &chased));
    }
    return out;
  }
  // The link that carries a module's whole value (module.exports = value) has an empty member:
  // no name or member access of an importer spells it, the import of the whole module holds it.
  if (rule.objectMember() && rule.objectMember()->empty()) {
    append(out, moduleValueUsages(path, program, packageName, type));
  }
  for (const Identifier& tracked : trackedOnColdRoad(path, program, packageName, lastSegment, type, *store)) {
    append(out, usagesOfIdentifier(path, program, rule, manager, store, tracked, chased));
  }
  return out;
}

std::vector<Identifier> JS::trackedOnColdRoad(const std::string& path, const Node& program,
                                              const std::string& packageName, const std::string& lastSegment,
                                              const std::string& type, const CaptureStore& store) {
  std::vector<Identifier> seeds = memoImports(path, program, packageName, lastSegment, type);
  appendIds(seeds, crossFileRootSeeds(path, type, store));
  std::vector<Identifier> withReturns;
  for (const Identifier& seed : seeds) {
    withReturns.push_back(seed);
    appendIds(withReturns, memoReturns(path, program, seed, seed.type()));
  }
  std::vector<Identifier> widened;
  for (const Identifier& tracked : withReturns) {
    std::vector<Identifier> objects = memoObjects(path, program, tracked, lastSegment, type);
    if (type == "object") {
      widened.push_back(tracked);
      appendIds(widened, objects);
      continue;
    }
    widened.push_back(tracked);
    for (const Identifier& object : objects) {
      widened.push_back(object);
      appendIds(widened, memoAliases(path, program, object));
    }
    for (const Identifier& alias : memoAliases(path, program, tracked)) {
      if (!listed(objects, alias)) widened.push_back(alias);
    }
  }
  std::vector<Identifier> all;
  for (const Identifier& tracked : widened) {
    all.push_back(tracked);
    appendIds(all, memoReturns(path, program, tracked, tracked.type()));
  }
  return all;
}

platform::Seq<IdentifierUsageInfo> JS::getUsages(ManagerPtr manager, const TolvaneCheck& rule, StorePtr store) {
  if (!rule.objectType()) return platform::Seq<IdentifierUsageInfo>::empty();
  const std::string type = *rule.objectType();
  const TypeSplit split = splitType(type);
  if (isLiteralSemanticsOnly(rule.pattern()) && !rule.storeAsType() && !rule.includeRules() &&
      !rule.objectMember() && !rule.matchArgumentType()) {
    return patternLeafTextSearch(manager, rule, split.packageName, type, *rule.pattern());
  }
  const bool root = isRootType(type, split.packageName) && !store->contains(split.lastSegment);
  if (root) ensureCrossFileRootSeeds(manager, type, split.packageName, split.lastSegment, store);
  const bool warm = store->contains(split.lastSegment);
  auto walk = std::make_shared<StoredMatchWalk>(store, split.lastSegment);
  auto listed = std::make_shared<std::vector<std::string>>();
  // A rule on a module's exports that starts cold tests a file by its import sites alone, as
  // long as the store holds neither its type nor its last segment.
  std::shared_ptr<ScriptImporters> importers;
  if (!warm && contains(type, "/") && !rule.pattern() && !rule.fileGate() && !store->contains(type)) {
    importers = importersOf(manager);
  }
  // A rule on literals reads a file's tree only where the file's object facts, once made, show
  // a use it may accept.
  const bool facts = usesObjectFacts(rule);
  platform::Seq<std::string> files =
      importers ? platform::Seq<std::string>([importers, store, type, split,
                                              at = std::size_t{0}]() mutable -> std::optional<std::string> {
        ImportersIndex& index = importers->current();
        const std::vector<std::string>& all = index.files();
        if (at >= all.size()) return std::nullopt;
        importers->queueParses();
        const bool anyFile = store->contains(type) || store->contains(split.lastSegment);
        const std::size_t next =
            anyFile ? at : index.next(at, split.packageName, compiledPackage(split.packageName));
        if (next >= all.size()) {
          at = all.size();
          return std::nullopt;
        }
        at = next + 1;
        return all[next];
      })
    : ParserUtils::withParsesAhead(
      manager->findSourceFiles(JS_EXTENSIONS()), &state().parseTreeCache.knownPaths(), &state().contentsCache,
      [store, type, root, rule, split, facts](const std::string& path, const std::string& text) {
        return fileMayMatch(*store, type, path, root, rule, split.lastSegment, split.packageName, text) &&
               (!facts || objectUseMayBeAccepted(rule, *store, path));
      },
      jsParserFor, kParseAheadShare);

  // The three filters, with the object-literal test for rules on literals.
  auto kept = [rule, store](const IdentifierUsageInfo& usage) {
    if (rule.objectMember() && usage.memberName() != rule.objectMember()) return false;
    if (!argumentTypeMatches(rule, *store, usage)) return false;
    return rule.objectType() == "object" ? objectUseAccepted(rule, usage) : rule.test(usage, tree::plainText);
  };
  // A rule on literals that stores nothing counts each use once, at the innermost literal that
  // holds it: the file's usages are filtered together.
  const bool innermost = type == "object" && !rule.storeAsType();
  auto perFile = [manager, rule, store, type, split, root, walk, kept, innermost, facts](const std::string& path) {
    // Between files no part of another file's index is in use.
    dropIndexesLetGo(*store);
    auto textTest = [store, type, path, root, rule, split, facts](const std::string& text) {
      return fileMayMatch(*store, type, path, root, rule, split.lastSegment, split.packageName, text) &&
             (!facts || objectUseMayBeAccepted(rule, *store, path));
    };
    auto extraction = [store, split, path, rule, manager, type, walk, kept, innermost, facts](const Node& program) {
      Extracting extracting(path);
      std::vector<IdentifierUsageInfo> usages =
          usagesOfFile(store, split.lastSegment, path, rule, manager, split.packageName, type, program, *walk);
      if (facts) keepObjectFacts(path, program, *store);
      if (!innermost) return platform::Seq<IdentifierUsageInfo>::of(std::move(usages));
      std::vector<IdentifierUsageInfo> accepted;
      for (auto& usage : usages) {
        if (kept(usage)) accepted.push_back(std::move(usage));
      }
      return platform::Seq<IdentifierUsageInfo>::of(innermostObjectUses(rule, std::move(accepted)));
    };
    platform::Seq<IdentifierUsageInfo> found = ParserUtils::extractIfMatches<IdentifierUsageInfo>(
        path, &state().parseTreeCache, &state().contentsCache, textTest, jsParserFor(path), extraction);
    // The filters run inside the file's containment: a rule test at the regex engine's
    // limit ends this file's usages, not the scan.
    return ParserUtils::containedPerFile(innermost ? found : found.filter(kept), path);
  };
  platform::Seq<IdentifierUsageInfo> walked = files.flatMap([listed, perFile](const std::string& path) {
    listed->push_back(path);
    return perFile(path);
  });
  // Matches the bridge stored, while the walk ran, for files it had passed are taken in
  // further rounds, in the files' order.
  platform::Seq<IdentifierUsageInfo> all =
      warm ? walked.concat(StoredMatchWalk::rounds<IdentifierUsageInfo>(walk, listed, perFile)) : walked;
  // A rule that stores or includes a pack gives its usages to the capture store alone.
  if (!rule.storeAsType() && !rule.includeRules()) return all;
  return all.map([](const IdentifierUsageInfo& usage) { return keptUsage(usage); });
}

}  // namespace tolvane::check::extractors::javascript
