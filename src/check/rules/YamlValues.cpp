/*
 * Turns yaml-cpp nodes into text values under the YAML 1.1 rules. A stream is loaded whole, then
 * each document's mapping is flattened by mappingEntries and its values go through
 * resolveYamlValue. Plain scalars are matched against the implicit patterns in a fixed order, and
 * numbers are rewritten in one canonical form. For collections, textForm, collectionText and
 * mappingEntries call one another and pass a single Budget by reference, so depth, nodes and bytes
 * add up over the whole expansion, aliases included. Problems surface as a platform::Failure.
 */
#include "check/rules/YamlValues.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "check/platform/Failure.h"
#include "check/platform/JavaNumbers.h"
#include "check/platform/Regex.h"

namespace tolvane::check::rules {

namespace {

using platform::Pattern;

// The implicit resolvers of YAML 1.1, each tried only for plain scalars whose first
// character it lists, in this order.
const Pattern& boolPattern() {
  // Compiled on the first call and kept for the life of the process, as are the patterns below.
  static const Pattern p =
      Pattern::compile("yes|Yes|YES|no|No|NO|true|True|TRUE|false|False|FALSE|on|On|ON|off|Off|OFF");
  return p;
}
const Pattern& intPattern() {
  // The alternatives are binary, octal, decimal, hexadecimal and base 60. No alternative covers
  // 089 whole, since 8 and 9 are not octal digits and a decimal may not start with 0.
  static const Pattern p = Pattern::compile(
      "[-+]?0b[0-1_]+|[-+]?0[0-7_]+|[-+]?(?:0|[1-9][0-9_]*)|[-+]?0x[0-9a-fA-F_]+|[-+]?[1-9][0-9_]*(?::[0-5]?[0-9])+");
  return p;
}
const Pattern& floatPattern() {
  // The point and the exponent are both optional, so this pattern also covers plain integers such
  // as 12, as well as 089. That is why the integer pattern has to be tried first.
  static const Pattern p = Pattern::compile(
      "[-+]?(?:\\.[0-9]+|[0-9_]+(?:\\.[0-9_]*)?)(?:[eE][-+]?[0-9]+)?|[-+]?[0-9][0-9_]*(?::[0-5]?[0-9])+\\.[0-9_]*"
      "|[-+]?\\.(?:inf|Inf|INF)|\\.(?:nan|NaN|NAN)");
  return p;
}
const Pattern& nullPattern() {
  static const Pattern p = Pattern::compile("~|null|Null|NULL| ");
  return p;
}

// A cheap test that spares most texts the pattern match. An empty text gives false before its
// first character is read.
bool startsWithOneOf(const std::string& text, std::string_view chars) {
  return !text.empty() && chars.find(text[0]) != std::string_view::npos;
}

platform::Failure numberFailure(const std::string& text) {
  return platform::Failure("YAMLException", "cannot read the number " + text);
}

// A non-negative integer of any size, as little-endian limbs of base 10^9.
class BigNatural {
 public:
  // Sets the value to value * factor + addend. A limb is below 10^9 and the factor below 2^32, so
  // the product and carry fit in 64 bits. For example 999999999 * 10 + 5 leaves the limbs
  // 999999995 and 9, lowest first.
  void multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (auto& limb : limbs_) {
      std::uint64_t v = static_cast<std::uint64_t>(limb) * factor + carry;
      limb = static_cast<std::uint32_t>(v % kBase);
      carry = v / kBase;
    }
    // A carry of zero adds no limb, so zero multiplied by anything plus zero stays an empty
    // vector.
    while (carry) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % kBase));
      carry /= kBase;
    }
  }
  void add(const BigNatural& other) {
    std::uint64_t carry = 0;
    // Runs on past the longer number while a carry remains, which can add one more limb at the
    // top.
    for (std::size_t i = 0; i < std::max(limbs_.size(), other.limbs_.size()) || carry; ++i) {
      if (i == limbs_.size()) limbs_.push_back(0);
      std::uint64_t v = carry + limbs_[i] + (i < other.limbs_.size() ? other.limbs_[i] : 0);
      limbs_[i] = static_cast<std::uint32_t>(v % kBase);
      carry = v / kBase;
    }
  }
  // No limbs at all and limbs that are all zero both count as zero.
  bool isZero() const {
    return std::all_of(limbs_.begin(), limbs_.end(), [](std::uint32_t l) { return l == 0; });
  }
  std::string decimal() const {
    std::size_t top = limbs_.size();
    while (top > 0 && limbs_[top - 1] == 0) --top;
    if (top == 0) return "0";
    std::string out = std::to_string(limbs_[top - 1]);
    // Limbs below the top one are padded to nine digits, or their inner zeros would be lost: the
    // limbs 5 and 1 read as 1000000005, not 15.
    for (std::size_t i = top - 1; i-- > 0;) {
      std::string part = std::to_string(limbs_[i]);
      out += std::string(9 - part.size(), '0') + part;
    }
    return out;
  }

 private:
  static constexpr std::uint64_t kBase = 1000000000;
  std::vector<std::uint32_t> limbs_;
};

