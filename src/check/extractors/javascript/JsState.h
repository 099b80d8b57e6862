// The JavaScript extractor's process-wide state: its caches.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "check/extractors/ImportersIndex.h"
#include "check/extractors/TextGrams.h"
#include "check/extractors/TreeCache.h"
#include "check/extractors/javascript/JavaScriptExtractor.h"

namespace tolvane::check::extractors {
class ParseAhead;
}

namespace tolvane::check::extractors::javascript {

// Source bytes whose trees the cache holds for themselves: none of the trees used last but
// the one just used, and up to kOftenTreeBytes of the files asked for often or known to be
// (those that import the package of a root type). A tree beyond them lives on only while
// something else holds it, and is parsed again on its next request. Most rules read most
// files once, from facts where they can, and the files of the driver's imports again and
// again. Measured against holding every tree up to the same bound: on the npm driver tree
// and ten npm apps, peak memory 127 to 59 and 155 to 77 MiB at 1.3 times the wall time and
// the same processor time; on ten thousand small files that all import the driver, the
// same time.
constexpr std::size_t kHeldTreeBytes = 0;
constexpr std::size_t kOftenTreeBytes = std::size_t{8} << 20;

// A memo's answer that leaves its tree free to go: the nodes as addresses under the tree's
// weak owner. The answer stands while the tree lives; once it went, nothing holds a node of
// it and the answer is made again on the new parse. An answer whose nodes lie in more than
// one tree keeps them.
class KeptIdentifiers {
 public:
  KeptIdentifiers() = default;
  explicit KeptIdentifiers(const std::vector<Identifier>& identifiers);
  // The answer, or none when its tree went.
  std::optional<std::vector<Identifier>> get() const;

 private:
  struct Part {
    Text sourceFile;
    Text type;
    Text identifier;
    antlr4::ParserRuleContext* definition;
  };
  std::weak_ptr<antlr4::ParserRuleContext> tree_;
  bool inTree_ = false;
  std::vector<Part> parts_;
  std::vector<Identifier> kept_;
};

// The same for a memo of references: each one's member name and node.
class KeptReferences {
 public:
  KeptReferences() = default;
  explicit KeptReferences(const std::vector<IdentifierUsageInfo>& references);
  // The references' member names and nodes, or none when their tree went.
  std::optional<std::vector<std::pair<Text, Node>>> get() const;

