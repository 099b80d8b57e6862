#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "check/extractors/UsageModel.h"
#include "check/platform/Seq.h"
#include "check/platform/Text.h"
#include "check/rules/RuleSources.h"
#include "check/violations/TolvaneCheck.h"

namespace tolvane::check::rules {

class YamlDocument;

// The language extractors by key, the project managers of the working directory, and
// the loading of rule files. Static operations only.
class ComponentRegistry {
 public:
  using TolvaneCheck = violations::TolvaneCheck;
  using RuleSeq = platform::Seq<TolvaneCheck>;

  // The member-chain link keys already claimed in one language run, so that each
  // internal capture rule of a chain is made once per run.
  class BridgeContext {
   public:
    // Yes when the key was not claimed before.
    bool claim(const std::string& key) { return claimed_.insert(key).second; }

   private:
    std::set<std::string> claimed_;
  };
  using BridgeContextPtr = std::shared_ptr<BridgeContext>;

  // Draws rule numbers for one load: each draw returns the current value and adds 1.
  class LoadCounter {
   public:
    std::int32_t next() { return value_++; }
    std::int32_t value() const { return value_; }

   private:
    std::int32_t value_ = 0;
  };

  ComponentRegistry() = delete;

  // The extractor of a language key or alias, the key lower-cased first. Throws
  // IllegalArgumentException "Language cannot be null" / "Unsupported language '...'".
  static extractors::TypeUsageExtractor& getLanguageExtractor(const platform::Text& language);
  // Every key of the registry, aliases included; live and read-only.
  static const std::set<std::string>& getRegisteredLanguages();
  // Files the extractor under its language text, lower-cased; replaces an earlier entry.
  // The registry keeps the object for the life of the process.
  static void registerExtractor(std::shared_ptr<extractors::TypeUsageExtractor> extractor);

  // The project managers of the working directory, detected anew on every call.
  static std::vector<extractors::ManagerPtr> getProjectManagers();

  // Loads a whole rule file at the call (every failure is raised here): its enabled
  // rules, internal capture rules of member chains first. Failures read
  // "Failed to load checks from <location>" with the first problem as the cause.
  static RuleSeq getChecks(const LocationPtr& location, const BridgeContextPtr& context);
  static RuleSeq getChecks(const LocationPtr& location);

  // Rewrites rules with a dotted member into chains of capture rules.
  static std::vector<TolvaneCheck> expandMemberChains(const std::vector<TolvaneCheck>& rules, LoadCounter& counter,
                                                      BridgeContext& context);

  // Parts of the load, exposed for tests.
  static std::vector<YamlDocument> applyIdOverrides(std::vector<YamlDocument> documents);
  static void validateRuleDoc(const YamlDocument& document, const std::string& location);
  static TolvaneCheck buildRule(const YamlDocument& document, const std::string& location, LoadCounter& counter);
};

// Whether a rule whose document has no "enabled" key is on; the run sets it from its
// command line before it loads rules.
bool defaultRuleState();
void setDefaultRuleState(bool on);

}  // namespace tolvane::check::rules
