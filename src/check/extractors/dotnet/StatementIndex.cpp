/*
 * Reads a C# text once, when the index is built, and notes what later questions about expressions
 * need: where literals and comments lie, how bracket depth changes, where expressions stop at each
 * depth, and where plain names are assigned. The scan jumps over literals, comments and generic
 * argument lists, so punctuation inside them does not count as structure. Offsets are recorded in
 * ascending order, and the queries rely on that for their binary searches. expressionEnd rests on
 * depthAt, and lastAssigned in turn uses expressionEnd to tell where a recorded value is finished.
 */
#include "check/extractors/dotnet/StatementIndex.h"

#include <algorithm>

namespace tolvane::check::extractors::dotnet {

namespace {

bool isWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isLineEnd(char c) { return c == '\n' || c == '\r'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || isLineEnd(c) || c == '\f' || c == '\x0B'; }
// What a generic argument list may hold besides its brackets.
bool isTypeListChar(char c) {
  // Line ends are not in the set, so an argument list that spans lines is not paired by
  // genericCloses.
  return isWord(c) || c == '.' || c == ',' || c == '?' || c == '[' || c == ']' || c == ' ' || c == '\t';
}

// Raw also stands for raw strings with "$" before them, since their holes are not followed.
enum class Literal { None, LineComment, BlockComment, Char, Regular, Verbatim, Raw, Interpolated, InterpolatedVerbatim };

struct LiteralStart {
  Literal kind = Literal::None;
  std::size_t quote = 0;  // the opening quote, past any "$" and "@"
};

bool threeQuotesAt(std::string_view text, std::size_t at) { return text.substr(at, 3) == "\"\"\""; }

// Needs an offset inside the text, and recognises a literal from its very first character, prefix
// included. The scans therefore have to arrive at "$" or "@" before the quote: entering at the
// quote of @"a\" would read it as a regular string, with the backslash as an escape.
LiteralStart literalAt(std::string_view text, std::size_t at) {
  const char c = text[at];
  const char next = at + 1 < text.size() ? text[at + 1] : '\0';
  if (c == '/' && next == '/') return {Literal::LineComment, at};
  if (c == '/' && next == '*') return {Literal::BlockComment, at};
  if (c == '\'') return {Literal::Char, at};
  if (c == '"') return {threeQuotesAt(text, at) ? Literal::Raw : Literal::Regular, at};
  if (c == '@' && next == '"') return {Literal::Verbatim, at + 1};
  if (c == '@' && next == '$' && at + 2 < text.size() && text[at + 2] == '"') {
    return {Literal::InterpolatedVerbatim, at + 2};
  }
  if (c == '$') {
    // Several "$" may precede the quotes: for $$"""x""" at offset 0, j stops at 2, which becomes
    // the quote of a Raw start.
    std::size_t j = at;
    while (j < text.size() && text[j] == '$') ++j;
    if (j + 1 < text.size() && text[j] == '@' && text[j + 1] == '"') return {Literal::InterpolatedVerbatim, j + 1};
    if (j < text.size() && text[j] == '"') {
      // Holes of raw interpolated strings are not followed: the string ends at its quotes.
      return {threeQuotesAt(text, j) ? Literal::Raw : Literal::Interpolated, j};
    }
  }
  return {};
}

// The end of a literal or comment without holes, just past its last character. A regular
// string or character literal left open ends at the line's end.
std::size_t skipPlain(std::string_view text, std::size_t at, const LiteralStart& start) {
  const std::size_t n = text.size();
  switch (start.kind) {
    case Literal::LineComment: {
      std::size_t j = at;
      while (j < n && !isLineEnd(text[j])) ++j;
      return j;
    }
    case Literal::BlockComment: {
      std::size_t close = text.find("*/", at + 2);
      return close == std::string_view::npos ? n : close + 2;
    }
    case Literal::Char:
    case Literal::Regular: {
      const char quote = text[start.quote];
      std::size_t j = start.quote + 1;
      while (j < n && text[j] != quote && !isLineEnd(text[j])) {
        // An escape is stepped over as a pair, so \" does not end the string. A backslash just
        // before a line end counts alone, which keeps an open literal from running into the next
        // line.
        j += text[j] == '\\' && j + 1 < n && !isLineEnd(text[j + 1]) ? 2 : 1;
      }
      return j < n && text[j] == quote ? j + 1 : j;
    }
    case Literal::Verbatim: {
      std::size_t j = start.quote + 1;
      while (true) {
        std::size_t close = text.find('"', j);
        if (close == std::string_view::npos) return n;
        // A doubled quote is a quote within the string: @"a""b" is one literal, and the search
        // goes on after the pair.
        if (close + 1 < n && text[close + 1] == '"') {
          j = close + 2;
          continue;
        }
        return close + 1;
      }
    }
    case Literal::Raw: {
      // The string closes at a run as long as its opening one, so a string opened with four quotes
      // may hold three in a row.
      std::size_t count = 0;
      while (start.quote + count < n && text[start.quote + count] == '"') ++count;
      std::string closing(count, '"');
      std::size_t close = text.find(closing, start.quote + count);
      return close == std::string_view::npos ? n : close + count;
    }
    default:
      return at + 1;
  }
}

// The end of an interpolated string, the code of its holes and the strings nested in them
// included. Nesting comes from the input, so it is kept on a list rather than the stack.
std::size_t skipInterpolated(std::string_view text, const LiteralStart& start) {
  // One string still open. A hole opened in it may hold further strings, which get their own
  // frames on top.
  struct Frame {
    bool verbatim;
    int braces;  // nesting of braces in the open hole, or -1 in the string's own text
  };
  const std::size_t n = text.size();
  std::vector<Frame> frames{{start.kind == Literal::InterpolatedVerbatim, -1}};
  std::size_t i = start.quote + 1;
  while (i < n && !frames.empty()) {
    Frame& frame = frames.back();
    const char c = text[i];
    const char next = i + 1 < n ? text[i + 1] : '\0';
    if (frame.braces < 0) {
      if (c == '"') {
        if (frame.verbatim && next == '"') {
          i += 2;
        } else {
          frames.pop_back();
          ++i;
        }
      } else if (!frame.verbatim && c == '\\') {
        i += 2;
      } else if (!frame.verbatim && isLineEnd(c)) {
        // The line end is not consumed: an unclosed string is dropped here, and the enclosing
        // hole, if there is one, goes on from the same character.
        frames.pop_back();
      } else if (c == '{' && next == '{') {
        i += 2;
      } else {
        if (c == '{') frame.braces = 0;
        ++i;
      }
      continue;
    }
    if (c == '}') {
      // The hole's own "}" takes the count from 0 to -1, which puts the frame back in string text.
      // In {new { A = 1 }} the inner pair goes to 1 and back to 0 first.
      --frame.braces;
      ++i;
      continue;
    }
    if (c == '{') {
      ++frame.braces;
      ++i;
      continue;
    }
    LiteralStart nested = literalAt(text, i);
    if (nested.kind == Literal::Interpolated || nested.kind == Literal::InterpolatedVerbatim) {
      // Adding a frame may move the list's storage, so the reference to the current frame must not
      // be used after this.
      frames.push_back({nested.kind == Literal::InterpolatedVerbatim, -1});
      i = nested.quote + 1;
    } else if (nested.kind != Literal::None) {
      i = skipPlain(text, i, nested);
    } else {
      ++i;
    }
  }
  // Stepping over a pair may carry the offset one past the end of a cut-off text.
  return std::min(i, n);
}

// For each "<" that a ">" closes within one run of type-list characters, that ">".
std::unordered_map<std::size_t, std::size_t> genericCloses(std::string_view text) {
  std::unordered_map<std::size_t, std::size_t> closes;
  // The innermost "<" is closed first, so List<List<int>> pairs correctly. A character that no
  // type list holds forgets the open ones, which keeps "a < b; c > d" from being paired.
  std::vector<std::size_t> open;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '<') {
      open.push_back(i);
    } else if (c == '>') {
      if (!open.empty()) {
        closes.emplace(open.back(), i);
        open.pop_back();
      }
    } else if (!isTypeListChar(c)) {
      open.clear();
    }
  }
  return closes;
}

