#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace tolvane::check::extractors::dotnet {

// The C# line patterns, matched by hand. Each gives exactly what a leftmost, greedy,
// backtracking search with its regular expression gives (\w and \s ASCII, "." any
// character but a line terminator), in time linear in the line: a search with the
// expression itself rescans the rest of the line for every "(" without a ")" after it,
// and every run of name characters, which is quadratic on one long line.
//
//   declaration   (?:var|([\w.<>\[\]]+))\s+([\w]+)\s*=\s*(.+)
//   construction  new\s+([\w.<>\[\]]+)\s*(?:\(([^)]*)\))?\s*(?:\{([^}]*)\})?
//   call          ([\w.<>\[\]]+)\.([\w]+)(?:<[^>]*>)?\s*\(([^)]*)\)
struct LineMatch {
  struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
  };
  Span whole;
  std::array<std::optional<Span>, 4> groups;  // groups 1 to 3 at their own index

  std::string_view text(std::string_view line) const { return line.substr(whole.begin, whole.end - whole.begin); }
  std::optional<std::string_view> group(std::string_view line, int index) const;
};

// One line, with the positions of the closing characters that the patterns look for.
class LineScanner {
 public:
  explicit LineScanner(std::string_view line);

  // The first declaration match of the line.
  std::optional<LineMatch> declaration() const;
  // The next match at or after `from`; `from` moves past it.
  std::optional<LineMatch> nextConstruction(std::size_t& from) const;
  std::optional<LineMatch> nextCall(std::size_t& from) const;

 private:
  // The first position at or after `from` holding the character, or none.
  static std::optional<std::size_t> firstAt(const std::vector<std::size_t>& positions, std::size_t from);
  std::size_t skipSpaces(std::size_t at) const;
  std::size_t skipWord(std::size_t at) const;
  std::size_t skipTypeChars(std::size_t at) const;
  // Where "." stops matching: the first line terminator at or after `at`, or the end.
  std::size_t terminatorAt(std::size_t at) const;
  bool dotMatches(std::size_t at) const;
  // The declaration's tail after its type (or "var") ends at `at`.
  std::optional<LineMatch> declarationTail(std::size_t at) const;
  // The call's tail from the "." at `dot`, when it matches.
  std::optional<LineMatch> callTail(std::size_t dot) const;

  std::string_view line_;
  std::vector<std::size_t> closeParens_;
  std::vector<std::size_t> closeBraces_;
  std::vector<std::size_t> closeAngles_;
};

// Where each text first occurs in the line; every text must occur in it. Repeated texts
// are looked for once, and many texts are looked for in one pass over the line
// (Aho-Corasick), so the time is linear in the line and the texts together.
std::vector<std::size_t> firstOccurrences(std::string_view line, const std::vector<std::string_view>& texts);

}  // namespace tolvane::check::extractors::dotnet
