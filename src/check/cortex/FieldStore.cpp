/*
 * Keeps a field, its rejects and its covariance block in a YAML file. Loading reads the bytes up
 * to a limit, parses them into a tree and builds the state part by part: a bad field yields no
 * state, while a bad optional part is dropped with a printed line. Either case sets keepFile,
 * which stops a later save from replacing a file that was not fully understood. Saving looks at
 * the file again under its lock, merges the stored rejects with its own and renders the whole text
 * anew. The last load is remembered, so a save that finds the same file can skip the second parse.
 */
#include "check/cortex/FieldStore.h"

#include <cmath>
#include <unordered_map>

#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaNumbers.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"
#include "check/rules/YamlValues.h"
#include "check/storage/StoreFile.h"

namespace tolvane::check::cortex::FieldStore {

using rules::resolvePlainScalar;
using rules::YamlValue;

namespace {

// `printed` is set even when quiet, so a silent second read arrives at the same keepFile as the
// first.
struct Messages {
  bool quiet = false;
  bool printed = false;
  void print(const std::string& line) {
    printed = true;
    if (!quiet) platform::printErr(line);
  }
};

// Lines printed by the reading steps of the load running now.
thread_local Messages* messages = nullptr;

// The parse functions can also run outside a load; then no collector is set and the line goes
// straight to the error output.
void report(const std::string& line) {
  if (messages) {
    messages->print(line);
  } else {
    platform::printErr(line);
  }
}

std::string failureMessage(const std::exception_ptr& failure) {
  auto info = platform::describe(failure);
  return info.message.value_or("null");
}

// YAML has its own spellings for the values that are not finite. save() turns such numbers away
// beforehand, but render() can be called without that check.
std::string doubleForm(double value) {
  if (std::isnan(value)) return ".NaN";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  return platform::doubleToString(value);
}

std::string floatForm(float value) {
  if (std::isnan(value)) return ".NaN";
  if (std::isinf(value)) return value > 0 ? ".inf" : "-.inf";
  return platform::floatToString(value);
}

// Characters that start an indicator or a comment where a plain scalar begins.
bool plainStartForbidden(char c) {
  static const std::string indicators = "-?:,[]{}#&*!|>'\"%@`";
  return indicators.find(c) != std::string::npos;
}

// Control characters, Unicode line breaks and the byte order mark have to be written as escapes,
// which YAML offers only in double quotes. Line feed and tab count among them, being below 0x20.
bool needsDoubleQuotes(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = platform::readCodePoint(text, i);
    if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0xFEFF) return true;
  }
  return false;
}

// A text that a plain scalar carries unchanged: it resolves to itself, holds nothing
// that ends or comments a plain scalar, and has no blanks at its ends.
bool plainAllowed(const std::string& text) {
  if (text.empty() || plainStartForbidden(text[0])) return false;
  if (text.front() == ' ' || text.back() == ' ' || text.back() == ':') return false;
  if (text.find(": ") != std::string::npos || text.find(" #") != std::string::npos) return false;
  if (text.find('\t') != std::string::npos || needsDoubleQuotes(text)) return false;
  // The value key, the merge key and timestamps have types of their own in YAML 1.1.
  if (text == "=" || text == "<<") return false;
  auto digit = [&](std::size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  // Four digits, a dash and a digit are enough to be quoted, as in 1234-5; the rest of the text is
  // not examined.
  if (digit(0) && digit(1) && digit(2) && digit(3) && text.size() > 4 && text[4] == '-' && digit(5)) return false;
  // A text such as 12 would be read back as a number, so it fails here and gets quotes.
  YamlValue resolved = resolvePlainScalar(text);
  return resolved.kind == YamlValue::Kind::TEXT && resolved.text == text;
}

// Picks the lightest form that reads back as the same text: plain, then single quotes, then double
// quotes with escapes.
std::string scalarForm(const std::string& text) {
  if (plainAllowed(text)) return text;
  if (!needsDoubleQuotes(text)) {
    std::string out = "'";
    for (char c : text) {
      out += c;
      // Inside single quotes a quote is written twice: the text a: 'b' becomes 'a: ''b'''.
      if (c == '\'') out += '\'';
    }
    return out + "'";
  }
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t c = platform::readCodePoint(text, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F || c == 0x85 || c == 0x2028 || c == 0x2029 || c == 0xFEFF) {
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += hex[(c >> shift) & 0xF];
    } else {
      // Copies the original bytes from start up to where readCodePoint moved i, so a character of
      // several bytes stays whole.
      out.append(text, start, i - start);
    }
  }
  return out + "\"";
}

