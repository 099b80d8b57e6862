#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "check/cortex/FieldStore.h"
#include "check/extractors/UsageModel.h"
#include "check/platform/Seq.h"
#include "check/platform/Text.h"
#include "check/rules/ComponentRegistry.h"
#include "check/rules/RuleSources.h"
#include "check/violations/TolvaneCheck.h"
#include "check/vsa/HyperVector.h"

namespace tolvane::check::embedders {
class CodeEmbedder;
}

namespace tolvane::check::run {

// The command `tolvane-check`: the parsed command line and the run. The option
// fields are filled by the command-line parser before call() runs.
class Main {
 public:
  using TolvaneCheck = violations::TolvaneCheck;
  using CheckMatch = extractors::CheckMatch;
  using MatchSeq = platform::Seq<CheckMatch>;
  using RuleSeq = platform::Seq<TolvaneCheck>;
  using Extractor = extractors::TypeUsageExtractor;
  using ManagerPtr = extractors::ManagerPtr;
  using StorePtr = extractors::StorePtr;
  using BridgeContextPtr = rules::ComponentRegistry::BridgeContextPtr;
  using RuleSource = rules::RuleSource;
  using FileFunction = rules::FileFunction;
  using Findings = std::vector<CheckMatch>;

  virtual ~Main() = default;

  // Options, in declaration order, with their defaults.
  bool optionDefaultDisableRules = false;
  bool optionVsa = false;
  std::string optionExcludedDirectories;
  std::string optionExcludedExtensions;
  bool optionEmitEvents = false;
  std::string optionEmbed = "structural";
  std::string optionEmbedModel = "mxbai-embed-large";
  std::string optionEmbedUrl = "http://localhost:11434";
  bool optionCortex = false;
  double optionCortexAlpha = 0.8;
  double optionCortexSurprise = 0.3;
  std::string optionCortexField = "tolvane.cortex-field.yaml";
  bool optionSaveCortexField = false;
  bool optionCortexPolicy = false;
  double optionCortexReject = 0.8;
  std::string optionCortexOperators = "auto";
  double optionCortexMahalanobis = 2.0;
  std::int32_t optionCortexRank = 16;
  double optionCortexTemperature = 0.1;
  std::string optionCortexTrain;
  double optionHeuristicThreshold = 0.6;
  double optionHeuristicMargin = 0.1;
  double optionSurpriseThreshold = 0.35;
  bool optionLearn = false;
  std::string optionLabels = "tolvane.labels.json";
  bool optionPrd = false;
  std::vector<std::string> rulesUrls;

  // The process entry: launch settings out, the command line parsed, the run. Returns
  // the exit code.
  static int main(std::vector<std::string> args);

  // One scan of the working directory. Returns the number of findings (at most 254),
  // or 255 after printing "scan failed: ..." when anything fails.
  int call();

  // The optional passes, run by call() after the finding lines when switched on.
  virtual void runHeuristicPass(const RuleSource& source, const StorePtr& store, const Findings& findings);
  virtual void runEventEmitterPass(const StorePtr& store);
  virtual void runCortexPass(const StorePtr& store, const Findings& findings);
  virtual void runCortexTrain();
  virtual void runLearnPass(const RuleSource& source, const StorePtr& store, const Findings& findings);

  // The location key "file:line" by which the optional passes recognise the lines of
  // exact findings; a missing file reads "null".
  static std::string locationKey(const platform::Text& sourceFile, std::int32_t line);

  // Embeddings and the statement event stream.
  using CodeEvent = extractors::CodeEvent;
  using FloatVectors = std::vector<std::vector<float>>;
  using FieldState = cortex::FieldStore::FieldState;
  virtual std::unique_ptr<embedders::CodeEmbedder> buildEmbedder() const;
  void emitBatch(embedders::CodeEmbedder& embedder, const platform::Text& file, const std::vector<CodeEvent>& events);
  // The message of a failed embedding call ("null" when it has none); a fatal failure
  // is raised again.
  static std::string embeddingFailure(std::exception_ptr failure);

