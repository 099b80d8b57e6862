#include "check/antlr/Utf16CharStream.h"

#include "check/platform/Utf.h"

namespace tolvane::check::antlr {

Utf16CharStream::Utf16CharStream(std::string_view utf8Text, std::string sourceName) {
  std::u16string units = platform::toUtf16(utf8Text);
  _data.assign(units.begin(), units.end());
  p = 0;
  name = std::move(sourceName);
}

std::string Utf16CharStream::getText(const antlr4::misc::Interval& interval) {
  if (interval.a < 0 || interval.b < 0) return "";
  auto start = static_cast<std::size_t>(interval.a);
  auto stop = static_cast<std::size_t>(interval.b);
  if (stop >= _data.size()) stop = _data.size() - 1;
  if (start >= _data.size() || start > stop) return "";
  std::u16string units(_data.begin() + start, _data.begin() + stop + 1);
  return platform::toUtf8(units);
}

std::string Utf16CharStream::getSourceName() const {
  return name.empty() ? antlr4::IntStream::UNKNOWN_SOURCE_NAME : name;
}

std::string Utf16CharStream::toString() const {
  std::u16string units(_data.begin(), _data.end());
  return platform::toUtf8(units);
}

}  // namespace tolvane::check::antlr
