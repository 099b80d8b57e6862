/*
 * Reads and writes the label file. A load sends the bounded file read through parseStore, which
 * checks status, encoding and document shape before it reads entries, and turns failures into a
 * keepReason. Writing goes through render, which picks for a text field a YAML style that should
 * read back as the same text. save replaces the file whatever it held, while addLabels merges
 * under the store's lock and refuses when a keepReason is set. loadChecked also leaves its result
 * in a process-wide slot, which addLabels uses if the file's identity still matches.
 */
#include "check/vsa/LabelStore.h"

#include <yaml-cpp/yaml.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <unordered_set>

#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaNumbers.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"
#include "check/rules/YamlValues.h"
#include "check/storage/StoreFile.h"

namespace tolvane::check::vsa {

using rules::resolvePlainScalar;
using rules::resolveYamlValue;
using rules::YamlValue;
using rules::yamlMappingEntries;
using rules::yamlReaderFailure;

namespace {

using violations::Verdict;

// 500 words of 16 hexadecimal digits.
constexpr std::size_t kHexLength = 8000;

bool isBlank(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = platform::readCodePoint(text, i);
    // The range test must come first: narrowing a code point above U+FFFF would cut it down to
    // some other character, possibly a blank one.
    if (c > 0xFFFF || !platform::isWhitespace(static_cast<char16_t>(c))) return false;
  }
  return true;
}

const char* kindName(const YAML::Node& node) {
  return node.IsSequence() ? "sequence" : node.IsMap() ? "mapping" : "scalar";
}

// Keys in their text form, merge keys applied, the last of a repeated key winning.
std::map<std::string, YAML::Node> entriesOf(const YAML::Node& mapping) {
  std::map<std::string, YAML::Node> entries;
  for (auto& [key, value] : yamlMappingEntries(mapping)) entries[key] = value;
  return entries;
}

const YAML::Node* find(const std::map<std::string, YAML::Node>& entries, const char* key) {
  auto it = entries.find(key);
  return it == entries.end() ? nullptr : &it->second;
}

// A missing key and a null value both give the empty string, so callers cannot tell them from an
// empty text.
std::string textOf(const std::map<std::string, YAML::Node>& entries, const char* key) {
  const YAML::Node* node = find(entries, key);
  if (!node) return {};
  YamlValue value = resolveYamlValue(*node);
  return value.isNull ? std::string() : value.text;
}

// Number.intValue: an integer keeps its low 32 bits, a fraction is cut off towards
// zero and saturates, NaN gives 0.
std::int32_t intValue(const YamlValue& value) {
  if (value.kind == YamlValue::Kind::INTEGER) {
    bool negative = !value.text.empty() && value.text[0] == '-';
    std::uint32_t low = 0;
    // Unsigned arithmetic wraps modulo 2^32, which keeps the low 32 bits however long the number
    // is: 4294967297 gives 1. Characters other than digits are passed over, and the sign is
    // applied afterwards.
    for (char c : value.text) {
      if (c >= '0' && c <= '9') low = low * 10u + static_cast<std::uint32_t>(c - '0');
    }
    if (negative) low = 0u - low;
    return static_cast<std::int32_t>(low);
  }
  double d = platform::parseDouble(value.text).value_or(std::numeric_limits<double>::quiet_NaN());
  if (std::isnan(d)) return 0;
  // The limits are tested before the cast, because converting a double outside the range of int32
  // is undefined.
  if (d >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (d <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(d);
}

std::int32_t lineOf(const std::map<std::string, YAML::Node>& entries) {
  const YAML::Node* node = find(entries, "line");
  // A missing line is treated as a null one, so both fail with "expected number, got null".
  YamlValue value = node ? resolveYamlValue(*node) : YamlValue{true, "null", YamlValue::Kind::NULL_VALUE};
  if (value.kind != YamlValue::Kind::INTEGER && value.kind != YamlValue::Kind::FLOAT) {
    throw platform::illegalArgument("expected number, got " + value.text);
  }
  // intValue would quietly turn NaN into 0 and infinity into a limit, so such lines are refused
  // before it is called.
  if (value.kind == YamlValue::Kind::FLOAT && !std::isfinite(platform::parseDouble(value.text).value_or(NAN))) {
    throw platform::illegalArgument("line is not a finite number");
  }
  return intValue(value);
}

// Only the line and the vector can make an entry fail for being absent; the other fields fall back
// to UNSUPPORTED or empty text. A missing vector reaches fromHex as an empty string and fails its
// length check. What is thrown here makes parseStore skip this one entry.
LabelStore::Label labelOf(const YAML::Node& element) {
  auto entries = entriesOf(element);
  const YAML::Node* verdictNode = find(entries, "verdict");
  Verdict verdict = violations::parseVerdict(verdictNode ? resolveYamlValue(*verdictNode).orAbsent() : platform::Text());
  std::string sourceFile = textOf(entries, "sourceFile");
  std::int32_t line = lineOf(entries);
  std::string member = textOf(entries, "member");
  std::string exprText = textOf(entries, "exprText");
  HyperVector vector = LabelStore::fromHex(textOf(entries, "vector"));
  return {verdict, std::move(sourceFile), line, std::move(member), std::move(exprText), std::move(vector)};
}

// --- Writing ---

bool isUnprintable(char32_t c) {
  // Nothing in this set lies above U+FFFF, which is why doubleQuoted can manage with four-digit
  // escapes. Extending it past that needs a longer escape there.
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
         c == 0xFFFE || c == 0xFFFF;
}

bool hasUnprintable(const std::string& text, bool allowLineFeed) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = platform::readCodePoint(text, i);
    if (allowLineFeed && c == '\n') continue;
    if (isUnprintable(c)) return true;
  }
  return false;
}

// Plain scalars that a YAML 1.1 reader gives a type of its own: the value key "=", the
// merge key "<<" and timestamps ("2001-12-14", "2001-12-14t21:59:43.10-05:00").
bool namesAYamlType(const std::string& text) {
  if (text == "=" || text == "<<") return true;
  // The bounds check sits inside the lambda, so short texts simply fail. The test is broader than
  // real timestamps: "1234-5x" matches too, which costs no more than a pair of quotes.
  auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  return digit(0) && digit(1) && digit(2) && digit(3) && text.size() > 4 && text[4] == '-' && digit(5);
}

// A plain scalar that the reader gives back as the same text, as text.
bool plainReadsBack(const std::string& text) {
  if (text.empty() || hasUnprintable(text, false)) return false;
  // These characters can start other YAML syntax, so a text beginning with one is not written
  // plain, even where a particular case such as "-x" would be harmless.
  if (std::string_view("-?:,[]{}#&*!|>'\"%@` ").find(text.front()) != std::string_view::npos) return false;
  // A plain scalar loses its trailing blanks when read, and a final colon would turn the text into
  // a mapping key.
  if (text.back() == ' ' || text.back() == ':') return false;
  if (text.find(": ") != std::string::npos || text.find(" #") != std::string::npos) return false;
  if (namesAYamlType(text)) return false;
  // Digits alone always read as a number; deciding so costs nothing (a vector of 8000
  // digits would otherwise be converted as an octal number).
  if (text.find_first_not_of("0123456789") == std::string::npos) return false;
  // The last word goes to the resolver that loading uses, so a text it would give another type, or
  // hand back altered, is refused here.
  YamlValue value = resolvePlainScalar(text);
  return value.kind == YamlValue::Kind::TEXT && value.text == text;
}

// A literal block carries line feeds and printable text; indentation is detected from
// the first line with content, so that line must not start with a blank.
bool literalReadsBack(const std::string& text) {
  // Tabs and carriage returns count as unprintable, so a multi-line text containing them ends up
  // double-quoted.
  if (text.find('\n') == std::string::npos || hasUnprintable(text, true)) return false;
  std::size_t first = text.find_first_not_of('\n');
  if (first == std::string::npos || text[first] == ' ') return false;
  // A line of blanks alone would be taken for indentation.
  std::size_t start = 0;
  // The bound is inclusive so that the empty piece after a final line feed is visited too; start
  // then moves past the size and the loop ends.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.find_first_not_of(' ') == std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

std::string literal(const std::string& text, const std::string& indent) {
  std::size_t trailing = 0;
  while (trailing < text.size() && text[text.size() - 1 - trailing] == '\n') ++trailing;
  // The header tells the reader what to do with final line feeds: "|-" drops them, "|" keeps one,
  // "|+" keeps all. "a\nb" takes the first, "a\nb\n" the second and "a\nb\n\n" the third.
  std::string out = trailing == 0 ? "|-\n" : trailing == 1 ? "|\n" : "|+\n";
  std::string body = text.substr(0, text.size() - trailing);
  std::size_t start = 0;
  while (true) {
    std::size_t end = body.find('\n', start);
    std::string line = body.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Empty lines get no indentation, so no line of the block consists of blanks alone.
    if (!line.empty()) out += indent + line;
    out += '\n';
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The loop above has already ended the last body line with one line feed, so one fewer than the
  // trailing count is still owed.
  for (std::size_t i = 1; i < trailing; ++i) out += '\n';
  return out;
}

std::string doubleQuoted(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t begin = i;
    char32_t c = platform::readCodePoint(text, i);
    switch (c) {
      // Here `continue` moves on to the next character of the outer loop, skipping the escape step
      // below; only the default case reaches it.
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (isUnprintable(c)) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
    } else {
      // Copies the character's original UTF-8 bytes, from where it began to where readCodePoint
      // left the index.
      out.append(text, begin, i - begin);
    }
  }
  return out + "\"";
}

// The value after "key: ", with its line end.
std::string scalar(const std::string& text, const std::string& blockIndent) {
  // The styles are tried from the most readable to the most general, and double quotes take
  // whatever is left. "foo.bar" stays plain, "a\nb" becomes a literal block, and "12" is quoted
  // because it would otherwise return as a number.
  if (plainReadsBack(text)) return text + "\n";
  if (literalReadsBack(text)) return literal(text, blockIndent);
  return doubleQuoted(text) + "\n";
}

// The vector's hexadecimal digits, plain unless they would read as a number (digits
// alone, or digits around one "e"); the texts of a label take the general road.
std::string vectorScalar(const std::string& hex) {
  const bool digitsOnly = hex.find_first_not_of("0123456789") == std::string::npos;
  if (!digitsOnly && resolvePlainScalar(hex).kind == YamlValue::Kind::TEXT) return hex + "\n";
  return "\"" + hex + "\"\n";
}

}  // namespace

std::string LabelStore::toHex(const HyperVector& vector) {
  static const char* const kDigits = "0123456789abcdef";
  std::string out;
  out.reserve(kHexLength);
  for (std::uint64_t word : vector.words()) {
    for (int shift = 60; shift >= 0; shift -= 4) out += kDigits[(word >> shift) & 0xF];
  }
  return out;
}

HyperVector LabelStore::fromHex(const platform::Text& text) {
  if (!text) throw platform::illegalArgument("vector hex must be 8000 chars, got null");
  // Length and positions are counted in UTF-16 units, so a non-ASCII character cannot shift the
  // groups of 16 digits; it fails the digit test below instead.
  std::u16string units = platform::toUtf16(*text);
  if (units.size() != kHexLength) {
    throw platform::illegalArgument("vector hex must be 8000 chars, got " + std::to_string(units.size()));
  }
  HyperVector::Words words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::uint64_t word = 0;
    for (std::size_t k = 0; k < 16; ++k) {
      char16_t c = units[16 * i + k];
      int digit = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                   : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (digit < 0) {
        throw platform::Failure("NumberFormatException",
                                "For input string: \"" + platform::toUtf8(units.substr(16 * i, 16)) + "\" under radix 16");
      }
      // Sixteen steps of four bits fill the word exactly, with the first digit ending up on top,
      // which mirrors the order toHex writes.
      word = (word << 4) | static_cast<std::uint64_t>(digit);
    }
    words[i] = word;
  }
  return HyperVector(words);
}