void appendSequence(std::string& out, const std::vector<std::string>& items, const std::string& indent) {
  for (const auto& item : items) out += indent + "- " + item + "\n";
}

// "key:" then the items on the following lines, or "key: []" for none.
void appendKeyedSequence(std::string& out, const std::string& indent, const std::string& key,
                         const std::vector<std::string>& items) {
  // A key with nothing after it would read back as null, not as a list, and parseField would
  // refuse it.
  if (items.empty()) {
    out += indent + key + ": []\n";
    return;
  }
  out += indent + key + ":\n";
  appendSequence(out, items, indent);
}

bool isOllama(const platform::Text& embed) { return embed && platform::equalsIgnoreCase(*embed, "ollama"); }

}  // namespace

// Hands back its own argument so that a conversion can be chained to the check; the reference
// lives no longer than the value passed in.
const YamlTree& num(const YamlTree& value) {
  if (!value.isNumber()) throw platform::illegalArgument("expected number, got " + value.text());
  return value;
}

namespace {

double finiteDouble(const YamlTree& value, const std::string& what) {
  const double d = num(value).asDouble();
  if (!std::isfinite(d)) throw platform::illegalArgument(what + " is not a finite number");
  return d;
}

}  // namespace

std::int32_t lineNumber(const YamlTree& value) {
  // Infinity and NaN are numbers of kind FLOAT too, but have no integer value, so they are turned
  // away before the conversion.
  if (num(value).kind() == YamlTree::Kind::FLOAT && !std::isfinite(value.asDouble())) {
    throw platform::illegalArgument("line is not a finite number");
  }
  return value.asInt32();
}

// *nonFinite is written only when a component is a number but not finite; for a value that is no
// list, or an item that is no number, it stays as the caller set it. That lets the caller tell the
// two failures apart. The pointer must not be null.
std::optional<std::vector<float>> finiteFloats(const YamlTree& value, std::optional<std::size_t>* nonFinite) {
  if (!value.isSequence()) return std::nullopt;
  std::vector<float> out;
  out.reserve(value.items().size());
  for (const auto& item : value.items()) {
    if (!item.isNumber()) return std::nullopt;
    // The check below runs on the float rather than on a wider value, because the float is what
    // gets stored.
    const float f = item.asFloat();
    if (!std::isfinite(f)) {
      *nonFinite = out.size();
      return std::nullopt;
    }
    out.push_back(f);
  }
  return out;
}

// A value that is no list gives nullopt without a line, while a bad component is reported with its
// index. An empty list is accepted and gives an empty vector.
std::optional<std::vector<double>> parseField(const YamlTree& value) {
  if (!value.isSequence()) return std::nullopt;
  std::vector<double> out(value.items().size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    const YamlTree& item = value.items()[i];
    if (!item.isNumber()) {
      report("[cortex] skipping malformed field: non-numeric field component at index " + std::to_string(i));
      return std::nullopt;
    }
    out[i] = item.asDouble();
    // 1e999 reads as a number too; what is not finite would spread through every score.
    if (!std::isfinite(out[i])) {
      report("[cortex] skipping malformed field: non-finite field component at index " + std::to_string(i));
      return std::nullopt;
    }
  }
  return out;
}

