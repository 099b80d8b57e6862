// Rules on object literals: which literal uses a rule accepts, and which of nested accepted
// literals is the use of a match.
#include <algorithm>
#include <cstdint>
#include <map>
#include <tuple>
#include <unordered_map>

#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"
#include "check/platform/Failure.h"

namespace tolvane::check::extractors::javascript {

using namespace tree;
using JS = JavaScriptExtractor;

namespace {

// The usage's node when it is an object's own definition (a literal, the key: value property
// around a nameless one, or the declaration or assignment that names it), else null.
const Ctx* ownDefinition(const IdentifierUsageInfo& usage) {
  if (!usage.identifier() || !usage.identifier()->definition() || !usage.context()) return nullptr;
  const Ctx* context = usage.context().get();
  return context == usage.identifier()->definition().get() ? context : nullptr;
}

// The key: value property whose value is the literal, or null.
const Ctx* keyOf(const Ctx* literal) {
  if (!is<JsParser::ObjectLiteralContext>(literal)) return nullptr;
  auto* wrapper = as<JsParser::ObjectLiteralExpressionContext>(literal->parent);
  if (!wrapper) return nullptr;
  return as<JsParser::PropertyExpressionAssignmentContext>(wrapper->parent);
}

struct TokenRange {
  std::size_t from;
  std::size_t to;
};

bool rangeOf(const Ctx* node, TokenRange& range) {
  if (!node || !node->start || !node->stop || node->stop->getTokenIndex() < node->start->getTokenIndex()) return false;
  range = {node->start->getTokenIndex(), node->stop->getTokenIndex()};
  return true;
}

// The text of a usage's node: each rule on literals tests the same nodes' texts again.
std::string literalText(const antlr4::tree::ParseTree* node) { return keptPlainText(node); }

using Facts = JsState::ObjectFacts;
using Fact = JsState::ObjectUseFact;
using Span = JsState::TextSpan;

// The facts of the file's object uses on the cold road, their texts read from its token
// table; none where a text is not a piece of the table the tree's own text comes from.
std::optional<Facts> objectFactsOf(const std::string& path, const Node& program, const CaptureStore& store) {
  if (!plainTree(program.get())) return std::nullopt;
  const std::optional<std::string_view> whole = plainTextView(program.get());
  if (!whole || whole->size() > UINT32_MAX) return std::nullopt;
  bool pieces = true;
  auto spanOf = [&](const Ctx* node) {
    if (!node) return Span{};
    const std::optional<std::string_view> view = plainTextView(node);
    if (!view || view->empty()) {
      pieces = pieces && view.has_value();
      return Span{};
    }
    const auto at = reinterpret_cast<std::uintptr_t>(view->data());
    const auto base = reinterpret_cast<std::uintptr_t>(whole->data());
    if (at < base || at + view->size() > base + whole->size()) {
      pieces = false;
      return Span{};
    }
    return Span{static_cast<std::uint32_t>(at - base), static_cast<std::uint32_t>(view->size())};
  };
  const std::string packageName = ParserUtils::getPackageName({"object"});
  std::vector<Fact> uses;
  for (const Identifier& tracked : JS::trackedOnColdRoad(path, program, packageName, "object", "object", store)) {
    for (const IdentifierUsageInfo& usage : JS::ownUsages(path, program, tracked)) {
      Fact fact;
      fact.context = spanOf(usage.context().get());
      if (usage.identifier()) {
        const Ctx* definition = usage.identifier()->definition().get();
        fact.identified = true;
        fact.definition = spanOf(definition);
        fact.ownDefinition = usage.context().get() == definition;
        if (const Ctx* key = keyOf(definition)) {
          fact.keyed = true;
          fact.key = spanOf(key);
        }
      }
      if (!pieces) return std::nullopt;
      uses.push_back(fact);
    }
  }
  // Uses of one text and shape answer alike: each is kept once, in any order.
  auto shape = [](const Fact& f) {
    return std::make_tuple(f.context.from, f.context.size, f.definition.from, f.definition.size, f.key.from,
                           f.key.size, f.identified, f.ownDefinition, f.keyed);
  };
  std::sort(uses.begin(), uses.end(), [&shape](const Fact& a, const Fact& b) { return shape(a) < shape(b); });
  uses.erase(std::unique(uses.begin(), uses.end()), uses.end());
  // Only the pieces of the code the texts cover are kept, each once.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> covered;
  for (const Fact& fact : uses) {
    for (const Span& span : {fact.context, fact.definition, fact.key}) {
      if (span.size) covered.emplace_back(span.from, span.from + span.size);
    }
  }
  std::sort(covered.begin(), covered.end());
  struct Piece {
    std::uint32_t from;
    std::uint32_t to;
    std::uint32_t at;
  };
  std::vector<Piece> merged;
  Facts facts;
  for (const auto& [from, to] : covered) {
    if (!merged.empty() && from <= merged.back().to) {
      merged.back().to = std::max(merged.back().to, to);
      continue;
    }
    merged.push_back({from, to, 0});
  }
  std::size_t length = 0;
  for (const Piece& piece : merged) length += piece.to - piece.from;
  facts.texts.reserve(length);
  for (Piece& piece : merged) {
    piece.at = static_cast<std::uint32_t>(facts.texts.size());
    facts.texts.append(whole->substr(piece.from, piece.to - piece.from));
  }
  auto moved = [&merged](Span& span) {
    if (!span.size) return;
    auto piece = std::upper_bound(merged.begin(), merged.end(), span.from,
                                  [](std::uint32_t at, const Piece& p) { return at < p.from; });
    --piece;
    span.from = piece->at + (span.from - piece->from);
  };
  for (Fact& fact : uses) {
    moved(fact.context);
    moved(fact.definition);
    moved(fact.key);
  }
  uses.shrink_to_fit();
  facts.uses = std::move(uses);
  return facts;
}

// Seeds the store hands a file are not among its facts.
bool storeSeedsObjects(const std::string& path, const CaptureStore& store) {
  return store.contains("object") || !JS::crossFileRootSeeds(path, "object", store).empty();
}

// The acceptance test of a rule on literals, on a use's texts, each made only when read: the
// node's, its identifier's definition's, and that of the key the definition stands under. A
// literal tested alone cannot show the key it stands under ($search inside $text:): where the
// literal's text is what passed, the key and the literal together must pass too.
template <class ContextText, class DefinitionText, class KeyText>
bool acceptedOnTexts(const TolvaneCheck& rule, bool identified, bool keyed, bool ownDefinition,
                     const ContextText& context, const DefinitionText& definition, const KeyText& key) {
  if (!rule.pattern() || rule.pattern()->empty()) return true;
  const bool contextPasses = rule.testText(context());
  if (!contextPasses && !rule.testText(identified ? definition() : std::string())) return false;
  if (!identified || !keyed) return true;
  if (!ownDefinition && contextPasses) return true;
  return TolvaneCheck::matchesOrContains(key(), rule.pattern());
}

bool factAccepted(const TolvaneCheck& rule, const Facts& facts, const Fact& fact) {
  auto textOf = [&facts](const Span& span) {
    return [&facts, span] { return facts.texts.substr(span.from, span.size); };
  };
  return acceptedOnTexts(rule, fact.identified, fact.keyed, fact.ownDefinition, textOf(fact.context),
                         textOf(fact.definition), textOf(fact.key));
}

}  // namespace

bool JS::usesObjectFacts(const TolvaneCheck& rule) {
  return rule.objectType() == "object" && !rule.objectMember() && !rule.matchArgumentType() && !rule.includeRules() &&
         rule.pattern() && !rule.pattern()->empty();
}

void JS::keepObjectFacts(const std::string& path, const Node& program, const CaptureStore& store) {
  auto& kept = state().objectFacts;
  if (kept.count(path) || storeSeedsObjects(path, store)) return;
  std::optional<Facts> facts;
  try {
    facts = objectFactsOf(path, program, store);
  } catch (...) {
    // The file keeps no facts: its rules take the tree, as the cold road did.
    if (platform::isFatal(std::current_exception())) throw;
    facts.reset();
  }
  kept.emplace(path, std::move(facts));
}

bool JS::objectUseMayBeAccepted(const TolvaneCheck& rule, const CaptureStore& store, const std::string& path) {
  auto it = state().objectFacts.find(path);
  if (it == state().objectFacts.end() || !it->second || storeSeedsObjects(path, store)) return true;
  try {
    for (const Fact& fact : it->second->uses) {
      if (factAccepted(rule, *it->second, fact)) return true;
    }
  } catch (...) {
    // A test that fails here fails on the tree too, where it is reported.
    if (platform::isFatal(std::current_exception())) throw;
    return true;
  }
  return false;
}

bool JS::objectUseAccepted(const TolvaneCheck& rule, const IdentifierUsageInfo& usage) {
  const Ctx* context = usage.context().get();
  const Ctx* definition = usage.identifier() ? usage.identifier()->definition().get() : nullptr;
  const Ctx* key = keyOf(definition);
  return acceptedOnTexts(rule, usage.identifier().has_value(), key != nullptr, context == definition,
                         [context] { return literalText(context); }, [definition] { return literalText(definition); },
                         [key] { return text(key); });
}

std::vector<IdentifierUsageInfo> JS::innermostObjectUses(const TolvaneCheck& rule,
                                                         std::vector<IdentifierUsageInfo> accepted) {
  // A literal is used where it is written: the references of the name it is given (p in
  // coll.aggregate(p), p.length) are no further uses of it.
  std::erase_if(accepted, [](const IdentifierUsageInfo& usage) { return ownDefinition(usage) == nullptr; });
  if (!rule.pattern() || rule.pattern()->empty()) return accepted;
  // The distinct uses by token range; nodes of one range are one use.
  struct Use {
    const Ctx* node;
    TokenRange range;
    std::vector<const Ctx*> inner;  // the outermost uses strictly inside, in token order
    bool holdsOwnMatch = true;
  };
  std::map<std::pair<std::size_t, std::size_t>, std::size_t> byRange;
  std::vector<Use> uses;
  for (const auto& usage : accepted) {
    const Ctx* node = ownDefinition(usage);
    TokenRange range{};
    if (!node || !rangeOf(node, range)) continue;
    if (byRange.emplace(std::make_pair(range.from, range.to), uses.size()).second) uses.push_back({node, range, {}});
  }
  if (uses.size() < 2) return accepted;
  // Ranges nest or are apart: ordered by start, the longest first, each use's nearest
  // enclosing one is on the stack.
  std::vector<std::size_t> order(uses.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&uses](std::size_t a, std::size_t b) {
    if (uses[a].range.from != uses[b].range.from) return uses[a].range.from < uses[b].range.from;
    return uses[a].range.to > uses[b].range.to;
  });
  std::vector<std::size_t> open;
  for (std::size_t i : order) {
    while (!open.empty() && uses[open.back()].range.to < uses[i].range.from) open.pop_back();
    if (!open.empty() && uses[open.back()].range.to >= uses[i].range.to) uses[open.back()].inner.push_back(uses[i].node);
    open.push_back(i);
  }
  for (Use& use : uses) {
    if (use.inner.empty()) continue;
    use.holdsOwnMatch = TolvaneCheck::matchesOrContains(textBlanking(use.node, use.inner, "{}"), rule.pattern());
    const Ctx* key = keyOf(use.node);
    if (use.holdsOwnMatch && key) {
      use.holdsOwnMatch = TolvaneCheck::matchesOrContains(textBlanking(key, use.inner, "{}"), rule.pattern());
    }
  }
  std::vector<IdentifierUsageInfo> out;
  for (auto& usage : accepted) {
    const Ctx* node = ownDefinition(usage);
    TokenRange range{};
    if (node && rangeOf(node, range) && !uses[byRange.at({range.from, range.to})].holdsOwnMatch) continue;
    out.push_back(std::move(usage));
  }
  return out;
}

}  // namespace tolvane::check::extractors::javascript
