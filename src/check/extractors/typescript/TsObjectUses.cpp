// Rules on object literals: the facts of a file they read, which literals a rule accepts, and
// which of nested accepted literals is the use of a match.
#include <algorithm>

#include "check/extractors/LiteralUse.h"
#include "check/extractors/SyntheticContext.h"
#include "check/extractors/typescript/TsState.h"
#include "check/platform/Utf.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;
using TreeSitterUtils::NodeSpan;

namespace {

// The key: value pair whose value is the literal, or the null node.
TSNode keyOf(TSNode literal) {
  TSNode pair = TypeScriptExtractor::parentOf(literal);
  // For { a: {} } the inner literal gives the pair a: {}. A literal in an array under a key has
  // the array as its parent and gives the null node.
  return typeIs(pair, "pair") && sameNode(field(pair, "value"), literal) ? pair : TSNode{};
}

// With a member in the rule, a literal bound to no name fails, since an empty optional differs
// from a filled one.
bool memberPasses(const TolvaneCheck& rule, const Text& member) {
  return !rule.objectMember() || member == rule.objectMember();
}

}  // namespace

// Sorts a position into a plain node, a string argument or a construction. A position that finds
// no node leaves the site at its defaults.
LiteralSite detail::literalSiteAt(TSNode root, const Node& context) {
  TSNode node = TypeScriptExtractor::findNodeByPosition(root, context);
  LiteralSite site;
  if (isNull(node)) return site;
  site.startByte = ts_node_start_byte(node);
  site.endByte = ts_node_end_byte(node);
  site.kind = LiteralSite::Kind::kPlain;
  if (typeIs(node, "string")) {
    // A string is judged with the call it is handed to, when it is an argument.
    TSNode arguments = ts_node_parent(node);
    // The string's parent is the argument list and the list's parent is the call, so a string
    // nested deeper in an argument stays plain.
    TSNode call = isNull(arguments) ? arguments : ts_node_parent(arguments);
    if (!isNull(call) && typeIs(arguments, "arguments") &&
        (typeIs(call, "call_expression") || typeIs(call, "new_expression"))) {
      site.kind = LiteralSite::Kind::kArgumentString;
      site.callStartByte = ts_node_start_byte(call);
    }
  } else if (typeIs(node, "new_expression")) {
    site.kind = LiteralSite::Kind::kConstruction;
  }
  return site;
}

namespace {

// The canonical text of the bytes with each blanked span read as "{}"; the spans lie inside
// and nest or lie apart.
std::string canonicalTextBlanking(const TreeSitterUtils::CanonicalTexts& texts, const NodeSpan& span,
                                  std::vector<const NodeSpan*> blanked) {
  // An outer span has to come before the spans inside it, so that those can be recognised and
  // skipped; at equal starts the longer one therefore goes first.
  std::sort(blanked.begin(), blanked.end(), [](const NodeSpan* a, const NodeSpan* b) {
    return a->startByte != b->startByte ? a->startByte < b->startByte : a->endByte > b->endByte;
  });
  std::string out;
  // Everything before this byte is written or blanked. For the span 0-30 with 5-20 and 8-12
  // blanked, the result is the text of 0-5, "{}", then the text of 20-30; 8 lies before 20 and is
  // skipped.
  std::uint32_t at = span.startByte;
  for (const NodeSpan* inner : blanked) {
    if (inner->startByte < at) continue;  // inside one blanked already
    out += texts.of(at, inner->startByte);
    out += "{}";
    at = inner->endByte;
  }
  out += texts.of(at, span.endByte);
  return out;
}

}  // namespace

