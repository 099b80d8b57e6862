#include <cmath>
#include <unordered_set>

#include "check/cortex/Cortex.h"
#include "check/cortex/VerdictPatch.h"
#include "check/platform/Console.h"
#include "check/platform/JavaText.h"
#include "check/run/Main.h"

namespace tolvane::check::run {

namespace {

using cortex::FieldStore::Reject;

std::string placeOf(const std::string& sourceFile, std::int32_t line) {
  return sourceFile + '\0' + std::to_string(line);
}

// The dimension that every vector of the training must have: the loaded field's, else
// that of the first stored reject or patch vector that has components. None when no
// vector has any.
std::optional<std::size_t> dimensionOf(const std::optional<std::vector<double>>& field,
                                       const std::vector<Reject>& rejects,
                                       const std::vector<cortex::VerdictPatch::Entry>& entries) {
  if (field && !field->empty()) return field->size();
  for (const auto& r : rejects) {
    if (!r.vec.empty()) return r.vec.size();
  }
  for (const auto& e : entries) {
    if (!e.vec.empty()) return e.vec.size();
  }
  return std::nullopt;
}

}  // namespace

void Main::runCortexTrain() {
  namespace Cortex = cortex::Cortex;

  const std::optional<FieldState> loaded = loadCortexField();
  std::optional<std::vector<double>> field;
  std::vector<Reject> rejects;
  if (loaded) {
    field = loaded->field;
    rejects = loaded->rejects;
  }
  const auto entries = cortex::VerdictPatch::load(optionCortexTrain);
  if (!entries) return;
  const bool off = operatorsOff();
  const std::optional<std::size_t> dimension = dimensionOf(field, rejects, *entries);
  std::unordered_set<std::string> places;
  places.reserve(rejects.size() + entries->size());
  for (const auto& r : rejects) places.insert(placeOf(r.sourceFile, r.line));
  std::vector<std::vector<double>> supported;
  int s = 0;
  int u = 0;
  for (const auto& entry : *entries) {
    // A vector of another length would be compared with nothing it belongs with, or
    // swell the field file: it is refused like any entry the patch cannot use.
    if (dimension && entry.vec.size() != *dimension) {
      platform::printErr("[cortex-train] skipping malformed patch entry: vec has " + std::to_string(entry.vec.size()) +
                         " components, expected " + std::to_string(*dimension));
      continue;
    }
    if (entry.verdict == violations::Verdict::SUPPORTED) {
      if (!off) {
        supported.push_back(Cortex::unit(entry.vec));
        ++s;
      } else if (!field || field->size() == entry.vec.size()) {
        Cortex::absorbSupported(field, entry.vec, optionCortexAlpha);
        ++s;
      }
      continue;
    }
    ++u;
    if (places.insert(placeOf(entry.sourceFile, entry.line)).second) {
      rejects.push_back({entry.sourceFile, entry.line, entry.member, entry.exprText, entry.vec});
    }
  }
  std::optional<cortex::CovarianceBlock> covariance;
  std::optional<double> povmBeta;
  if (!off) {
    covariance = cortex::PCA::fit(supported, optionCortexRank);
    if (covariance) {
      field = covariance->mu;
    } else if (!supported.empty()) {
      field = supported.front();
    }
    const double beta = Cortex::povmBeta(supported, rejectVecs(rejects));
    if (!std::isnan(beta)) povmBeta = beta;
  }
  if (optionCortexField.empty()) return;
  const std::optional<std::size_t> saved =
      cortex::FieldStore::save(optionCortexField, field.value_or(std::vector<double>{}), rejects, optionEmbed,
                               optionEmbedModel, optionCortexAlpha, covariance, povmBeta);
  if (!saved) {
    // The could-not-save line said why; the verdicts reached no file.
    platform::printErr("[cortex-train] applied nothing: the field was not saved");
    return;
  }
  std::string operators;
  if (covariance) operators += "+covariance ";
  if (povmBeta) operators += "+povm ";
  platform::printErr("[cortex-train] applied " + std::to_string(s) + " supported + " + std::to_string(u) +
                     " unsupported verdicts -> " + std::to_string(*saved) + " rejects " + platform::trim(operators));
}

}  // namespace tolvane::check::run
