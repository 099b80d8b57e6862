#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tolvane::check::extractors::dotnet {

// Where the expressions of one C# file end, and what its plain names were assigned, from
// one lexical pass over the whole text. The line patterns see one line up to the first ")";
// a call's fluent chain and the pipeline it is handed run on past that, often over lines.
// Strings (verbatim, raw and interpolated ones included), character literals and comments
// are not code; (), [] and {} nest; a generic argument list (a "<" right after a name,
// closed before anything but type characters) is not split at its commas.
class StatementIndex {
 public:
  struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  explicit StatementIndex(std::string_view text);

  // Whether the offset lies in code, not in a string, character literal or comment.
  bool inCode(std::size_t at) const;

  // The end of the expression that begins at the offset: the first ";" or "," at its
  // nesting level, or the closing bracket of a bracket opened before it; without either,
  // the end of its line.
  std::size_t expressionEnd(std::size_t at) const;

  // The arguments of the call whose "(" is at the offset, between the commas of its level
  // and up to its ")", untrimmed; none when the offset holds no "(" of code.
  std::vector<Span> arguments(std::size_t open) const;

  // The text between the offsets with each comment in it, or the part of one that it
  // holds, made one blank: a commented-out stage is no stage.
  std::string withoutComments(std::size_t begin, std::size_t end) const;

  // The value of the last assignment to the plain name ("name = value", a declaration's
  // initialiser included) that ends at or before the offset.
  std::optional<std::string_view> lastAssigned(const std::string& name, std::size_t before) const;

 private:
  int depthAt(std::size_t at) const;
  void index();

  std::string_view text_;
  // Regions of strings, character literals and comments, in order; and the comments alone.
  std::vector<Span> literals_;
  std::vector<Span> comments_;
  // Offsets just past each bracket of code, with the nesting after it, in order.
  std::vector<std::pair<std::size_t, int>> depths_;
  // By nesting level: the offsets of ";", "," and closing brackets of code at that level.
  std::unordered_map<int, std::vector<std::size_t>> stops_;
  // Offsets of the line feeds and carriage returns, in order.
  std::vector<std::size_t> lineEnds_;
  // By name: where each value assigned to it begins, in order.
  std::unordered_map<std::string, std::vector<std::size_t>> assignments_;
};

}  // namespace tolvane::check::extractors::dotnet
