#pragma once

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "check/platform/Console.h"

namespace tolvane::check::cortex::testing {

// The standard-error lines that the action prints (standard output lines are dropped).
inline std::vector<std::string> errLines(const std::function<void()>& action) {
  std::vector<platform::ConsoleLine> held;
  {
    platform::HeldConsole console(held);
    action();
  }
  std::vector<std::string> lines;
  for (const auto& line : held) {
    if (line.toErr) lines.push_back(line.text);
  }
  return lines;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The field file of a training run with one reject, a one-axis block and a threshold.
inline const char* kExampleField =
    "embed: structural\n"
    "model: null\n"
    "alpha: 0.8\n"
    "dim: 3\n"
    "field:\n"
    "- 0.5773502691896258\n"
    "- -0.5773502691896258\n"
    "- 0.0\n"
    "rejects:\n"
    "- sourceFile: svc/store.py\n"
    "  line: 42\n"
    "  member: aggregate\n"
    "  exprText: coll.aggregate(pipeline)\n"
    "  vec:\n"
    "  - 0.6\n"
    "  - 0.8\n"
    "  - 0.0\n"
    "covariance:\n"
    "  rank: 1\n"
    "  mu:\n"
    "  - 0.1\n"
    "  - 0.2\n"
    "  - 0.3\n"
    "  vectors:\n"
    "  - - 1.0\n"
    "    - 0.0\n"
    "    - 0.0\n"
    "  eigenvalues:\n"
    "  - 0.5\n"
    "  shrinkage: 0.01\n"
    "  d2Mean: 2.5\n"
    "  d2Std: 0.75\n"
    "povmBeta: 0.42\n";

}  // namespace tolvane::check::cortex::testing
