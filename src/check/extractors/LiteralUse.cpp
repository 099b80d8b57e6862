// Plain-text literals of rules, and which of their occurrences are code.
#include "check/extractors/LiteralUse.h"

#include <algorithm>
#include <set>

#include "check/platform/JavaText.h"
#include "check/violations/TolvaneCheck.h"

namespace tolvane::check::extractors {

using violations::TolvaneCheck;

namespace {

constexpr std::size_t npos = std::u16string::npos;

bool isQuote(char16_t c) { return c == u'"' || c == u'\'' || c == u'`'; }

bool isName(std::u16string_view text) {
  // Without this check the loop would accept an empty text as a name.
  if (text.empty()) return false;
  for (char16_t c : text) {
    if (!TolvaneCheck::isIdentifierChar(c)) return false;
  }
  return true;
}

bool startsWith(std::u16string_view text, std::size_t at, std::u16string_view part) {
  // The size test comes first because substr throws when its start lies past the end. A remainder
  // shorter than the part compares unequal.
  return text.size() >= at && text.substr(at).substr(0, part.size()) == part;
}

}  // namespace

CodeView codeViewOf(std::u16string_view text) {
  CodeView view;
  view.code.reserve(text.size());
  view.origins.reserve(text.size());
  auto copy = [&view, &text](std::size_t i) {
    view.code.push_back(text[i]);
    view.origins.push_back(static_cast<std::int32_t>(i));
  };
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const char16_t c = text[i];
    if (isQuote(c)) {
      copy(i++);
      while (i < n) {
        // A backslash is copied together with the character after it, so an escaped quote does not
        // close the string. The inner test covers a backslash at the very end.
        if (text[i] == u'\\') {
          copy(i++);
          if (i < n) copy(i++);
          continue;
        }
        const bool closes = text[i] == c;
        copy(i++);
        if (closes) break;
      }
      continue;
    }
    // The newline that ends a line comment is kept, so the lines stay apart; LiteralUse ends an
    // unclosed quote at that newline.
    if (c == u'/' && i + 1 < n && text[i + 1] == u'/') {
      while (i < n && text[i] != u'\n') ++i;
      continue;
    }
    if (c == u'/' && i + 1 < n && text[i + 1] == u'*') {
      std::size_t close = text.find(u"*/", i + 2);
      i = close == npos ? n : close + 2;
      continue;
    }
    copy(i++);
  }
  return view;
}

// White space goes from inside strings too. The origins move along with their units, so they still
// index the original text.
CodeView collapsedOf(const CodeView& view) {
  CodeView out;
  for (std::size_t k = 0; k < view.code.size(); ++k) {
    if (platform::isWhitespace(view.code[k])) continue;
    out.code.push_back(view.code[k]);
    out.origins.push_back(view.origins[k]);
  }
  return out;
}

std::string skeletonOf(const CodeView& view) {
  std::string out;
  out.reserve(view.code.size());
  for (char16_t c : view.code) {
    if (platform::isWhitespace(c)) continue;
    // All units outside ASCII become the same byte, so the skeleton has one byte per unit but
    // cannot tell them apart. This is why skeletonKey gives no key for a literal holding one.
    out.push_back(c < 0x80 ? static_cast<char>(c) : static_cast<char>(0x80));
  }
  return out;
}

std::optional<std::string> skeletonKey(std::u16string_view literal) {
  std::string key;
  for (char16_t c : literal) {
    if (c >= 0x80) return std::nullopt;
    if (!platform::isWhitespace(c)) key.push_back(static_cast<char>(c));
  }
  return key;
}

// A quick test that may say yes too often: `x ab y` and `xa by` share the skeleton `xaby`, which
// holds `ab`. A no is final, provided the skeleton was made from the same code; a literal without
// a key gets a yes.
bool skeletonMayHold(std::string_view skeleton, std::u16string_view literal) {
  const std::optional<std::string> key = skeletonKey(literal);
  return !key || skeleton.find(*key) != std::string_view::npos;
}

LiteralUse::LiteralUse(const CodeView& view) : code_(view.code) {
  // The quoted runs: comments are gone, so every quote outside a run opens one, up to the
  // same quote unescaped. A quote or apostrophe string ends at its line at the latest: one
  // that does not close there is no string (a quote in a regular expression, /'/), and must
  // not hide the code of the lines below.
  const std::size_t n = code_.size();
  std::size_t i = 0;
  while (i < n) {
    const char16_t c = code_[i];
    if (!isQuote(c)) {
      ++i;
      continue;
    }
    const std::size_t open = i++;
    std::size_t close = n;
    while (i < n) {
      if (code_[i] == u'\\') {
        // This may step past the end of the code; the loop then stops and close keeps the value n.
        i += 2;
        continue;
      }
      if (code_[i] == u'\n' && c != u'`') {
        close = i;
        break;
      }
      if (code_[i++] == c) {
        close = i - 1;
        break;
      }
    }
    // Runs are added in text order and do not overlap, as the binary search in runAt needs. The
    // second number is the index of the closing quote, of the newline, or the code's size.
    runs_.emplace_back(open, close);
  }
}