int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Higher than any base used here, so the caller's range check rejects the character.
  return 99;
}

// Reads the most significant digit first, multiplying by the base at each step. `whole` is the
// number as written and serves only the failure message. Digits can be empty after underscores are
// dropped, as in 0b_, and that fails.
BigNatural parseNatural(const std::string& digits, std::uint32_t base, const std::string& whole) {
  if (digits.empty()) throw numberFailure(whole);
  BigNatural n;
  for (char c : digits) {
    int d = digitValue(c);
    if (d >= static_cast<int>(base)) throw numberFailure(whole);
    n.multiplyAdd(base, static_cast<std::uint32_t>(d));
  }
  return n;
}

// Converting from another base costs the square of the length: past this many
// characters such an integer is not read (no real rule holds one near it).
constexpr std::size_t kMaxConvertedDigits = 10000;

// The integer's decimal digits, exact at any size: a decimal integer is its own digits,
// in time linear in its length.
std::string integerText(const std::string& written) {
  // Underscores go before the base is determined, so 0_17 is seen as 017 and read as octal 15.
  std::string value;
  std::copy_if(written.begin(), written.end(), std::back_inserter(value), [](char c) { return c != '_'; });
  bool negative = false;
  if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
    negative = value[0] == '-';
    value.erase(0, 1);
  }
  // A lone 0 counts as decimal; a longer number with a leading 0 is octal unless it has the 0b or
  // 0x prefix.
  bool decimal = value.rfind("0b", 0) != 0 && value.rfind("0x", 0) != 0 && !(value.size() > 1 && value[0] == '0') &&
                 value.find(':') == std::string::npos;
  if (decimal) {
    if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      throw numberFailure(written);
    }
    // Minus zero loses its sign, here and in the other bases below, so -0 and 0 give the same
    // text.
    return (negative && value != "0" ? "-" : "") + value;
  }
  // The count leaves out the sign and underscores but includes a 0b or 0x prefix. The message
  // quotes only the first 20 characters, so a huge number does not produce a huge message.
  if (value.size() > kMaxConvertedDigits) {
    throw platform::Failure("YAMLException", "cannot read the number " + written.substr(0, 20) + "...: more than " +
                                                 std::to_string(kMaxConvertedDigits) +
                                                 " characters in a base other than ten");
  }
  BigNatural n;
  if (value.rfind("0b", 0) == 0) {
    n = parseNatural(value.substr(2), 2, written);
  } else if (value.rfind("0x", 0) == 0) {
    n = parseNatural(value.substr(2), 16, written);
  } else if (value.find(':') == std::string::npos) {
    // Drops the leading 0 that marks octal: 017 becomes the digits 17, which is 1 * 8 + 7 = 15.
    n = parseNatural(value.substr(1), 8, written);
  } else {
    // Base 60, from the left: 1:30:05 gives 1, then 1 * 60 + 30 = 90, then 90 * 60 + 5 = 5405.
    std::size_t start = 0;
    while (true) {
      std::size_t colon = value.find(':', start);
      std::string part = value.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
      // Each part is read as a BigNatural because the first one may have any number of digits and
      // need not fit a machine integer.
      BigNatural digit = parseNatural(part, 10, written);
      n.multiplyAdd(60, 0);
      n.add(digit);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  return (negative && !n.isZero() ? "-" : "") + n.decimal();
}

// Gives the canonical text of a float: underscores are dropped, the sign is set aside and applied
// to the finished magnitude, and the double is then printed by the platform's formatter. Unlike
// integers, the result is limited to double precision.
std::string floatText(const std::string& written) {
  std::string value;
  std::copy_if(written.begin(), written.end(), std::back_inserter(value), [](char c) { return c != '_'; });
  double sign = 1;
  if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
    if (value[0] == '-') sign = -1;
    value.erase(0, 1);
  }
  std::string lower = value;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  double result;
  // Comparing in lower case covers the spellings .inf, .Inf and .INF at once.
  if (lower == ".inf") {
    result = sign * std::numeric_limits<double>::infinity();
  } else if (lower == ".nan") {
    result = std::numeric_limits<double>::quiet_NaN();
  } else if (value.find(':') != std::string::npos) {
    // Base 60: the last part is the units, each part before it sixty times the next.
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
      std::size_t colon = value.find(':', start);
      parts.push_back(value.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
    double total = 0;
    double scale = 1;
    // Goes from the last part back, so the scale starts at 1: 1:30.5 gives 30.5 * 1 + 1 * 60 =
    // 90.5.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      auto part = platform::parseDouble(*it);
      if (!part) throw numberFailure(written);
      total += *part * scale;
      scale *= 60;
    }
    result = sign * total;
  } else {
    auto parsed = platform::parseDouble(value);
    if (!parsed) throw numberFailure(written);
    result = *parsed * sign;
  }
  return platform::doubleToString(result);
}

