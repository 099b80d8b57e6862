/*
 * Parses YAML or JSON text into one tree of scalars, sequences and mappings, and converts its
 * scalars on request. A text that starts like a JSON collection goes to a small direct reader
 * first; if that reader finds it is no JSON, the same text is parsed again from the start through
 * yaml-cpp events. Both ways resolve unquoted scalars with the same function and keep to a node
 * budget, a nesting limit and an item limit. Breaking a limit throws and ends the parse, while
 * text that merely is no JSON falls through to the second way.
 */
#include "check/rules/YamlTree.h"

#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <cmath>
#include <cstdlib>
#include <istream>
#include <limits>
#include <optional>
#include <streambuf>
#include <unordered_map>

#include "check/platform/Failure.h"
#include "check/platform/Utf.h"
#include "check/rules/YamlValues.h"

namespace tolvane::check::rules {

namespace {

platform::Failure yamlFailure(std::string message) { return platform::Failure("YAMLException", std::move(message)); }

// The library's own prefix is cut off, so that its messages read like the others thrown here.
std::string readerMessage(const YAML::Exception& e) {
  std::string message = e.what();
  const std::string prefix = "yaml-cpp: ";
  if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
  return message;
}

// Bounds the collections open at one time, and with them the recursion of the JSON reader.
constexpr int kMaxDepth = 500;

// Text and collection both end up as text, since a scalar node has no children to hold.
YamlTree::Kind treeKindOf(YamlValue::Kind kind) {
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

}  // namespace

// Builds the tree from the reader's events, so that no node graph of the reader's own
// is held beside it (that graph took some forty times the text's size). Aliases are
// copied, so the copies are bounded by a node budget tied to the text's length.
class YamlTreeBuilder : public YAML::EventHandler {
 public:
  YamlTreeBuilder(std::size_t budget, std::size_t maxItems) : budget_(budget), maxItems_(maxItems) {}

  // Moves the root out, so it is to be called once, after the document's events have arrived.
  YamlTree take() { return std::move(root_); }

  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}

  void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override {
    count(1);
    complete(YamlTree(), anchor);
  }

  // Anchors are filed when their node is complete, so an alias inside its own anchored node is not
  // found and throws; without that a node could contain itself. The size is charged before the
  // copy is placed in the tree.
  void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
    auto found = anchors_.find(anchor);
    if (found == anchors_.end()) throw yamlFailure("an alias refers to a node that is not complete");
    count(sizeOf(found->second));
    // Anchor 0 means that there is none, so the copy is not filed again.
    complete(found->second, 0);
  }