// Collects what holds for a file whatever the rule, so it is made once and shared by the rules. It
// keeps spans, names and sites in place of nodes and so stays usable after the tree is gone.
std::shared_ptr<const ObjectFacts> TypeScriptExtractor::objectFacts(const std::string& fileKey) {
  auto& cache = state().objectFactsCache;
  if (auto found = cache.find(fileKey); found != cache.end()) return found->second;
  // The parse cache holds files weakly: this pointer keeps the tree, and with it the root and the
  // nodes below, alive to the end of the method.
  TsFilePtr parsed = parseCached(fileKey);
  TSNode root = parsed->root();
  std::string_view utf8 = parsed->utf8;
  // Called for its effect: the canonical texts are filed while the tree is here, and
  // syntheticContextAt can later use them without another parse.
  canonicalTextsOf(*parsed);
  auto facts = std::make_shared<ObjectFacts>();
  const NodeList& objects = walkBucket(fileKey, root, {"object"});
  const std::vector<Text>& names = objectBoundNames(fileKey, root, utf8);
  facts->literals.reserve(objects.size());
  for (std::size_t i = 0; i < objects.size(); ++i) {
    ObjectCandidate candidate{NodeSpan::of(objects[i]), i < names.size() ? names[i] : Text(), std::nullopt,
                              literalSiteAt(root, nodeContext(utf8, objects[i]))};
    if (TSNode key = keyOf(objects[i]); !isNull(key)) candidate.key = NodeSpan::of(key);
    facts->literals.push_back(std::move(candidate));
  }
  const NodeList& leaves = extraLeafCandidates(fileKey, root);
  facts->leaves.reserve(leaves.size());
  for (TSNode leaf : leaves) {
    const NodeSpan span = NodeSpan::of(leaf);
    // The position alone, as the leaf's usage carries it.
    const Node at = std::make_shared<SyntheticContext>(
        std::string(), static_cast<std::int32_t>(span.start.row + 1), static_cast<std::int32_t>(span.start.column),
        static_cast<std::int32_t>(span.end.row + 1), static_cast<std::int32_t>(span.end.column));
    facts->leaves.push_back(ObjectLeaf{span, literalSiteAt(root, at)});
  }
  return cache.emplace(fileKey, std::move(facts)).first->second;
}

// Turns the literals of a file into usages for one rule. A rule that stores a type gets each
// accepted literal, nested ones included; other rules get the innermost ones and, if they name no
// member, the leaf candidates too.
TypeScriptExtractor::Seq TypeScriptExtractor::objectRuleUsages(const std::string& fileKey,
                                                               const std::string& simpleType,
                                                               const TolvaneCheck& rule) {
  std::shared_ptr<const ObjectFacts> facts = objectFacts(fileKey);
  // A literal takes no arguments: no argument type stands at it.
  if (rule.matchArgumentType()) return Seq::empty();
  // The view points into the contents cache and is copied into the filters, so the cached text
  // must stay as long as the sequence is read.
  const std::string_view utf8 = contents(fileKey);
  // The literal of a plain-text rule counts where it stands for code.
  const bool literal = LiteralUse::appliesTo(rule);
  // The pattern is read only when the rule is a literal one; otherwise the needle is empty and
  // passes does not look at it.
  const auto needle = std::make_shared<const std::u16string>(literal ? platform::toUtf16(*rule.pattern()) : u"");
  auto usageOf = [fileKey, simpleType](const ObjectCandidate* candidate) {
    Node context = syntheticContextAt(fileKey, candidate->span);
    return IdentifierUsageInfo(fileKey, Identifier(fileKey, simpleType, candidate->memberName, context),
                               candidate->memberName, context);
  };
  // The rule and the file key are captured by value because the sequence carries this filter out
  // of the method and may run it after the caller's references have ended.
  auto accepted = [rule, fileKey](const ObjectCandidate* candidate) {
    return memberPasses(rule, candidate->memberName) && objectLiteralAccepted(rule, fileKey, *candidate);
  };
  // The filters of the file's road, with the site each usage was found at.
  struct Found {
    IdentifierUsageInfo usage;
    const LiteralSite* site;
  };
  auto passes = [rule, utf8, needle, literal](const Found& found) {
    if (rule.objectMember() && found.usage.memberName() != rule.objectMember()) return false;
    return !literal || holdsLiteralUse(found.usage, found.site, utf8, *needle);
  };
  // The captured facts look idle but own the candidates and sites that the sequence holds bare
  // pointers to. Without them those pointers would dangle once the cache let the facts go.
  auto usage = [facts](const Found& found) { return found.usage; };
  std::vector<const ObjectCandidate*> literals;
  literals.reserve(facts->literals.size());
  for (const ObjectCandidate& candidate : facts->literals) literals.push_back(&candidate);
  if (rule.storeAsType()) {
    return platform::Seq<const ObjectCandidate*>::of(std::move(literals))
        .filter(accepted)
        .map([usageOf](const ObjectCandidate* candidate) { return Found{usageOf(candidate), &candidate->site}; })
        .filter(passes)
        .map(usage);
  }
  // A rule that stores nothing counts each use once, at the innermost literal that holds it.
  std::vector<const ObjectCandidate*> passing;
  // Done at once and not as a filter, because innermostLiterals has to compare the accepted
  // literals with one another.
  for (const ObjectCandidate* candidate : literals) {
    if (accepted(candidate)) passing.push_back(candidate);
  }
  std::vector<Found> uses;
  for (const ObjectCandidate* candidate : innermostLiterals(rule, fileKey, passing)) {
    uses.push_back(Found{usageOf(candidate), &candidate->site});
  }
  platform::Seq<Found> found = platform::Seq<Found>::of(std::move(uses));
  // Leaves carry no member name, so a rule that asks for one would turn them all away in passes.
  if (!rule.objectMember()) {
    std::vector<const ObjectLeaf*> leaves;
    leaves.reserve(facts->leaves.size());
    for (const ObjectLeaf& leaf : facts->leaves) leaves.push_back(&leaf);
    found = found.concat(platform::Seq<const ObjectLeaf*>::of(std::move(leaves))
                             .map([utf8, fileKey, simpleType](const ObjectLeaf* leaf) {
                               Node context = rawContextAt(utf8, fileKey, leaf->span);
                               return Found{IdentifierUsageInfo(fileKey,
                                                                Identifier(fileKey, simpleType, std::nullopt, context),
                                                                std::nullopt, context),
                                            &leaf->site};
                             }));
  }
  return found.filter(passes).map(usage);
}

