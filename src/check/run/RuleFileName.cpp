/*
 * Cuts a rule file's location down to the part that begins with a registered language's name, and
 * hands two other rule questions straight on to the rules namespace.
 */
#include "check/rules/ComponentRegistry.h"
#include "check/run/Main.h"

namespace tolvane::check::run {

using rules::ComponentRegistry;
using rules::RuleSource;

std::string Main::shortenRuleFile(const std::string& location) {
  std::string s = location;
  const std::string merged = "tolvane-merged:";
  // Of a merged location only the text after the last bar goes on: "tolvane-merged:a|b/c" becomes
  // "b/c".
  if (s.rfind(merged, 0) == 0) {
    std::size_t bar = s.rfind('|');
    if (bar != std::string::npos) s = s.substr(bar + 1);
  }
  // The rightmost marker of all languages wins: with "java" registered,
  // "/opt/java/rules/java/x.yaml" becomes "java/x.yaml".
  std::ptrdiff_t cut = -1;
  for (const auto& name : ComponentRegistry::getRegisteredLanguages()) {
    for (const std::string& marker : {"/" + name + "/", "/" + name + ".yaml"}) {
      std::size_t at = s.rfind(marker);
      if (at != std::string::npos) cut = std::max(cut, static_cast<std::ptrdiff_t>(at) + 1);
    }
  }
  // Byte positions serve as well as character positions: every cut lands just after an ASCII "/".
  return cut >= 0 ? s.substr(static_cast<std::size_t>(cut)) : s;
}

bool Main::isCrossLanguageInclude(const std::string& name) { return rules::isCrossLanguageInclude(name); }

RuleSource Main::mergedRulesServer(std::vector<std::string> urls) { return rules::mergedRuleSource(std::move(urls)); }

}  // namespace tolvane::check::run
