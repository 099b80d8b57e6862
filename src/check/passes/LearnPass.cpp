/*
 * Asks the user to judge the calls that the classifier is unsure of and stores the answers as
 * labels for later runs. Existing labels and codebook examples train the classifier, and calls on
 * lines already labelled or exactly reported are left out. The remaining uncertain calls are
 * collected before the first question, then asked one by one. Quitting, end of input or a read
 * failure stops the questions but still saves the answers given so far.
 */
#include <unistd.h>

#include "check/passes/CallTriage.h"
#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/LineInput.h"
#include "check/run/Main.h"
#include "check/vsa/LabelStore.h"
#include "check/vsa/UsageClassifier.h"

namespace tolvane::check::run {

namespace {

using vsa::LabelStore;
using vsa::UsageClassifier;

std::string orNull(const platform::Text& text) { return text ? *text : "null"; }

struct Uncertain {
  extractors::RawUsage call;
  UsageClassifier::Kind kind;
};

// Absent texts are stored as empty strings. The call's sense vector goes into the label, which is
// what lets a later run use it as an example.
LabelStore::Label labelOf(const extractors::RawUsage& call, violations::Verdict verdict) {
  return {verdict, call.sourceFile.value_or(""), call.line, call.memberName.value_or(""), call.exprText.value_or(""),
          call.senseVector};
}

enum class Answer { UNSUPPORTED, SUPPORTED, SKIP, QUIT };

Answer judge(const std::string& line) {
  // Trimming comes first, so a line of blanks counts as empty and is skipped. That test also
  // guards the access to the first character.
  std::string answer = platform::trim(line);
  // The legend offers [k]ip: the whole word "skip" must not read as [s]upported.
  if (answer.empty() || platform::equalsIgnoreCase(answer, "skip")) return Answer::SKIP;
  // Only the first letter counts: "Sup" is supported and "unsure" is unsupported, while "k" and
  // unknown letters reach the default and skip.
  switch (answer[0]) {
    case 'q': case 'Q': return Answer::QUIT;
    case 'u': case 'U': return Answer::UNSUPPORTED;
    case 's': case 'S': return Answer::SUPPORTED;
    default: return Answer::SKIP;
  }
}

}  // namespace

void Main::runLearnPass(const RuleSource& source, const StorePtr& store, const Findings& findings) {
  std::vector<TolvaneCheck> rules = collectAllRules(source);
  if (rules.empty()) {
    platform::printOut("[learn] no rules loaded; nothing to triage.");
    return;
  }
  // The path as the platform's path type holds it, for the file operations and the lines alike.
  const std::string labelFile = passes::labelPath(optionLabels);
  LabelStore::Loaded loaded = LabelStore::loadChecked(labelFile);
  if (!loaded.labels.empty()) {
    platform::printOut("[learn] loaded " + std::to_string(loaded.labels.size()) + " prior label(s) from " + labelFile);
  }
  std::vector<vsa::HyperVector> supported;
  std::vector<vsa::HyperVector> unsupported;
  passes::addLabelExemplars(loaded.labels, supported, unsupported);
  // The prior labels serve twice, as examples for the classifier and as places that need no
  // further question.
  std::unordered_set<std::string> labelled;
  for (const auto& label : loaded.labels) labelled.insert(locationKey(label.sourceFile, label.line));
  addCodebookExemplars(supported, unsupported);
  const UsageClassifier classifier = UsageClassifier::build(rules, supported, unsupported, optionHeuristicThreshold,
                                                            optionHeuristicMargin, optionSurpriseThreshold);
  const auto exact = passes::findingLocations(findings);

  std::vector<Uncertain> uncertain;
  auto calls = passes::observedCalls(store);
  while (auto call = calls.next()) {
    // The key is made before the call is moved into the list below.
    std::string key = locationKey(call->sourceFile, call->line);
    // The set of labelled places does not grow during the run, so two uncertain calls on one line
    // are both asked about.
    if (exact.count(key) || labelled.count(key)) continue;
    UsageClassifier::Kind kind = classifier.classify(*call).kind;
    // Both uncertain kinds are kept, and the kind is stored with the call because the prompt shows
    // it.
    if (kind != UsageClassifier::Kind::OK) uncertain.push_back({std::move(*call), kind});
  }
  if (uncertain.empty()) {
    platform::printOut("[learn] nothing uncertain to triage — the codebook covers every call.");
    return;
  }

  // The total is known because the sequence was drained first; the prompts use it for counters
  // such as [2/5].
  const std::string total = std::to_string(uncertain.size());
  platform::printOut("[learn] triaging " + total +
                     " uncertain call(s): [u]nsupported / [s]upported / [k]ip / [q]uit (default skip).");
  platform::LineInput input(STDIN_FILENO);
  std::vector<LabelStore::Label> added;
  for (std::size_t i = 0; i < uncertain.size(); ++i) {
    const extractors::RawUsage& call = uncertain[i].call;
    const char* tag = uncertain[i].kind == UsageClassifier::Kind::SURPRISE ? "SURPRISE" : "HEURISTIC";
    // The prompt ends without a line break, so the answer is typed on the same line.
    platform::writeOut("[" + std::to_string(i + 1) + "/" + total + "] " + tag + "  " + orNull(call.sourceFile) + ":" +
                       std::to_string(call.line) + "  " + orNull(call.exprText) + "\n  [u/s/k/q]: ");
    std::optional<std::string> line;
    try {
      line = input.readLine();
    } catch (const platform::Failure& failure) {
      platform::printErr("[learn] error reading input: " + failure.message().value_or("null"));
      // Leaving the loop instead of the function keeps the earlier answers, which are saved below.
      break;
    }
    if (!line) {
      platform::printOut("[learn] end of input; stopping.");
      break;
    }
    Answer answer = judge(*line);
    if (answer == Answer::QUIT) {
      platform::printOut("[learn] quit requested.");
      break;
    }
    // A skipped call adds no label, so a later run can ask about it again.
    if (answer == Answer::UNSUPPORTED) added.push_back(labelOf(call, violations::Verdict::UNSUPPORTED));
    if (answer == Answer::SUPPORTED) added.push_back(labelOf(call, violations::Verdict::SUPPORTED));
  }

  if (added.empty()) {
    platform::printOut("[learn] no new labels.");
    return;
  }
  // The store is locked only now, when the answers are in, and read again under the
  // lock: other runs may have saved meanwhile, and their labels stay.
  std::size_t stored = 0;
  try {
    // The returned number is the size of the whole store after merging, so it can exceed the prior
    // labels plus the new ones if another run saved in between.
    stored = LabelStore::addLabels(labelFile, added);
  } catch (const platform::Failure& failure) {
    // On a failed save the answers of this session are not kept elsewhere; the pass reports the
    // error and ends without the success line.
    platform::printErr("[learn] failed to save labels to " + labelFile + ": " + failure.message().value_or("null"));
    return;
  }
  platform::printOut("[learn] saved " + std::to_string(added.size()) + " new label(s); " + std::to_string(stored) +
                     " total in " + labelFile);
}

}  // namespace tolvane::check::run
