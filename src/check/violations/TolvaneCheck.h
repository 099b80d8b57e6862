#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "check/platform/Text.h"
#include "check/violations/Level.h"
#include "check/violations/Verdict.h"

namespace tolvane::check::extractors {
class IdentifierUsageInfo;
}
namespace tolvane::check::vsa {
class HyperVector;
}

namespace antlr4::tree {
class ParseTree;
}

namespace tolvane::check::violations {

// One rule of a rule pack: what it looks for, what it does with what it finds, and
// where it came from. An immutable value; copies share their fields.
class TolvaneCheck {
 public:
  using Text = platform::Text;

  struct Fields {
    Text objectType;         // key "type"
    Text objectMember;       // key "member"
    Text pattern;
    Text message;
    std::optional<Level> level;
    Text includeRules;
    Text storeAsType;
    Text matchArgumentType;
    Text testFile;
    Text sourceFile;
    std::optional<bool> enabled;
    std::int32_t ruleNumber = -1;
    Verdict verdict = Verdict::UNSUPPORTED;
    Text id;
    Text importGate;
    Text fileGate;

    bool operator==(const Fields& other) const = default;
  };

  explicit TolvaneCheck(Fields fields);

  const Text& objectType() const { return f_->objectType; }
  const Text& objectMember() const { return f_->objectMember; }
  const Text& pattern() const { return f_->pattern; }
  const Text& message() const { return f_->message; }
  const std::optional<Level>& level() const { return f_->level; }
  const Text& includeRules() const { return f_->includeRules; }
  const Text& storeAsType() const { return f_->storeAsType; }
  const Text& matchArgumentType() const { return f_->matchArgumentType; }
  const Text& testFile() const { return f_->testFile; }
  const Text& sourceFile() const { return f_->sourceFile; }
  const std::optional<bool>& enabled() const { return f_->enabled; }
  std::int32_t ruleNumber() const { return f_->ruleNumber; }
  Verdict verdict() const { return f_->verdict; }
  const Text& id() const { return f_->id; }
  const Text& importGate() const { return f_->importGate; }
  const Text& fileGate() const { return f_->fileGate; }
  const Fields& fields() const { return *f_; }

  // Whether the usage's context text, or failing that its identifier's definition
  // text, matches or contains the pattern. No pattern accepts every usage.
  bool test(const extractors::IdentifierUsageInfo& usage) const;
  // The same test with the node texts read by `text`, which gives what the general reader
  // gives: an extractor's faster reader of its own trees.
  using NodeText = std::string (*)(const antlr4::tree::ParseTree* node);
  bool test(const extractors::IdentifierUsageInfo& usage, NodeText text) const;
  // The test of a usage whose context and definition both read as the text, before the
  // usage is made: an extractor need not build a node for a usage the rule drops.
  bool testText(const std::string& text) const;

  // Whole-text regular-expression match, or a literal occurrence whose right
  // boundary is acceptable (see the implementation).
  static bool matchesOrContains(const Text& text, const Text& pattern);
  static bool isIdentifierChar(char16_t c);

  // The rule's hypervector, computed anew on each call.
  vsa::HyperVector getHyperVector() const;

  bool operator==(const TolvaneCheck& other) const;
  std::size_t hash() const;

 private:
  std::shared_ptr<const Fields> f_;
};

}  // namespace tolvane::check::violations

template <>
struct std::hash<tolvane::check::violations::TolvaneCheck> {
  std::size_t operator()(const tolvane::check::violations::TolvaneCheck& c) const { return c.hash(); }
};
