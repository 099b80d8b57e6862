/*
 * Turns a rule on a dotted member into a chain of one-member rules: every step but the last stores
 * a type name, and the next step takes that name as its object type. The link rules are gathered
 * apart from the caller's rules and put in front of them, while the caller's rules keep their own
 * order. The counter and the set of claimed links belong to the caller and carry on from one call
 * to the next.
 */
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/rules/ComponentRegistry.h"
#include "check/violations/Level.h"

namespace tolvane::check::rules {

namespace {

using violations::TolvaneCheck;

// Each link's stored type name holds every segment before it, so a chain costs the square
// of its length; real chains have a handful of segments.
constexpr std::size_t kMaxChainSegments = 100;

std::string describeRule(const TolvaneCheck& rule) {
  return rule.id() ? "rule '" + *rule.id() + "'" : "rule#" + std::to_string(rule.ruleNumber());
}

// "chain#" + the previous type with "." and "/" made "_" + "$" + the segment.
std::string storedTypeName(const std::string& previousType, const std::string& segment) {
  // For the type com.x.Client and the segment db the name is chain#com_x_Client$db.
  std::string name = "chain#";
  for (char c : previousType) name.push_back(c == '.' || c == '/' ? '_' : c);
  return name + "$" + segment;
}

}  // namespace

// A rule on com.x.Client with the member db.coll.find makes links for db and coll, and ends as a
// rule on find whose type is chain#chain#com_x_Client$db$coll.
std::vector<TolvaneCheck> ComponentRegistry::expandMemberChains(const std::vector<TolvaneCheck>& rules,
                                                                LoadCounter& counter, BridgeContext& context) {
  std::vector<TolvaneCheck> internalRules;
  std::vector<TolvaneCheck> result;
  for (const auto& rule : rules) {
    const platform::Text& member = rule.objectMember();
    if (!member || member->find('.') == std::string::npos) {
      result.push_back(rule);
      continue;
    }
    std::vector<std::string> segments = platform::splitLiteral(*member, ".");
    if (segments.empty()) {
      throw platform::illegalArgument(describeRule(rule) + " has the member '" + *member +
                                      "', which names no member");
    }
    if (segments.size() > kMaxChainSegments) {
      throw platform::illegalArgument(describeRule(rule) + " has a member chain of " +
                                      std::to_string(segments.size()) + " segments; at most " +
                                      std::to_string(kMaxChainSegments) + " are allowed");
    }
    platform::Text previousType = rule.objectType();
    // The last segment is left out because it becomes the member of the rewritten rule. A split
    // into one segment makes no link and so needs no type.
    for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
      if (!previousType) {
        throw platform::illegalArgument(describeRule(rule) + " has the member chain '" + *member +
                                        "' but no type to start it from");
      }
      const std::string& segment = segments[i];
      std::string stored = storedTypeName(*previousType, segment);
      // The number is drawn before the claim is tried, so a link that was already claimed leaves a
      // gap in the rule numbers.
      std::int32_t number = counter.next();
      // The stored name depends on nothing but the type and the segment, so a later chain with the
      // same start attaches to the link made earlier.
      if (context.claim(*previousType + "|" + segment)) {
        TolvaneCheck::Fields link;
        link.objectType = previousType;
        link.objectMember = segment;
        link.level = violations::Level::info();
        link.storeAsType = stored;
        link.sourceFile = rule.sourceFile();
        link.enabled = true;
        link.ruleNumber = number;
        link.verdict = rule.verdict();
        internalRules.emplace_back(std::move(link));
      }
      previousType = stored;
    }
    // The copy carries over the remaining fields of the rule; its type and member are the two that
    // change.
    TolvaneCheck::Fields rewritten = rule.fields();
    rewritten.objectType = previousType;
    rewritten.objectMember = segments.back();
    result.emplace_back(std::move(rewritten));
  }
  internalRules.insert(internalRules.end(), result.begin(), result.end());
  return internalRules;
}

}  // namespace tolvane::check::rules
