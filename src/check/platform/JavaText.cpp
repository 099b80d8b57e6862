/*
 * Gives UTF-8 strings Java's character and string behaviour: classification, case mapping,
 * trimming, splitting, comparing and hashing. Character properties come from binary searches in
 * sorted Unicode tables, and generalCategory is the shared entry for everything that depends on a
 * character's type. Whole-string case conversion decodes one code point at a time, tries the table
 * of multi-character mappings first and falls back to the one-to-one mapping. Lower-casing a
 * capital sigma also needs the word around it, which WordSegments finds. The only state kept
 * between calls is the Latin-1 category table, built on first use.
 */
#include "check/platform/JavaText.h"

#include <algorithm>
#include <string>
#include <vector>

#include "check/platform/JavaUnicodeTables.h"
#include "check/platform/Regex.h"
#include "check/platform/Utf.h"

namespace tolvane::platform {

namespace {

// Java's Character.getType constants that the rules below name.
constexpr int kUnassigned = 0;
constexpr int kUppercaseLetter = 1;
constexpr int kLowercaseLetter = 2;
constexpr int kTitlecaseLetter = 3;
constexpr int kOtherLetter = 5;
constexpr int kNonSpacingMark = 6;
constexpr int kEnclosingMark = 7;
constexpr int kCombiningSpacingMark = 8;
constexpr int kDecimalDigit = 9;
constexpr int kOtherNumber = 11;
constexpr int kSpaceSeparator = 12;
constexpr int kLineSeparator = 13;
constexpr int kParagraphSeparator = 14;
constexpr int kFormat = 16;
constexpr int kDashPunctuation = 20;
constexpr int kConnectorPunctuation = 23;
constexpr int kCurrencySymbol = 26;

constexpr char32_t kCapitalSigma = 0x03A3;
constexpr char32_t kSmallSigma = 0x03C3;
constexpr char32_t kFinalSigma = 0x03C2;


std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) out.push_back(readCodePoint(s, i));
  return out;
}

// The table must be sorted by `from` in ascending order. Null means the character has no entry,
// and callers then use their fallback.
template <class T>
const T* findMapping(const T* table, std::size_t count, char32_t cp) {
  const T* end = table + count;
  const T* it = std::lower_bound(table, end, cp, [](const T& m, char32_t c) { return m.from < c; });
  return it != end && it->from == cp ? it : nullptr;
}

// The ranges must be sorted and must not overlap. upper_bound gives the first range that starts
// after cp, so only the one before it can hold cp; when there is none before, cp lies below the
// whole table.
bool inRanges(const unicode::Range* table, std::size_t count, char32_t cp) {
  const unicode::Range* end = table + count;
  const unicode::Range* it =
      std::upper_bound(table, end, cp, [](char32_t c, const unicode::Range& r) { return c < r.first; });
  return it != table && cp <= (it - 1)->last;
}

char32_t simpleMapping(const unicode::CaseMapping* table, std::size_t count, char32_t cp) {
  const unicode::CaseMapping* m = findMapping(table, count, cp);
  return m ? m->to : cp;
}

void appendFull(std::string& out, const unicode::FullCaseMapping& m) {
  for (char32_t c : m.to) {
    // Zeros fill the unused places of a mapping shorter than the array and must not reach the
    // output.
    if (c != 0) appendUtf8(out, c);
  }
}

// "Cased" as the platform's final-sigma condition has it.
bool isCased(char32_t c) {
  int type = generalCategory(c);
  if (type == kLowercaseLetter || type == kUppercaseLetter || type == kTitlecaseLetter) return true;
  // These characters count as cased although their general category is none of the three above,
  // among them the Roman numerals (0x2160 to 0x217F) and the circled letters (0x24B6 to 0x24E9).
  return (c >= 0x02B0 && c <= 0x02B8) || (c >= 0x02C0 && c <= 0x02C1) || (c >= 0x02E0 && c <= 0x02E4) ||
         c == 0x0345 || c == 0x037A || (c >= 0x1D2C && c <= 0x1D61) || (c >= 0x2160 && c <= 0x217F) ||
         (c >= 0x24B6 && c <= 0x24E9);
}

