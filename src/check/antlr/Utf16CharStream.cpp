/*
 * Holds a text as UTF-16 units, one per element of the runtime's buffer, so that an index is a
 * UTF-16 offset. Lexing reads that buffer; compact() then replaces it with a smaller store, and
 * readFrom() can exchange an ASCII store for a caller's string. Size and text queries pick the
 * current store, so intervals taken while lexing stay valid.
 */
#include "check/antlr/Utf16CharStream.h"

#include <algorithm>

#include "check/platform/Utf.h"

namespace tolvane::check::antlr {

Utf16CharStream::Utf16CharStream(std::string_view utf8Text, std::string sourceName) {
  std::u16string units = platform::toUtf16(utf8Text);
  _data.assign(units.begin(), units.end());
  p = 0;
  name = std::move(sourceName);
}

size_t Utf16CharStream::size() {
  if (!compacted_) return _data.size();
  return ascii_ ? asciiView_.size() + (lineFeedAfterView_ ? 1 : 0) : units_.size();
}

void Utf16CharStream::compact() {
  if (compacted_) return;
  ascii_ = std::all_of(_data.begin(), _data.end(), [](char32_t unit) { return unit < 0x80; });
  if (ascii_) {
    asciiText_.assign(_data.begin(), _data.end());
    asciiView_ = asciiText_;
  } else {
    units_.assign(_data.begin(), _data.end());
  }
  // Swapping with a temporary releases the buffer's memory; from here on the stream has no units
  // left to lex.
  UTF32String().swap(_data);
  p = 0;
  compacted_ = true;
}

void Utf16CharStream::readFrom(const std::string& same) {
  if (!compacted_ || !ascii_ || asciiView_.data() == same.data() || !readsAs(same)) return;
  // A text that does not end with a line feed was parsed with one added: read after it.
  lineFeedAfterView_ = same.empty() || same.back() != '\n';
  asciiView_ = same;
  // Released only now: until the view moved to `same`, it could point into this string.
  std::string().swap(asciiText_);
}

bool Utf16CharStream::readsAs(std::string_view text) const {
  if (!compacted_ || !ascii_) return false;
  // Both must read as ending with a line feed, the same before it.
  std::string_view read = asciiView_;
  if (!lineFeedAfterView_) {
    if (read.empty() || read.back() != '\n') return false;
    // Just one line feed is dropped from each side, so a stream of "a\n\n" does not match "a\n".
    read.remove_suffix(1);
  }
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return read == text;
}

std::string Utf16CharStream::getText(const antlr4::misc::Interval& interval) {
  if (interval.a < 0 || interval.b < 0) return "";
  std::size_t length = size();
  auto start = static_cast<std::size_t>(interval.a);
  auto stop = static_cast<std::size_t>(interval.b);
  // For an empty stream this wraps around, but the next check returns before the value is used.
  if (stop >= length) stop = length - 1;
  if (start >= length || start > stop) return "";
  if (compacted_) {
    if (ascii_) {
      std::string out(asciiView_.substr(start, stop - start + 1));
      // With "ab" in the view the size is 3: interval 1..2 copies "b" and adds the line feed here.
      if (lineFeedAfterView_ && stop == asciiView_.size()) out.push_back('\n');
      return out;
    }
    return platform::toUtf8(std::u16string_view(units_).substr(start, stop - start + 1));
  }
  std::u16string units(_data.begin() + start, _data.begin() + stop + 1);
  return platform::toUtf8(units);
}

std::string Utf16CharStream::getSourceName() const {
  return name.empty() ? antlr4::IntStream::UNKNOWN_SOURCE_NAME : name;
}

std::string Utf16CharStream::toString() const {
  if (compacted_ && ascii_) return std::string(asciiView_) + (lineFeedAfterView_ ? "\n" : "");
  if (compacted_) return platform::toUtf8(units_);
  std::u16string units(_data.begin(), _data.end());
  return platform::toUtf8(units);
}

}  // namespace tolvane::check::antlr