// Guards for values that are collections: nesting depth, and the number of nodes and of
// bytes that one value may expand to (aliases can make a small text expand enormously:
// a few aliases of one long text are few nodes but many bytes).
struct Budget {
  // Depth rises and falls with the recursion, while nodes and bytes only grow. A throw leaves
  // depth raised, so a budget must not be reused after a failure.
  int depth = 0;
  long nodes = 0;
  std::size_t bytes = 0;
};
constexpr int kMaxDepth = 500;
constexpr long kMaxNodes = 100000;
constexpr std::size_t kMaxBytes = std::size_t{16} << 20;

std::string textForm(const YAML::Node& node, Budget& budget);

// Counts visits, not distinct nodes: a node reached through three aliases costs three. Exactly
// kMaxNodes visits are allowed and the next one throws.
void countNode(Budget& budget) {
  if (++budget.nodes > kMaxNodes) {
    throw platform::Failure("YAMLException",
                            "rule value too large: it expands to more than " + std::to_string(kMaxNodes) + " nodes");
  }
}

void countBytes(Budget& budget, std::size_t bytes) {
  budget.bytes += bytes;
  if (budget.bytes > kMaxBytes) {
    throw platform::Failure("YAMLException",
                            "rule value too large: it expands to more than " + std::to_string(kMaxBytes) + " bytes");
  }
}

// The reader's own failures and ours read alike: "error at line L, column C: ...".
platform::Failure readerFailure(const YAML::Exception& e) {
  // The prefix is removed only at the very start; a message without it passes unchanged.
  std::string message = e.what();
  const std::string prefix = "yaml-cpp: ";
  if (message.rfind(prefix, 0) == 0) message.erase(0, prefix.size());
  return platform::Failure("YAMLException", message);
}

// Names a node for failure messages. Whatever is neither mapping nor sequence, null included, is
// called a scalar.
const char* kindName(const YAML::Node& node) {
  return node.IsMap() ? "mapping" : node.IsSequence() ? "sequence" : "scalar";
}

// YAML 1.1 merge key: a plain "<<" (or one tagged !!merge); a quoted "<<" is text.
bool isMergeKey(const YAML::Node& key) {
  if (!key.IsScalar()) return false;
  // yaml-cpp gives an untagged plain scalar the tag "?" and a quoted one "!", which is how the two
  // are told apart.
  return key.Tag() == "tag:yaml.org,2002:merge" || (key.Tag() == "?" && key.Scalar() == "<<");
}

// The mappings a merge value names, in order of precedence.
std::vector<YAML::Node> mergeSources(const YAML::Node& value, Budget& budget) {
  // The merge value costs one node and each list item another, so even an empty list that is
  // merged repeatedly uses up the budget.
  countNode(budget);
  if (value.IsMap()) return {value};
  if (!value.IsSequence()) {
    throw readerFailure(YAML::ParserException(
        value.Mark(), std::string("expected a mapping or list of mappings for merging, but found ") + kindName(value)));
  }
  std::vector<YAML::Node> sources;
  for (const auto& item : value) {
    countNode(budget);
    if (!item.IsMap()) {
      throw readerFailure(YAML::ParserException(
          item.Mark(), std::string("expected a mapping for merging, but found ") + kindName(item)));
    }
    sources.push_back(item);
  }
  return sources;
}