namespace {

using Report = std::function<void(const std::string&)>;

// The labels of a store as read; `report` gets the lines a load prints.
LabelStore::Loaded parseStore(const storage::FileRead& read, const std::string& path, const Report& report) {
  using Status = storage::FileRead::Status;
  using Loaded = LabelStore::Loaded;
  // Both failure helpers report the detailed reason but return a general keepReason and no labels,
  // so a later addLabels leaves the file alone.
  auto parseFailure = [&](const std::string& reason) {
    report("[learn] could not parse labels from " + path + ": " + reason);
    return Loaded{{}, "the existing file could not be parsed"};
  };
  auto readFailure = [&](const std::string& reason) {
    report("[learn] could not read labels from " + path + ": " + reason);
    return Loaded{{}, "the existing file could not be read"};
  };
  switch (read.status) {
    case Status::kMissing:
      // A missing file is an empty store without a keepReason, so addLabels may go on to create
      // it. A blank file and a null document are treated the same way below.
      return {};
    case Status::kTooLarge:
      return parseFailure("the document exceeds the limit of " + std::to_string(LabelStore::kMaxCodePoints) +
                          " code points");
    case Status::kNotRegular:
      return readFailure(storage::kNotRegular);
    case Status::kFailed:
      return readFailure(read.reason);
    case Status::kRead:
      break;
  }
  const std::string& text = read.bytes;
  if (!platform::isValidUtf8(text)) return readFailure("malformed input: the file is not valid UTF-8");
  if (isBlank(text)) return {};
  std::vector<YAML::Node> documents;
  try {
    documents = YAML::LoadAll(text);
  } catch (const YAML::Exception& e) {
    return parseFailure(yamlReaderFailure(e).message().value_or(""));
  }
  // render writes a single document, so accepting several would lose the others at the next save.
  if (documents.size() > 1) return parseFailure("expected a single document in the stream, but found another one");
  if (documents.empty() || !documents[0].IsDefined() || documents[0].IsNull()) return {};
  const YAML::Node& root = documents[0];
  if (!root.IsMap()) return parseFailure(std::string("the top level is a ") + kindName(root) + ", not a mapping");
  std::map<std::string, YAML::Node> top;
  try {
    top = entriesOf(root);
  } catch (...) {
    return parseFailure(platform::describe(std::current_exception()).message.value_or("unreadable mapping"));
  }
  const YAML::Node* labels = find(top, "labels");
  // Without a list there is nothing to merge into, so the file is marked to be kept instead of
  // being taken for an empty store.
  if (!labels || !labels->IsSequence()) return {{}, "the existing file holds no list of labels"};
  Loaded loaded;
  std::size_t skipped = 0;
  for (const YAML::Node& element : *labels) {
    if (!element.IsMap()) {
      ++skipped;
      continue;
    }
    // Catching per entry limits the damage: one malformed label is counted and reported, and the
    // rest still load.
    try {
      loaded.labels.push_back(labelOf(element));
    } catch (...) {
      ++skipped;
      auto info = platform::describe(std::current_exception());
      report("[learn] skipping malformed label entry: " + info.message.value_or("null"));
    }
  }
  // The readable labels are returned all the same, but the reason stops addLabels from rewriting
  // the file without the skipped entries.
  if (skipped > 0) {
    loaded.keepReason = "the existing file holds " + std::to_string(skipped) + " entr" + (skipped == 1 ? "y" : "ies") +
                        " that could not be read";
  }
  return loaded;
}

// The line number contains no colon, so the part after the last colon is the line and two
// different places cannot share a key, even if a path has colons of its own.
std::string locationOf(const LabelStore::Label& label) { return label.sourceFile + ":" + std::to_string(label.line); }

}  // namespace

