#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvane::check::violations {
class TolvaneCheck;
}

namespace tolvane::check::extractors {

// A text with its comments removed and everything else (quoted text and white space
// included) kept; each character carries the index in the text it was copied from.
struct CodeView {
  std::u16string code;
  std::vector<std::int32_t> origins;
};

CodeView codeViewOf(std::u16string_view text);
// The code view without its white space, with the origins of the characters that remain.
CodeView collapsedOf(const CodeView& view);

// The code view's non-blank units as bytes, each unit past ASCII as 0x80. Plain literals are
// ASCII: one with a use in the view occurs in the skeleton with its blanks taken out, so a
// text whose skeleton lacks it needs no search. Kept per file, it spares the view per rule.
std::string skeletonOf(const CodeView& view);
// Whether a text with that skeleton may hold a use of the literal; one past ASCII always may.
bool skeletonMayHold(std::string_view skeleton, std::u16string_view literal);
// What the skeleton must hold for the literal to be used: its non-blank units; none for a
// literal past ASCII, which always may be.
std::optional<std::string> skeletonKey(std::u16string_view literal);

// Where a rule's plain-text literal stands for code rather than for words. The literal
// occurs as plain text (the tail test of the rule test included); an occurrence is a use
// unless it is one of these:
// - a word inside a string (a test title, a message, a list of names): it lies wholly
//   inside one string literal, except where that string is an object key's whole value
//   ({ authMechanism: 'GSSAPI' }) or a connection string handed to a construction or a
//   method call (new MongoClient('mongodb://...'), mongoose.connect('mongodb://...'));
// - a string in a switch label (case '$near':);
// - the tail of a longer name (compareDecimal128, cast$geoIntersects);
// - an option key whose value turns it off or is empty ({}, '', null, undefined, false);
// - a comparison for an assignment literal ($text== for "$text=");
// - a whole quoted string that is neither a key's value nor a call's first argument;
// - a bare name that is a key, a name in a binding or export list, an assigned property or
//   the right side of instanceof (import { Decimal128 }, exports.Decimal128 = ...).
class LiteralUse {
 public:
  struct Options {
    bool boundaries = true;  // false for texts whose white space between tokens is gone
    bool strings = true;     // false where the strings of the text are judged elsewhere
  };

  explicit LiteralUse(const CodeView& view);

  // The code-view indices where the literal starts a use, found in the code view and, for a
  // literal without white space, in its collapsed form; ascending, once each.
  std::vector<std::size_t> uses(std::u16string_view literal, Options options) const;

  // Whether the occurrence from code-view index first to last (inclusive) is a use.
  bool isUse(std::size_t first, std::size_t last, std::u16string_view literal, Options options) const;

  // Whether a text holds a use of the literal.
  static bool anyUse(std::u16string_view text, std::u16string_view literal, Options options);

  // Plain text: letters, digits and the punctuation of keys, values and connection strings,
  // after at most one leading "$" (and then not ending in "$").
  static bool isPlainLiteral(std::string_view pattern);

  // The rules whose literal is searched as plain text: a plain literal and none of stored
  // type, include, member and argument type.
  static bool appliesTo(const violations::TolvaneCheck& rule);

 private:
  // The quoted run holding index i: its opening quote and its closing quote (the code's
  // size when it is not closed), or none.
  const std::pair<std::size_t, std::size_t>* runAt(std::size_t i) const;
  std::size_t previousCode(std::size_t from) const;  // last non-blank index before from, or npos
  std::size_t nextCode(std::size_t from) const;      // first non-blank index at or after from, or size
  std::u16string_view nameEndingAt(std::size_t end) const;
  bool handedToCall(std::size_t quote) const;
  bool instanceOfAt(std::size_t end) const;
  bool turnedOff(std::size_t at) const;

  const std::u16string& code_;
  std::vector<std::pair<std::size_t, std::size_t>> runs_;
};

}  // namespace tolvane::check::extractors
