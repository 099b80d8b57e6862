#pragma once

#include <string>
#include <string_view>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr {

// Grammar input over the UTF-16 code units of a text, so that every position the
// lexers and parsers report counts UTF-16 units (a character above U+FFFF takes
// two). Token texts come back as UTF-8, surrogate pairs joined; a lone surrogate
// reads as U+FFFD. Nothing is stripped: a byte-order mark stays the first unit.
class Utf16CharStream : public antlr4::ANTLRInputStream {
 public:
  Utf16CharStream(std::string_view utf8Text, std::string sourceName = "");

  std::string getText(const antlr4::misc::Interval& interval) override;
  std::string getSourceName() const override;
  std::string toString() const override;
};

}  // namespace tolvane::check::antlr