namespace {

// The last store loaded, as it was then: a save that finds the same file under its lock
// takes what that load found instead of parsing a large store a second time.
struct LastLoad {
  // Empty unless the last load actually read a file; an empty identity equals no real one, so it
  // cannot match in addLabels.
  std::optional<storage::FileIdentity> identity;
  LabelStore::Loaded loaded;
};
LastLoad& lastLoad() {
  static LastLoad last;
  return last;
}

}  // namespace

LabelStore::Loaded LabelStore::loadChecked(const std::string& path) {
  const storage::FileRead read = storage::readBounded(path, kMaxCodePoints);
  Loaded loaded = parseStore(read, path, [](const std::string& line) { platform::printErr(line); });
  // The result is stored together with its keepReason, so a store that was read but found unfit is
  // still refused when addLabels takes the shortcut.
  lastLoad() = {read.status == storage::FileRead::Status::kRead ? std::optional(read.identity) : std::nullopt, loaded};
  return loaded;
}

std::vector<LabelStore::Label> LabelStore::load(const std::string& path) { return loadChecked(path).labels; }

std::string LabelStore::render(const std::vector<Label>& labels) {
  // A bare "labels:" would read back as null, which parseStore treats as no list, and addLabels
  // would then refuse the file.
  if (labels.empty()) return "labels: []\n";
  std::string out = "labels:\n";
  // Deeper than the two columns of the keys, as the content of a literal block has to be.
  const std::string indent = "    ";
  for (const Label& label : labels) {
    out += "- verdict: ";
    out += violations::verdictName(label.verdict);
    out += "\n  sourceFile: " + scalar(label.sourceFile, indent);
    out += "  line: " + std::to_string(label.line) + "\n";
    out += "  member: " + scalar(label.member, indent);
    out += "  exprText: " + scalar(label.exprText, indent);
    out += "  vector: " + vectorScalar(toHex(label.vector));
  }
  return out;
}