const std::pair<std::size_t, std::size_t>* LiteralUse::runAt(std::size_t i) const {
  // Finds the first run that opens after i, so the run before it is the only candidate. With runs
  // 2-5 and 9-12, index 4 gives the first run and 7 gives none; both end indexes count as inside.
  auto after = std::upper_bound(runs_.begin(), runs_.end(), i,
                                [](std::size_t at, const auto& run) { return at < run.first; });
  if (after == runs_.begin()) return nullptr;
  const auto& run = *(after - 1);
  return i <= run.second ? &run : nullptr;
}

std::size_t LiteralUse::previousCode(std::size_t from) const {
  // The character at from itself is not examined, unlike in nextCode. A value past the end is
  // clamped, so npos would search from the end of the code; callers test for npos beforehand.
  std::size_t i = std::min(from, code_.size());
  while (i > 0) {
    --i;
    if (!platform::isWhitespace(code_[i])) return i;
  }
  return npos;
}

std::size_t LiteralUse::nextCode(std::size_t from) const {
  std::size_t i = from;
  while (i < code_.size() && platform::isWhitespace(code_[i])) ++i;
  return i;
}

// The index is that of the name's last character. The result is empty for npos or when no
// identifier character stands there, and it views code_, so it must not outlive this object.
std::u16string_view LiteralUse::nameEndingAt(std::size_t end) const {
  if (end == npos || end >= code_.size()) return {};
  std::size_t start = end + 1;
  while (start > 0 && TolvaneCheck::isIdentifierChar(code_[start - 1])) --start;
  return std::u16string_view(code_).substr(start, end + 1 - start);
}

// The string opened at quote is the first argument of `new Name(` or of `receiver.name(`.
bool LiteralUse::handedToCall(std::size_t quote) const {
  // In `new Foo("x")` the steps find the parenthesis, then `Foo`, then the word `new`. In
  // `a.open("x")` the dot before `open` decides, while a plain `open("x")` is refused.
  const std::size_t paren = previousCode(quote);
  if (paren == npos || code_[paren] != u'(') return false;
  const std::size_t nameEnd = previousCode(paren);
  const std::u16string_view name = nameEndingAt(nameEnd);
  if (name.empty()) return false;
  const std::size_t before = previousCode(nameEnd + 1 - name.size());
  if (before == npos) return false;
  if (code_[before] == u'.') return true;
  const std::u16string_view keyword = nameEndingAt(before);
  return keyword == u"new";
}

// The name or dotted name that ends at index end follows instanceof.
bool LiteralUse::instanceOfAt(std::size_t end) const {
  // The caller passes the last code before the literal. For `B` in `x instanceof a.B` that is the
  // dot; one round passes over `a` and lands on the last letter of instanceof.
  while (end != npos && code_[end] == u'.') {
    const std::u16string_view name = nameEndingAt(previousCode(end));
    if (name.empty()) return false;
    end = previousCode(previousCode(end) + 1 - name.size());
  }
  return nameEndingAt(end) == u"instanceof";
}

// The value at index at is `{}`, null, undefined or false.
bool LiteralUse::turnedOff(std::size_t at) const {
  if (at >= code_.size()) return false;
  if (code_[at] == u'{') {
    const std::size_t close = nextCode(at + 1);
    return close < code_.size() && code_[close] == u'}';
  }
  // Two equal quotes side by side, an empty string, count as turned off as well.
  if (isQuote(code_[at])) return at + 1 < code_.size() && code_[at + 1] == code_[at];
  for (std::u16string_view word : {u"null", u"undefined", u"false"}) {
    if (!startsWith(code_, at, word)) continue;
    const std::size_t after = at + word.size();
    // The word must end here: `null` counts, `nullable` does not.
    if (after == code_.size() || !TolvaneCheck::isIdentifierChar(code_[after])) return true;
  }
  return false;
}

