/*
 * Turns YAML example calls into entries and, on request, into hypervectors for the two sides of a
 * nearest-exemplar comparison. The built-in resource is decoded as UTF-8 and handed to the parser,
 * which keeps the entries in list order. Vectors are not stored: asking for exemplars encodes the
 * matching entries again through VsaEncoder.
 */
#include "check/vsa/PrdCodebook.h"

#include <yaml-cpp/yaml.h>

#include <map>

#include "check/platform/Failure.h"
#include "check/platform/Utf.h"
#include "check/rules/Resources.h"
#include "check/rules/YamlValues.h"
#include "check/vsa/VsaEncoder.h"

namespace tolvane::check::vsa {

using rules::resolveYamlValue;
using rules::YamlValue;
using rules::yamlMappingEntries;
using rules::yamlReaderFailure;

namespace {

constexpr const char* kResource = "prd-codebook.yaml";

// A missing key and a YAML null both come back as the empty string. For receiver and member that
// makes the encoder leave the part out.
std::string textOf(const std::map<std::string, YAML::Node>& entries, const char* key) {
  auto it = entries.find(key);
  if (it == entries.end()) return {};
  YamlValue value = resolveYamlValue(it->second);
  return value.isNull ? std::string() : value.text;
}

PrdCodebook::Entry entryOf(const YAML::Node& node) {
  std::map<std::string, YAML::Node> entries;
  for (auto& [key, value] : yamlMappingEntries(node)) entries[key] = value;
  PrdCodebook::Entry entry{textOf(entries, "receiver"), textOf(entries, "member"), {},
                           violations::Verdict::UNSUPPORTED, textOf(entries, "ref"), textOf(entries, "note")};
  auto args = entries.find("args");
  if (args != entries.end() && args->second.IsSequence()) {
    // List order must be kept, because the encoder rotates each argument by its position.
    for (const YAML::Node& arg : args->second) entry.args.push_back(resolveYamlValue(arg).text);
  }
  auto verdict = entries.find("verdict");
  // Replaces the UNSUPPORTED set above, which is only a placeholder. A missing key goes to
  // parseVerdict as an absent text, so the outcome for it is decided there.
  entry.verdict =
      violations::parseVerdict(verdict == entries.end() ? platform::Text() : resolveYamlValue(verdict->second).orAbsent());
  return entry;
}

}  // namespace

HyperVector PrdCodebook::Entry::vector() const { return VsaEncoder::encodeMethodInvocation(receiver, member, args); }

PrdCodebook PrdCodebook::load() {
  auto data = rules::resources::findResource(kResource);
  if (!data) {
    throw platform::Failure("IllegalStateException",
                            std::string("codebook resource ") + kResource + " not found among the built-in resources");
  }
  return parse(platform::decodeUtf8Lenient(*data).text);
}

PrdCodebook PrdCodebook::parse(const std::string& text) {
  std::vector<YAML::Node> documents;
  try {
    documents = YAML::LoadAll(text);
  } catch (const YAML::Exception& e) {
    throw yamlReaderFailure(e);
  }
  // LoadAll reads the whole stream so that a second document can be refused; YAML::Load would take
  // the first and ignore the rest.
  if (documents.size() > 1) {
    throw platform::Failure("YAMLException", "expected a single document in the stream, but found another one");
  }
  if (documents.empty() || !documents[0].IsDefined() || documents[0].IsNull()) return PrdCodebook({});
  const YAML::Node& root = documents[0];
  if (!root.IsMap()) {
    throw platform::Failure("YAMLException", std::string("the codebook's top level is a ") +
                                                 (root.IsSequence() ? "sequence" : "scalar") + ", not a mapping");
  }
  std::vector<Entry> entries;
  for (auto& [key, value] : yamlMappingEntries(root)) {
    // Other top-level keys are passed over, and an `entries` value that is no list yields no
    // entries instead of a failure.
    if (key != "entries" || !value.IsSequence()) continue;
    for (const YAML::Node& element : value) {
      if (element.IsMap()) entries.push_back(entryOf(element));
    }
  }
  return PrdCodebook(std::move(entries));
}

std::vector<HyperVector> PrdCodebook::supportedExemplars() const {
  std::vector<HyperVector> vectors;
  for (const Entry& entry : entries_) {
    if (entry.verdict == violations::Verdict::SUPPORTED) vectors.push_back(entry.vector());
  }
  return vectors;
}

std::vector<HyperVector> PrdCodebook::unsupportedExemplars() const {
  std::vector<HyperVector> vectors;
  for (const Entry& entry : entries_) {
    // Whatever is not SUPPORTED lands here, so each entry belongs to exactly one of the two
    // exemplar lists.
    if (entry.verdict != violations::Verdict::SUPPORTED) vectors.push_back(entry.vector());
  }
  return vectors;
}

}  // namespace tolvane::check::vsa
