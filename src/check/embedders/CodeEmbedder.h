#pragma once

#include <vector>

#include "check/extractors/UsageModel.h"

namespace tolvane::check::embedders {

// Turns statement events into vectors of 32-bit floats.
class CodeEmbedder {
 public:
  using CodeEvent = extractors::CodeEvent;

  virtual ~CodeEmbedder() = default;

  // One vector per event, in event order. The default embeds each event in turn.
  virtual std::vector<std::vector<float>> embed(const std::vector<CodeEvent>& events);
  virtual std::vector<float> embed(const CodeEvent& event) = 0;
};

// A 256-element vector drawn from the event's kind and text alone: the same kind and
// text always give the same vector, with nothing outside the program involved.
class StructuralEmbedder : public CodeEmbedder {
 public:
  static constexpr int kDimension = 256;

  using CodeEmbedder::embed;
  std::vector<float> embed(const CodeEvent& event) override;
};

}  // namespace tolvane::check::embedders
