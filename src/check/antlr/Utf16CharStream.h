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

  // A compacted ASCII stream reads its text from `same` from now on, and lets its own
  // copy go, when the two are equal or `same` lacks only the final line feed the parse
  // added: a file's text kept elsewhere for as long as this stream need not be held twice.
  // `same` must not change or go before the stream does.
  void readFrom(const std::string& same);
  // Whether the stream is compacted ASCII and reads as the text would once parsing has
  // made sure it ends with a line feed.
  bool readsAs(std::string_view text) const;

 private:
  bool compacted_ = false;
  bool ascii_ = false;
  std::string asciiText_;
  // The ASCII text read: asciiText_, or the text that stands in for it, which may lack
  // the final line feed (the stream reads one after it then).
  std::string_view asciiView_;
  bool lineFeedAfterView_ = false;
  std::u16string units_;
};

}  // namespace tolvane::check::antlr
