/*
 * Runs source events through the Cortex field and prints one JSON line per event, followed in
 * policy mode by readable lines for violations and surprises. The stored field is loaded once,
 * then carried from file to file: the final field of one file is the starting field of the next,
 * so the order of visits affects the results. Rejects, covariance and the beta value are read at
 * the start and stay fixed during the pass. At the end the evolved field can be saved together
 * with the other loaded parts.
 */
#include <cmath>

#include "check/cortex/Cortex.h"
#include "check/embedders/CodeEmbedder.h"
#include "check/embedders/Json.h"
#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaNumbers.h"
#include "check/platform/JavaText.h"
#include "check/run/Main.h"

namespace tolvane::check::run {

namespace {

using extractors::CodeEvent;
using embedders::Json::quote;
namespace Cortex = cortex::Cortex;

std::string orNull(const platform::Text& text) { return text ? *text : "null"; }

// Four decimals; JSON has no NaN or Infinity, so a value that is not finite (an option
// such as a NaN temperature can make one) is written as null.
std::string fixed4(double value) { return std::isfinite(value) ? platform::formatFixed(value, 4) : "null"; }

// The six keys that every novelty line opens with.
std::string lineHead(const CodeEvent& e) {
  return "{\"file\":" + quote(e.sourceFile) + ",\"line\":" + std::to_string(e.line) +
         ",\"col\":" + std::to_string(e.col) + ",\"kind\":" + quote(e.kind) +
         ",\"scope\":" + quote(e.scope == CodeEvent::Scope::FILE ? "file" : "statement") +
         ",\"salient\":" + (e.salient ? "true" : "false");
}

std::string verdictWord(const Cortex::EventState& s) {
  // A violation outranks a surprise, so an event with both flags is reported only as a violation.
  // The readable lines below keep the same order.
  return s.violation ? "violation" : s.surprise ? "surprise" : "ok";
}

std::string place(const CodeEvent& e) {
  return orNull(e.sourceFile) + " [" + std::to_string(e.line) + ":" + std::to_string(e.col) + "] \u2014 " +
         orNull(e.text);
}

}  // namespace

Main::FloatVectors Main::rejectVecs(const std::vector<cortex::FieldStore::Reject>& rejects) {
  FloatVectors out;
  out.reserve(rejects.size());
  for (const auto& r : rejects) out.push_back(r.vec);
  return out;
}

bool Main::operatorsOff() const { return platform::equalsIgnoreCase(optionCortexOperators, "off"); }

std::optional<Main::FieldState> Main::loadCortexField() const {
  // An empty option means that no field file is in use, and the pass then starts without a field,
  // rejects or operators.
  if (optionCortexField.empty()) return std::nullopt;
  return cortex::FieldStore::load(optionCortexField);
}

void Main::saveCortexField(const std::optional<std::vector<double>>& finalField,
                           const std::optional<FieldState>& loaded) const {
  // Saving needs the save option, a path and a final field. The last is missing when nothing was
  // loaded and no file produced one.
  if (!optionSaveCortexField || optionCortexField.empty() || !finalField) return;
  // A named empty list lets the conditional below refer to either list without copying the loaded
  // rejects.
  static const std::vector<cortex::FieldStore::Reject> none;
  // Only the field is new. Rejects, covariance and beta go back as they were loaded, so saving
  // after a scan does not lose what training stored.
  cortex::FieldStore::save(optionCortexField, *finalField, loaded ? loaded->rejects : none, optionEmbed,
                           optionEmbedModel, optionCortexAlpha, loaded ? loaded->covariance : std::nullopt,
                           loaded ? loaded->povmBeta : std::nullopt);
}

void Main::runCortexPass(const StorePtr& store, const Findings& findings) {
  auto embedder = buildEmbedder();
  const std::optional<FieldState> loaded = loadCortexField();
  std::optional<std::vector<double>> field;
  FloatVectors rejects;
  std::optional<cortex::CovarianceBlock> covariance;
  double povmBeta = 0;
  if (loaded) {
    field = loaded->field;
    // Rejects are handed over only in policy mode; otherwise the run gets an empty list and their
    // similarity is not printed.
    if (optionCortexPolicy) rejects = rejectVecs(loaded->rejects);
    covariance = loaded->covariance;
    if (loaded->povmBeta) povmBeta = *loaded->povmBeta;
  }
  std::unordered_set<std::string> exactLocations;
  for (const auto& finding : findings) {
    const auto& node = finding.match.context();
    // A finding without a first token has no line to form a key from. It is passed over, so it
    // suppresses no readable line.
    if (!node || !node->getStart()) continue;
    exactLocations.insert(
        locationKey(finding.match.sourceFile(), static_cast<std::int32_t>(node->getStart()->getLine())));
  }
  forEachEventFile(store, [&](const platform::Text& file, const std::vector<CodeEvent>& events) {
    // Assigning the result back is what links the files: each call receives the field that the
    // previous one returned.
    field = runCortexForFile(*embedder, file, events, field, rejects, covariance, povmBeta, exactLocations);
  });
  saveCortexField(field, loaded);
}

std::optional<std::vector<double>> Main::runCortexForFile(
    embedders::CodeEmbedder& embedder, const platform::Text& file, const std::vector<CodeEvent>& events,
    const std::optional<std::vector<double>>& field, const FloatVectors& rejects,
    const std::optional<cortex::CovarianceBlock>& covariance, double povmBeta,
    const std::unordered_set<std::string>& exactLocations) {
  FloatVectors vectors;
  try {
    vectors = embedder.embed(events);
    // Events and vectors are matched by position, so a missing or extra vector would pair events
    // with the wrong data.
    if (vectors.size() != events.size()) {
      throw platform::illegalState("embedder returned " + std::to_string(vectors.size()) + " vectors, expected " +
                                   std::to_string(events.size()));
    }
    // A faulty server can send rows of several lengths; one longer than the first
    // would run past the field, so the file is skipped like any failed embedding.
    for (std::size_t i = 1; i < vectors.size(); ++i) {
      // The test is one-sided: lengths 4, 5 are refused, while 4, 3 pass.
      if (vectors[i].size() > vectors.front().size()) {
        throw platform::illegalState("embedder returned a vector of " + std::to_string(vectors[i].size()) +
                                     " components after one of " + std::to_string(vectors.front().size()));
      }
    }
  } catch (...) {
    platform::printErr("[cortex] embedding failed for " + orNull(file) + ": " +
                       embeddingFailure(std::current_exception()) + " \u2014 skipping Cortex run for this file");
    // The incoming field is returned unchanged, so the next file continues as if this one had not
    // been visited. Fatal failures do not get this far, because the message helper above rethrows
    // them.
    return field;
  }
  // Taking the front is valid because a file is visited only with at least one event, and the
  // count check has matched vectors to events.
  const std::size_t dimension = vectors.front().size();
  std::optional<std::vector<double>> start;
  // A field of another length cannot be compared with these vectors, so the start stays unset.
  // With a field of 768 values and vectors of 384, the file starts cold, and its 384-value result
  // then replaces the carried field. An empty field also starts cold, but without a message.
  if (field && field->size() == dimension) {
    start = field;
  } else if (field && !field->empty()) {
    platform::printErr("[cortex] field dim (" + std::to_string(field->size()) + ") != embedding dim (" +
                       std::to_string(dimension) + ") for " + orNull(file) + " \u2014 cold-starting from zero");
  }
  const bool off = operatorsOff();
  Cortex::CortexConfig config;
  // Both operators need their loaded data as well as the switch: a covariance block here, and a
  // beta above zero for the other. Beta is zero when none was loaded, and a NaN also fails that
  // comparison.
  config.covariance = !off && covariance.has_value();
  config.mahalanobisThreshold = optionCortexMahalanobis;
  config.povm = !off && povmBeta > 0;
  config.temperature = optionCortexTemperature;
  const Cortex::RunResult result = Cortex::run(events, vectors, start, optionCortexAlpha, optionCortexSurprise, rejects,
                                               optionCortexReject, config, covariance, povmBeta);
  // The names in the readable lines follow the operators that are in force for this run, not
  // merely the options given.
  const std::string violationName = config.povm ? "cortex-povm" : "cortex-policy";
  const std::string surpriseName = config.covariance ? "cortex-covariance" : "cortex-surprise";
  for (const auto& s : result.states) {
    const CodeEvent& e = s.event;
    std::string line = lineHead(e) + ",\"novelty\":" + fixed4(s.novelty) + ",\"similarity\":" + fixed4(s.similarity) +
                       ",\"surprise\":" + (s.surprise ? "true" : "false");
    if (!optionCortexPolicy) {
      platform::printOut(line + "}");
      continue;
    }
    line += ",\"rejectSim\":" + fixed4(s.rejectSim) + ",\"policy\":" + quote(verdictWord(s));
    // With covariance on, the novelty value is written a second time under the Mahalanobis key.
    if (config.covariance) line += ",\"mahalanobis\":" + fixed4(s.novelty) + ",\"z\":" + fixed4(s.z);
    platform::printOut(line + "}");
    // The JSON line is already out at this point, so only the readable line is held back: for
    // file-wide events, and for lines where an exact finding was reported.
    if (e.scope != CodeEvent::Scope::STATEMENT || exactLocations.count(locationKey(e.sourceFile, e.line))) continue;
    if (s.violation) {
      platform::printOut("HEURISTIC (" + violationName + ", conf=" + platform::formatFixed(s.rejectSim, 2) + ") " +
                         place(e));
    } else if (s.surprise) {
      platform::printOut("CURIOSITY (" + surpriseName + ", judge candidate) " + place(e));
    }
  }
  // This is returned even when the file started cold, so it becomes the field for the following
  // files.
  return result.finalField;
}

}  // namespace tolvane::check::run
