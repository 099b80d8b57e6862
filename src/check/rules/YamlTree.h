#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::check::rules {

// One YAML document read whole into plain values: mappings, sequences and scalars
// resolved by the YAML 1.1 rules (a quoted scalar is always text). The field file,
// verdict patches and the embedding server's replies are read this way.
class YamlTree {
 public:
  enum class Kind { NULL_VALUE, TEXT, BOOLEAN, INTEGER, FLOAT, SEQUENCE, MAPPING };

  // The null value, which also stands for a missing key.
  YamlTree() = default;

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::NULL_VALUE; }
  bool isNumber() const { return kind_ == Kind::INTEGER || kind_ == Kind::FLOAT; }
  bool isSequence() const { return kind_ == Kind::SEQUENCE; }
  bool isMapping() const { return kind_ == Kind::MAPPING; }

  // A number's value as a double (an integer rounded to the nearest double).
  double asDouble() const;
  // A number's value as the nearest single-precision float (an integer rounded once).
  float asFloat() const;
  // A number's value as a 32-bit integer: a float truncated toward zero (saturating,
  // NaN giving 0), an integer keeping its low 32 bits.
  int asInt32() const;

  // The value as text: a scalar's resolved text ("null", "true", "12", "0.5"), a
  // sequence as "[a, b]", a mapping as "{k=v}".
  std::string text() const;

  const std::vector<YamlTree>& items() const { return items_; }
  const std::vector<std::pair<std::string, YamlTree>>& entries() const { return entries_; }
  // The value under a key (the last one when repeated), or the null value when missing.
  const YamlTree& get(const std::string& key) const;

  // Reads one document of at most `limit` code points. An empty stream or document
  // reads as the null value. Throws a Failure of kind "YAMLException" for a syntax
  // error, a second document, a text over the limit or aliases that expand the document
  // far beyond its text, and one of kind kItemLimitKind for a sequence of more than
  // `maxItems` items, found before the sequence is held whole.
  static YamlTree parse(const std::string& text, std::size_t limit = kDocumentLimit,
                        std::size_t maxItems = static_cast<std::size_t>(-1));
  // The same, for a document that must be a mapping (or empty): any other root fails too.
  static YamlTree parseMapping(const std::string& text);

  static constexpr std::size_t kDocumentLimit = std::size_t{1} << 26;
  // The kind of the failure for a sequence of more than `maxItems` items.
  static constexpr const char* kItemLimitKind = "YAMLItemLimitException";

 private:
  friend class YamlTreeBuilder;
  friend class JsonReader;

  Kind kind_ = Kind::NULL_VALUE;
  std::string scalar_;
  std::vector<YamlTree> items_;
  std::vector<std::pair<std::string, YamlTree>> entries_;
};

// Number of code points of a UTF-8 text (bytes that do not continue a character).
std::size_t codePointCount(const std::string& utf8);

}  // namespace tolvane::check::rules
