/*
 * Folds a file of verdicts into the stored cortex field and its list of rejects. The earlier state
 * is loaded first, then unsupported entries join the rejects. Supported ones are either absorbed
 * into the field one by one or, with the operators on, collected and fitted together after the
 * loop. The result is saved unless the old file must be kept.
 */
#include <cmath>

#include "check/Main.h"
#include "check/cortex/Cortex.h"
#include "check/cortex/VerdictPatch.h"
#include "check/platform/Console.h"
#include "check/platform/JavaText.h"

namespace tolvane::check {

void Main::runCortexTrain() {
  using cortex::FieldStore::Reject;
  namespace Cortex = cortex::Cortex;

  bool keepFile = false;
  const std::optional<FieldState> loaded = loadCortexField(&keepFile);
  std::optional<std::vector<double>> field;
  std::vector<Reject> rejects;
  if (loaded) {
    field = loaded->field;
    rejects = loaded->rejects;
  }
  const auto entries = cortex::VerdictPatch::load(optionCortexTrain);
  if (!entries) return;
  const bool off = operatorsOff();
  std::vector<std::vector<double>> supported;
  int s = 0;
  int u = 0;
  for (const auto& entry : *entries) {
    if (entry.verdict == violations::Verdict::SUPPORTED) {
      if (!off) {
        supported.push_back(Cortex::unit(entry.vec));
        ++s;
      } else if (!field || field->size() == entry.vec.size()) {
        // Reached only when there is no field yet or the lengths agree; a supported entry of
        // another length is passed over and not counted.
        Cortex::absorbSupported(field, entry.vec, optionCortexAlpha);
        ++s;
      }
      continue;
    }
    ++u;
    bool known = false;
    for (const auto& r : rejects) {
      if (r.line == entry.line && r.sourceFile == entry.sourceFile) {
        known = true;
        break;
      }
    }
    // File and line alone decide what is known, so a second member on the same line isn't added,
    // though u has counted it.
    if (!known) rejects.push_back({entry.sourceFile, entry.line, entry.member, entry.exprText, entry.vec});
  }
  std::optional<cortex::CovarianceBlock> covariance;
  std::optional<double> povmBeta;
  if (!off) {
    covariance = cortex::PCA::fit(supported, optionCortexRank);
    if (covariance) {
      // The fitted mean replaces the loaded field. Without a fit the first supported vector does,
      // and with no supported entries the loaded field stays.
      field = covariance->mu;
    } else if (!supported.empty()) {
      field = supported.front();
    }
    const double beta = Cortex::povmBeta(supported, rejectVecs(rejects));
    // NaN means no beta, and the optional then stays empty.
    if (!std::isnan(beta)) povmBeta = beta;
  }
  if (optionCortexField.empty()) return;
  if (keepFile) {
    cortex::FieldStore::printCouldNotSave(optionCortexField,
                                          "the existing file did not load cleanly and is kept as it is");
  } else {
    cortex::FieldStore::save(optionCortexField, field.value_or(std::vector<double>{}), rejects, optionEmbed,
                             optionEmbedModel, optionCortexAlpha, covariance, povmBeta);
  }
  std::string operators;
  if (covariance) operators += "+covariance ";
  if (povmBeta) operators += "+povm ";
  platform::printErr("[cortex-train] applied " + std::to_string(s) + " supported + " + std::to_string(u) +
                     " unsupported verdicts -> " + std::to_string(rejects.size()) + " rejects " +
                     platform::trim(operators));
}

}  // namespace tolvane::check