  void OnScalar(const YAML::Mark&, const std::string& tag, YAML::anchor_t anchor, const std::string& value) override {
    count(1);
    YamlTree tree;
    // The reader gives the tag ? to plain scalars without a tag and ! to quoted ones, so 5 becomes
    // an integer and "5" stays text. With one of the four listed tags the kind still comes from
    // the value's own characters, not from the tag.
    const bool resolved = tag == "?" || tag == "tag:yaml.org,2002:null" || tag == "tag:yaml.org,2002:bool" ||
                          tag == "tag:yaml.org,2002:int" || tag == "tag:yaml.org,2002:float";
    if (resolved) {
      YamlValue v = resolvePlainScalar(value);
      tree.scalar_ = std::move(v.text);
      tree.kind_ = treeKindOf(v.kind);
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
  // One collection that has started but not ended; the stack of these is the path from the root to
  // the current place.
  struct Open {
    YamlTree tree;
    YAML::anchor_t anchor;
    std::optional<std::string> key;  // a mapping's key that waits for its value
  };


  // Must agree with what the events charge. A mapping key counts as one node, so {a: 1} is 3: the
  // mapping, the key and the value.
  static std::size_t sizeOf(const YamlTree& tree) {
    std::size_t n = 1;
    for (const auto& item : tree.items_) n += sizeOf(item);
    for (const auto& entry : tree.entries_) n += 1 + sizeOf(entry.second);
    return n;
  }

  // Comparing before subtracting keeps the unsigned budget from wrapping round.
  void count(std::size_t nodes) {
    if (nodes > budget_) throw yamlFailure("document expands beyond its size through aliases");
    budget_ -= nodes;
  }

  void open(YamlTree::Kind kind, YAML::anchor_t anchor) {
    count(1);
    // With 500 collections open, the start of another one throws.
    if (open_.size() >= static_cast<std::size_t>(kMaxDepth)) {
      throw yamlFailure("document nested more than " + std::to_string(kMaxDepth) + " levels");
    }
    Open frame{YamlTree(), anchor, std::nullopt};
    frame.tree.kind_ = kind;
    open_.push_back(std::move(frame));
  }

  // The frame is popped before it is completed, so that the top of the stack is its parent by
  // then.
  void close() {
    Open frame = std::move(open_.back());
    open_.pop_back();
    complete(std::move(frame.tree), frame.anchor);
  }

  // Every finished node passes through here, whether scalar, alias copy or closed collection, and
  // is hung into the innermost open collection. With nothing open it is the root.
  void complete(YamlTree tree, YAML::anchor_t anchor) {
    // The copy for later aliases has to be taken before the tree is moved away below.
    if (anchor != 0) anchors_[anchor] = tree;
    if (open_.empty()) {
      root_ = std::move(tree);
      return;
    }
    Open& parent = open_.back();
    if (parent.tree.kind_ == YamlTree::Kind::SEQUENCE) {
      // Exactly maxItems items are accepted, and the next one throws. The failure has its own
      // kind, so a caller can tell it from a syntax error.
      if (parent.tree.items_.size() >= maxItems_) {
        throw platform::Failure(YamlTree::kItemLimitKind,
                                "a sequence holds more than " + std::to_string(maxItems_) + " items");
      }
      parent.tree.items_.push_back(std::move(tree));
    } else if (!parent.key) {
      // In a mapping, nodes arrive as key, value, key, value. Whatever node the key is, its text
      // form is stored: 1 becomes the string 1, and a sequence key reads like [a, b].
      parent.key = tree.text();
    } else {
      parent.tree.entries_.emplace_back(std::move(*parent.key), std::move(tree));
      // A moved-from key would still count as present, so without the reset the next key would be
      // taken for a value.
      parent.key.reset();
    }
  }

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
    // The stream interface asks for a non-const pointer, though the characters are just read. The
    // text must outlive this buffer.
    char* start = const_cast<char*>(text.data());
    setg(start, start, start + text.size());
  }
};

}  // namespace

// A JSON text read straight into the tree, as the YAML road would read it (numbers,
// true, false and null resolved like plain scalars, strings as text), but without the
// YAML reader, which holds every token of a flow collection until it closes: a reply
// of millions of numbers cost gigabytes before its first item was handed over. A text
// that is no JSON is left to the YAML road; the limits hold on both.
class JsonReader {
 public:
  JsonReader(const std::string& text, std::size_t budget, std::size_t maxItems)
      : text_(text), budget_(budget), maxItems_(maxItems) {}

