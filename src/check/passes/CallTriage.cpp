/*
 * Gathers the inputs that the approximate passes classify with: the rules for the detected
 * languages, example vectors for both verdicts, the places already reported exactly, and the
 * stream of observed calls. The functions append to or build plain collections and keep nothing
 * themselves. Rules and calls both walk the registry's project managers and then each manager's
 * detected languages.
 */
#include "check/passes/CallTriage.h"

#include "check/managers/FileSystem.h"
#include "check/managers/ProjectManager.h"
#include "check/platform/Failure.h"
#include "check/rules/ComponentRegistry.h"
#include "check/vsa/PrdCodebook.h"

namespace tolvane::check::run {

using rules::ComponentRegistry;

std::vector<violations::TolvaneCheck> Main::collectAllRules(const RuleSource& source) {
  std::vector<TolvaneCheck> all;
  for (const auto& manager : ComponentRegistry::getProjectManagers()) {
    for (const auto& language : manager->getDetectedLanguages()) {
      // The source is asked once per language for a function, and that function then names the
      // rule files for the same language.
      FileFunction files = source(language);
      for (auto& rule : ComponentRegistry::getChecks(files(language)).toVector()) all.push_back(std::move(rule));
    }
  }
  return all;
}

void Main::addCodebookExemplars(std::vector<vsa::HyperVector>& supported,
                                std::vector<vsa::HyperVector>& unsupported) const {
  // Without the option the codebook is not loaded and both lists stay as the caller filled them.
  if (!optionPrd) return;
  vsa::PrdCodebook codebook = vsa::PrdCodebook::load();
  for (auto& vector : codebook.supportedExemplars()) supported.push_back(std::move(vector));
  for (auto& vector : codebook.unsupportedExemplars()) unsupported.push_back(std::move(vector));
}

}  // namespace tolvane::check::run

namespace tolvane::check::passes {

using rules::ComponentRegistry;
using run::Main;

void addLabelExemplars(const std::vector<vsa::LabelStore::Label>& labels, std::vector<vsa::HyperVector>& supported,
                       std::vector<vsa::HyperVector>& unsupported) {
  for (const auto& label : labels) {
    (label.verdict == violations::Verdict::SUPPORTED ? supported : unsupported).push_back(label.vector);
  }
}

std::unordered_set<std::string> findingLocations(const Main::Findings& findings) {
  std::unordered_set<std::string> keys;
  for (const auto& finding : findings) {
    const auto& node = finding.match.context();
    antlr4::Token* start = node ? node->getStart() : nullptr;
    // A finding without a position cannot give a key, so the whole pass fails here instead of
    // silently reporting that place a second time.
    if (!start) throw platform::Failure("NullPointerException", "the finding's node has no first token");
    keys.insert(Main::locationKey(finding.match.sourceFile(), static_cast<std::int32_t>(start->getLine())));
  }
  return keys;
}

platform::Seq<extractors::RawUsage> observedCalls(const Main::StorePtr& store) {
  using Managers = platform::Seq<extractors::ManagerPtr>;
  // The lambdas hold copies of the store and manager pointers, because the returned sequence can
  // be pulled after this function's locals and parameters are gone.
  return Managers::of(ComponentRegistry::getProjectManagers()).flatMap([store](const extractors::ManagerPtr& manager) {
    return platform::Seq<std::string>::of(manager->getDetectedLanguages())
        .flatMap([manager, store](const std::string& language) {
          return ComponentRegistry::getLanguageExtractor(language).observeAllCalls(manager, store);
        });
  });
}

std::string labelPath(const std::string& path) { return managers::fs::canonicalText(path); }

}  // namespace tolvane::check::passes
