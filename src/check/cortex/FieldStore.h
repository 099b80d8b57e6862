#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/cortex/CovarianceBlock.h"
#include "check/platform/Text.h"
#include "check/rules/YamlTree.h"

namespace tolvane::check::cortex {

using rules::YamlTree;

// The novelty detector's state between runs, kept in one YAML file.
namespace FieldStore {

struct Reject {
  std::string sourceFile;
  std::int32_t line = 0;
  std::string member;
  std::string exprText;
  std::vector<float> vec;

  bool operator==(const Reject& other) const = default;
};

struct FieldState {
  std::vector<double> field;
  std::vector<Reject> rejects;
  std::optional<CovarianceBlock> covariance;
  std::optional<double> povmBeta;
};

// How a load went. A file that exists, is not blank and did not load cleanly (a
// could-not-read, could-not-parse or skipping line, or no state from a non-empty
// document) must not be replaced: a save would lose what it holds.
struct LoadResult {
  std::optional<FieldState> state;
  bool keepFile = false;
};

// Reads the file; messages go to standard error, never a failure for what it holds.
LoadResult loadChecked(const std::string& path);
std::optional<FieldState> load(const std::string& path);

// Writes the state under the file's lock, through a temporary file beside it and a
// rename. The file is read again under the lock and its rejects kept: a stored reject
// whose site (file, line, member) the given set also holds gives way to the given one,
// the given others follow; field, covariance block and threshold are the given ones.
// Returns the number of rejects written. A save that fails or is refused (a file that
// does not load cleanly, one that is not a regular file, a state holding a number that
// is not finite, a document larger than a load reads) prints the could-not-save line,
// leaves the old file and returns none.
std::optional<std::size_t> save(const std::string& path, const std::vector<double>& field,
                                const std::vector<Reject>& rejects, const platform::Text& embed,
                                const platform::Text& model, double alpha,
                                const std::optional<CovarianceBlock>& covariance,
                                const std::optional<double>& povmBeta);

// The line printed when a save is refused or fails.
void printCouldNotSave(const std::string& path, const std::string& why);

// Reading steps (print their own skipping lines).
std::optional<std::vector<double>> parseField(const YamlTree& value);
std::vector<Reject> parseRejects(const YamlTree& value);
std::optional<CovarianceBlock> parseCovariance(const YamlTree& value);
// The value when it is a number; throws "expected number, got <text>".
const YamlTree& num(const YamlTree& value);
// A number as a line (32 bits, a fraction cut off toward zero); throws as num does, and
// "line is not a finite number" for an infinity or NaN.
std::int32_t lineNumber(const YamlTree& value);
// The numbers of a sequence at single precision, or none when the value is no sequence
// or holds a non-number, or when one is not finite at that precision (1e39 among them):
// then `nonFinite` is set to its index.
std::optional<std::vector<float>> finiteFloats(const YamlTree& value, std::optional<std::size_t>* nonFinite);

// The document text that save writes.
std::string render(const std::vector<double>& field, const std::vector<Reject>& rejects, const platform::Text& embed,
                   const platform::Text& model, double alpha, const std::optional<CovarianceBlock>& covariance,
                   const std::optional<double>& povmBeta);
// One number per line item, in the double or the single-precision form.
std::vector<std::string> toDoubleList(const std::vector<double>& values);
std::vector<std::string> toFloatList(const std::vector<float>& values);

// The path as the platform prints a path made of the option's text.
std::string displayPath(const std::string& path);

}  // namespace FieldStore

}  // namespace tolvane::check::cortex
