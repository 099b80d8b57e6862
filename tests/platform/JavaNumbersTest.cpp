/*
 * Checks number formatting and parsing that follow Java's rules rather than those of the C++
 * library. Formatting is tested with fixed texts and, for floats, by reading back many generated
 * values. Parsing is tested with accepted and rejected texts, where an empty optional means
 * rejection. Expected doubles are given as bit patterns where plain equality would be too weak.
 */
#include "check/platform/JavaNumbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace tolvane::platform {
namespace {

// Copying the bytes reinterprets the bits without breaking aliasing rules, and reaches values that
// are awkward to write as literals, such as the smallest subnormals.
float floatFromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

double doubleFromBits(std::uint64_t bits) {
  double value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

TEST(JavaNumbersTest, FloatToString) {
  struct Case {
    float value;
    const char* text;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Magnitudes from 1e-3 up to but excluding 1e7 are written plainly, others with an exponent:
  // 9999999 stays as it is, while 1e7 becomes "1.0E7". At least one digit follows the point, and
  // negative zero keeps its sign.
  const Case cases[] = {
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {-0.0f, "-0.0"},
      {0.0f, "0.0"},
      {1.0e7f, "1.0E7"},
      {1.0e-4f, "1.0E-4"},
      {1.0f / 3, "0.33333334"},
      {floatFromBits(1), "1.4E-45"},  // Float.MIN_VALUE: two digits where one would do
      {floatFromBits(2), "2.8E-45"},
      {floatFromBits(5), "7.0E-45"},
      {9999999.0f, "9999999.0"},
      {0.001f, "0.001"},
      {9.999999e-4f, "9.999999E-4"},
      {3.4028235e38f, "3.4028235E38"},
      {100.0f, "100.0"},
      {123456.7f, "123456.7"},
      {1234567.0f, "1234567.0"},
      {12345678.0f, "1.2345678E7"},
      {0.5f, "0.5"},
      {-2.5f, "-2.5"},
      {1.0e10f, "1.0E10"},
      {1.0e-10f, "1.0E-10"},
      {3.0e38f, "3.0E38"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {inf, "Infinity"},
      {-inf, "-Infinity"},
      // Shortest digits also where Java 17's own Float.toString writes more.
      {floatFromBits(0x800000), "1.1754944E-38"},
      {floatFromBits(0x10), "2.2E-44"},
      {floatFromBits(0x47), "9.9E-44"},
      {floatFromBits(0xdda1494c), "-1.452738E18"},
      {floatFromBits(0x4ddc74c8), "4.623301E8"},
  };
  for (const Case& c : cases) EXPECT_EQ(floatToString(c.value), c.text);
}

TEST(JavaNumbersTest, FloatTextsReadBack) {
  // Any float's text reads back as the same float and has Java's layout.
  std::uint32_t state = 12345;
  for (int k = 0; k < 200000; ++k) {
    // Unsigned arithmetic wraps by definition, so the fixed start value gives the same sequence on
    // every run and a failure can be repeated.
    state = state * 1664525u + 1013904223u;
    float value = floatFromBits(state);
    // NaN has to be skipped because it never equals itself, and infinities have no digits to read
    // back.
    if (!std::isfinite(value)) continue;
    std::string text = floatToString(value);
    float back = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(ec, std::errc()) << text;
    // The whole text must be consumed; otherwise a readable beginning with something odd after it
    // would pass.
    ASSERT_EQ(ptr, text.data() + text.size()) << text;
    // Equality treats both zeros alike, so the sign of zero is covered by the fixed cases, not
    // here.
    ASSERT_EQ(back, value) << text;
    float magnitude = std::fabs(value);
    bool plain = text.find('E') == std::string::npos;
    // Zero needs its own clause, since it is written plainly although it lies below the lower
    // bound.
    ASSERT_EQ(plain, magnitude == 0 || (magnitude >= 1e-3f && magnitude < 1e7f)) << text;
    ASSERT_NE(text.find('.'), std::string::npos) << text;
  }
}

TEST(JavaNumbersTest, DoubleToString) {
  struct Case {
    double value;
    const char* text;
  };
  // The layout limits are those of floats: 123456789 is above 1e7 and gets an exponent although it
  // is a whole number. The smallest subnormal again has two digits, "4.9E-324".
  const Case cases[] = {
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {1.0e7, "1.0E7"},
      {1.0e-4, "1.0E-4"},
      {1.0 / 3, "0.3333333333333333"},
      {doubleFromBits(1), "4.9E-324"},
      {1.7976931348623157e308, "1.7976931348623157E308"},
      {0.002, "0.002"},
      {9007199254740992.0, "9.007199254740992E15"},
      {123456789.0, "1.23456789E8"},
      {1.0e21, "1.0E21"},
      {1.00005, "1.00005"},
      {6106.215971393989, "6106.215971393989"},
      {8.217522957289207e-4, "8.217522957289207E-4"},
      {-2.1415828040130512e35, "-2.1415828040130512E35"},
      // Java 17 writes 9.999999999999999E22 here; the shortest digits are 1.
      {1.0e23, "1.0E23"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(doubleToString(c.value), c.text);
}

TEST(JavaNumbersTest, FormatFixedRoundsHalfUpFromTheShortestDigits) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  // String.format(Locale.ROOT, "%.Nf") of the Java 17 platform.
  const Case cases[] = {
      {0.145, 2, "0.15"},
      {0.125, 2, "0.13"},
      {1.00005, 4, "1.0001"},
      {1.005, 2, "1.01"},
      {4.35, 1, "4.4"},
      {2.5, 0, "3"},
      {-2.5, 0, "-3"},
      {0.5, 0, "1"},
      {-0.0, 2, "-0.00"},
      {-0.001, 2, "-0.00"},
      {0.0, 0, "0"},
      {0.0049, 2, "0.00"},
      {0.005, 2, "0.01"},
      {9.995, 2, "10.00"},
      {99.995, 2, "100.00"},
      {99.995, 4, "99.9950"},
      {0.0001, 4, "0.0001"},
      {1.0 / 3, 4, "0.3333"},
      {1.0e7, 2, "10000000.00"},
      {1.0e21, 1, "1000000000000000000000.0"},
      {doubleFromBits(1), 2, "0.00"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
      {std::numeric_limits<double>::infinity(), 2, "Infinity"},
      {-std::numeric_limits<double>::infinity(), 4, "-Infinity"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value;
}

TEST(JavaNumbersTest, ParseIntAndLong) {
  struct Case {
    const char* text;
    int radix;
    std::optional<std::int64_t> asInt;
    std::optional<std::int64_t> asLong;
  };
  const auto none = std::nullopt;
  // A value outside 32 bits fails only as an int: 2147483648 is a long but no int, while
  // -2147483648 is both. Signs need a digit after them, and blanks, underscores and a "0x" prefix
  // are rejected. The radix decides what counts as a digit: "12a" in base 16 is 256 + 32 + 10 =
  // 298, and "zz" in base 36 is 35 * 36 + 35 = 1295. Radix 37 is refused even for "1".
  const Case cases[] = {
      {"0", 10, 0, 0},
      {"-0", 10, 0, 0},
      {"+5", 10, 5, 5},
      {"007", 10, 7, 7},
      {"-", 10, none, none},
      {"+", 10, none, none},
      {"", 10, none, none},
      {" 1", 10, none, none},
      {"1 ", 10, none, none},
      {"1_000", 10, none, none},
      {"0x10", 16, none, none},
      {"2147483647", 10, 2147483647, 2147483647},
      {"2147483648", 10, none, 2147483648},
      {"-2147483648", 10, -2147483648LL, -2147483648LL},
      {"-2147483649", 10, none, -2147483649LL},
      {"9223372036854775807", 10, none, INT64_MAX},
      {"9223372036854775808", 10, none, none},
      {"-9223372036854775808", 10, none, INT64_MIN},
      {"12a", 10, none, none},
      {"12a", 16, 298, 298},
      {"zz", 36, 1295, 1295},
      {"ff", 16, 255, 255},
      {"\u0663\u0664", 10, 34, 34},        // Arabic-Indic digits
      {"\uff11\uff12", 10, 12, 12},        // fullwidth digits
      {"\uff26", 16, 15, 15},              // fullwidth F
      {"\U0001D7CF", 10, none, none},      // a digit outside the BMP is none
      {"1", 37, none, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " radix " + std::to_string(c.radix));
    auto i = parseInt(c.text, c.radix);
    // The int result is widened so that both parsers can be compared with the same column type.
    EXPECT_EQ(i ? std::optional<std::int64_t>(*i) : std::nullopt, c.asInt);
    EXPECT_EQ(parseLong(c.text, c.radix), c.asLong);
  }
}

TEST(JavaNumbersTest, ParseDouble) {
  struct Case {
    const char* text;
    // Bits are compared because NaN does not equal itself and the two zeros do.
    std::optional<std::uint64_t> bits;
  };
  const auto none = std::nullopt;
  // Outer whitespace and one trailing f or d are accepted, but nothing may follow the suffix.
  // Hexadecimal needs a p exponent: "0x1.8p1" is 1.5 * 2 = 3, "0x1.8" is rejected. Values out of
  // range are not failures but become infinity or zero. The two texts near 2.47e-324 lie on either
  // side of half the smallest double, so one rounds up to it and the other down to zero. Unlike
  // the integer parsers, this one takes no Arabic-Indic digit.
  const Case cases[] = {
      {"1", 0x3ff0000000000000},
      {"1.", 0x3ff0000000000000},
      {".5", 0x3fe0000000000000},
      {"+1.5e3", 0x4097700000000000},
      {"1E-3", 0x3f50624dd2f1a9fc},
      {"  2.5  ", 0x4004000000000000},
      {"3\n", 0x4008000000000000},
      {"NaN", 0x7ff8000000000000},
      {"-NaN", 0x7ff8000000000000},
      {"+Infinity", 0x7ff0000000000000},
      {"-Infinity", 0xfff0000000000000},
      {"1f", 0x3ff0000000000000},
      {"1.5d ", 0x3ff8000000000000},
      {"1e5f", 0x40f86a0000000000},
      {"0x1.8p1", 0x4008000000000000},
      {"0X1P-2", 0x3fd0000000000000},
      {"0x.8p0", 0x3fe0000000000000},
      {"-0x1p1d", 0xc000000000000000},
      {"1e400", 0x7ff0000000000000},
      {"-1e400", 0xfff0000000000000},
      {"1e-400", 0},
      {"0e999999", 0},
      {"0x1p99999", 0x7ff0000000000000},
      {"2.4703282292062328e-324", 1},
      {"2.4703282292062327e-324", 0},
      {"123456789012345678901234567890", 0x45f8ee90ff6c373e},
      {"1e00000000000000000000000010", 0x4202a05f20000000},
      {"1.e1", 0x4024000000000000},
      {".", none},
      {"-", none},
      {"1e", none},
      {"1e+", none},
      {"infinity", none},
      {"nan", none},
      {"0x1.8", none},
      {"0xp1", none},
      {"1,5", none},
      {"1.5.5", none},
      {"\u0661", none},
      {".e1", none},
      {"1d5", none},
      {"1ee5", none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto value = parseDouble(c.text);
    // This must stop the test on a mismatch, since the expected bits are dereferenced below
    // whenever a value was parsed.
    ASSERT_EQ(value.has_value(), c.bits.has_value());
    if (value) {
      std::uint64_t bits;
      double v = *value;
      std::memcpy(&bits, &v, sizeof bits);
      EXPECT_EQ(bits, *c.bits);
    }
  }
}

}  // namespace
}  // namespace tolvane::platform
