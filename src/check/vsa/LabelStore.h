#pragma once

#include <cstddef>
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

  // Replaces the file with the labels (a temporary file beside the file the path leads
  // to, flushed and renamed over it, under the store's lock). Throws an I/O failure
  // when that cannot be done, the old file then as it was: among the causes a path that
  // leads to something other than a regular file, and a store larger than a load reads.
  static void save(const std::string& path, const std::vector<Label>& labels);

  // Adds the labels to the store as it is on disk when the lock is taken, so that runs
  // saving at once all keep their labels: stored labels at the place (file and line) of
  // an added one give way to it, the added follow in order. Returns the number of labels
  // saved. Throws as save does, and also when the stored file holds what its labels do
  // not carry (see Loaded), which a rewrite would lose.
  static std::size_t addLabels(const std::string& path, const std::vector<Label>& added);

  // The document that save writes.
  static std::string render(const std::vector<Label>& labels);

  // 8000 lower-case hexadecimal digits, word 0 first, each word most significant digit first.
  static std::string toHex(const HyperVector& vector);
  // Reads either case. Throws IllegalArgumentException on a wrong length and
  // NumberFormatException on a character that is no hexadecimal digit.
  static HyperVector fromHex(const platform::Text& text);

  // Documents larger than this many code points are refused as unparsable, and a save
  // never writes a larger one.
  static constexpr std::size_t kMaxCodePoints = std::size_t{1} << 26;
};

}  // namespace tolvane::check::vsa