// Both texts must match: the literal's own and, when it is the value of a pair, that of the whole
// pair. A rule without a pattern accepts every literal.
bool TypeScriptExtractor::objectLiteralAccepted(const TolvaneCheck& rule, const std::string& fileKey,
                                                const ObjectCandidate& literal) {
  if (!rule.pattern() || rule.pattern()->empty()) return true;
  Node context = syntheticContextAt(fileKey, literal.span);
  if (!TolvaneCheck::matchesOrContains(context->getText(), rule.pattern())) return false;
  // A literal tested alone cannot show the key it stands under ($search inside $text:).
  return !literal.key || TolvaneCheck::matchesOrContains(
                             canonicalTextsOf(fileKey)->of(literal.key->startByte, literal.key->endByte),
                             rule.pattern());
}

// Drops a literal whose match comes only from accepted literals inside it. With a pattern that
// looks for $where, both literals of { a: { $where: 1 } } are accepted, but the outer one, read
// with {} for the inner, no longer matches and goes. The order of the input is kept.
std::vector<const ObjectCandidate*> TypeScriptExtractor::innermostLiterals(
    const TolvaneCheck& rule, const std::string& fileKey, const std::vector<const ObjectCandidate*>& accepted) {
  if (accepted.size() < 2 || !rule.pattern() || rule.pattern()->empty()) return accepted;
  // Literals nest or lie apart: ordered by start, the longest first, each literal's nearest
  // enclosing one is on the stack.
  std::vector<std::size_t> order(accepted.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto start = [&accepted](std::size_t i) { return accepted[i]->span.startByte; };
  auto end = [&accepted](std::size_t i) { return accepted[i]->span.endByte; };
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return start(a) != start(b) ? start(a) < start(b) : end(a) > end(b);
  });
  // Indexed like accepted, not like order, so that the last loop can go through the literals in
  // their first order.
  std::vector<std::vector<const NodeSpan*>> inner(accepted.size());
  std::vector<std::size_t> open;
  for (std::size_t i : order) {
    while (!open.empty() && end(open.back()) <= start(i)) open.pop_back();
    // Only the nearest enclosing literal records a span, as anything deeper is blanked along with
    // it. For 0-50, 5-20, 8-12 and 30-40 the first records 5-20 and 30-40 and the second 8-12; at
    // 30 the two that have ended are popped.
    if (!open.empty() && end(open.back()) >= end(i)) inner[open.back()].push_back(&accepted[i]->span);
    open.push_back(i);
  }
  // Fetched at the first literal that has others inside it, so a file without nesting does not ask
  // for the texts.
  std::shared_ptr<const TreeSitterUtils::CanonicalTexts> texts;
  std::vector<const ObjectCandidate*> out;
  for (std::size_t i = 0; i < accepted.size(); ++i) {
    if (!inner[i].empty()) {
      if (!texts) texts = canonicalTextsOf(fileKey);
      if (!TolvaneCheck::matchesOrContains(canonicalTextBlanking(*texts, accepted[i]->span, inner[i]),
                                           rule.pattern())) {
        continue;
      }
      const std::optional<NodeSpan>& key = accepted[i]->key;
      // The pair is tested again for the same reason as in objectLiteralAccepted, now with the
      // inner literals blanked in it too.
      if (key && !TolvaneCheck::matchesOrContains(canonicalTextBlanking(*texts, *key, inner[i]), rule.pattern())) {
        continue;
      }
    }
    // A literal with no accepted one inside it gets here without a second test, as its match can
    // only be its own.
    out.push_back(accepted[i]);
  }
  return out;
}

}  // namespace tolvane::check::extractors::typescript