// The node is a handle that shares the loaded tree, so copying an entry does not copy the value
// beneath it.
struct MappingEntry {
  std::string key;  // text form
  YAML::Node value;
};

// A mapping's keys with merge keys applied. A key repeated in the mapping keeps its
// last value at its last place; merged keys follow, and a key written in the mapping
// wins over a merged one wherever it stands. Of several merged mappings the earlier
// wins. Every merge visit counts against the budget: aliased merges of merges could
// otherwise cost exponential time.
std::vector<MappingEntry> mappingEntries(const YAML::Node& mapping, Budget& budget) {
  std::vector<MappingEntry> written;
  std::vector<YAML::Node> merges;
  for (const auto& entry : mapping) {
    if (isMergeKey(entry.first)) {
      countNode(budget);
      merges.push_back(entry.second);
    } else {
      // Keys are compared by their resolved text, so 1, 0x1 and "1" are the same key. Resolving a
      // key also draws on the budget, since a key can itself be a collection.
      written.push_back({textForm(entry.first, budget), entry.second});
    }
  }
  // For {a: 1, b: 2, a: 3} this holds a at 2 and b at 1, so the loop below drops the first a and
  // yields b=2, a=3.
  std::unordered_map<std::string, std::size_t> lastPlace;
  for (std::size_t i = 0; i < written.size(); ++i) lastPlace[written[i].key] = i;
  std::vector<MappingEntry> entries;
  for (std::size_t i = 0; i < written.size(); ++i) {
    if (lastPlace[written[i].key] == i) entries.push_back(std::move(written[i]));
  }
  // Merges wait until the written keys are all in lastPlace, which lets a written key win even
  // when "<<" stands before it.
  for (const auto& value : merges) {
    for (const auto& source : mergeSources(value, budget)) {
      // A mapping may merge itself through its own anchor.
      if (++budget.depth > kMaxDepth) {
        throw platform::Failure(platform::kStackOverflow, "rule value nested too deeply");
      }
      // The recursion returns the source with its own merges already applied.
      for (auto& merged : mappingEntries(source, budget)) {
        // The insertion succeeds only for a key not seen yet, so the first source to bring a key
        // keeps it: merging [{x: 1}, {x: 2, y: 3}] gives x=1, y=3. From here on only a key's
        // presence in lastPlace matters, not its index.
        if (lastPlace.emplace(merged.key, entries.size()).second) entries.push_back(std::move(merged));
      }
      // Given back after each source, so the limit applies to merges nested in one another and not
      // to many side by side.
      --budget.depth;
    }
  }
  return entries;
}

// Builds the text of a sequence or mapping by recursion through textForm. A collection that
// contains itself through an alias ends at the depth limit with a Failure instead of exhausting
// the stack.
std::string collectionText(const YAML::Node& node, Budget& budget) {
  if (++budget.depth > kMaxDepth) {
    throw platform::Failure(platform::kStackOverflow, "rule value nested too deeply");
  }
  std::string out;
  if (node.IsSequence()) {
    out = "[";
    bool first = true;
    for (const auto& item : node) {
      if (!first) out += ", ";
      first = false;
      out += textForm(item, budget);
    }
    out += "]";
  } else {
    out = "{";
    bool first = true;
    // Going through mappingEntries means the text shows merged keys and no "<<" entry, and a
    // repeated key appears once.
    for (const auto& entry : mappingEntries(node, budget)) {
      if (!first) out += ", ";
      first = false;
      out += entry.key + "=" + textForm(entry.value, budget);
    }
    out += "}";
  }
  --budget.depth;
  return out;
}

// The recursive step for keys, items and values alike, charging each visit to the caller's budget
// before doing the work.
std::string textForm(const YAML::Node& node, Budget& budget) {
  countNode(budget);
  if (node.IsSequence() || node.IsMap()) return collectionText(node, budget);
  // The scalar itself is checked before it is resolved or copied.
  countBytes(budget, node.IsScalar() ? node.Scalar().size() + 2 : 4);
  // Only scalars and null get here. Collections must branch off above, because resolveYamlValue
  // would start a new Budget for them and the limits would no longer span the whole expansion.
  YamlValue v = resolveYamlValue(node);
  return v.text;
}

}  // namespace

