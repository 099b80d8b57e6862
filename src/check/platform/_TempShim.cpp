// TEMPORARY local stand-in until the platform branch lands JavaNumbers. Never committed.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "check/platform/JavaNumbers.h"
#include "check/platform/JavaText.h"
namespace tolvane::platform {
// The value is gathered in 128 bits, so going past the 64-bit range is noticed rather than
// wrapped. The check inside the loop stops long digit runs before even that type could overflow.
// The sign is applied before the final range test, which lets -9223372036854775808 through
// although its positive counterpart does not fit. Empty text or a sign alone gives none.
std::optional<std::int64_t> parseLong(std::string_view t, int) {
  if (t.empty()) return std::nullopt;
  std::size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return std::nullopt;
  __int128 v = 0;
  for (; i < t.size(); ++i) { if (!std::isdigit((unsigned char)t[i])) return std::nullopt; v = v * 10 + (t[i] - '0'); if (v > ((__int128)1 << 64)) return std::nullopt; }
  if (t[0] == '-') v = -v;
  if (v > INT64_MAX || v < INT64_MIN) return std::nullopt;
  return (std::int64_t)v;
}
std::optional<std::int32_t> parseInt(std::string_view t, int) {
  auto l = parseLong(t);
  if (!l || *l > 2147483647LL || *l < -2147483648LL) return std::nullopt;
  return (std::int32_t)*l;
}
// strtod needs a terminated string, hence the copy, and it stops at the first character it cannot
// use: "1.5x" leaves end at the x and gives none.
std::optional<double> parseDouble(std::string_view t) {
  std::string s = trim(t);
  if (s.empty()) return std::nullopt;
  char* end = nullptr;
  double d = std::strtod(s.c_str(), &end);
  if (*end) return std::nullopt;
  return d;
}
std::string doubleToString(double v) {
  char buf[64]; std::snprintf(buf, sizeof buf, "%.17g", v);
  std::string s = buf; if (s.find('.') == std::string::npos) s += ".0"; return s;
}
}  // namespace tolvane::platform
namespace tolvane::platform {
std::string floatToString(float v) { return doubleToString(v); }
std::string formatFixed(double value, int decimals) { char b[64]; std::snprintf(b, sizeof b, "%.*f", decimals, value); return b; }
}