// The plain name that an "=" at the offset assigns, or empty: "==", "=>", compound
// operators and members (this.x = ...) are no plain assignment.
std::string_view assignedName(std::string_view text, std::size_t at) {
  if (at + 1 < text.size() && (text[at + 1] == '=' || text[at + 1] == '>')) return {};
  std::size_t end = at;
  while (end > 0 && isBlank(text[end - 1])) --end;
  if (end == at && at > 0 && std::string_view("=!<>+-*/%&|^?~").find(text[at - 1]) != std::string_view::npos) {
    return {};
  }
  std::size_t begin = end;
  while (begin > 0 && isWord(text[begin - 1])) --begin;
  // A name cannot start with a digit. What stands before the name is not looked at beyond one
  // character, so "int x = 5" gives x, and so does an initializer member in "{ x = 5 }".
  if (begin == end || (text[begin] >= '0' && text[begin] <= '9')) return {};
  if (begin > 0 && (text[begin - 1] == '.' || text[begin - 1] == '@')) return {};
  return text.substr(begin, end - begin);
}

}  // namespace

StatementIndex::StatementIndex(std::string_view text) : text_(text) { index(); }

// Literals are tested before punctuation, so a bracket or comma in a string changes neither depth
// nor stops.
void StatementIndex::index() {
  const std::unordered_map<std::size_t, std::size_t> generics = genericCloses(text_);
  int depth = 0;
  std::size_t i = 0;
  // Line ends are collected in a pass of their own because the main scan jumps over literals and
  // would miss those inside them.
  for (std::size_t at = 0; at < text_.size(); ++at) {
    if (isLineEnd(text_[at])) lineEnds_.push_back(at);
  }
  while (i < text_.size()) {
    const char c = text_[i];
    LiteralStart literal = literalAt(text_, i);
    if (literal.kind != Literal::None) {
      std::size_t end = literal.kind == Literal::Interpolated || literal.kind == Literal::InterpolatedVerbatim
                            ? skipInterpolated(text_, literal)
                            : skipPlain(text_, i, literal);
      literals_.push_back({i, end});
      if (literal.kind == Literal::LineComment || literal.kind == Literal::BlockComment) comments_.push_back({i, end});
      i = end;
      continue;
    }
    switch (c) {
      case '(':
      case '[':
      case '{':
        // The new depth holds from the character after the bracket. In "f(a, b)" depth 1 starts at
        // offset 2 and depth 0 returns at 7, with stops for depth 1 at 3 and 6.
        depths_.emplace_back(i + 1, ++depth);
        break;
      case ')':
      case ']':
      case '}':
        // The closer is recorded before the depth drops, because it ends the expression inside the
        // brackets, not the one around them.
        stops_[depth].push_back(i);
        depths_.emplace_back(i + 1, --depth);
        break;
      case ';':
      case ',':
        stops_[depth].push_back(i);
        break;
      case '<':
        if (i > 0 && isWord(text_[i - 1])) {
          auto close = generics.find(i);
          if (close != generics.end()) {
            // Jumping past the list keeps its commas from being stops: "new Dictionary<string,
            // int>()" would otherwise end after "string".
            i = close->second + 1;
            continue;
          }
        }
        break;
      case '=':
        if (std::string_view name = assignedName(text_, i); !name.empty()) {
          assignments_[std::string(name)].push_back(i + 1);
        } else if (i + 1 < text_.size() && (text_[i + 1] == '=' || text_[i + 1] == '>')) {
          ++i;  // "==" and "=>" are one operator
        }
        break;
      default:
        break;
    }
    ++i;
  }
}