std::vector<Reject> parseRejects(const YamlTree& value) {
  std::vector<Reject> rejects;
  if (!value.isSequence()) return rejects;
  // The text parts of a reject may be null and then become empty strings. The line and the vector
  // may not: without them the entry is dropped.
  auto text = [](const YamlTree& v) { return v.isNull() ? std::string() : v.text(); };
  for (const auto& entry : value.items()) {
    if (!entry.isMapping()) continue;
    // The try covers one entry, so a malformed reject costs only itself and the others keep their
    // order.
    try {
      Reject reject;
      reject.sourceFile = text(entry.get("sourceFile"));
      reject.line = lineNumber(entry.get("line"));
      reject.member = text(entry.get("member"));
      reject.exprText = text(entry.get("exprText"));
      std::optional<std::size_t> nonFinite;
      auto vec = finiteFloats(entry.get("vec"), &nonFinite);
      if (nonFinite) {
        throw platform::illegalArgument("non-finite reject vec component at index " + std::to_string(*nonFinite));
      }
      if (!vec) throw platform::illegalArgument("reject missing/invalid vec");
      reject.vec = std::move(*vec);
      rejects.push_back(std::move(reject));
    } catch (const platform::Failure&) {
      // During a load this line also leads to keepFile, so a later save does not erase the entry
      // that was skipped.
      report("[cortex] skipping malformed reject entry: " + failureMessage(std::current_exception()));
    }
  }
  return rejects;
}

// All or nothing: one bad part drops the whole block, since the distance needs the mean, axes and
// variances together. The field and the rejects are unaffected.
std::optional<CovarianceBlock> parseCovariance(const YamlTree& value) {
  if (!value.isMapping()) return std::nullopt;
  try {
    CovarianceBlock block;
    auto mu = parseField(value.get("mu"));
    // When a component was at fault, parseField has already printed which one; this failure adds a
    // second line that names the part of the block.
    if (!mu) throw platform::illegalArgument("covariance missing/invalid mu");
    block.mu = std::move(*mu);
    const YamlTree& vectors = value.get("vectors");
    if (!vectors.isSequence() || vectors.items().empty()) {
      throw platform::illegalArgument("covariance missing/invalid vectors");
    }
    for (std::size_t i = 0; i < vectors.items().size(); ++i) {
      auto row = parseField(vectors.items()[i]);
      if (!row) throw platform::illegalArgument("covariance vector row " + std::to_string(i) + " malformed");
      block.vectors.push_back(std::move(*row));
    }
    auto eigenvalues = parseField(value.get("eigenvalues"));
    if (!eigenvalues) throw platform::illegalArgument("covariance missing/invalid eigenvalues");
    block.eigenvalues = std::move(*eigenvalues);
    block.shrinkage = finiteDouble(value.get("shrinkage"), "covariance shrinkage");
    block.d2Mean = finiteDouble(value.get("d2Mean"), "covariance d2Mean");
    block.d2Std = finiteDouble(value.get("d2Std"), "covariance d2Std");
    // The z-score divides by it.
    if (!(block.d2Std > 0)) {
      throw platform::illegalArgument("covariance d2Std must be above 0, got " + value.get("d2Std").text());
    }
    return block;
  } catch (const platform::Failure&) {
    report("[cortex] skipping malformed covariance block: " + failureMessage(std::current_exception()));
    return std::nullopt;
  }
}

// For messages only: runs of slashes shrink to one and closing slashes go, but a lone slash stays.
// a//b/ becomes a/b, and /// becomes /.
std::string displayPath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