  // The novelty detector.
  std::optional<std::vector<double>> runCortexForFile(embedders::CodeEmbedder& embedder, const platform::Text& file,
                                                      const std::vector<CodeEvent>& events,
                                                      const std::optional<std::vector<double>>& field,
                                                      const FloatVectors& rejects,
                                                      const std::optional<cortex::CovarianceBlock>& covariance,
                                                      double povmBeta,
                                                      const std::unordered_set<std::string>& exactLocations);
  // The state of the --cortex-field file, or none.
  std::optional<FieldState> loadCortexField() const;
  // Under --save-cortex-field: the final field with the loaded rejects, covariance
  // block and threshold. The save keeps rejects that other runs stored meanwhile, and
  // refuses to replace a file that does not load cleanly.
  void saveCortexField(const std::optional<std::vector<double>>& finalField,
                       const std::optional<FieldState>& loaded) const;
  static FloatVectors rejectVecs(const std::vector<cortex::FieldStore::Reject>& rejects);
  bool operatorsOff() const;

  // The events of every manager and language of the working directory, one language at
  // a time, grouped by file (files in order of their first event).
  static void forEachEventFile(
      const StorePtr& store,
      const std::function<void(const platform::Text& file, const std::vector<CodeEvent>& events)>& visit);

  // Every rule of the gate file of every detected language, in discovery order; the
  // packs that gates include are not read. Load failures are raised.
  static std::vector<TolvaneCheck> collectAllRules(const RuleSource& source);
  // Under --prd, the requirements codebook's exemplars appended to the two lists.
  void addCodebookExemplars(std::vector<vsa::HyperVector>& supported, std::vector<vsa::HyperVector>& unsupported) const;

  // Process-wide state that call() sets before the exact pass.
  static bool getDefaultRuleState();
  static void setDefaultRuleState(bool on);
  static RuleSource getServer();
  static void setServer(RuleSource source);

  // Launch settings ("-Dname=value" arguments).
  static std::vector<std::string> takeLaunchSettings(std::vector<std::string> args);
  static platform::Text launchSetting(const std::string& name);
  static void setLaunchSetting(const std::string& name, platform::Text value);

  static std::set<std::string> splitList(const platform::Text& text);
  static std::string describeCause(std::exception_ptr failure);
  static std::string versionString();

  // The exact pass. Form 1: every manager and language of the working directory.
  static MatchSeq runChecks(RuleSource source, bool copy, StorePtr store);
  // Re-entry (the export bridge): the given rules with a new bridge context.
  static MatchSeq runChecks(RuleSeq rules, ManagerPtr manager, FileFunction files, Extractor& extractor, bool copy,
                            StorePtr store);
  // One rule file, loaded now, then run.
  static MatchSeq runChecks(ManagerPtr manager, FileFunction files, Extractor& extractor, const std::string& ruleFile,
                            bool copy, StorePtr store, BridgeContextPtr context);
  // A sequence of rules, one after another as the result is pulled.
  static MatchSeq runChecks(RuleSeq rules, ManagerPtr manager, FileFunction files, Extractor& extractor, bool copy,
                            StorePtr store, BridgeContextPtr context);
  static MatchSeq processCheck(const TolvaneCheck& rule, FileFunction files, ManagerPtr manager, Extractor& extractor,
                               bool copy, StorePtr store, BridgeContextPtr context);
  static MatchSeq processCheckUncounted(const TolvaneCheck& rule, FileFunction files, ManagerPtr manager,
                                        Extractor& extractor, bool copy, StorePtr store, BridgeContextPtr context);
  static MatchSeq timeRuleExhaustion(const TolvaneCheck& rule, MatchSeq matches, std::int64_t startNanos);

  // Findings.
  static Findings exactViolations(MatchSeq matches);
  static std::string violationKey(const CheckMatch& match);
  static std::string duplicateKey(const CheckMatch& match);
  static std::string findingLine(const CheckMatch& match);
  static void printFindings(const CheckMatch& match);
  static std::string ruleId(const TolvaneCheck& rule);
  static std::string severity(const TolvaneCheck& rule);

  // Rule sources and rule file names.
  static bool isCrossLanguageInclude(const std::string& name);
  static RuleSource mergedRulesServer(std::vector<std::string> urls);
  static std::string shortenRuleFile(const std::string& location);
};

}  // namespace tolvane::check::run
