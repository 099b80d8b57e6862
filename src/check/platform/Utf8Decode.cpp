#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "check/platform/Utf.h"

namespace tolvane::platform {

namespace {

bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The second byte's range for a lead byte of a three- or four-byte sequence, so
// that overlong forms and values above U+10FFFF fail at the second byte.
bool secondByteFits(unsigned char lead, unsigned char b) {
  if (!isContinuation(b)) return false;
  switch (lead) {
    case 0xE0:
      return b >= 0xA0;
    case 0xF0:
      return b >= 0x90;
    case 0xF4:
      return b <= 0x8F;
    default:
      return true;
  }
}

void appendReplacement(std::string& out) { out += "\xEF\xBF\xBD"; }

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Source text is mostly ASCII, and rules test long texts: eight bytes at a time.
    while (i + 8 <= n) {
      std::uint64_t word;
      std::memcpy(&word, s + i, sizeof word);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    unsigned char b0 = s[i];
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
    } else {
      return false;
    }
    if (i + len > n) return false;
    if (len == 2) {
      if (!isContinuation(s[i + 1])) return false;
    } else {
      if (!secondByteFits(b0, s[i + 1])) return false;
      if (b0 == 0xED && s[i + 1] >= 0xA0) return false;  // encoded surrogate
      for (std::size_t k = 2; k < len; ++k) {
        if (!isContinuation(s[i + k])) return false;
      }
    }
    i += len;
  }
  return true;
}

// Replacement follows the Java platform's decoder: one U+FFFD per maximal
// ill-formed subsequence, except that a complete encoded surrogate (0xED 0xA0..0xBF
// and a continuation byte) is one U+FFFD, and a sequence cut off by the end of the
// input is one U+FFFD however far it got.
DecodedText decodeUtf8Lenient(std::string_view bytes) {
  DecodedText result;
  if (isValidUtf8(bytes)) {
    result.text.assign(bytes);
    return result;
  }
  result.malformed = true;
  std::string& out = result.text;
  out.reserve(bytes.size() + 16);
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char b0 = s[i];
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      if (i + 1 < n && isContinuation(s[i + 1])) {
        out.append(bytes.substr(i, 2));
        i += 2;
      } else {
        appendReplacement(out);
        i += 1;
      }
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      bool surrogate = b0 == 0xED && i + 1 < n && s[i + 1] >= 0xA0 && s[i + 1] <= 0xBF;
      if (i + 1 >= n || !(surrogate || secondByteFits(b0, s[i + 1]))) {
        appendReplacement(out);
        i += 1;
      } else if (i + 2 >= n || !isContinuation(s[i + 2])) {
        appendReplacement(out);
        i += 2;
      } else {
        if (surrogate) {
          appendReplacement(out);
        } else {
          out.append(bytes.substr(i, 3));
        }
        i += 3;
      }
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      if (i + 1 >= n) {
        appendReplacement(out);
        i += 1;
      } else if (!secondByteFits(b0, s[i + 1])) {
        appendReplacement(out);
        i += 1;
      } else if (i + 2 >= n || !isContinuation(s[i + 2])) {
        appendReplacement(out);
        i += 2;
      } else if (i + 3 >= n || !isContinuation(s[i + 3])) {
        appendReplacement(out);
        i += 3;
      } else {
        out.append(bytes.substr(i, 4));
        i += 4;
      }
    } else {
      appendReplacement(out);
      i += 1;
    }
  }
  return result;
}

}  // namespace tolvane::platform