namespace {

// The state of a field file as read; `quiet` keeps its lines unprinted (a second read,
// whose lines the first one printed).
LoadResult loadFrom(const storage::FileRead& read, const std::string& path, bool quiet) {
  using Status = storage::FileRead::Status;
  LoadResult result;
  Messages printed;
  printed.quiet = quiet;
  const std::string shown = displayPath(path);
  // The common exit for a file that exists but could not be used: it prints the reason, sets
  // keepFile and returns a result without a state.
  auto kept = [&](const std::string& line) {
    printed.print(line);
    result.keepFile = true;
    return result;
  };
  switch (read.status) {
    // A missing file is an ordinary start, not a failure, so it yields no state and prints
    // nothing. Text of blanks alone and a null document below are treated the same way.
    case Status::kMissing:
      return result;
    case Status::kNotRegular:
      return kept("[cortex] could not read field from " + shown + ": " + storage::kNotRegular);
    case Status::kFailed:
      return kept("[cortex] could not read field from " + shown + ": " + read.reason);
    case Status::kTooLarge:
      return kept("[cortex] could not parse field from " + shown + ": The incoming YAML document exceeds the limit: " +
                  std::to_string(YamlTree::kDocumentLimit) + " code points.");
    case Status::kRead:
      break;
  }
  const std::string& text = read.bytes;
  // Checked before the text is stripped or parsed, so those steps see only well-formed UTF-8.
  if (!platform::isValidUtf8(text)) return kept("[cortex] could not read field from " + shown + ": Input is not valid UTF-8");
  if (platform::strip(text).empty()) return result;
  YamlTree document;
  try {
    document = YamlTree::parseMapping(text);
  } catch (const platform::Failure&) {
    return kept("[cortex] could not parse field from " + shown + ": " + failureMessage(std::current_exception()));
  }
  if (document.isNull()) return result;
  // From here on report() writes into this load's collector. `printed` is a local variable, so the
  // old pointer has to be back in place on every way out, including an exception; the destructor
  // of Restore sees to that.
  Messages* previous = messages;
  messages = &printed;
  struct Restore {
    Messages*& slot;
    Messages* value;
    ~Restore() { slot = value; }
  } restore{messages, previous};
  auto field = parseField(document.get("field"));
  if (!field) {
    // Set by hand because a field that is absent or no list prints no line, and the test of
    // `printed` at the end would miss it.
    result.keepFile = true;
    return result;
  }
  FieldState state;
  state.field = std::move(*field);
  state.rejects = parseRejects(document.get("rejects"));
  state.covariance = parseCovariance(document.get("covariance"));
  const YamlTree& beta = document.get("povmBeta");
  if (beta.isNumber()) {
    if (std::isfinite(beta.asDouble())) {
      state.povmBeta = beta.asDouble();
    } else {
      report("[cortex] skipping malformed povmBeta: not a finite number");
    }
  }
  result.state = std::move(state);
  // A state can be usable and still incomplete: if a reject, the covariance block or the beta was
  // skipped with a line, the caller gets the rest, but save() will not overwrite the file.
  result.keepFile = printed.printed;
  return result;
}

// A reject's place: the same site in two runs' sets is one reject.
std::string siteOf(const Reject& r) { return r.sourceFile + '\0' + std::to_string(r.line) + '\0' + r.member; }

// The stored set with this run's set merged in: a stored reject whose site this run
// also holds gives way to this run's, in its place; this run's others follow in order.
std::vector<Reject> mergeRejects(const std::vector<Reject>& stored, const std::vector<Reject>& ours) {
  // Maps a site to a list of indexes because this run may hold several rejects at one site; all of
  // them take the place of the stored one.
  std::unordered_map<std::string, std::vector<std::size_t>> oursBySite;
  for (std::size_t i = 0; i < ours.size(); ++i) oursBySite[siteOf(ours[i])].push_back(i);
  std::vector<bool> placed(ours.size(), false);
  std::vector<Reject> merged;
  merged.reserve(stored.size() + ours.size());
  for (const Reject& r : stored) {
    auto mine = oursBySite.find(siteOf(r));
    if (mine == oursBySite.end()) {
      merged.push_back(r);
      continue;
    }
    for (std::size_t i : mine->second) {
      // A second stored reject at the same site finds this run's already placed and simply
      // disappears. Stored A1, B, A2 merged with A3, C, where the A's share a site, gives A3, B,
      // C.
      if (placed[i]) continue;
      placed[i] = true;
      merged.push_back(ours[i]);
    }
  }
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (!placed[i]) merged.push_back(ours[i]);
  }
  return merged;
}

