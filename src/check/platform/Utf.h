#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::platform {

// Text is held as UTF-8; positions that the system reports count UTF-16 code
// units, as the original platform's strings did. These helpers cross between them.

struct DecodedText {
  std::string text;        // well-formed UTF-8
  bool malformed = false;  // some input bytes were replaced by U+FFFD
};

// Decodes bytes as UTF-8 (RFC 3629). Each maximal ill-formed subsequence becomes
// one U+FFFD, except that 0xED followed by 0xA0..0xBF (an encoded surrogate)
// takes the next continuation byte along into the same U+FFFD. A leading BOM is kept.
DecodedText decodeUtf8Lenient(std::string_view bytes);

// Decodes bytes as UTF-16 in the given byte order (the byte-order mark already taken off)
// into UTF-8. As the Java platform's decoder replaces: an unpaired surrogate becomes one
// U+FFFD, and so does a last byte without its pair.
DecodedText decodeUtf16Lenient(std::string_view bytes, bool bigEndian);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values
// above U+10FFFF).
bool isValidUtf8(std::string_view bytes);

// UTF-8 to UTF-16 units. Input is expected well-formed; stray bytes become U+FFFD.
std::u16string toUtf16(std::string_view utf8);
// UTF-16 units to UTF-8: surrogate pairs join, a lone surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view utf16);
// Reads the code point of UTF-8 at byte i and moves i past it; a byte that does not
// start a well-formed sequence reads as U+FFFD and moves i by one.
char32_t readCodePoint(std::string_view utf8, std::size_t& i);
// Appends one code point as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

// Number of UTF-16 units that the UTF-8 text takes.
std::size_t utf16Length(std::string_view utf8);

// Maps byte offsets of one UTF-8 text to UTF-16 offsets and back. Built once per
// text; lookups are O(log n).
class Utf16Index {
 public:
  explicit Utf16Index(std::string_view utf8);
  // UTF-16 offset of the byte offset (which must fall on a character boundary or the end).
  std::size_t toUtf16(std::size_t byteOffset) const;
  // Byte offset of the UTF-16 offset (inside a surrogate pair: the pair's start).
  std::size_t toByte(std::size_t utf16Offset) const;

 private:
  // Every character that is not one byte: where it starts in both units and its widths.
  struct Mark {
    std::size_t byte;
    std::size_t unit;
    unsigned char bytes;
    unsigned char units;
  };
  std::vector<Mark> marks_;
  std::size_t byteLength_;
};

}  // namespace tolvane::platform
