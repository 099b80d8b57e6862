// The JavaScript extractor's process-wide state: caches that only grow.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "check/extractors/ImportersIndex.h"
#include "check/extractors/TextGrams.h"
#include "check/extractors/javascript/JavaScriptExtractor.h"

namespace tolvane::check::extractors::javascript {

struct JsState {
  ParseCache parseTreeCache;
  TextCache contentsCache;
  // The grams of each file's text without comments and blanks (withoutComments), which
  // fileMayMatch asks before it makes that text again.
  std::unordered_map<std::string, TextGrams> strippedNoComments;
  // What the raw literal search keeps of a file's text: the grams of its code without blanks
  // (skeletonOf), a quarter to a half of the skeleton's room.
  std::unordered_map<std::string, TextGrams> rawSearchSkeletons;
  std::unordered_map<std::string, platform::Pattern> compiledPackages;
  std::unordered_map<std::string, std::vector<Identifier>> returnsCache;
  std::unordered_map<std::string, std::vector<Identifier>> importsCache;
  std::unordered_map<std::string, std::vector<Identifier>> objectsCache;
  // A seed's references as member and node: the usages are made for each asking seed.
  struct Reference {
    Text member;
    Node context;
  };
  std::unordered_map<std::string, std::vector<Reference>> referencesCache;
  std::unordered_map<std::string, std::vector<Identifier>> aliasesCache;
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
  // Files whose index was replaced after it had found their import sites, in that order.
  std::vector<std::string> importSitesDropped;
  // The listing the cross-file seeding last searched for importers, by canonical module path.
  struct SeedImporters {
    std::vector<std::string> files;
    std::shared_ptr<ImportersIndex> index;
    std::size_t dropsTaken = 0;
  } seedImporters;
};

JsState& state();

// The parser function of one file: its syntax errors go out under its path.
ParserFunction jsParserFor(const std::string& path);

// Memo keys: the parts joined by U+0000, an absent part written "null".
std::string memoKey(const std::vector<Text>& parts);

}  // namespace tolvane::check::extractors::javascript
