/*
 * Turns the text of a single YAML document into a tree and reads typed values back out of it. The
 * parser's events drive a builder, which keeps a stack of open collections and hangs each finished
 * node into the one above it. Scalars stay as text beside their kind, and numbers are converted
 * only when asked for. Reader errors and exceeded limits leave as platform Failures.
 */
#include "check/YamlTree.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdlib>
#include <istream>
#include <limits>
#include <optional>
#include <streambuf>
#include <unordered_map>

#include "check/YamlValues.h"
#include "check/platform/Failure.h"

namespace tolvane::check {

namespace {

platform::Failure yamlFailure(std::string message) { return platform::Failure("YAMLException", std::move(message)); }

// Only a prefix at the very start is cut off; rfind with position 0 looks nowhere else.
std::string readerMessage(const YAML::Exception& e) {
  std::string message = e.what();
  const std::string prefix = "yaml-cpp: ";
  if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
  return message;
}

// Bound on the collections open at one time: the 501st nested one throws.
constexpr int kMaxDepth = 500;

}  // namespace

// Builds the tree from the reader's events, so that no node graph of the reader's own
// is held beside it (that graph took some forty times the text's size). Aliases are
// copied, so the copies are bounded by a node budget tied to the text's length.
class YamlTreeBuilder : public YAML::EventHandler {
 public:
  YamlTreeBuilder(std::size_t budget, std::size_t maxItems) : budget_(budget), maxItems_(maxItems) {}

  YamlTree take() { return std::move(root_); }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override {
    count(1);
    complete(YamlTree(), anchor);
  }

  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
    auto found = anchors_.find(anchor);
    // An anchor is recorded only when its node ends, so an alias inside its own node, as in "&a
    // [*a]", ends here instead of copying itself.
    if (found == anchors_.end()) throw yamlFailure("an alias refers to a node that is not complete");
    // The whole copy is charged before it is made, so aliases of aliases run out of budget rather
    // than memory.
    count(sizeOf(found->second));
    complete(found->second, 0);
  }

  void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor, const std::string& value) override {
    count(1);
    YamlTree tree;
    // yaml-cpp passes "?" for a plain scalar without a tag and "!" for a quoted one, so 12 becomes
    // an integer and "12" stays text. The tag only admits the value to resolution; the value
    // itself decides the kind.
    const bool resolved = tag == "?" || tag == "tag:yaml.org,2002:null" || tag == "tag:yaml.org,2002:bool" ||
                          tag == "tag:yaml.org,2002:int" || tag == "tag:yaml.org,2002:float";
    if (resolved) {
      YamlValue v = resolvePlainScalar(value);
      tree.scalar_ = std::move(v.text);
      tree.kind_ = kindOf(v.kind);
    } else {
      tree.scalar_ = value;
      tree.kind_ = YamlTree::Kind::TEXT;
    }
    complete(std::move(tree), anchor);
  }

  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    open(YamlTree::Kind::SEQUENCE, anchor);
  }
  void OnSequenceEnd() override { close(); }

  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor, YAML::EmitterStyle::value) override {
    open(YamlTree::Kind::MAPPING, anchor);
  }
  void OnMapEnd() override { close(); }

 private:
  // A collection whose end event hasn't come yet, with the anchor to record once it has.
  struct Open {
    YamlTree tree;
    YAML::anchor_t anchor;
    std::optional<std::string> key;  // a mapping's key that waits for its value
  };

  static YamlTree::Kind kindOf(YamlValue::Kind kind) {
    switch (kind) {
      case YamlValue::Kind::NULL_VALUE:
        return YamlTree::Kind::NULL_VALUE;
      case YamlValue::Kind::BOOLEAN:
        return YamlTree::Kind::BOOLEAN;
      case YamlValue::Kind::INTEGER:
        return YamlTree::Kind::INTEGER;
      case YamlValue::Kind::FLOAT:
        return YamlTree::Kind::FLOAT;
      case YamlValue::Kind::TEXT:
      case YamlValue::Kind::COLLECTION:
        break;
    }
    return YamlTree::Kind::TEXT;
  }

  // Counts as the events do, a mapping's key being a node of its own: {a: [1, 2]} is 5, for the
  // mapping, the key, the sequence and its two items.
  static std::size_t sizeOf(const YamlTree& tree) {
    std::size_t n = 1;
    for (const auto& item : tree.items_) n += sizeOf(item);
    for (const auto& entry : tree.entries_) n += 1 + sizeOf(entry.second);
    return n;
  }

  void count(std::size_t nodes) {
    // Tested before the subtraction, since an unsigned budget would wrap round to a huge one.
    if (nodes > budget_) throw yamlFailure("document expands beyond its size through aliases");
    budget_ -= nodes;
  }

  void open(YamlTree::Kind kind, YAML::anchor_t anchor) {
    count(1);
    if (open_.size() >= static_cast<std::size_t>(kMaxDepth)) {
      throw yamlFailure("document nested more than " + std::to_string(kMaxDepth) + " levels");
    }
    Open frame{YamlTree(), anchor, std::nullopt};
    frame.tree.kind_ = kind;
    open_.push_back(std::move(frame));
  }

  // The frame must be off the stack before complete runs, or the collection would be taken for its
  // own parent.
  void close() {
    Open frame = std::move(open_.back());
    open_.pop_back();
    complete(std::move(frame.tree), frame.anchor);
  }

  void complete(YamlTree tree, YAML::anchor_t anchor) {
    // Stored as a copy, because the tree itself is moved into its parent below.
    if (anchor != 0) anchors_[anchor] = tree;
    if (open_.empty()) {
      root_ = std::move(tree);
      return;
    }
    Open& parent = open_.back();
    if (parent.tree.kind_ == YamlTree::Kind::SEQUENCE) {
      // Tested before the push: with a limit of 3 the fourth item throws. This failure has its own
      // kind, so a caller can tell it from a syntax error.
      if (parent.tree.items_.size() >= maxItems_) {
        throw platform::Failure(YamlTree::kItemLimitKind,
                                "a sequence holds more than " + std::to_string(maxItems_) + " items");
      }
      parent.tree.items_.push_back(std::move(tree));
    } else if (!parent.key) {
      // A mapping's nodes arrive as key, value, key, value. A key that is itself a collection is
      // flattened to its text, such as "[a, b]".
      parent.key = tree.text();
    } else {
      // Repeated keys are all appended in order; get settles which one counts.
      parent.tree.entries_.emplace_back(std::move(*parent.key), std::move(tree));
      parent.key.reset();
    }
  }

  // Nodes that may still be added; it only falls.
  std::size_t budget_;
  std::size_t maxItems_;
  std::vector<Open> open_;
  std::unordered_map<YAML::anchor_t, YamlTree> anchors_;
  YamlTree root_;
};

