#pragma once

#include <string>
#include <vector>

#include "check/violations/Verdict.h"
#include "check/vsa/HyperVector.h"

namespace tolvane::check::vsa {

// The requirements codebook: representative driver calls with the verdict the product
// requirements give them, built into the program as prd-codebook.yaml. Immutable.
class PrdCodebook {
 public:
  struct Entry {
    std::string receiver;
    std::string member;
    std::vector<std::string> args;
    violations::Verdict verdict;
    std::string ref;
    std::string note;

    // Encoded like an observed call of that receiver type, member and arguments.
    HyperVector vector() const;

    bool operator==(const Entry& other) const = default;
  };

  // Reads and parses the built-in resource, afresh on every call.
  static PrdCodebook load();
  // One YAML document: a mapping whose `entries` list holds the entry maps. Elements
  // that are no mapping are skipped; an empty document has no entries.
  static PrdCodebook parse(const std::string& text);

  const std::vector<Entry>& entries() const { return entries_; }
  // The vectors of the supported (unsupported) entries, in entry order, encoded anew.
  std::vector<HyperVector> supportedExemplars() const;
  std::vector<HyperVector> unsupportedExemplars() const;

 private:
  explicit PrdCodebook(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  std::vector<Entry> entries_;
};

}  // namespace tolvane::check::vsa
