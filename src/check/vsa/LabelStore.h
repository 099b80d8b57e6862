#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/platform/Text.h"
#include "check/violations/Verdict.h"
#include "check/vsa/HyperVector.h"

namespace tolvane::check::vsa {

// The label file: the verdicts a user gave on calls, kept as one block-style YAML
// document (JSON of the same shape reads too). Stateless; the file is the state.
class LabelStore {
 public:
  struct Label {
    violations::Verdict verdict;
    std::string sourceFile;
    std::int32_t line;
    std::string member;
    std::string exprText;
    HyperVector vector;

    bool operator==(const Label& other) const = default;
  };

  // What a load found. `keepReason` is set when the file holds content that the labels
  // do not carry (it could not be read or parsed, holds no label list, or lost an
  // entry): replacing it would lose that content.
  struct Loaded {
    std::vector<Label> labels;
    std::optional<std::string> keepReason;
  };

  // The labels in file order. Never raises: problems go to standard error as "[learn]"
  // lines and cost the labels they touch.
  static std::vector<Label> load(const std::string& path);
  static Loaded loadChecked(const std::string& path);

  // Replaces the file with the labels: written to a temporary file beside the file the
  // path resolves to, flushed, given the old file's permissions and renamed over it.
  // Throws an I/O failure when that cannot be done; the old file then stays as it was.
  static void save(const std::string& path, const std::vector<Label>& labels);

  // The document that save writes.
  static std::string render(const std::vector<Label>& labels);

  // 8000 lower-case hexadecimal digits, word 0 first, each word most significant digit first.
  static std::string toHex(const HyperVector& vector);
  // Reads either case. Throws IllegalArgumentException on a wrong length and
  // NumberFormatException on a character that is no hexadecimal digit.
  static HyperVector fromHex(const platform::Text& text);

  // Documents larger than this many code points are refused as unparsable.
  static constexpr std::size_t kMaxCodePoints = std::size_t{1} << 26;
};

}  // namespace tolvane::check::vsa
