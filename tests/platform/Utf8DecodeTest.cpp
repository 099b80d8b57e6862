#include <gtest/gtest.h>

#include <string>

#include "check/platform/Utf.h"

namespace tolvane::platform {
namespace {

// What the Java 17 platform's UTF-8 decoding (new String(bytes, UTF_8)) makes of the
// same bytes; the decoder agrees with it on every sequence of up to six bytes tried.
TEST(Utf8DecodeTest, ReplacesAsTheJavaPlatform) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"\x41", "\x41"},
      {"\xef\xbb\xbf\x61", "\xef\xbb\xbf\x61"},
      {"\x61\xff\x62", "\x61\uFFFD\x62"},
      {"\xe2\x82\x41", "\uFFFD\x41"},
      {"\xe2\x82", "\uFFFD"},
      {"\xc0\x80", "\uFFFD\uFFFD"},
      {"\xe0\x80\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xed\xa0\x80", "\uFFFD"},
      {"\xed\xa0", "\uFFFD"},
      {"\xed\xa0\x41", "\uFFFD\x41"},
      {"\xed\xbf\xbf", "\uFFFD"},
      {"\xed\x9f\xbf", "\xed\x9f\xbf"},
      {"\xc2", "\uFFFD"},
      {"\xc2\x41", "\uFFFD\x41"},
      {"\xc2\xa9", "\xc2\xa9"},
      {"\xdf\xbf", "\xdf\xbf"},
      {"\xe0\xa0\x80", "\xe0\xa0\x80"},
      {"\xe0\x9f\x80", "\uFFFD\uFFFD\uFFFD"},
      {"\xe0\xa0", "\uFFFD"},
      {"\xef\xbf\xbf", "\xef\xbf\xbf"},
      {"\xf0\x90\x80\x80", "\xf0\x90\x80\x80"},
      {"\xf0\x90\x80", "\uFFFD"},
      {"\xf0\x90", "\uFFFD"},
      {"\xf0", "\uFFFD"},
      {"\xf0\x8f\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xf4\x8f\x80\x80", "\xf4\x8f\x80\x80"},
      {"\xf4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xf5\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xf8", "\uFFFD"},
      {"\xff", "\uFFFD"},
      {"\x80", "\uFFFD"},
      {"\xbf\x80", "\uFFFD\uFFFD"},
      {"\xe2\x82\x82\x41", "\xe2\x82\x82\x41"},
      {"\xf0\x9f\x98\x80\xf0\x9f", "\xf0\x9f\x98\x80\uFFFD"},
      {"\xf0\x90\x80\x41", "\uFFFD\x41"},
      {"\xe1\xe1", "\uFFFD\uFFFD"},
      {"\xc0\xaf", "\uFFFD\uFFFD"},
      {"\xed\xa0\x80\xed\xa0\xb0", "\uFFFD\uFFFD"},
      {"\xf4\xbf\xbf\xbf", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"\xfe", "\uFFFD"},
      {"\xc1\xbf", "\uFFFD\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    DecodedText decoded = decodeUtf8Lenient(c.bytes);
    EXPECT_EQ(decoded.text, c.text);
    EXPECT_EQ(decoded.malformed, c.text != c.bytes);
    EXPECT_EQ(isValidUtf8(c.bytes), !decoded.malformed);
    // ASCII around it, the sequence at every place of an eight-byte word, changes nothing.
    for (std::size_t before = 0; before < 10; ++before) {
      EXPECT_EQ(isValidUtf8(std::string(before, 'a') + c.bytes + std::string(17 - before, 'b')), !decoded.malformed)
          << before;
    }
  }
}

// UTF-16 as the Java platform's decoder with replacement reads it: a pair joins, a
// surrogate without its partner and a last byte without its pair are one U+FFFD each.
TEST(Utf16DecodeTest, ReplacesUnpairedUnitsAndAnOddByte) {
  struct Case {
    std::string littleEndian;
    std::string text;
    bool malformed;
  };
  const Case cases[] = {
      {"", "", false},
      {std::string("a\0\xE9\0", 4), "a\xC3\xA9", false},
      {std::string("\x3D\xD8\x00\xDE", 4), "\xF0\x9F\x98\x80", false},
      {std::string("\x3D\xD8" "a\0", 4), "\uFFFD" "a", true},
      {std::string("\x00\xDE" "a\0", 4), "\uFFFD" "a", true},
      {std::string("\x3D\xD8", 2), "\uFFFD", true},
      {std::string("a\0b", 3), "a\uFFFD", true},
      {std::string("\xFF\xFE", 2), "\xEF\xBB\xBF", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DecodedText little = decodeUtf16Lenient(c.littleEndian, false);
    EXPECT_EQ(little.text, c.text);
    EXPECT_EQ(little.malformed, c.malformed);
    std::string bigEndian = c.littleEndian;
    for (std::size_t i = 0; i + 1 < bigEndian.size(); i += 2) std::swap(bigEndian[i], bigEndian[i + 1]);
    EXPECT_EQ(decodeUtf16Lenient(bigEndian, true).text, c.text);
  }
}

TEST(Utf8DecodeTest, WellFormedTextPassesUnchanged) {
  std::string all = "\xef\xbb\xbf";  // a byte-order mark stays
  for (char32_t c = 0; c <= 0x10FFFF; c += (c < 0x800 ? 1 : 13)) {
    if (c < 0xD800 || c > 0xDFFF) appendUtf8(all, c);
  }
  EXPECT_TRUE(isValidUtf8(all));
  DecodedText decoded = decodeUtf8Lenient(all);
  EXPECT_FALSE(decoded.malformed);
  EXPECT_EQ(decoded.text, all);
}

TEST(Utf8DecodeTest, Utf16PositionsOfUtf8Text) {
  std::string text = "a\u00e9\U0001F600b";  // bytes 0, 1-2, 3-6, 7
  EXPECT_EQ(utf16Length(text), 5u);
  EXPECT_EQ(toUtf16(text), (std::u16string{u'a', 0xE9, 0xD83D, 0xDE00, u'b'}));
  EXPECT_EQ(toUtf8(toUtf16(text)), text);
  Utf16Index index(text);
  EXPECT_EQ(index.toUtf16(0), 0u);
  EXPECT_EQ(index.toUtf16(3), 2u);
  EXPECT_EQ(index.toUtf16(7), 4u);
  EXPECT_EQ(index.toUtf16(8), 5u);
  EXPECT_EQ(index.toByte(3), 3u);  // inside the surrogate pair: the pair's start
  EXPECT_EQ(index.toByte(4), 7u);
  EXPECT_EQ(index.toByte(9), 8u);
  // Nothing here yields a lone surrogate or invalid UTF-8.
  EXPECT_EQ(toUtf8(std::u16string{0xD800, u'x'}), "\uFFFDx");
  std::string out;
  appendUtf8(out, 0xDC00);
  appendUtf8(out, 0x110000);
  EXPECT_EQ(out, "\uFFFD\uFFFD");
  EXPECT_EQ(toUtf16("\xed\xa0\x80"), (std::u16string{0xFFFD, 0xFFFD, 0xFFFD}));
}

}  // namespace
}  // namespace tolvane::platform