// Order decides between overlapping patterns: 12 fits both number patterns and must be taken as an
// integer, or it would come out as a double's text. A text that fits none stays unchanged with the
// default kind TEXT.
YamlValue resolvePlainScalar(const std::string& text) {
  using Kind = YamlValue::Kind;
  if (text.empty()) return {true, "null", Kind::NULL_VALUE};
  if (startsWithOneOf(text, "yYnNtTfFoO") && boolPattern().matches(text)) {
    char c = text[0];
    // On and off share their first letter, so the second one settles it.
    bool on = c == 'y' || c == 'Y' || c == 't' || c == 'T' || ((c == 'o' || c == 'O') && (text[1] == 'n' || text[1] == 'N'));
    return {false, on ? "true" : "false", Kind::BOOLEAN};
  }
  if (startsWithOneOf(text, "-+0123456789") && intPattern().matches(text)) {
    return {false, integerText(text), Kind::INTEGER};
  }
  if (startsWithOneOf(text, "-+0123456789.") && floatPattern().matches(text)) {
    return {false, floatText(text), Kind::FLOAT};
  }
  if (startsWithOneOf(text, "~nN ") && nullPattern().matches(text)) return {true, "null", Kind::NULL_VALUE};
  return {false, text};
}

YamlValue resolveYamlValue(const YAML::Node& node) {
  if (!node.IsDefined() || node.IsNull()) return {true, "null", YamlValue::Kind::NULL_VALUE};
  if (node.IsScalar()) {
    const std::string& tag = node.Tag();
    if (tag == "?") return resolvePlainScalar(node.Scalar());
    // These tags only allow the implicit rules to apply, even to a quoted scalar; they do not
    // force the type. A value tagged !!int that reads abc stays text, and !!float 12 resolves as
    // an integer.
    if (tag == "tag:yaml.org,2002:null" || tag == "tag:yaml.org,2002:bool" || tag == "tag:yaml.org,2002:int" ||
        tag == "tag:yaml.org,2002:float") {
      return resolvePlainScalar(node.Scalar());
    }
    // Quoted scalars and those with other tags, such as !!str 12, keep their text whatever it
    // looks like.
    return {false, node.Scalar()};
  }
  // Each collection resolved from outside gets a full budget of its own.
  Budget budget;
  return {false, collectionText(node, budget), YamlValue::Kind::COLLECTION};
}

platform::Failure yamlReaderFailure(const YAML::Exception& e) { return readerFailure(e); }

// Only the keys are resolved; the values remain nodes that share the tree, for the caller to read
// or descend into.
std::vector<std::pair<std::string, YAML::Node>> yamlMappingEntries(const YAML::Node& mapping) {
  Budget budget;
  std::vector<std::pair<std::string, YAML::Node>> entries;
  for (auto& entry : mappingEntries(mapping, budget)) entries.emplace_back(std::move(entry.key), entry.value);
  return entries;
}

// The pointer refers into this document's map: it lives no longer than the document, and a later
// set of the same key changes what it shows.
const YamlValue* YamlDocument::find(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

std::vector<YamlDocument> parseRuleDocuments(const std::string& text) {
  std::vector<YAML::Node> nodes;
  try {
    // The whole stream is parsed before any document is checked, so a syntax error near the end
    // fails the call even if earlier documents are fine. A stream without documents gives an empty
    // list.
    nodes = YAML::LoadAll(text);
  } catch (const YAML::Exception& e) {
    throw readerFailure(e);
  }
  std::vector<YamlDocument> documents;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const YAML::Node& node = nodes[i];
    // Documents are numbered from 1 in messages.
    std::string where = "document " + std::to_string(i + 1);
    if (!node.IsDefined() || node.IsNull()) {
      throw platform::Failure("YAMLException", where + " is empty; every rule document must be a mapping");
    }
    if (!node.IsMap()) {
      throw platform::Failure("YAMLException", where + " is a " + (node.IsSequence() ? "list" : "scalar") +
                                                   "; every rule document must be a mapping");
    }
    YamlDocument document;
    // This budget covers the document's keys and merges; resolveYamlValue opens another for each
    // value that is a collection, so one document may expand beyond a single budget in total.
    Budget budget;
    for (const auto& entry : mappingEntries(node, budget)) document.set(entry.key, resolveYamlValue(entry.value));
    documents.push_back(std::move(document));
  }
  return documents;
}

}  // namespace tolvane::check::rules