namespace {

// Whatever a second document holds, only that it exists counts.
class Ignoring : public YAML::EventHandler {
 public:
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnSequenceEnd() override {}
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {}
  void OnMapEnd() override {}
};

// The text as a stream, without a copy.
class TextBuffer : public std::streambuf {
 public:
  explicit TextBuffer(const std::string& text) {
    // setg wants a mutable pointer, but the buffer is only read from. The whole text is the get
    // area, so reading past it is end of file, and the string must outlive the buffer.
    char* start = const_cast<char*>(text.data());
    setg(start, start, start + text.size());
  }
};

}  // namespace

double YamlTree::asDouble() const {
  // Float texts are shortest round-trip forms ("NaN", "Infinity" included), integer
  // texts plain decimal digits: strtod reads both exactly.
  return std::strtod(scalar_.c_str(), nullptr);
}

float YamlTree::asFloat() const {
  // Digits go straight to float, as a detour through double can round twice: 9007199791611905
  // would lose its last 1 and then fall to 9007199254740992 instead of rising to 9007200328482816.
  if (kind_ == Kind::INTEGER) return std::strtof(scalar_.c_str(), nullptr);
  return static_cast<float>(asDouble());
}

int YamlTree::asInt32() const {
  if (kind_ == Kind::INTEGER) {
    // Low 32 bits of the exact integer: the decimal digits taken modulo 2^32.
    bool negative = !scalar_.empty() && scalar_[0] == '-';
    // Unsigned arithmetic wraps by itself: 4294967297 gives 1, and "-1" gives 4294967295 before
    // the negation's result is read as -1.
    std::uint32_t low = 0;
    for (char c : scalar_) {
      if (c >= '0' && c <= '9') low = low * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) low = 0u - low;
    return static_cast<int>(low);
  }
  double d = asDouble();
  // Other kinds saturate instead of wrapping: 3e9 gives 2147483647 and NaN gives 0. The bounds
  // come before the cast, which is undefined for a double outside int's range.
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return std::numeric_limits<int>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(d);
}

// Nothing is quoted, so different trees can read alike: a sequence of the one text "a, b" and one
// of a and b both give "[a, b]".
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
  // A shared null tree answers for an absent key and for a node that is no mapping, so lookups can
  // be chained without checks.
  static const YamlTree missing;
  // Searched from the back, so the last of several equal keys wins.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->first == key) return it->second;
  }
  return missing;
}

YamlTree YamlTree::parseMapping(const std::string& text) {
  YamlTree document = parse(text);
  // A null root passes, so an empty document is accepted as one without keys.
  if (!document.isNull() && !document.isMapping()) {
    throw yamlFailure("the document's root is a " + std::string(document.isSequence() ? "sequence" : "scalar") +
                      ", not a mapping");
  }
  return document;
}

YamlTree YamlTree::parse(const std::string& text, std::size_t limit, std::size_t maxItems) {
  std::size_t length = codePointCount(text);
  if (length > limit) {
    throw yamlFailure("The incoming YAML document exceeds the limit: " + std::to_string(limit) + " code points.");
  }
  TextBuffer buffer(text);
  std::istream in(&buffer);
  // A text of 100 code points may become at most 1124 nodes, written out and copied ones together.
  YamlTreeBuilder builder(length + 1024, maxItems);
  try {
    YAML::Parser parser(in);
    if (!parser.HandleNextDocument(builder)) return YamlTree();
    Ignoring ignoring;
    // Goes to a separate handler, because the builder would overwrite its root with the second
    // document's.
    if (parser.HandleNextDocument(ignoring)) {
      throw yamlFailure("expected a single document in the stream, but found another document");
    }
  } catch (const YAML::Exception& e) {
    throw yamlFailure(readerMessage(e));
  }
  return builder.take();
}

std::size_t codePointCount(const std::string& utf8) {
  std::size_t count = 0;
  for (char c : utf8) {
    // Bytes of the form 10xxxxxx continue a character and aren't counted: a two-byte letter counts
    // once.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace tolvane::check