// The word segmentation of the platform's word break iterator, as far as it decides
// whether a capital sigma ends its word: words of letters with single inner
// punctuation, numbers likewise, words and numbers run together, marks attached to
// their base and format characters ignored. Characters outside the BMP take part in
// no word, as in the platform's iterator.
class WordSegments {
 public:
  explicit WordSegments(const std::vector<char32_t>& text) : t_(text) {}

  // Bounds [first, last) of the segment that holds position index.
  std::pair<std::size_t, std::size_t> around(std::size_t index) const {
    // Segments are laid end to end from the start of the text, as each begins where the last one
    // stopped. index must lie inside the text. segmentEnd returns at least p + 1, so the walk
    // always gets past index.
    std::size_t p = 0;
    for (;;) {
      std::size_t e = segmentEnd(p);
      if (index < e) return {p, e};
      p = e;
    }
  }

 private:
  bool isKana(char32_t c) const {
    return (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FD || c == 0x30FE || (c >= 0x3041 && c <= 0x3094) ||
           c == 0x309D || c == 0x309E || (c >= 0x3099 && c <= 0x309C) || c == 0x30FB || c == 0x30FC;
  }
  bool isKanji(char32_t c) const { return c == 0x3005 || (c >= 0x4E00 && c <= 0x9FA5) || (c >= 0xF900 && c <= 0xFA2D); }
  bool isLetterBase(std::size_t i) const {
    if (i >= t_.size() || t_[i] > 0xFFFF) return false;
    char32_t c = t_[i];
    int type = generalCategory(c);
    // The span from kUppercaseLetter to kOtherLetter also takes in value 4, which has no constant
    // here. Kana and kanji are letters by category too, so they are ruled out separately below.
    bool letterOrMark = (type >= kUppercaseLetter && type <= kOtherLetter) || type == kCombiningSpacingMark;
    return letterOrMark && !isKana(c) && !isKanji(c);
  }
  bool isDigitBase(std::size_t i) const {
    if (i >= t_.size() || t_[i] > 0xFFFF) return false;
    int type = generalCategory(t_[i]);
    return type >= kDecimalDigit && type <= kOtherNumber;
  }
  // Format characters count for nothing (the soft hyphen is inner punctuation).
  bool isIgnored(std::size_t i) const {
    return i < t_.size() && t_[i] <= 0xFFFF && t_[i] != 0x00AD && generalCategory(t_[i]) == kFormat;
  }
  bool isAttached(std::size_t i) const {
    // Positions past the end answer false here and in the other predicates, which lets the
    // scanning loops run up to the end without checks of their own.
    if (i >= t_.size() || t_[i] > 0xFFFF) return false;
    int type = generalCategory(t_[i]);
    return type == kNonSpacingMark || type == kEnclosingMark || isIgnored(i);
  }
  bool isMidWord(std::size_t i) const {
    if (i >= t_.size()) return false;
    char32_t c = t_[i];
    int type = generalCategory(c);
    return type == kDashPunctuation || type == kConnectorPunctuation || c == 0x00AD || c == 0x2027 || c == '"' ||
           c == '\'' || c == '.';
  }
  bool isMidNumber(std::size_t i) const {
    if (i >= t_.size()) return false;
    char32_t c = t_[i];
    return c == '"' || c == '\'' || c == ',' || c == 0x066B || c == '.';
  }
  bool isPostNumber(std::size_t i) const {
    if (i >= t_.size()) return false;
    char32_t c = t_[i];
    return c == '%' || c == '&' || c == 0x00A2 || c == 0x066A || c == 0x2030 || c == 0x2031;
  }
  bool isPreNumber(std::size_t i) const {
    if (i >= t_.size()) return false;
    char32_t c = t_[i];
    // The cent sign is a currency symbol by category but follows its number, so isPostNumber takes
    // it instead.
    return (generalCategory(c) == kCurrencySymbol && c != 0x00A2) || c == '#' || c == '.';
  }

  std::size_t skipAttached(std::size_t i) const {
    while (isAttached(i)) ++i;
    return i;
  }

  // A run of bases (each with its marks) that may hold single inner punctuation.
  template <class Base, class Mid>
  std::size_t run(std::size_t i, Base base, Mid mid) const {
    // Punctuation is crossed only when a base follows it directly or after ignored characters. In
    // "can't." the scan stops at 3, sees the 't' at 4 and goes on, then stops at 5 because nothing
    // follows the full stop, which stays outside the word. Two marks in a row, as in "a--b", end
    // the run at the first.
    for (;;) {
      while (base(i)) i = skipAttached(i + 1);
      std::size_t after = skipIgnored(i + 1);
      if (mid(i) && base(after)) {
        i = after;
        continue;
      }
      return i;
    }
  }

  std::size_t word(std::size_t i) const {
    return run(i, [this](std::size_t k) { return isLetterBase(k); }, [this](std::size_t k) { return isMidWord(k); });
  }
  std::size_t number(std::size_t i) const {
    return run(i, [this](std::size_t k) { return isDigitBase(k); }, [this](std::size_t k) { return isMidNumber(k); });
  }

  // {word} (number word)* {number {post-number}}, from i; i itself when nothing matches.
  // After a number prefix the leading word is not allowed.
  std::size_t wordsAndNumbers(std::size_t i, bool leadingWord) const {
    // For "ab12cd3%" the end moves to 2 after the word, 4 after the number, 6 after the next word
    // and 7 after the last digit, and the percent sign makes it 8.
    std::size_t end = i;
    if (leadingWord && isLetterBase(i)) end = i = word(i);
    while (isDigitBase(i)) {
      std::size_t q = number(i);
      if (isLetterBase(q)) {
        end = i = word(q);
        continue;
      }
      end = isPostNumber(q) ? skipAttached(q + 1) : q;
      break;
    }
    return end;
  }

  std::size_t skipIgnored(std::size_t i) const {
    while (isIgnored(i)) ++i;
    return i;
  }

  std::size_t segmentEnd(std::size_t p) const {
    // The longest match wins, and one character with the ignored ones after it is the least. "$5"
    // becomes a single segment through the prefix rule, while in "$a" the sign stands alone
    // because no leading word is allowed after a prefix.
    std::size_t longest = skipIgnored(p + 1);
    longest = std::max(longest, wordsAndNumbers(p, true));
    if (isPreNumber(p)) longest = std::max(longest, wordsAndNumbers(skipIgnored(p + 1), false));
    return longest;
  }

  // Held by reference, so the vector must outlive the object.
  const std::vector<char32_t>& t_;
};

bool isFinalSigma(const std::vector<char32_t>& text, std::size_t index) {
  // The sigma is final when its segment has a cased character before it and none after it. A word
  // of a single sigma therefore gets the ordinary small form, and in a word such as "ΣΑΣ" only the
  // last one becomes final.
  auto [first, last] = WordSegments(text).around(index);
  bool casedBefore = std::any_of(text.begin() + static_cast<std::ptrdiff_t>(first),
                                 text.begin() + static_cast<std::ptrdiff_t>(index), isCased);
  if (!casedBefore) return false;
  return std::none_of(text.begin() + static_cast<std::ptrdiff_t>(index + 1),
                      text.begin() + static_cast<std::ptrdiff_t>(last), isCased);
}

// The pieces between separators as String.split(regex) with limit 0 makes them;
// nextMatch(from, start, end) finds the next separator as Matcher.find would.
template <class NextMatch>
std::vector<std::string> splitWith(std::string_view text, NextMatch nextMatch) {
  std::vector<std::string> pieces;
  // index is the end of the last separator taken, so each piece runs from there to the start of
  // the next match.
  std::size_t index = 0;
  std::size_t start = 0;
  std::size_t end = 0;
  while (nextMatch(start, end)) {
    // A zero-width match at the very beginning yields no leading empty piece.
    if (index == 0 && start == 0 && end == 0) continue;
    pieces.emplace_back(text.substr(index, start - index));
    index = end;
  }
  // No separator was taken, so the text comes back whole, even when it is empty. Otherwise
  // trailing empty pieces are dropped but leading ones stay: ",a,," split at commas gives "" and
  // "a", and "," alone gives an empty list.
  if (index == 0) return {std::string(text)};
  pieces.emplace_back(text.substr(index));
  while (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

}  // namespace

namespace {

int lookUpCategory(char32_t codePoint) {
  const unicode::CategoryRun* end = unicode::kCategoryRuns + unicode::kCategoryRunCount;
  const unicode::CategoryRun* it = std::upper_bound(
      unicode::kCategoryRuns, end, codePoint, [](char32_t c, const unicode::CategoryRun& r) { return c < r.start; });
  // A run reaches up to the start of the next one. The first run must start at 0, or it - 1 would
  // point before the table.
  return (it - 1)->category;
}

// Latin-1 is most of what source files hold: its categories by direct index.
struct Latin1Categories {
  std::uint8_t category[256];
  Latin1Categories() {
    // Calls lookUpCategory directly, because generalCategory would enter the initialisation of its
    // own static again.
    for (char32_t c = 0; c < 256; ++c) category[c] = static_cast<std::uint8_t>(lookUpCategory(c));
  }
};

}  // namespace

int generalCategory(char32_t codePoint) {
  static const Latin1Categories latin1;
  if (codePoint < 256) return latin1.category[codePoint];
  // The last run has no upper end of its own, so values beyond Unicode have to be turned away
  // before the search.
  if (codePoint > 0x10FFFF) return kUnassigned;
  return lookUpCategory(codePoint);
}

bool isWhitespace(char16_t c) {
  // These control characters are whitespace in Java but have no separator category, so they are
  // named. The three no-break spaces below are the opposite case: separators by category, yet not
  // whitespace.
  if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F)) return true;
  if (c == 0x00A0 || c == 0x2007 || c == 0x202F) return false;
  int type = generalCategory(c);
  return type == kSpaceSeparator || type == kLineSeparator || type == kParagraphSeparator;
}