// The first number that a save would write and that is not finite, named.
std::optional<std::string> firstNonFinite(const std::vector<double>& field, const std::vector<Reject>& rejects,
                                          double alpha, const std::optional<CovarianceBlock>& covariance,
                                          const std::optional<double>& povmBeta) {
  auto inDoubles = [](const std::vector<double>& values) {
    for (double v : values) {
      if (!std::isfinite(v)) return true;
    }
    return false;
  };
  // The order of the checks decides which part the message names when several are at fault.
  if (!std::isfinite(alpha)) return "alpha";
  if (inDoubles(field)) return "the field";
  for (const auto& r : rejects) {
    for (float v : r.vec) {
      if (!std::isfinite(v)) return "a reject vector";
    }
  }
  if (covariance) {
    bool axes = false;
    for (const auto& axis : covariance->vectors) axes = axes || inDoubles(axis);
    if (inDoubles(covariance->mu) || axes || inDoubles(covariance->eigenvalues) ||
        !std::isfinite(covariance->shrinkage) || !std::isfinite(covariance->d2Mean) ||
        !std::isfinite(covariance->d2Std)) {
      return "the covariance block";
    }
  }
  if (povmBeta && !std::isfinite(*povmBeta)) return "povmBeta";
  return std::nullopt;
}

}  // namespace

namespace {

// The last file loaded, as it was then: a save that finds the same file under its lock
// takes what that load found instead of reading a large store a second time.
struct LastLoad {
  // Empty unless the file was really read; an empty identity equals no file's identity, so save()
  // then reads for itself.
  std::optional<storage::FileIdentity> identity;
  LoadResult result;
};
// One entry for the whole process: a load of another path replaces it.
LastLoad& lastLoad() {
  static LastLoad last;
  return last;
}

}  // namespace

LoadResult loadChecked(const std::string& path) {
  const storage::FileRead read = storage::readBounded(path, YamlTree::kDocumentLimit);
  LoadResult result = loadFrom(read, path, false);
  // The identity and the result are replaced together, also after a failed read, so the result
  // cannot be paired with a file it did not come from.
  lastLoad() = {read.status == storage::FileRead::Status::kRead ? std::optional(read.identity) : std::nullopt, result};
  return result;
}

// Drops keepFile, which save() finds out again for itself.
std::optional<FieldState> load(const std::string& path) { return loadChecked(path).state; }

std::vector<std::string> toDoubleList(const std::vector<double>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (double v : values) out.push_back(doubleForm(v));
  return out;
}

std::vector<std::string> toFloatList(const std::vector<float>& values) {
  std::vector<std::string> out;
  out.reserve(values.size());
  for (float v : values) out.push_back(floatForm(v));
  return out;
}

