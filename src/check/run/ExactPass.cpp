/*
 * Runs the exact rules as one chain of pulled sequences: project managers, their detected
 * languages, the rules of each language, and the usages each rule finds. Work is done as the
 * consumer pulls, so rules run in order and one rule's captures are in the store before the next
 * is processed. A rule can also include a pack, which goes through the same functions again with
 * the same bridge context and one more level of nesting. Optional timing wraps a rule's matches
 * without changing them.
 */
#include <chrono>
#include <cstdio>

#include "check/managers/ProjectManager.h"
#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"
#include "check/rules/ComponentRegistry.h"
#include "check/run/Main.h"

namespace tolvane::check::run {

using rules::ComponentRegistry;

namespace {

// The steady clock does not jump when the system time is set, but its zero point is arbitrary.
// Only differences between two readings mean anything.
std::int64_t monotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Timing is off unless the program was started with "-Dtolvane.ruletime=true", in any letter case.
// The setting is looked up again for each rule processed.
bool ruleTimeOn() {
  auto value = Main::launchSetting("tolvane.ruletime");
  return value && platform::equalsIgnoreCase(*value, "true");
}

// Ids are padded to 45 characters counted in UTF-16 units, like every text length here.
std::string padRight(const std::string& text, std::size_t width) {
  std::size_t length = platform::utf16Length(text);
  // Longer text is returned whole, never cut, so a long id pushes the later columns to the right.
  return length >= width ? text : text + std::string(width - length, ' ');
}

// Packs that include each other without end would nest pulls until the stack runs
// out; no real rule set nests anywhere near this deep.
constexpr int kMaxPackDepth = 1000;
// Counts the pack pulls now in progress on this thread, not the packs opened so far. Packs that
// follow one another do not add up.
thread_local int packDepth = 0;

// Wraps a pack so that each pull counts as one level while it lasts. If A includes B and B
// includes C, pulling a match out of C holds the counter at 3. A pull entered at 999 still runs;
// one entered at 1000 raises the failure.
Main::MatchSeq depthGuarded(Main::MatchSeq pack) {
  return Main::MatchSeq([pack]() mutable -> std::optional<Main::CheckMatch> {
    if (packDepth >= kMaxPackDepth) {
      throw platform::Failure(platform::kStackOverflow, "rule packs include each other more than " +
                                                            std::to_string(kMaxPackDepth) + " levels deep");
    }
    ++packDepth;
    // The destructor lowers the counter after pack.next() returns and also when it throws. Without
    // that, a failed pull would leave this thread's depth too high for later ones.
    struct Leave {
      ~Leave() { --packDepth; }
    } leave;
    return pack.next();
  });
}

// Width is counted in bytes here, which equals characters because the callers pass only digits and
// a possible minus sign.
std::string padLeft(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

Main::MatchSeq Main::runChecks(RuleSource source, bool copy, StorePtr store) {
  return platform::Seq<ManagerPtr>::defer([] { return platform::Seq<ManagerPtr>::of(ComponentRegistry::getProjectManagers()); })
      .flatMap([source, copy, store](ManagerPtr manager) {
        return platform::Seq<std::string>::of(manager->getDetectedLanguages())
            .flatMap([source, copy, store, manager](std::string language) {
              FileFunction files = source(language);
              Extractor& extractor = ComponentRegistry::getLanguageExtractor(language);
              // One context serves a manager and language pair: the top rule file and the packs
              // reached from it share it, and the next pair gets a new one.
              auto context = std::make_shared<ComponentRegistry::BridgeContext>();
              // The language name is passed as the rule file name, so a language's top file is
              // looked up under the language itself.
              return runChecks(manager, files, extractor, language, copy, store, context);
            });
      });
}

Main::MatchSeq Main::runChecks(RuleSeq rules, ManagerPtr manager, FileFunction files, Extractor& extractor, bool copy,
                               StorePtr store) {
  return runChecks(std::move(rules), std::move(manager), std::move(files), extractor, copy, std::move(store),
                   std::make_shared<ComponentRegistry::BridgeContext>());
}

Main::MatchSeq Main::runChecks(ManagerPtr manager, FileFunction files, Extractor& extractor,
                               const std::string& ruleFile, bool copy, StorePtr store, BridgeContextPtr context) {
  // files is used here and moved away in the next statement, so the load has to stay ahead of it.
  RuleSeq rules = ComponentRegistry::getChecks(files(ruleFile), context);
  return runChecks(std::move(rules), std::move(manager), std::move(files), extractor, copy, std::move(store),
                   std::move(context));
}

Main::MatchSeq Main::runChecks(RuleSeq rules, ManagerPtr manager, FileFunction files, Extractor& extractor, bool copy,
                               StorePtr store, BridgeContextPtr context) {
  // The lambda below captures by value, and capturing the reference would copy the extractor
  // itself. The pointer avoids that, but the extractor must outlive the returned sequence.
  Extractor* target = &extractor;
  // flatMap processes a rule only once everything before it has been pulled.
  return rules.flatMap([=](TolvaneCheck rule) {
    return processCheck(rule, files, manager, *target, copy, store, context);
  });
}

Main::MatchSeq Main::processCheck(const TolvaneCheck& rule, FileFunction files, ManagerPtr manager,
                                  Extractor& extractor, bool copy, StorePtr store, BridgeContextPtr context) {
  if (!ruleTimeOn()) {
    return processCheckUncounted(rule, std::move(files), std::move(manager), extractor, copy, std::move(store),
                                 std::move(context));
  }
  // Read before the rule is processed, because a capturing rule does its whole search inside
  // processCheckUncounted and not during later pulls.
  std::int64_t start = monotonicNanos();
  return timeRuleExhaustion(rule,
                            processCheckUncounted(rule, std::move(files), std::move(manager), extractor, copy,
                                                  std::move(store), std::move(context)),
                            start);
}

Main::MatchSeq Main::processCheckUncounted(const TolvaneCheck& rule, FileFunction files, ManagerPtr manager,
                                           Extractor& extractor, bool copy, StorePtr store,
                                           BridgeContextPtr context) {
  platform::Seq<extractors::IdentifierUsageInfo> usages = extractor.getUsages(manager, rule, store);
  // A rule that neither captures nor includes reports its usages directly. For other rules the
  // usages are never findings themselves; only matches from an included pack come out.
  if (!rule.storeAsType() && !rule.includeRules()) {
    return usages.map([rule](extractors::IdentifierUsageInfo usage) { return CheckMatch{rule, std::move(usage)}; });
  }
  std::size_t count = 0;
  if (rule.objectType()) {
    // Drained at once rather than lazily, so that the captures are stored before the pack below or
    // any later rule looks for them.
    while (auto usage = usages.next()) {
      store->getOrCreate(rule.storeAsType())->push_back(CheckMatch{rule, std::move(*usage)});
      ++count;
    }
  }
  // For a rule with an object type the pack is conditional: zero usages skip it, one is enough to
  // run it. Without an object type the pack runs regardless, and the usages are not pulled.
  if (!rule.includeRules() || (rule.objectType() && count == 0)) return MatchSeq::empty();
  // Taken after the captures, so a copied store already includes them. Without copy, the pack adds
  // its own captures to the store that the following rules use.
  StorePtr packStore = copy ? store->copy() : store;
  return depthGuarded(runChecks(std::move(manager), std::move(files), extractor, *rule.includeRules(), copy,
                                std::move(packStore), std::move(context)));
}

// Reports on standard error when the matches run out, so a sequence that is not pulled to its end
// prints nothing. The time covers included packs and whatever the consumer does between pulls.
Main::MatchSeq Main::timeRuleExhaustion(const TolvaneCheck& rule, MatchSeq matches, std::int64_t startNanos) {
  struct Timed {
    std::string id;
    MatchSeq inner;
    std::int64_t start;
    std::int64_t count = 0;
    bool done = false;
  };
  // Held by shared pointer so that copies of the lambda advance the same count and flag.
  auto timed = std::make_shared<Timed>(Timed{ruleId(rule), std::move(matches), startNanos});
  return MatchSeq([timed]() -> std::optional<CheckMatch> {
    if (auto match = timed->inner.next()) {
      ++timed->count;
      return match;
    }
    // Pulling again after the end must not print a second line.
    if (!timed->done) {
      timed->done = true;
      // Integer division drops the remainder: 2,999,999 ns prints as 2 ms.
      std::int64_t elapsedMillis = (monotonicNanos() - timed->start) / 1000000;
      std::int64_t after = monotonicNanos();
      platform::printErr("RULETIME " + padRight(timed->id, 45) + " " + padLeft(std::to_string(timed->count), 4) +
                         " " + padLeft(std::to_string(elapsedMillis), 6) + " ms " + std::to_string(timed->start) +
                         " " + std::to_string(after));
    }
    return std::nullopt;
  });
}

}  // namespace tolvane::check::run
