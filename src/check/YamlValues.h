#pragma once

#include <map>
#include <string>
#include <vector>

#include "check/platform/Text.h"

namespace YAML {
class Node;
}

namespace tolvane::check {

// One value of a rule document after YAML 1.1 resolution, kept as its text form:
// null as "null", booleans as "true"/"false", integers in decimal, texts unchanged.
struct YamlValue {
  // What the scalar resolved to; collections read as text.
  enum class Type { TEXT, NULL_VALUE, BOOLEAN, INTEGER, FLOAT };

  bool isNull = false;
  std::string text;
  Type type = Type::TEXT;

  // The text form, or none for the null value.
  platform::Text orAbsent() const { return isNull ? platform::Text() : platform::Text(text); }
};

// A rule document: its keys (exact texts) to their values; a key repeated within the
// document keeps its last value.
class YamlDocument {
 public:
  bool has(const std::string& key) const { return values_.count(key) != 0; }
  // The value, or none when the key is absent.
  const YamlValue* find(const std::string& key) const;
  void set(const std::string& key, YamlValue value) { values_[key] = std::move(value); }

 private:
  std::map<std::string, YamlValue> values_;
};

// The text form of a node under the YAML 1.1 rules for plain scalars: null (~, null,
// Null, NULL, empty), booleans (yes/no/true/false/on/off in lower case, capitalised or
// in capitals), integers (underscores, 0 octal, 0x, 0b, base 60 with colons) as decimal
// digits; floats as the platform's double text; quoted and block scalars as written.
// Sequences and mappings read as "[a, b]" and "{k=v}"; within a mapping a repeated key
// keeps its last value and merge keys ("<<") are applied.
YamlValue resolveYamlValue(const YAML::Node& node);

// Resolution of one plain scalar text alone.
YamlValue resolvePlainScalar(const std::string& text);

// The documents of a YAML stream in order. Every document must be a mapping; an empty
// document or one whose top is a list or a scalar throws. Merge keys are applied. Syntax
// errors and merge values that are no mapping or list of mappings throw a Failure of
// kind "YAMLException" with the reader's description.
std::vector<YamlDocument> parseRuleDocuments(const std::string& text);

}  // namespace tolvane::check