// Literal spans do not overlap, so the last one starting at or before the offset is the sole
// candidate. An interpolated string is one span, so code in its holes does not count as code here.
bool StatementIndex::inCode(std::size_t at) const {
  auto after = std::upper_bound(literals_.begin(), literals_.end(), at,
                                [](std::size_t offset, const Span& span) { return offset < span.begin; });
  return after == literals_.begin() || at >= std::prev(after)->end;
}

int StatementIndex::depthAt(std::size_t at) const {
  auto after = std::upper_bound(depths_.begin(), depths_.end(), at,
                                [](std::size_t offset, const auto& change) { return offset < change.first; });
  return after == depths_.begin() ? 0 : std::prev(after)->second;
}

// Gives the first stop at or after the offset at the same depth, exclusive of the stop itself.
// Deeper commas are filed under another depth, and the enclosing closer is reached before stops of
// a later bracket at this depth.
std::size_t StatementIndex::expressionEnd(std::size_t at) const {
  auto level = stops_.find(depthAt(at));
  if (level != stops_.end()) {
    auto stop = std::lower_bound(level->second.begin(), level->second.end(), at);
    if (stop != level->second.end()) return *stop;
  }
  // Left open (broken or cut-off code): its line only, so that calls in a region that never
  // closes do not each read the rest of the file.
  auto lineEnd = std::lower_bound(lineEnds_.begin(), lineEnds_.end(), at);
  return lineEnd == lineEnds_.end() ? text_.size() : *lineEnd;
}

