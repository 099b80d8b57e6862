#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/rules/YamlTree.h"
#include "check/violations/Verdict.h"

namespace tolvane::check::cortex {

using rules::YamlTree;

// A file of judged statements, the input of novelty training. Read only.
namespace VerdictPatch {

struct Entry {
  violations::Verdict verdict = violations::Verdict::UNSUPPORTED;
  std::string sourceFile;
  std::int32_t line = 0;
  std::string member;
  std::string exprText;
  std::vector<float> vec;
};

// The entries in file order, or none when the patch cannot be used (one line on
// standard error says why). Refused entries print a line each and are skipped.
std::optional<std::vector<Entry>> load(const std::string& path);

// The value when it is a number; throws "expected number, got <text>".
const YamlTree& num(const YamlTree& value);
// The numbers of a list as 32-bit floats; none for anything else, and for a list
// holding a number that is not finite as a float.
std::optional<std::vector<float>> parseVec(const YamlTree& value);
// "" for no value, else the value's text.
std::string str(const YamlTree& value);

}  // namespace VerdictPatch

}  // namespace tolvane::check::cortex