void LabelStore::save(const std::string& path, const std::vector<Label>& labels) {
  const std::string text = render(labels);
  // The callback ignores the current content, so unlike addLabels this overwrites labels that
  // another run has saved meanwhile.
  storage::replaceLocked(path, kMaxCodePoints, [&](const storage::FileRead&) { return text; });
}

std::size_t LabelStore::addLabels(const std::string& path, const std::vector<Label>& added) {
  std::unordered_set<std::string> places;
  // Used only to filter stored labels: two added labels at one place are both kept.
  for (const Label& label : added) places.insert(locationOf(label));
  std::size_t total = 0;
  storage::replaceLocked(path, kMaxCodePoints, [&](const storage::FileRead& current) {
    // Read again under the lock: the store as another run may just have left it. Its
    // lines were printed when this run loaded it.
    const LastLoad& last = lastLoad();
    const bool unchanged = current.status == storage::FileRead::Status::kRead && last.identity == current.identity;
    // Reusing the last load makes a copy, so the moves below do not empty the remembered labels.
    // The fresh parse gets a reporter that prints nothing.
    Loaded stored = unchanged ? last.loaded : parseStore(current, path, [](const std::string&) {});
    // Thrown before any new text is returned, so there is nothing to replace the file with.
    if (stored.keepReason) throw platform::ioFailure("IOException", *stored.keepReason + ", so it is left unchanged");
    std::vector<Label> all;
    all.reserve(stored.labels.size() + added.size());
    // Stored labels at A:3 and B:7 with one added at A:3 give B:7 followed by the new A:3, and a
    // total of 2.
    for (Label& label : stored.labels) {
      if (!places.count(locationOf(label))) all.push_back(std::move(label));
    }
    all.insert(all.end(), added.begin(), added.end());
    total = all.size();
    return render(all);
  });
  return total;
}

}  // namespace tolvane::check::vsa