 private:
  std::weak_ptr<antlr4::ParserRuleContext> tree_;
  bool inTree_ = false;
  std::vector<std::pair<Text, antlr4::ParserRuleContext*>> parts_;
  std::vector<std::pair<Text, Node>> kept_;
};

struct JsState {
  // The scan's thread, the only one that touches this state.
  std::thread::id scanThread = std::this_thread::get_id();
  TreeCache parseTreeCache{kHeldTreeBytes, kOftenTreeBytes};
  TextCache contentsCache;
  // The grams of each file's text without comments and blanks (withoutComments), which
  // fileMayMatch asks before it makes that text again.
  std::unordered_map<std::string, TextGrams> strippedNoComments;
  // What the raw literal search keeps of a file's text: the grams of its code without blanks
  // (skeletonOf), a quarter to a half of the skeleton's room.
  std::unordered_map<std::string, TextGrams> rawSearchSkeletons;
  std::unordered_map<std::string, platform::Pattern> compiledPackages;
  std::unordered_map<std::string, KeptIdentifiers> returnsCache;
  std::unordered_map<std::string, KeptIdentifiers> importsCache;
  struct SeededObjects {
    std::weak_ptr<antlr4::ParserRuleContext> seedTree;
    bool hasDefinition = false;  // the seed has a definition
    KeptIdentifiers objects;
  };
  std::unordered_map<std::string, SeededObjects> objectsCache;
  std::unordered_map<std::string, KeptReferences> referencesCache;
  std::unordered_map<std::string, KeptIdentifiers> aliasesCache;
  // A piece of a file's object facts' text.
  struct TextSpan {
    std::uint32_t from = 0;
    std::uint32_t size = 0;
    bool operator==(const TextSpan&) const = default;
  };
  // What the acceptance test of a rule on literals reads of one object use; an absent node
  // reads as the empty text.
  struct ObjectUseFact {
    TextSpan context;
    TextSpan definition;
    TextSpan key;
    bool identified = false;
    bool ownDefinition = false;
    bool keyed = false;
    bool operator==(const ObjectUseFact&) const = default;
  };
  // One file's distinct object use facts, their texts the pieces of the file's code they
  // cover, joined.
  struct ObjectFacts {
    std::string texts;
    std::vector<ObjectUseFact> uses;
  };
  // Made once per file; none where they could not be made.
  std::unordered_map<std::string, std::optional<ObjectFacts>> objectFacts;
  std::unordered_map<std::string, JavaScriptExtractor::FileIndex> fileIndexCache;
  // The modules a file imports, kept when its index goes with the cache's hold on its tree:
  // the text, and so the answer, stays.
  std::unordered_map<std::string, std::vector<std::string>> importedModules;
  // The files whose extractions run now, nested ones included, innermost last: while one
  // runs, its file's index stays, for it may hold parts of it.
  std::vector<std::string> extracting;
  // Files the cache let go while their extraction ran, each with its tree, for the next drop.
  std::vector<std::pair<std::string, Node>> letGoWhileExtracting;
  // Files whose index was replaced after it had found their import sites, in that order.
  std::vector<std::string> importSitesDropped;
  // The listing the cross-file seeding last searched for importers, by canonical module path.
  struct SeedImporters {
    std::vector<std::string> files;
    std::shared_ptr<ImportersIndex> index;
    std::size_t dropsTaken = 0;
  } seedImporters;
  // By stored list, for the argument-type filter: the matches whose context may lie in a
  // tree of a file other than their own. A kept context resolves only into the trees of its
  // own file, which is the match's; any other is a node of whatever tree holds it.
  struct StoredPlaces {
    std::shared_ptr<const MatchList> list;  // held, so that no other list takes its address
    std::size_t indexed = 0;
    std::vector<std::size_t> loose;
  };
  std::unordered_map<const MatchList*, StoredPlaces> storedPlaces;
};

JsState& state();

// Marks the file's extraction while it runs.
class Extracting {
 public:
  explicit Extracting(const std::string& path);
  ~Extracting();
  Extracting(const Extracting&) = delete;
  Extracting& operator=(const Extracting&) = delete;
};

// Lets go of the indexes of the files whose trees the cache stopped holding, except those of
// files whose extraction runs: a tree nothing else holds can go then. Each such file keeps
// its object facts first.
void dropIndexesLetGo(const CaptureStore& store);

// The modules the file imports, by normalized module path, where its import sites were found.
const std::vector<std::string>* importedModulesOf(const std::string& path);

// The modules a read file imports, by normalized module path, where they are known: from its
// index, or from what its index left when it went.
std::optional<std::vector<std::string>> knownImports(const std::string& path);

// Whether the file's imports are known and none of them imports the package: its imports of
// the package are none without its tree.
bool importsKnownWithout(const std::string& path, const std::string& packageName);

// The parser function of one file: its syntax errors go out under its path.
ParserFunction jsParserFor(const std::string& path);

// Parses ahead of the scan count 1/kParseAheadShare of their texts' bytes against the bound
// on the bytes parsed at once, and so build their trees in the workers' shared arena: once
// the tree cache lets trees go, the pages freed by one are used for the next on any worker.
// Measured on the npm driver tree with one tree held: peak resident 113 MiB unbounded, 87 at
// a quarter, the allocator's slack 36 against 12 MiB; with every tree held 135 against 128.
// At the full bytes too few parses ran side by side: wall 1.39 times unbounded, at a
// quarter about 1.15.
constexpr std::size_t kParseAheadShare = 4;

// Queues the file's parse ahead of the scan, unless its tree is known, bounded as every
// JavaScript parse ahead is.
void queueParseAhead(ParseAhead& ahead, const std::string& path);

// Memo keys: the parts joined by U+0000, an absent part written "null".
std::string memoKey(const std::vector<Text>& parts);

}  // namespace tolvane::check::extractors::javascript
