/*
 * Turns regex matches over raw source text into call regions. findCalls converts the text to
 * UTF-16 once, maps the matcher's byte offsets into it, and moves an index to the right: past
 * blanks, past type arguments, to the opening parenthesis and its balancing partner, whose inside
 * splitArgs cuts up. The line table from lineStarts must belong to the same text as the offsets
 * looked up in it. The helpers share no state; what they need is passed in.
 */
#include "check/extractors/SourceLineUtils.h"

#include <algorithm>

#include "check/platform/JavaText.h"
#include "check/platform/Regex.h"
#include "check/platform/Utf.h"

namespace tolvane::check::extractors::SourceLineUtils {

namespace {

bool isQuote(char16_t c) { return c == u'"' || c == u'\'' || c == u'`'; }

std::int32_t size(Units text) { return static_cast<std::int32_t>(text.size()); }

// Index of the next line feed at or after `from`, or the end of the text.
std::int32_t lineEnd(Units text, std::int32_t from) {
  auto at = text.find(u'\n', static_cast<std::size_t>(from));
  return at == Units::npos ? size(text) : static_cast<std::int32_t>(at);
}

bool startsLineComment(Units text, std::int32_t i) {
  return text[i] == u'/' && i + 1 < size(text) && text[i + 1] == u'/';
}

std::string trimmed(Units piece) { return platform::trim(platform::toUtf8(piece)); }

bool onlyAsciiDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// The table starts with 0 even for an empty text, so lookups have at least one entry. The text
// "a\nb\n" gives 0, 2, 4, the last being the text's end.
std::vector<std::int32_t> lineStarts(Units text) {
  std::vector<std::int32_t> starts{0};
  for (std::int32_t i = 0; i < size(text); ++i) {
    if (text[i] == u'\n') starts.push_back(i + 1);
  }
  return starts;
}

std::int32_t lineOf(const std::vector<std::int32_t>& starts, std::int32_t offset) {
  auto after = std::upper_bound(starts.begin(), starts.end(), offset);
  return std::max<std::int32_t>(1, static_cast<std::int32_t>(after - starts.begin()));
}

// Columns count from 0 while lines count from 1, hence the minus one to index the table.
std::int32_t colOf(const std::vector<std::int32_t>& starts, std::int32_t offset) {
  return offset - starts[static_cast<std::size_t>(lineOf(starts, offset) - 1)];
}

// Only the first non-blank characters decide, so a call with a comment behind it on the same line
// still counts as code.
bool isCommentLine(Units text, const std::vector<std::int32_t>& starts, std::int32_t offset) {
  // The skip runs on past the line's end: a blank line is judged by what follows it.
  std::int32_t i = skipWs(text, starts[static_cast<std::size_t>(lineOf(starts, offset) - 1)]);
  if (i >= size(text)) return false;
  return text[i] == u'#' || startsLineComment(text, i);
}

std::string cleanReceiver(const platform::Text& receiver) {
  if (!receiver) return {};
  std::string kept;
  kept.reserve(receiver->size());
  for (char c : *receiver) {
    if (c != '*' && c != '&') kept += c;
  }
  return platform::trim(kept);
}

std::int32_t skipWs(Units text, std::int32_t index) {
  while (index < size(text) && platform::isWhitespace(text[index])) ++index;
  return index;
}

// An index with no '<' at it, or whose '<' is never balanced, comes back unchanged. For "<A<B>>("
// the depth runs 1, 2, 1 and the result is 6, the parenthesis.
std::int32_t skipGeneric(Units text, std::int32_t index) {
  if (index >= size(text) || text[index] != u'<') return index;
  std::int32_t depth = 0;
  std::int32_t i = index;
  while (i < size(text)) {
    const char16_t c = text[i];
    // Angle brackets inside a literal must not change the depth. skipString returns at least one
    // past the quote, even for an unclosed literal, so the loop moves on.
    if (isQuote(c)) {
      i = skipString(text, i);
      continue;
    }
    if (c == u'<') {
      ++depth;
    } else if (c == u'>') {
      if (depth == 1) return i + 1;
      --depth;
    }
    ++i;
  }
  return index;
}

std::int32_t skipString(Units text, std::int32_t openIndex) {
  const char16_t quote = text[openIndex];
  std::int32_t i = openIndex + 1;
  while (i < size(text)) {
    const char16_t c = text[i];
    // The escaped character goes with its backslash, so an escaped quote does not close the
    // literal and an escaped line feed does not cut it short.
    if (c == u'\\' && i + 1 < size(text)) {
      i += 2;
      continue;
    }
    if (c == quote) return i + 1;
    if (c == u'\n') return i;
    ++i;
  }
  return size(text);
}

// openIndex must be on the opening character: it takes the depth from 0 to 1, and the closing one
// met at depth 1 is the answer. For "(a(b))" from 0 that is 5.
std::int32_t matchingBracket(Units text, std::int32_t openIndex, char16_t open, char16_t close) {
  std::int32_t depth = 0;
  std::int32_t i = openIndex;
  while (i < size(text)) {
    const char16_t c = text[i];
    if (isQuote(c)) {
      i = skipString(text, i);
      continue;
    }
    // Brackets in a comment do not count, and an apostrophe there must not open a literal.
    if (startsLineComment(text, i) || c == u'#') {
      i = lineEnd(text, i);
      continue;
    }
    if (c == open) {
      ++depth;
    } else if (c == close) {
      if (depth == 1) return i;
      --depth;
    }
    ++i;
  }
  return -1;
}

std::vector<std::string> splitArgs(Units text) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  std::int32_t depth = 0;
  std::int32_t start = 0;
  std::int32_t i = 0;
  while (i < size(text)) {
    const char16_t c = text[i];
    if (isQuote(c)) {
      i = skipString(text, i);
      continue;
    }
    // Commas in a comment do not split, but the comment's text stays part of its argument.
    if (startsLineComment(text, i)) {
      i = lineEnd(text, i);
      continue;
    }
    if (c == u'(' || c == u'[' || c == u'{') {
      ++depth;
    } else if (c == u')' || c == u']' || c == u'}') {
      --depth;
    } else if (c == u',' && depth == 0) {
      pieces.push_back(trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
    ++i;
  }
  std::string rest = trimmed(text.substr(std::min(start, size(text))));
  if (!rest.empty() || !pieces.empty()) pieces.push_back(std::move(rest));
  return pieces;
}

// The view points into a temporary that lives to the end of this expression; the returned pieces
// own their text.
std::vector<std::string> splitArgs(std::string_view argumentText) {
  return splitArgs(Units(platform::toUtf16(argumentText)));
}

std::vector<CallRegion> findCalls(std::string_view text, const platform::Pattern& callPattern) {
  std::vector<CallRegion> regions;
  const std::u16string units = platform::toUtf16(text);
  const Units view(units);
  const platform::Utf16Index index(text);
  const std::vector<std::int32_t> starts = lineStarts(view);
  // The matcher counts UTF-8 bytes and the scan UTF-16 units: in "é.f" the f is byte 3 but unit 2.
  auto unitOf = [&](std::size_t byte) { return static_cast<std::int32_t>(index.toUtf16(byte)); };

  platform::Matcher matcher(callPattern, text);
  while (matcher.find()) {
    auto receiverStart = matcher.start(1);
    auto memberEnd = matcher.end(2);
    // A pattern whose receiver or member group took no part names no call.
    if (!receiverStart || !memberEnd) continue;
    const std::int32_t s = unitOf(*receiverStart);
    if (isCommentLine(view, starts, s)) continue;

    auto receiverText = matcher.group(1);
    std::string receiver = cleanReceiver(std::string(*receiverText));
    // Digits alone before the member are part of a number, as the 3 in 3.f, not an object.
    if (onlyAsciiDigits(receiver)) continue;

    const std::int32_t afterMember = unitOf(*memberEnd);
    std::int32_t p = skipGeneric(view, skipWs(view, afterMember));
    std::vector<std::string> args;
    // Without a parenthesis the region ends at the member, leaving out what was skipped above, and
    // is still reported, with no arguments.
    std::int32_t end = afterMember;
    if (p < size(view) && view[p] == u'(') {
      const std::int32_t close = matchingBracket(view, p, u'(', u')');
      // An argument list that never closes drops the match, as its end is unknown.
      if (close < 0) continue;
      args = splitArgs(view.substr(p + 1, close - p - 1));
      end = close + 1;
    }

    CallRegion region;
    region.receiver = std::move(receiver);
    region.member = std::string(*matcher.group(2));
    region.args = std::move(args);
    region.fullText = platform::toUtf8(view.substr(s, std::max(0, end - s)));
    region.startLine = lineOf(starts, s);
    region.startCol = colOf(starts, s);
    // The end is exclusive, so the stop position is looked up from the last unit inside and the
    // column gets one added back. For "a.f(x)" at offset 0, end is 6, last is 5 and stopCol is 6.
    const std::int32_t last = std::max(0, end - 1);
    region.stopLine = lineOf(starts, last);
    region.stopCol = colOf(starts, last) + 1;
    regions.push_back(std::move(region));
  }
  return regions;
}

}  // namespace tolvane::check::extractors::SourceLineUtils
