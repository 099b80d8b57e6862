#include "check/platform/JavaNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"

namespace tolvane::platform {

namespace {

// A positive finite value as significant digits d1 d2 ... (no trailing zeros, at
// least one) times 10^exponent, the exponent being that of d1.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// Reads to_chars' scientific output "d.ddde-n".
Decimal parseScientific(const char* first, const char* last) {
  Decimal d;
  const char* p = first;
  for (; p != last && *p != 'e'; ++p) {
    if (*p != '.') d.digits.push_back(*p);
  }
  if (p != last) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), last, d.exponent);
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

template <class T>
Decimal scientific(T value, int precision = -1) {
  char buffer[64];
  auto result = precision < 0 ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific)
                              : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                                              precision);
  return parseScientific(buffer, result.ptr);
}

template <class T>
T readBack(const Decimal& d) {
  std::string text = d.digits.substr(0, 1) + "." + (d.digits.size() > 1 ? d.digits.substr(1) : "0") + "e" +
                     std::to_string(d.exponent);
  T value{};
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// The decimal n (two digits, 10..99 or 100 after a carry) times 10^(exponent - 1).
Decimal twoDigits(int n, int exponent) {
  if (n >= 100) return {"1", exponent + 1};
  if (n < 10) return {std::to_string(n), exponent - 1};
  Decimal d{std::to_string(n), exponent};
  if (d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// The shortest digits that read back as the value; where one digit would do, the two-
// digit decimal closest to the value among those that read back (1.4E-45, not 1.0E-45).
template <class T>
Decimal shortestDigits(T value) {
  Decimal shortest = scientific(value);
  if (shortest.digits.size() > 1) return shortest;
  // The two-digit decimal nearest to the exact value, rounded half to even.
  Decimal nearest = scientific(value, 1);
  if (readBack<T>(nearest) == value) return nearest;
  // Off the value's rounding interval on one side: the neighbour on the other side is the
  // closest that is in it.
  int n = (nearest.digits[0] - '0') * 10 + (nearest.digits.size() > 1 ? nearest.digits[1] - '0' : 0);
  int exponent = nearest.exponent;
  Decimal other = twoDigits(readBack<T>(nearest) > value ? n - 1 : n + 1, exponent);
  return readBack<T>(other) == value ? other : shortest;
}

// Java's layout of Float.toString and Double.toString.
std::string layout(bool negative, const Decimal& d) {
  std::string out = negative ? "-" : "";
  const std::string& digits = d.digits;
  int e = d.exponent;
  if (e >= -3 && e < 7) {
    if (e < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out += digits;
    } else {
      auto integerDigits = static_cast<std::size_t>(e + 1);
      if (digits.size() <= integerDigits) {
        out += digits;
        out.append(integerDigits - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, integerDigits);
        out += ".";
        out += digits.substr(integerDigits);
      }
    }
    return out;
  }
  out += digits.substr(0, 1);
  out += ".";
  out += digits.size() > 1 ? digits.substr(1) : "0";
  out += "E" + std::to_string(e);
  return out;
}

template <class T>
std::string toJavaString(T value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
  return layout(value < 0, shortestDigits(std::fabs(value)));
}

int digitValue(char32_t c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = static_cast<int>(c - '0');
  } else if (c >= 'a' && c <= 'z') {
    value = static_cast<int>(c - 'a' + 10);
  } else if (c >= 'A' && c <= 'Z') {
    value = static_cast<int>(c - 'A' + 10);
  } else if (c >= 0xFF21 && c <= 0xFF3A) {  // fullwidth Latin letters count as in Character.digit
    value = static_cast<int>(c - 0xFF21 + 10);
  } else if (c >= 0xFF41 && c <= 0xFF5A) {
    value = static_cast<int>(c - 0xFF41 + 10);
  } else if (c <= 0xFFFF && generalCategory(c) == 9) {
    // Decimal digits come in runs of ten, zero first.
    char32_t zero = c;
    while (zero > 0 && generalCategory(zero - 1) == 9) --zero;
    value = static_cast<int>((c - zero) % 10);
  }
  return value < radix ? value : -1;
}

// Integer.parseInt and Long.parseLong: accumulated negatively, as the platform does, so
// that the minimum value parses.
template <class T>
std::optional<T> parseInteger(std::string_view text, int radix) {
  if (radix < 2 || radix > 36 || text.empty()) return std::nullopt;
  std::size_t i = 0;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
    if (text.size() == 1) return std::nullopt;
  }
  const T limit = negative ? std::numeric_limits<T>::min() : -std::numeric_limits<T>::max();
  const T multmin = limit / radix;
  T result = 0;
  while (i < text.size()) {
    // Digits are read per UTF-16 unit: characters outside the BMP are never digits.
    auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    if (i + len > text.size() || !isValidUtf8(text.substr(i, len))) return std::nullopt;
    char32_t c = len == 1 ? b0 : b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += len;
    int digit = len == 4 ? -1 : digitValue(c, radix);
    if (digit < 0 || result < multmin) return std::nullopt;
    result *= radix;
    if (result < limit + digit) return std::nullopt;
    result -= digit;
  }
  return negative ? result : -result;
}

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The value of a checked decimal or hexadecimal significand and exponent; from_chars
// leaves the value alone when it is out of range, where the platform gives infinity or zero.
std::optional<double> readDouble(const std::string& text, std::chars_format format, bool negative, bool large) {
  double value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, format);
  if (ec == std::errc::result_out_of_range) {
    value = large ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || ptr != text.data() + text.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

}  // namespace

std::string floatToString(float value) { return toJavaString(value); }

std::string doubleToString(double value) { return toJavaString(value); }

std::string formatFixed(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  if (decimals < 0) decimals = 0;
  bool negative = std::signbit(value);
  // The shortest digits, placed: digit k stands for 10^(pointAt - 1 - k).
  std::string digits = "0";
  long pointAt = 1;
  if (value != 0) {
    Decimal d = shortestDigits(std::fabs(value));
    digits = d.digits;
    pointAt = d.exponent + 1;
  }
  // Digits up to the last decimal kept, as an integer text; then half up on the next one.
  long keep = pointAt + decimals;
  std::string kept;
  bool roundUp = false;
  if (keep <= 0) {
    roundUp = keep == 0 && digits[0] >= '5';
  } else {
    for (long k = 0; k < keep; ++k) kept.push_back(k < static_cast<long>(digits.size()) ? digits[k] : '0');
    roundUp = keep < static_cast<long>(digits.size()) && digits[keep] >= '5';
  }
  if (roundUp) {
    long k = static_cast<long>(kept.size()) - 1;
    while (k >= 0 && kept[k] == '9') kept[k--] = '0';
    if (k >= 0) {
      ++kept[k];
    } else {
      kept.insert(kept.begin(), '1');
    }
  }
  if (kept.size() < static_cast<std::size_t>(decimals) + 1) {
    kept.insert(kept.begin(), static_cast<std::size_t>(decimals) + 1 - kept.size(), '0');
  }
  std::size_t integerLength = kept.size() - static_cast<std::size_t>(decimals);
  std::string out = negative ? "-" : "";
  out += kept.substr(0, integerLength);
  if (decimals > 0) out += "." + kept.substr(integerLength);
  return out;
}

std::optional<std::int32_t> parseInt(std::string_view text, int radix) {
  return parseInteger<std::int32_t>(text, radix);
}

std::optional<std::int64_t> parseLong(std::string_view text, int radix) {
  return parseInteger<std::int64_t>(text, radix);
}

std::optional<double> parseDouble(std::string_view input) {
  std::string text = trim(input);
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string_view rest = std::string_view(text).substr(i);
  if (rest == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (rest == "Infinity") {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  // A type suffix may close the number.
  if (!rest.empty() && std::string_view("fFdD").find(rest.back()) != std::string_view::npos) {
    rest.remove_suffix(1);
  }
  if (rest.size() > 1 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
    // Hexadecimal: digits with at most one point, then a binary exponent, which is required.
    std::string_view body = rest.substr(2);
    std::size_t p = body.find_first_of("pP");
    if (p == std::string_view::npos) return std::nullopt;
    std::string_view significand = body.substr(0, p);
    std::string_view exponent = body.substr(p + 1);
    std::size_t hexDigits = 0;
    std::size_t points = 0;
    for (char c : significand) {
      if (c == '.') {
        ++points;
      } else if (isHexDigit(c)) {
        ++hexDigits;
      } else {
        return std::nullopt;
      }
    }
    if (hexDigits == 0 || points > 1) return std::nullopt;
    std::size_t e = !exponent.empty() && (exponent[0] == '+' || exponent[0] == '-') ? 1 : 0;
    if (e == exponent.size()) return std::nullopt;
    for (std::size_t k = e; k < exponent.size(); ++k) {
      if (!isAsciiDigit(exponent[k])) return std::nullopt;
    }
    bool large = exponent[0] != '-';
    return readDouble(std::string(significand) + "p" + std::string(exponent), std::chars_format::hex, negative,
                      large);
  }
  // Decimal: digits with at most one point and at least one digit, then an optional exponent.
  std::size_t k = 0;
  std::string integerPart;
  std::string fractionPart;
  bool point = false;
  for (; k < rest.size(); ++k) {
    char c = rest[k];
    if (c == '.' && !point) {
      point = true;
    } else if (isAsciiDigit(c)) {
      (point ? fractionPart : integerPart).push_back(c);
    } else {
      break;
    }
  }
  if (integerPart.empty() && fractionPart.empty()) return std::nullopt;
  long exponentValue = 0;
  if (k < rest.size()) {
    if (rest[k] != 'e' && rest[k] != 'E') return std::nullopt;
    std::size_t e = k + 1;
    bool negativeExponent = false;
    if (e < rest.size() && (rest[e] == '+' || rest[e] == '-')) negativeExponent = rest[e++] == '-';
    if (e == rest.size()) return std::nullopt;
    for (std::size_t m = e; m < rest.size(); ++m) {
      if (!isAsciiDigit(rest[m])) return std::nullopt;
      if (exponentValue < 100'000'000) exponentValue = exponentValue * 10 + (rest[m] - '0');
    }
    if (negativeExponent) exponentValue = -exponentValue;
  }
  // The power of ten of the leading digit tells overflow from underflow.
  long magnitude = 0;
  std::size_t lead = integerPart.find_first_not_of('0');
  if (lead != std::string::npos) {
    magnitude = static_cast<long>(integerPart.size() - lead) - 1;
  } else if ((lead = fractionPart.find_first_not_of('0')) != std::string::npos) {
    magnitude = -static_cast<long>(lead) - 1;
  }
  std::string number = (integerPart.empty() ? "0" : integerPart) + "." + (fractionPart.empty() ? "0" : fractionPart) +
                       "e" + std::to_string(exponentValue);
  return readDouble(number, std::chars_format::general, negative, magnitude + exponentValue > 0);
}

}  // namespace tolvane::platform