// Builds the whole document in memory. The indentation is part of the format: loadFrom has to be
// able to read back the field, rejects, covariance and povmBeta written here. The other top-level
// keys are not read by it.
std::string render(const std::vector<double>& field, const std::vector<Reject>& rejects, const platform::Text& embed,
                   const platform::Text& model, double alpha, const std::optional<CovarianceBlock>& covariance,
                   const std::optional<double>& povmBeta) {
  std::string out;
  out += "embed: " + scalarForm(embed.value_or("structural")) + "\n";
  // The word null is written directly because it means no model; a model that really had that name
  // would go through scalarForm and come out in quotes.
  out += "model: " + (isOllama(embed) && model ? scalarForm(*model) : std::string("null")) + "\n";
  out += "alpha: " + doubleForm(alpha) + "\n";
  out += "dim: " + std::to_string(field.size()) + "\n";
  appendKeyedSequence(out, "", "field", toDoubleList(field));
  // With no rejects the key is left out, which parseRejects reads as an empty set.
  if (!rejects.empty()) {
    out += "rejects:\n";
    for (const auto& r : rejects) {
      // The dash opens the entry and the two blanks before the following keys line them up with
      // sourceFile, which keeps them in the same mapping.
      out += "- sourceFile: " + scalarForm(r.sourceFile) + "\n";
      out += "  line: " + std::to_string(r.line) + "\n";
      out += "  member: " + scalarForm(r.member) + "\n";
      out += "  exprText: " + scalarForm(r.exprText) + "\n";
      appendKeyedSequence(out, "  ", "vec", toFloatList(r.vec));
    }
  }
  if (covariance) {
    out += "covariance:\n";
    // Derived from the number of axes; parseCovariance does not read it and counts the rows
    // itself.
    out += "  rank: " + std::to_string(covariance->vectors.size()) + "\n";
    appendKeyedSequence(out, "  ", "mu", toDoubleList(covariance->mu));
    if (covariance->vectors.empty()) {
      out += "  vectors: []\n";
    } else {
      out += "  vectors:\n";
      for (const auto& axis : covariance->vectors) {
        auto items = toDoubleList(axis);
        // An axis without components needs the explicit empty list, because items.front() below
        // requires at least one item.
        if (items.empty()) {
          out += "  - []\n";
          continue;
        }
        // A list within a list: the first number shares the line with the outer dash, and the
        // others are indented to the inner one. An axis {a, b} becomes "  - - a" followed by "
        // - b".
        out += "  - - " + items.front() + "\n";
        for (std::size_t i = 1; i < items.size(); ++i) out += "    - " + items[i] + "\n";
      }
    }
    appendKeyedSequence(out, "  ", "eigenvalues", toDoubleList(covariance->eigenvalues));
    out += "  shrinkage: " + doubleForm(covariance->shrinkage) + "\n";
    out += "  d2Mean: " + doubleForm(covariance->d2Mean) + "\n";
    out += "  d2Std: " + doubleForm(covariance->d2Std) + "\n";
  }
  if (povmBeta) out += "povmBeta: " + doubleForm(*povmBeta) + "\n";
  return out;
}

void printCouldNotSave(const std::string& path, const std::string& why) {
  platform::printErr("[cortex] could not save field to " + displayPath(path) + ": " + why);
}

std::optional<std::size_t> save(const std::string& path, const std::vector<double>& field,
                                const std::vector<Reject>& rejects, const platform::Text& embed,
                                const platform::Text& model, double alpha,
                                const std::optional<CovarianceBlock>& covariance,
                                const std::optional<double>& povmBeta) {
  // Checked before the file is touched: a field with such a number would be refused by the next
  // load, and keepFile would then block later saves.
  if (auto where = firstNonFinite(field, rejects, alpha, covariance, povmBeta)) {
    printCouldNotSave(path, *where + " holds a number that is not finite");
    return std::nullopt;
  }
  // Filled in by the callback below, which is where the merged set is known.
  std::size_t saved = 0;
  try {
    storage::replaceLocked(path, YamlTree::kDocumentLimit, [&](const storage::FileRead& current) {
      // Read again under the lock: another run may have saved since this one loaded.
      const LastLoad& last = lastLoad();
      // An unchanged file makes the remembered result valid, including its keepFile. A file that
      // was missing or unreadable goes through loadFrom again.
      const bool unchanged = current.status == storage::FileRead::Status::kRead && last.identity == current.identity;
      LoadResult stored = unchanged ? last.result : loadFrom(current, path, true);
      if (stored.keepFile) {
        // Leaves the callback without a text to write and ends in the catch below, which prints
        // the reason and returns nullopt.
        throw platform::ioFailure("IOException", "the existing file did not load cleanly and is kept as it is");
      }
      // Only the rejects are merged; the field, the covariance block and povmBeta are replaced by
      // this run's. Without a stored state this run's rejects are written alone.
      const std::vector<Reject> merged = stored.state ? mergeRejects(stored.state->rejects, rejects) : rejects;
      saved = merged.size();
      return render(field, merged, embed, model, alpha, covariance, povmBeta);
    });
  } catch (const platform::Failure&) {
    printCouldNotSave(path, failureMessage(std::current_exception()));
    return std::nullopt;
  }
  // Counts the merged set, so it can be larger than the number of rejects passed in.
  return saved;
}

}  // namespace tolvane::check::cortex::FieldStore