// Tests one occurrence against a series of exclusions; what none of them rejects is a use. Both
// indexes are inclusive, and last can lie beyond first plus the literal's length when white space
// was skipped. The literal must not be empty, since its front and back are read; uses() sees to
// that.
bool LiteralUse::isUse(std::size_t first, std::size_t last, std::u16string_view literal, Options options) const {
  const std::size_t n = code_.size();
  const auto* run = runAt(first);
  // An occurrence that starts on the opening quote brings its own quotes and is not inside the
  // string, so the rules for string contents do not apply to it.
  const bool inString = run && run->first < first && first < run->second;
  if (run) {
    const std::size_t before = previousCode(run->first);
    if (nameEndingAt(before) == u"case") return false;
  }
  if (inString && last < run->second) {
    if (!options.strings) return false;
    const std::size_t before = previousCode(run->first);
    // The literal must fill the string, and a colon must precede it: in `key: "abc"` the quotes
    // are at 5 and 9, and `abc` spans 6 to 8.
    const bool wholeValue = first == run->first + 1 && last + 1 == run->second && before != npos &&
                            code_[before] == u':';
    const bool connection =
        (startsWith(code_, run->first + 1, u"mongodb://") || startsWith(code_, run->first + 1, u"mongodb+srv://")) &&
        handedToCall(run->first);
    if (!wholeValue && !connection) return false;
  }
  if (options.boundaries && TolvaneCheck::isIdentifierChar(literal.front()) && first > 0 &&
      TolvaneCheck::isIdentifierChar(code_[first - 1])) {
    return false;
  }
  if (literal.back() == u':' && turnedOff(nextCode(last + 1))) return false;
  // A literal such as `a=` means an assignment here, so its occurrence in `a==b` is refused.
  if (literal.back() == u'=' && last + 1 < n && code_[last + 1] == u'=') return false;
  // The second condition holds when the literal is one quoted string, its next matching quote
  // being its last character. Such a value counts only after a colon or an opening parenthesis.
  if (literal.size() >= 2 && isQuote(literal.front()) && literal.find(literal.front(), 1) == literal.size() - 1) {
    const std::size_t before = previousCode(first);
    if (before == npos || (code_[before] != u':' && code_[before] != u'(')) return false;
  }
  if (isName(literal) && !inString) {
    const std::size_t after = nextCode(last + 1);
    const std::size_t before = previousCode(first);
    // At either end of the code the null character stands for the missing neighbour and equals
    // none of the signs tested below.
    const char16_t next = after < n ? code_[after] : u'\0';
    const char16_t previous = before == npos ? u'\0' : code_[before];
    if (next == u':' || instanceOfAt(before)) return false;
    if ((previous == u'{' || previous == u',') && (next == u',' || next == u'}')) return false;
    // `foo = 1` only sets the name and is refused, while `foo == 1` and `foo => 1` remain uses.
    if (next == u'=' && !(after + 1 < n && (code_[after + 1] == u'=' || code_[after + 1] == u'>'))) return false;
  }
  return true;
}

// The starts come back ascending and without duplicates, as indexes into the view's code; the
// view's origins lead back to the text.
std::vector<std::size_t> LiteralUse::uses(std::u16string_view literal, Options options) const {
  std::set<std::size_t> starts;
  if (literal.empty()) return {};
  // A literal ending in an identifier character must not run on into a longer name: `foo` is not
  // found in `foobar`. The front is tested in isUse, and only when options.boundaries is set.
  const bool tail = TolvaneCheck::isIdentifierChar(literal.back());
  const std::u16string_view code(code_);
  for (std::size_t k = code.find(literal); k != npos; k = code.find(literal, k + 1)) {
    const std::size_t after = k + literal.size();
    if (tail && after < code.size() && TolvaneCheck::isIdentifierChar(code[after])) continue;
    if (isUse(k, after - 1, literal, options)) starts.insert(k);
  }
  bool spaced = false;
  for (char16_t c : literal) spaced = spaced || platform::isWhitespace(c);
  // A literal with white space of its own is sought only as written.
  if (!spaced) {
    // The occurrences in the code with its white space taken out, found in place: from each
    // character that opens the literal (no white space, as none of the literal's is), the
    // literal's characters against the next characters that are no white space.
    const std::size_t n = code.size();
    for (std::size_t k = 0; k < n; ++k) {
      if (code[k] != literal.front()) continue;
      std::size_t last = k, matched = 1;
      // For `a=b` in `x a = b` the match opens at 2, skips the blanks and ends with last at 6.
      for (std::size_t at = nextCode(k + 1); matched < literal.size() && at < n && code[at] == literal[matched];
           at = nextCode(at + 1)) {
        last = at;
        ++matched;
      }
      if (matched < literal.size()) continue;
      const std::size_t after = nextCode(last + 1);
      if (tail && after < n && TolvaneCheck::isIdentifierChar(code[after])) continue;
      if (starts.count(k)) continue;
      if (isUse(k, last, literal, options)) starts.insert(k);
    }
  }
  return std::vector<std::size_t>(starts.begin(), starts.end());
}

bool LiteralUse::anyUse(std::u16string_view text, std::u16string_view literal, Options options) {
  const CodeView view = codeViewOf(text);
  return !LiteralUse(view).uses(literal, options).empty();
}

// Accepts patterns that can be sought as text because their characters have no special meaning in
// a regular expression. A leading `$` is the one exception, so `$set:` passes; a lone `$` fails,
// being the last character too.
bool LiteralUse::isPlainLiteral(std::string_view pattern) {
  auto plain = [](std::string_view text) {
    for (char c : text) {
      const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
      if (!letter && std::string_view("_ \t:,'\"=<>!@%&;/-").find(c) == std::string_view::npos) return false;
    }
    return true;
  };
  if (pattern.empty()) return false;
  if (plain(pattern)) return true;
  if (pattern.front() != '$' || pattern.back() == '$') return false;
  return plain(pattern.substr(1));
}

bool LiteralUse::appliesTo(const TolvaneCheck& rule) {
  // The pattern is tested for presence before it is dereferenced, so this order must stay.
  return rule.pattern() && isPlainLiteral(*rule.pattern()) && !rule.storeAsType() && !rule.includeRules() &&
         !rule.objectMember() && !rule.matchArgumentType();
}

}  // namespace tolvane::check::extractors