// Spans keep their blanks and comments: for "f(a, b)" with open at 1 they are 2 to 3 and 4 to 6.
// An offset that is not a "(" in code gives an empty list.
std::vector<StatementIndex::Span> StatementIndex::arguments(std::size_t open) const {
  std::vector<Span> spans;
  if (open >= text_.size() || text_[open] != '(' || !inCode(open)) return spans;
  std::size_t begin = open + 1;
  auto level = stops_.find(depthAt(begin));
  if (level != stops_.end()) {
    for (auto stop = std::lower_bound(level->second.begin(), level->second.end(), begin);
         stop != level->second.end(); ++stop) {
      if (text_[*stop] != ',') {
        // "f()" has no arguments, while an empty part after a comma still counts as one.
        if (*stop > begin || !spans.empty()) spans.push_back({begin, *stop});
        return spans;
      }
      spans.push_back({begin, *stop});
      begin = *stop + 1;
    }
  }
  // Without a closing stop, the last argument runs to the end of the text.
  spans.push_back({begin, text_.size()});
  return spans;
}

std::string StatementIndex::withoutComments(std::size_t begin, std::size_t end) const {
  std::string out;
  // The first comment that ends after begin may have started before it, hence the clamping to the
  // range below.
  auto comment = std::upper_bound(comments_.begin(), comments_.end(), begin,
                                  [](std::size_t offset, const Span& span) { return offset < span.end; });
  std::size_t at = begin;
  for (; comment != comments_.end() && comment->begin < end; ++comment) {
    const std::size_t from = std::max(comment->begin, at);
    out.append(text_.substr(at, from - at));
    out += ' ';
    at = std::min(comment->end, end);
  }
  if (at < end) out.append(text_.substr(at, end - at));
  return out;
}

// Goes by position in the text alone, not by scope or control flow. The result is a view into the
// indexed text, leading blanks included.
std::optional<std::string_view> StatementIndex::lastAssigned(const std::string& name, std::size_t before) const {
  auto found = assignments_.find(name);
  if (found == assignments_.end()) return std::nullopt;
  const std::vector<std::size_t>& values = found->second;
  for (auto it = std::lower_bound(values.begin(), values.end(), before); it != values.begin();) {
    --it;
    std::size_t end = expressionEnd(*it);
    // A value still unfinished at the offset is passed over. In "x = a; x = x.B();" asked at
    // offset 11, the second value runs from 10 to 16, so the answer is the first, " a".
    if (end <= before) return text_.substr(*it, end - *it);
  }
  return std::nullopt;
}

}  // namespace tolvane::check::extractors::dotnet
