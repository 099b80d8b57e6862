#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "check/platform/Text.h"

namespace YAML {
class Exception;
class Node;
}  // namespace YAML

namespace tolvane::platform {
class Failure;
}

namespace tolvane::check::rules {

// One value of a rule document after YAML 1.1 resolution, kept as its text form:
// null as "null", booleans as "true"/"false", integers in decimal, texts unchanged.
struct YamlValue {
  // What the value resolved to; numbers matter to readers that want one.
  enum class Kind { TEXT, NULL_VALUE, BOOLEAN, INTEGER, FLOAT, COLLECTION };

  bool isNull = false;
  std::string text;
  Kind kind = Kind::TEXT;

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

// The entries of a mapping node with merge keys applied, keys in their text form; a key
// repeated in the mapping keeps its last value.
std::vector<std::pair<std::string, YAML::Node>> yamlMappingEntries(const YAML::Node& mapping);

// A reader failure as a Failure of kind "YAMLException": "error at line L, column C: ...".
platform::Failure yamlReaderFailure(const YAML::Exception& e);

// The documents of a YAML stream in order. Every document must be a mapping; an empty
// document or one whose top is a list or a scalar throws. Merge keys are applied. Syntax
// errors and merge values that are no mapping or list of mappings throw a Failure of
// kind "YAMLException" with the reader's description.
std::vector<YamlDocument> parseRuleDocuments(const std::string& text);

}  // namespace tolvane::check::rules
