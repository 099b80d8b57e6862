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
  size_t size() override;

  // Once lexing is over only texts are read: the four-byte units make way for the text
  // as UTF-8 when it is ASCII (one byte a unit) or as UTF-16 units otherwise.
  void compact();

 private:
  bool compacted_ = false;
  bool ascii_ = false;
  std::string asciiText_;
  std::u16string units_;
};

}  // namespace tolvane::check::antlr
