// Rules on object literals: which literal uses a rule accepts, and which of nested accepted
// literals is the use of a match.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"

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

}  // namespace

bool JS::objectUseAccepted(const TolvaneCheck& rule, const IdentifierUsageInfo& usage) {
  if (!rule.test(usage, literalText)) return false;
  if (!rule.pattern() || rule.pattern()->empty() || !usage.identifier()) return true;
  // A literal tested alone cannot show the key it stands under ($search inside $text:): where
  // the literal's text is what passed, the key and the literal together must pass too.
  const Ctx* definition = usage.identifier()->definition().get();
  const Ctx* key = keyOf(definition);
  if (!key) return true;
  if (usage.context().get() != definition &&
      TolvaneCheck::matchesOrContains(literalText(usage.context().get()), rule.pattern())) {
    return true;
  }
  return TolvaneCheck::matchesOrContains(text(key), rule.pattern());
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