  // The document, or none when the text is no JSON.
  std::optional<YamlTree> read() {
    std::optional<YamlTree> value = parseValue(0);
    skipBlanks();
    if (!value || at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  void count() {
    if (budget_ == 0) throw yamlFailure("document expands beyond its size through aliases");
    --budget_;
  }

  // No value means not JSON, and the caller gives up the whole attempt, so positions and
  // half-built trees need no undoing. The depth is the number of collections around the value, 0
  // for the root.
  std::optional<YamlTree> parseValue(int depth) {
    skipBlanks();
    if (at_ >= text_.size()) return std::nullopt;
    if (depth > kMaxDepth) throw yamlFailure("document nested more than " + std::to_string(kMaxDepth) + " levels");
    count();
    const char c = text_[at_];
    YamlTree tree;
    if (c == '{') {
      ++at_;
      tree.kind_ = YamlTree::Kind::MAPPING;
      skipBlanks();
      if (at_ < text_.size() && text_[at_] == '}') {
        ++at_;
        return tree;
      }
      while (true) {
        skipBlanks();
        // Keys have to be quoted strings. An unquoted key, or the closing brace after a trailing
        // comma, yields none here and leaves the text to the YAML reader.
        auto key = parseString();
        if (!key) return std::nullopt;
        skipBlanks();
        if (at_ >= text_.size() || text_[at_] != ':') return std::nullopt;
        ++at_;
        auto value = parseValue(depth + 1);
        if (!value) return std::nullopt;
        tree.entries_.emplace_back(std::move(*key), std::move(*value));
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < text_.size() && text_[at_] == '}') {
          ++at_;
          return tree;
        }
        return std::nullopt;
      }
    }
    if (c == '[') {
      ++at_;
      tree.kind_ = YamlTree::Kind::SEQUENCE;
      skipBlanks();
      if (at_ < text_.size() && text_[at_] == ']') {
        ++at_;
        return tree;
      }
      while (true) {
        // After a trailing comma, as in [1,], this meets the bracket, finds no value and ends the
        // JSON attempt.
        auto item = parseValue(depth + 1);
        if (!item) return std::nullopt;
        if (tree.items_.size() >= maxItems_) {
          throw platform::Failure(YamlTree::kItemLimitKind,
                                  "a sequence holds more than " + std::to_string(maxItems_) + " items");
        }
        tree.items_.push_back(std::move(*item));
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == ',') {
          ++at_;
          continue;
        }
        if (at_ < text_.size() && text_[at_] == ']') {
          ++at_;
          return tree;
        }
        return std::nullopt;
      }
    }
    if (c == '"') {
      auto text = parseString();
      if (!text) return std::nullopt;
      tree.kind_ = YamlTree::Kind::TEXT;
      tree.scalar_ = std::move(*text);
      return tree;
    }
    // A number or a literal: the same characters as a plain scalar of the YAML road.
    const std::size_t start = at_;
    // Takes in any run of characters that can occur in a number, true, false or null; whether the
    // run is valid is decided afterwards on the whole word.
    while (at_ < text_.size() && std::string_view("+-.0123456789eEtrufalsn").find(text_[at_]) != std::string_view::npos) {
      ++at_;
    }
    const std::string word = text_.substr(start, at_ - start);
    if (!isJsonNumber(word) && word != "true" && word != "false" && word != "null") return std::nullopt;
    YamlValue v = resolvePlainScalar(word);
    tree.scalar_ = std::move(v.text);
    tree.kind_ = treeKindOf(v.kind);
    return tree;
  }

  // Checks the strict JSON form: 0, -1.5 and 2e+3 pass, while 01, 1. and +1 do not and so go to
  // the YAML reader.
  static bool isJsonNumber(const std::string& w) {
    std::size_t i = 0;
    auto digits = [&] {
      std::size_t from = i;
      while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
      return i > from;
    };
    if (i < w.size() && w[i] == '-') ++i;
    // A leading zero has to stand alone before the fraction or exponent, so in 01 the 1 is left
    // over and the final test fails.
    if (i < w.size() && w[i] == '0') {
      ++i;
    } else if (!digits()) {
      return false;
    }
    if (i < w.size() && w[i] == '.') {
      ++i;
      if (!digits()) return false;
    }
    if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
      ++i;
      if (i < w.size() && (w[i] == '+' || w[i] == '-')) ++i;
      if (!digits()) return false;
    }
    return i == w.size();
  }

  std::optional<std::string> parseString() {
    if (at_ >= text_.size() || text_[at_] != '"') return std::nullopt;
    ++at_;
    std::string out;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return out;
      // JSON forbids raw control characters in strings. The cast matters because bytes of UTF-8
      // sequences can be negative as char.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return std::nullopt;
      const char e = text_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          auto unit = hex4();
          if (!unit) return std::nullopt;
          char32_t code = *unit;
          // The first half of a surrogate pair needs a second escape to make one character. The
          // comparison is valid at the end of the text too, where it just finds no match.
          if (code >= 0xD800 && code < 0xDC00 && text_.compare(at_, 2, "\\u") == 0) {
            at_ += 2;
            auto low = hex4();
            if (!low) return std::nullopt;
            if (*low >= 0xDC00 && *low < 0xE000) {
              // For D83D and DE00 this is 0x10000 + 0xF400 + 0x200, which is 0x1F600.
              code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
            } else {
              // The first half had no partner, so it becomes a replacement character, and the
              // second escape is then written as a character of its own: D800 followed by 0041
              // gives the replacement character and A.
              platform::appendUtf8(out, 0xFFFD);
              code = *low;
            }
          }
          // A lone surrogate has no UTF-8 form.
          platform::appendUtf8(out, code >= 0xD800 && code < 0xE000 ? char32_t{0xFFFD} : code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Takes exactly four hex digits and moves past them; fewer, or another character, give none.
  std::optional<char32_t> hex4() {
    if (at_ + 4 > text_.size()) return std::nullopt;
    char32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text_[at_++];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return std::nullopt;
      value = value * 16 + static_cast<char32_t>(digit);
    }
    return value;
  }

  // A reference, so the text must outlive the reader.
  const std::string& text_;
  std::size_t at_ = 0;
  std::size_t budget_;
  std::size_t maxItems_;
};

