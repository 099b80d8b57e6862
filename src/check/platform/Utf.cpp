/*
 * Converts between UTF-8 and UTF-16 and maps offsets between the two. UTF-8 input is read through
 * readCodePoint and UTF-8 output is written through appendUtf8, so bad input turns into U+FFFD in
 * the same way in each direction. Utf16Index walks a text once with that same reader and then
 * answers offset lookups from the marks it kept, without needing the text again.
 */
#include "check/platform/Utf.h"

#include <algorithm>

namespace tolvane::platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// Reads one code point of well-formed UTF-8 at i; a stray byte (also one that
// starts an overlong form, an encoded surrogate or a value above U+10FFFF) reads as
// U+FFFD and advances by one.
char32_t readCodePoint(std::string_view s, std::size_t& i) {
  // The caller must ensure i < s.size(), since the lead byte is read unchecked.
  auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // 0 marks a continuation byte (0x80..0xBF), which cannot start a character. Leads such as 0xC0
  // or 0xF5 get a length here and are turned down by isValidUtf8 below.
  std::size_t length = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (length == 0 || i + length > s.size() || !isValidUtf8(s.substr(i, length))) {
    ++i;
    return kReplacement;
  }
  // The mask strips the length bits from the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // E2 82 AC gives 0x2, then 0x82, then 0x20AC.
  char32_t cp = b0 & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += length;
  return cp;
}

void appendUtf8(std::string& out, char32_t cp) {
  // A surrogate or a value past U+10FFFF has no UTF-8 form.
  if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::u16string toUtf16(std::string_view utf8) {
  std::u16string out;
  // A character never takes more UTF-16 units than UTF-8 bytes (four bytes give two units), so
  // this reservation suffices.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = readCodePoint(utf8, i);
    if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits give 0xD83D and whose low ten bits give 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t u = utf16[i];
    // The bounds test must precede the look at the next unit, as a high surrogate may be the last
    // one.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      char32_t low = utf16[++i];
      appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, kReplacement);
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

DecodedText decodeUtf16Lenient(std::string_view bytes, bool bigEndian) {
  DecodedText result;
  result.text.reserve(bytes.size() / 2 + bytes.size() / 8);
  auto unitAt = [&](std::size_t i) -> char32_t {
    auto first = static_cast<unsigned char>(bytes[i]);
    auto second = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (first << 8) | second : (second << 8) | first;
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t unit = unitAt(i);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      char32_t low = unitAt(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        appendUtf8(result.text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        // Together with the loop's own step this skips all four bytes of the pair.
        i += 2;
        continue;
      }
    }
    // Reached by a lone low surrogate and by a high one without its partner. Only this unit is
    // replaced; the one after it is decoded on its own next.
    if (unit >= 0xD800 && unit <= 0xDFFF) {
      result.malformed = true;
      unit = kReplacement;
    }
    appendUtf8(result.text, unit);
  }
  if (i < bytes.size()) {
    result.malformed = true;
    appendUtf8(result.text, kReplacement);
  }
  return result;
}

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  std::size_t i = 0;
  while (i < utf8.size()) units += readCodePoint(utf8, i) >= 0x10000 ? 2 : 1;
  return units;
}

Utf16Index::Utf16Index(std::string_view utf8) : byteLength_(utf8.size()) {
  std::size_t i = 0;
  std::size_t unit = 0;
  while (i < utf8.size()) {
    std::size_t at = i;
    char32_t cp = readCodePoint(utf8, i);
    std::size_t width = cp >= 0x10000 ? 2 : 1;
    // One-byte characters, and stray bytes read as U+FFFD, take one unit each, so both offsets
    // advance in step between marks. Marks are added in ascending order of byte and unit, which
    // both binary searches rely on.
    if (i - at > 1) marks_.push_back({at, unit, static_cast<unsigned char>(i - at), static_cast<unsigned char>(width)});
    unit += width;
  }
}

std::size_t Utf16Index::toUtf16(std::size_t byteOffset) const {
  // The last multi-byte character that starts at or before the offset.
  auto it = std::upper_bound(marks_.begin(), marks_.end(), byteOffset,
                             [](std::size_t b, const Mark& m) { return b < m.byte; });
  if (it == marks_.begin()) return byteOffset;
  const Mark& m = *(it - 1);
  if (byteOffset < m.byte + m.bytes) return m.unit;
  // For "aéb" the mark is byte 1, unit 1, widths 2 and 1, so byte offset 3 gives 1 + 1 + 0 = 2.
  return m.unit + m.units + (byteOffset - m.byte - m.bytes);
}

std::size_t Utf16Index::toByte(std::size_t utf16Offset) const {
  auto it = std::upper_bound(marks_.begin(), marks_.end(), utf16Offset,
                             [](std::size_t u, const Mark& m) { return u < m.unit; });
  std::size_t byte;
  if (it == marks_.begin()) {
    byte = utf16Offset;
  } else {
    const Mark& m = *(it - 1);
    byte = utf16Offset < m.unit + m.units ? m.byte : m.byte + m.bytes + (utf16Offset - m.unit - m.units);
  }
  // Offsets beyond the text end at its byte length.
  return std::min(byte, byteLength_);
}

}  // namespace tolvane::platform
