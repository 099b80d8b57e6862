#include "check/YamlTree.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "check/YamlValues.h"
#include "check/platform/Failure.h"

namespace tolvane::check {

namespace {

platform::Failure yamlFailure(std::string message) { return platform::Failure("YAMLException", std::move(message)); }

std::string readerMessage(const YAML::Exception& e) {
  std::string message = e.what();
  const std::string prefix = "yaml-cpp: ";
  if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
  return message;
}

constexpr int kMaxDepth = 500;

}  // namespace

// Builds the tree from yaml-cpp's nodes. Aliases share nodes there and are copied
// here, so the copy is bounded by a node budget tied to the text's length.
class YamlTreeBuilder {
 public:
  explicit YamlTreeBuilder(std::size_t budget) : budget_(budget) {}

  YamlTree build(const YAML::Node& node, int depth) {
    if (budget_ == 0) throw yamlFailure("document expands beyond its size through aliases");
    --budget_;
    if (depth > kMaxDepth) throw yamlFailure("document nested more than " + std::to_string(kMaxDepth) + " levels");
    YamlTree tree;
    if (!node.IsDefined() || node.IsNull()) return tree;
    if (node.IsSequence()) {
      tree.kind_ = YamlTree::Kind::SEQUENCE;
      tree.items_.reserve(node.size());
      for (const auto& item : node) tree.items_.push_back(build(item, depth + 1));
      return tree;
    }
    if (node.IsMap()) {
      tree.kind_ = YamlTree::Kind::MAPPING;
      for (const auto& entry : node) {
        std::string key = build(entry.first, depth + 1).text();
        tree.entries_.emplace_back(std::move(key), build(entry.second, depth + 1));
      }
      return tree;
    }
    YamlValue value = resolveYamlValue(node);
    tree.scalar_ = value.text;
    switch (value.kind) {
      case YamlValue::Kind::NULL_VALUE:
        tree.kind_ = YamlTree::Kind::NULL_VALUE;
        break;
      case YamlValue::Kind::BOOLEAN:
        tree.kind_ = YamlTree::Kind::BOOLEAN;
        break;
      case YamlValue::Kind::INTEGER:
        tree.kind_ = YamlTree::Kind::INTEGER;
        break;
      case YamlValue::Kind::FLOAT:
        tree.kind_ = YamlTree::Kind::FLOAT;
        break;
      case YamlValue::Kind::TEXT:
      case YamlValue::Kind::COLLECTION:
        tree.kind_ = YamlTree::Kind::TEXT;
        break;
    }
    return tree;
  }

 private:
  std::size_t budget_;
};

double YamlTree::asDouble() const {
  // Float texts are shortest round-trip forms ("NaN", "Infinity" included), integer
  // texts plain decimal digits: strtod reads both exactly.
  return std::strtod(scalar_.c_str(), nullptr);
}

float YamlTree::asFloat() const {
  if (kind_ == Kind::INTEGER) return std::strtof(scalar_.c_str(), nullptr);
  return static_cast<float>(asDouble());
}

int YamlTree::asInt32() const {
  if (kind_ == Kind::INTEGER) {
    // Low 32 bits of the exact integer: the decimal digits taken modulo 2^32.
    bool negative = !scalar_.empty() && scalar_[0] == '-';
    std::uint32_t low = 0;
    for (char c : scalar_) {
      if (c >= '0' && c <= '9') low = low * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) low = 0u - low;
    return static_cast<int>(low);
  }
  double d = asDouble();
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<int>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(d);
}

std::string YamlTree::text() const {
  switch (kind_) {
    case Kind::NULL_VALUE:
      return "null";
    case Kind::SEQUENCE: {
      std::string out = "[";
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) out += ", ";
        out += items_[i].text();
      }
      return out + "]";
    }
    case Kind::MAPPING: {
      std::string out = "{";
      for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (i > 0) out += ", ";
        out += entries_[i].first + "=" + entries_[i].second.text();
      }
      return out + "}";
    }
    default:
      return scalar_;
  }
}

const YamlTree& YamlTree::get(const std::string& key) const {
  static const YamlTree missing;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->first == key) return it->second;
  }
  return missing;
}

YamlTree YamlTree::parseMapping(const std::string& text) {
  YamlTree document = parse(text);
  if (!document.isNull() && !document.isMapping()) {
    throw yamlFailure("the document's root is a " + std::string(document.isSequence() ? "sequence" : "scalar") +
                      ", not a mapping");
  }
  return document;
}

YamlTree YamlTree::parse(const std::string& text, std::size_t limit) {
  std::size_t length = codePointCount(text);
  if (length > limit) {
    throw yamlFailure("The incoming YAML document exceeds the limit: " + std::to_string(limit) + " code points.");
  }
  std::vector<YAML::Node> documents;
  try {
    documents = YAML::LoadAll(text);
  } catch (const YAML::Exception& e) {
    throw yamlFailure(readerMessage(e));
  }
  if (documents.size() > 1) throw yamlFailure("expected a single document in the stream, but found another document");
  if (documents.empty()) return YamlTree();
  YamlTreeBuilder builder(length + 1024);
  return builder.build(documents.front(), 0);
}

std::size_t codePointCount(const std::string& utf8) {
  std::size_t count = 0;
  for (char c : utf8) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace tolvane::check