bool isLetter(char16_t c) {
  int type = generalCategory(c);
  return type >= kUppercaseLetter && type <= kOtherLetter;
}

bool isDigit(char16_t c) { return generalCategory(c) == kDecimalDigit; }

bool isLetterOrDigit(char16_t c) { return isLetter(c) || isDigit(c); }

bool isUpperCase(char32_t codePoint) { return inRanges(unicode::kUppercase, unicode::kUppercaseCount, codePoint); }

bool isLowerCase(char32_t codePoint) { return inRanges(unicode::kLowercase, unicode::kLowercaseCount, codePoint); }

char32_t toUpperCase(char32_t codePoint) {
  return simpleMapping(unicode::kUpperSimple, unicode::kUpperSimpleCount, codePoint);
}

char32_t toLowerCase(char32_t codePoint) {
  return simpleMapping(unicode::kLowerSimple, unicode::kLowerSimpleCount, codePoint);
}

// Works on bytes: every byte of a multi-byte UTF-8 character is 0x80 or above and so is never cut.
// Without the unsigned cast such bytes would be negative where char is signed, and would pass as
// blanks. Control characters go as well as spaces, while Unicode spaces stay, unlike in strip.
std::string trim(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= 0x20) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 0x20) --last;
  return std::string(text.substr(first, last - first));
}