// The kind is not checked: text that does not start with a number gives 0, and characters after a
// leading number are ignored.
double YamlTree::asDouble() const {
  // Float texts are shortest round-trip forms ("NaN", "Infinity" included), integer
  // texts plain decimal digits: strtod reads both exactly.
  return std::strtod(scalar_.c_str(), nullptr);
}

float YamlTree::asFloat() const {
  // Going through double would round twice. For 2^60 + 2^36 + 1 the double loses the 1 and leaves
  // a tie that rounds down to 2^60, while the direct reading rounds up to 2^60 + 2^37.
  if (kind_ == Kind::INTEGER) return std::strtof(scalar_.c_str(), nullptr);
  return static_cast<float>(asDouble());
}

// Integers wrap and other values are clamped: the integer 3000000000 gives -1294967296, but the
// float of that size gives 2147483647.
int YamlTree::asInt32() const {
  if (kind_ == Kind::INTEGER) {
    // Low 32 bits of the exact integer: the decimal digits taken modulo 2^32.
    bool negative = !scalar_.empty() && scalar_[0] == '-';
    // Unsigned arithmetic wraps by definition, so a number of any length can be taken in digit by
    // digit; 4294967301 leaves 5.
    std::uint32_t low = 0;
    for (char c : scalar_) {
      if (c >= '0' && c <= '9') low = low * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) low = 0u - low;
    return static_cast<int>(low);
  }
  double d = asDouble();
  if (std::isnan(d)) return 0;
  // Both bounds are tested before the cast, because casting a double outside the range of int is
  // undefined. Values in between lose their fraction toward zero, so -2.7 gives -2.
  if (d >= 2147483647.0) return std::numeric_limits<int>::max();
  if (d <= -2147483648.0) return std::numeric_limits<int>::min();
  return static_cast<int>(d);
}

// Collections are written without quoting, so the result is meant for display and mapping keys and
// cannot be parsed back reliably.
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

// Searching from the back makes the last of several equal keys win. A missing key, or a node that
// is no mapping, gives a shared null node, so calls can be chained without a check; a missing key
// then looks the same as a null value.
const YamlTree& YamlTree::get(const std::string& key) const {
  static const YamlTree missing;
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->first == key) return it->second;
  }
  return missing;
}

// A null root is let through, so an empty text is accepted as a mapping without entries.
YamlTree YamlTree::parseMapping(const std::string& text) {
  YamlTree document = parse(text);
  if (!document.isNull() && !document.isMapping()) {
    throw yamlFailure("the document's root is a " + std::string(document.isSequence() ? "sequence" : "scalar") +
                      ", not a mapping");
  }
  return document;
}

YamlTree YamlTree::parse(const std::string& text, std::size_t limit, std::size_t maxItems) {
  // Counted in code points, not bytes, and checked before any parsing starts.
  std::size_t length = codePointCount(text);
  if (length > limit) {
    throw yamlFailure("The incoming YAML document exceeds the limit: " + std::to_string(limit) + " code points.");
  }
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && (text[first] == '{' || text[first] == '[')) {
    // The extra 1024 nodes are room for short texts, which can hold more nodes than characters:
    // the two characters a: make a mapping, a key and a null value.
    if (auto json = JsonReader(text, length + 1024, maxItems).read()) return std::move(*json);
  }
  TextBuffer buffer(text);
  std::istream in(&buffer);
  YamlTreeBuilder builder(length + 1024, maxItems);
  try {
    YAML::Parser parser(in);
    // A text without any document is a null tree and no error.
    if (!parser.HandleNextDocument(builder)) return YamlTree();
    Ignoring ignoring;
    // The failure thrown below is not a YAML::Exception, so it passes the handler with its message
    // unchanged.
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
    // Bytes of the form 10xxxxxx continue a character and are skipped, so the two bytes C3 A9
    // count as 1.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

}  // namespace tolvane::check::rules
