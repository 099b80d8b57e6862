/*
 * Reports calls that resemble unsupported usage, or resemble nothing known, among those that the
 * exact rules did not flag. Rules, stored labels and optional codebook examples build one
 * classifier, which then judges the observed calls one at a time as they are pulled from the
 * sequence.
 */
#include "check/passes/CallTriage.h"
#include "check/platform/Console.h"
#include "check/platform/JavaNumbers.h"
#include "check/run/Main.h"
#include "check/vsa/LabelStore.h"
#include "check/vsa/UsageClassifier.h"

namespace tolvane::check::run {

namespace {

std::string orNull(const platform::Text& text) { return text ? *text : "null"; }

}  // namespace

void Main::runHeuristicPass(const RuleSource& source, const StorePtr& store, const Findings& findings) {
  using vsa::UsageClassifier;
  std::vector<TolvaneCheck> rules = collectAllRules(source);
  // With no rules the pass ends silently, before labels are read or calls are observed.
  if (rules.empty()) return;
  std::vector<vsa::HyperVector> supported;
  std::vector<vsa::HyperVector> unsupported;
  passes::addLabelExemplars(vsa::LabelStore::load(passes::labelPath(optionLabels)), supported, unsupported);
  addCodebookExemplars(supported, unsupported);
  const UsageClassifier classifier = UsageClassifier::build(rules, supported, unsupported, optionHeuristicThreshold,
                                                            optionHeuristicMargin, optionSurpriseThreshold);
  const auto exact = passes::findingLocations(findings);
  auto calls = passes::observedCalls(store);
  while (auto call = calls.next()) {
    // Keys hold file and line but no column, so one exact finding hides all other calls on its
    // line as well.
    if (exact.count(locationKey(call->sourceFile, call->line))) continue;
    UsageClassifier::Classification c = classifier.classify(*call);
    std::string place = orNull(call->sourceFile) + " [" + std::to_string(call->line) + ":" +
                        std::to_string(call->col) + "] — " + orNull(call->exprText);
    // A call of any other kind prints nothing.
    if (c.kind == UsageClassifier::Kind::UNSUPPORTED_HEURISTIC) {
      platform::printOut("HEURISTIC (approximate, conf=" + platform::formatFixed(c.confidence, 2) + ") " + place);
    } else if (c.kind == UsageClassifier::Kind::SURPRISE) {
      platform::printOut("CURIOSITY (surprise, escalation candidate) " + place);
    }
  }
}

}  // namespace tolvane::check::run
