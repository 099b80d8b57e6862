#include "check/embedders/Json.h"

#include <cmath>

#include "check/platform/JavaNumbers.h"

namespace tolvane::check::embedders::Json {

// UTF-8 keeps every character below U+0080 in one byte of its own, so escaping byte by
// byte is escaping per UTF-16 unit.
std::string escape(const platform::Text& text) {
  std::string out;
  if (!text) return out;
  out.reserve(text->size());
  static const char kHex[] = "0123456789abcdef";
  for (char c : *text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 0xF];
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string quote(const platform::Text& text) { return "\"" + escape(text) + "\""; }

std::string array(const std::vector<float>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ',';
    // JSON has no NaN or Infinity; a value that is not finite is written as null.
    out += std::isfinite(values[i]) ? platform::floatToString(values[i]) : "null";
  }
  out += ']';
  return out;
}

std::string array(const std::optional<std::vector<float>>& values) { return values ? array(*values) : "null"; }

}  // namespace tolvane::check::embedders::Json
