/*
 * Takes the program from its arguments to its exit code. main stores the launch settings and
 * leaves the rest to the command-line parser, which calls back into call(). call() first sets
 * process-wide state (default rule state, exclusions, rule source), then drains the exact pass,
 * prints its findings and runs the optional passes over the same capture store. The state has to
 * be in place first because the rules read it while the matches are pulled.
 */
#include "check/run/Main.h"

#include <mutex>

#include "check/extractors/BridgeChecks.h"
#include "check/managers/DirectoryProjectManager.h"
#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/LaunchSettings.h"
#include "check/platform/Utf.h"
#include "check/rules/Resources.h"
#include "check/run/CommandLine.h"

namespace tolvane::check::run {

using rules::builtinRuleSource;
using rules::ComponentRegistry;
using rules::RuleSource;
using rules::singleRuleSource;

namespace {

struct ServerHolder {
  std::mutex lock;
  RuleSource source;
};
// A function-local static is built on first use, so it is ready even if another static initialiser
// asks for it.
ServerHolder& server() {
  static ServerHolder holder;
  return holder;
}

}  // namespace

bool Main::getDefaultRuleState() { return rules::defaultRuleState(); }
void Main::setDefaultRuleState(bool on) { rules::setDefaultRuleState(on); }

RuleSource Main::getServer() {
  std::lock_guard<std::mutex> guard(server().lock);
  // Returns a copy made under the lock, so callers run the source without holding the mutex.
  return server().source;
}

void Main::setServer(RuleSource source) {
  {
    // The inner block releases the mutex before the callback is registered. That callback locks it
    // again through getServer, and std::mutex is not recursive.
    std::lock_guard<std::mutex> guard(server().lock);
    server().source = std::move(source);
  }
  // The export bridges re-enter the exact pass with the rule files of this source.
  extractors::setBridgeChecks([](RuleSeq rules, const std::string& language, ManagerPtr manager,
                                 Extractor* extractor, StorePtr store) {
    // The source is fetched when the bridge fires, so a later setServer takes effect here too. A
    // null extractor falls back to the language's own, and packs always work on a copied store.
    FileFunction files = getServer()(language);
    return runChecks(std::move(rules), std::move(manager), std::move(files),
                     extractor ? *extractor : ComponentRegistry::getLanguageExtractor(language), true,
                     std::move(store));
  });
}

std::vector<std::string> Main::takeLaunchSettings(std::vector<std::string> args) {
  std::vector<std::string> rest;
  for (auto& arg : args) {
    std::size_t equals = arg.find('=');
    // Splits at the first '=': "-Dtolvane.ruletime=true" sets tolvane.ruletime to "true", and
    // "-Dname=a=b" keeps "a=b". A "-D" argument without '=' stays in the list for the parser.
    if (arg.rfind("-D", 0) == 0 && equals != std::string::npos) {
      setLaunchSetting(arg.substr(2, equals - 2), arg.substr(equals + 1));
    } else {
      rest.push_back(std::move(arg));
    }
  }
  return rest;
}

platform::Text Main::launchSetting(const std::string& name) { return platform::launchSetting(name); }

void Main::setLaunchSetting(const std::string& name, platform::Text value) {
  platform::setLaunchSetting(name, std::move(value));
}

// Pieces are trimmed, empty ones dropped, and the set sorts and removes repeats: " b, a,,b" gives
// a and b. Null or blank text gives an empty set.
std::set<std::string> Main::splitList(const platform::Text& text) {
  std::set<std::string> items;
  if (!text || platform::trim(*text).empty()) return items;
  for (const auto& piece : platform::splitLiteral(*text, ",")) {
    std::string item = platform::trim(piece);
    if (!item.empty()) items.insert(item);
  }
  return items;
}

std::string Main::describeCause(std::exception_ptr failure) { return platform::describeCause(failure); }

std::string Main::versionString() {
  auto data = rules::resources::findResource("tolvane-version.txt");
  if (!data) return "development";
  return platform::trim(platform::decodeUtf8Lenient(*data).text);
}

int Main::main(std::vector<std::string> args) {
  std::vector<std::string> rest = takeLaunchSettings(std::move(args));
  Main command;
  return runCommandLine(command, rest);
}

int Main::call() {
  try {
    setDefaultRuleState(!optionDefaultDisableRules);
    std::set<std::string> directories = splitList(optionExcludedDirectories);
    std::set<std::string> extensions = splitList(optionExcludedExtensions);
    managers::DirectoryProjectManager::setExclusions(std::vector<std::string>(directories.begin(), directories.end()),
                                                     std::vector<std::string>(extensions.begin(), extensions.end()));
    RuleSource source;
    if (rulesUrls.empty()) {
      source = builtinRuleSource();
    } else if (rulesUrls.size() == 1) {
      source = singleRuleSource(rulesUrls.front());
    } else {
      source = mergedRulesServer(rulesUrls);
    }
    // Must precede the exact pass, since export bridges met during it ask getServer for their rule
    // files.
    setServer(source);
    auto store = std::make_shared<extractors::CaptureStore>();
    // The whole pass finishes before the first line is printed, so a failure in it leaves no
    // partial list. Pulling also fills the store that the later passes receive.
    const Findings findings = exactViolations(runChecks(source, true, store));
    for (const auto& finding : findings) printFindings(finding);
    if (optionVsa) runHeuristicPass(source, store, findings);
    if (optionEmitEvents) runEventEmitterPass(store);
    if (optionCortex) runCortexPass(store, findings);
    if (!optionCortexTrain.empty()) runCortexTrain();
    if (optionLearn) runLearnPass(source, store, findings);
    platform::printErr(std::to_string(findings.size()) + " violation(s)");
    // 255 is reserved for failure, so the count stops at 254: 3 findings give 3, and 254 or 300
    // both give 254. The printed total is not capped.
    return findings.size() < 255 ? static_cast<int>(findings.size()) : 254;
  } catch (...) {
    // An optional pass that throws also ends here, so the code is 255 even though the findings
    // were already printed.
    platform::printErr("scan failed: " + describeCause(std::current_exception()));
    return 255;
  }
}

}  // namespace tolvane::check::run