std::string strip(std::string_view text) {
  // The range check must come before the narrowing cast, or 0x10020 would turn into 0x0020, a
  // space.
  auto whitespace = [](char32_t cp) { return cp <= 0xFFFF && isWhitespace(static_cast<char16_t>(cp)); };
  std::size_t first = 0;
  while (first < text.size()) {
    std::size_t i = first;
    if (!whitespace(readCodePoint(text, i))) break;
    first = i;
  }
  std::size_t last = text.size();
  while (last > first) {
    // Back to the start of the last character; a stray byte is no whitespace.
    std::size_t start = last - 1;
    while (start > first && last - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t i = start;
    char32_t cp = readCodePoint(text, i);
    // The decoded character has to end exactly at last; if it does not, the bytes at the end are
    // malformed and trimming stops there.
    if (i != last || !whitespace(cp)) break;
    last = start;
  }
  return std::string(text.substr(first, last - first));
}

std::vector<std::string> split(std::string_view text, const Pattern& separator) {
  Matcher matcher(separator, text);
  return splitWith(text, [&](std::size_t& start, std::size_t& end) {
    if (!matcher.find()) return false;
    // The positions are optional and are read only after find() has succeeded.
    start = *matcher.start();
    end = *matcher.end();
    return true;
  });
}

std::vector<std::string> splitLiteral(std::string_view text, std::string_view separator) {
  // An empty separator would be found at the same place again and again and the loop would not
  // end, so this case goes to the regex split.
  if (separator.empty()) return split(text, Pattern::compile(""));
  std::size_t from = 0;
  return splitWith(text, [&](std::size_t& start, std::size_t& end) {
    std::size_t at = text.find(separator, from);
    if (at == std::string_view::npos) return false;
    start = at;
    // The search resumes behind the separator, so matches do not overlap: "aaa" split at "aa"
    // gives "" and "a".
    end = from = at + separator.size();
    return true;
  });
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  // Compared by code point, since two spellings of a letter can differ in byte length. Both texts
  // must be used up in the end, so a mere prefix is not equal.
  while (i < a.size() && j < b.size()) {
    char32_t c1 = readCodePoint(a, i);
    char32_t c2 = readCodePoint(b, j);
    if (c1 == c2) continue;
    char32_t u1 = toUpperCase(c1);
    char32_t u2 = toUpperCase(c2);
    if (u1 == u2) continue;
    // Upper-casing alone does not pair every letter (Georgian); lower-casing does.
    if (toLowerCase(u1) == toLowerCase(u2)) continue;
    return false;
  }
  return i == a.size() && j == b.size();
}

std::string toLowerRoot(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The final-sigma rule looks at the word around; only texts with a capital sigma need it.
  bool hasSigma = text.find("\xCE\xA3") != std::string_view::npos;
  std::vector<char32_t> all = hasSigma ? codePoints(text) : std::vector<char32_t>();
  std::size_t i = 0;
  std::size_t index = 0;
  while (i < text.size()) {
    char32_t cp = readCodePoint(text, i);
    // Tested before the mapping tables, as the choice between the two small forms depends on the
    // surrounding word.
    if (cp == kCapitalSigma) {
      appendUtf8(out, isFinalSigma(all, index) ? kFinalSigma : kSmallSigma);
    } else if (const auto* full = findMapping(unicode::kLowerFull, unicode::kLowerFullCount, cp)) {
      appendFull(out, *full);
    } else {
      appendUtf8(out, toLowerCase(cp));
    }
    // Counts code points, the unit in which `all` is indexed, while i counts bytes. It has to grow
    // once for every character read, or isFinalSigma would look at the wrong place.
    ++index;
  }
  return out;
}

std::string toUpperRoot(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t cp = readCodePoint(text, i);
    if (const auto* full = findMapping(unicode::kUpperFull, unicode::kUpperFullCount, cp)) {
      appendFull(out, *full);
    } else {
      appendUtf8(out, toUpperCase(cp));
    }
  }
  return out;
}

std::int32_t hashCode(std::string_view utf8) {
  // Unsigned, so that overflow wraps modulo 2^32 as Java's int arithmetic does; in a signed type
  // it would be undefined.
  std::uint32_t h = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = readCodePoint(utf8, i);
    if (cp >= 0x10000) {
      // Java hashes UTF-16 units, so a character beyond the BMP counts as its two surrogates:
      // 0x1F600 goes in as 0xD83D and then 0xDE00.
      h = 31 * h + (0xD800 + ((cp - 0x10000) >> 10));
      h = 31 * h + (0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      h = 31 * h + cp;
    }
  }
  return static_cast<std::int32_t>(h);
}

}  // namespace tolvane::platform
