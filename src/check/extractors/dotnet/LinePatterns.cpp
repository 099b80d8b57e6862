#include "check/extractors/dotnet/LinePatterns.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

namespace tolvane::check::extractors::dotnet {

namespace {

bool isWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isTypeChar(char c) { return isWord(c) || c == '.' || c == '<' || c == '>' || c == '[' || c == ']'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\x0B' || c == '\f' || c == '\r'; }

std::vector<std::size_t> positionsOf(std::string_view line, char c) {
  std::vector<std::size_t> positions;
  for (std::size_t i = line.find(c); i != std::string_view::npos; i = line.find(c, i + 1)) positions.push_back(i);
  return positions;
}

}  // namespace

std::optional<std::string_view> LineMatch::group(std::string_view line, int index) const {
  const auto& span = groups[static_cast<std::size_t>(index)];
  if (!span) return std::nullopt;
  return line.substr(span->begin, span->end - span->begin);
}

LineScanner::LineScanner(std::string_view line)
    : line_(line),
      closeParens_(positionsOf(line, ')')),
      closeBraces_(positionsOf(line, '}')),
      closeAngles_(positionsOf(line, '>')) {}

std::optional<std::size_t> LineScanner::firstAt(const std::vector<std::size_t>& positions, std::size_t from) {
  auto it = std::lower_bound(positions.begin(), positions.end(), from);
  if (it == positions.end()) return std::nullopt;
  return *it;
}

std::size_t LineScanner::skipSpaces(std::size_t at) const {
  while (at < line_.size() && isSpace(line_[at])) ++at;
  return at;
}

std::size_t LineScanner::skipWord(std::size_t at) const {
  while (at < line_.size() && isWord(line_[at])) ++at;
  return at;
}

std::size_t LineScanner::skipTypeChars(std::size_t at) const {
  while (at < line_.size() && isTypeChar(line_[at])) ++at;
  return at;
}

// The line terminators of ".": line feed, carriage return, U+0085, U+2028 and U+2029.
bool LineScanner::dotMatches(std::size_t at) const {
  char c = line_[at];
  if (c == '\n' || c == '\r') return false;
  std::string_view rest = line_.substr(at);
  return !(rest.starts_with("\xC2\x85") || rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"));
}

std::size_t LineScanner::terminatorAt(std::size_t at) const {
  while (at < line_.size() && dotMatches(at)) ++at;
  return at;
}

// After the type: \s+([\w]+)\s*=\s*(.+). Giving back characters of the name or of the
// blanks before "=" never helps; the blanks after "=" are given back one at a time when
// ".+" finds nothing after them.
std::optional<LineMatch> LineScanner::declarationTail(std::size_t at) const {
  std::size_t name = skipSpaces(at);
  if (name == at) return std::nullopt;
  std::size_t nameEnd = skipWord(name);
  if (nameEnd == name) return std::nullopt;
  std::size_t equals = skipSpaces(nameEnd);
  if (equals >= line_.size() || line_[equals] != '=') return std::nullopt;
  std::size_t value = skipSpaces(equals + 1);
  for (std::size_t start = value + 1; start-- > equals + 1;) {
    if (start >= line_.size() || !dotMatches(start)) continue;
    LineMatch match;
    match.whole.end = terminatorAt(start);
    match.groups[2] = LineMatch::Span{name, nameEnd};
    match.groups[3] = LineMatch::Span{start, match.whole.end};
    return match;
  }
  return std::nullopt;
}

// Every start inside one run of type characters ends its type (or "var") at the run's
// end, so the run either matches from its first character or not at all.
std::optional<LineMatch> LineScanner::declaration() const {
  std::size_t at = 0;
  while (at < line_.size()) {
    if (!isTypeChar(line_[at])) {
      ++at;
      continue;
    }
    std::size_t runEnd = skipTypeChars(at);
    if (auto match = declarationTail(runEnd)) {
      match->whole.begin = at;
      if (line_.substr(at, runEnd - at) != "var") match->groups[1] = LineMatch::Span{at, runEnd};
      return match;
    }
    at = runEnd;
  }
  return std::nullopt;
}

std::optional<LineMatch> LineScanner::nextConstruction(std::size_t& from) const {
  for (std::size_t at = line_.find("new", from); at != std::string_view::npos; at = line_.find("new", at + 1)) {
    std::size_t type = skipSpaces(at + 3);
    if (type == at + 3 || type >= line_.size() || !isTypeChar(line_[type])) continue;
    LineMatch match;
    match.whole.begin = at;
    std::size_t typeEnd = skipTypeChars(type);
    match.groups[1] = LineMatch::Span{type, typeEnd};
    // Everything after the type is optional, so the first way through is the match.
    std::size_t pos = skipSpaces(typeEnd);
    if (pos < line_.size() && line_[pos] == '(') {
      if (auto close = firstAt(closeParens_, pos + 1)) {
        match.groups[2] = LineMatch::Span{pos + 1, *close};
        pos = *close + 1;
      }
    }
    pos = skipSpaces(pos);
    if (pos < line_.size() && line_[pos] == '{') {
      if (auto close = firstAt(closeBraces_, pos + 1)) {
        match.groups[3] = LineMatch::Span{pos + 1, *close};
        pos = *close + 1;
      }
    }
    match.whole.end = pos;
    from = pos;
    return match;
  }
  from = line_.size();
  return std::nullopt;
}

// From the "." before the member: ([\w]+)(?:<[^>]*>)?\s*\(([^)]*)\). Giving back
// characters of the member never helps: what follows it must start with "<", a blank or "(".
std::optional<LineMatch> LineScanner::callTail(std::size_t dot) const {
  std::size_t member = dot + 1;
  std::size_t memberEnd = skipWord(member);
  if (memberEnd == member) return std::nullopt;
  std::size_t open = memberEnd;
  if (open < line_.size() && line_[open] == '<') {
    auto close = firstAt(closeAngles_, open + 1);
    if (!close) return std::nullopt;
    open = *close + 1;
  }
  open = skipSpaces(open);
  if (open >= line_.size() || line_[open] != '(') return std::nullopt;
  auto close = firstAt(closeParens_, open + 1);
  if (!close) return std::nullopt;
  LineMatch match;
  match.whole.end = *close + 1;
  match.groups[2] = LineMatch::Span{member, memberEnd};
  match.groups[3] = LineMatch::Span{open + 1, *close};
  return match;
}

// The receiver is a run of type characters given back from its end, so a start inside
// a run takes the rightmost "." of the run whose tail matches; when none does, no start
// in the run matches.
std::optional<LineMatch> LineScanner::nextCall(std::size_t& from) const {
  std::size_t at = from;
  while (at < line_.size()) {
    if (!isTypeChar(line_[at])) {
      ++at;
      continue;
    }
    std::size_t runEnd = skipTypeChars(at);
    for (std::size_t dot = runEnd; dot-- > at + 1;) {
      if (line_[dot] != '.') continue;
      if (auto match = callTail(dot)) {
        match->whole.begin = at;
        match->groups[1] = LineMatch::Span{at, dot};
        from = match->whole.end;
        return match;
      }
    }
    at = runEnd;
  }
  from = line_.size();
  return std::nullopt;
}

std::vector<std::size_t> firstOccurrences(std::string_view line, const std::vector<std::string_view>& texts) {
  std::unordered_map<std::string_view, std::size_t> distinct;
  std::vector<std::string_view> patterns;
  for (auto text : texts) {
    if (distinct.emplace(text, patterns.size()).second) patterns.push_back(text);
  }
  std::vector<std::size_t> found(patterns.size(), 0);
  // A few texts: a plain search each.
  constexpr std::size_t kPlainSearches = 16;
  if (patterns.size() <= kPlainSearches) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      std::size_t at = line.find(patterns[i]);
      found[i] = at == std::string_view::npos ? 0 : at;
    }
  } else {
    // The trie of the texts, its failure links in breadth-first order, one pass over the
    // line noting where each state is first reached, and those first ends carried down
    // the failure links: a text ends wherever a state whose failure chain holds it is reached.
    constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();
    std::unordered_map<std::uint64_t, std::uint32_t> edges;
    std::vector<std::uint32_t> depth{0};
    auto edge = [&](std::uint32_t state, unsigned char c) -> std::uint32_t {
      auto it = edges.find((std::uint64_t{state} << 8) | c);
      return it == edges.end() ? 0 : it->second;
    };
    std::vector<std::uint32_t> terminal(patterns.size());
    std::vector<std::vector<std::pair<unsigned char, std::uint32_t>>> children(1);
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      std::uint32_t state = 0;
      for (char ch : patterns[i]) {
        auto c = static_cast<unsigned char>(ch);
        std::uint32_t next = edge(state, c);
        if (next == 0) {
          next = static_cast<std::uint32_t>(depth.size());
          edges.emplace((std::uint64_t{state} << 8) | c, next);
          depth.push_back(depth[state] + 1);
          children.emplace_back();
          children[state].push_back({c, next});
        }
        state = next;
      }
      terminal[i] = state;
    }
    std::vector<std::uint32_t> fail(depth.size(), 0);
    std::vector<std::uint32_t> order{0};
    for (std::size_t head = 0; head < order.size(); ++head) {
      std::uint32_t state = order[head];
      for (auto [c, child] : children[state]) {
        if (state != 0) {
          std::uint32_t f = fail[state];
          while (f != 0 && edge(f, c) == 0) f = fail[f];
          fail[child] = edge(f, c);
        }
        order.push_back(child);
      }
    }
    std::vector<std::size_t> firstEnd(depth.size(), kNone);
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      auto c = static_cast<unsigned char>(line[i]);
      while (state != 0 && edge(state, c) == 0) state = fail[state];
      state = edge(state, c);
      if (firstEnd[state] == kNone) firstEnd[state] = i + 1;
    }
    for (std::size_t k = order.size(); k-- > 1;) {
      std::uint32_t s = order[k];
      firstEnd[fail[s]] = std::min(firstEnd[fail[s]], firstEnd[s]);
    }
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      std::size_t end = firstEnd[terminal[i]];
      found[i] = end == kNone ? 0 : end - patterns[i].size();
    }
  }
  std::vector<std::size_t> result;
  result.reserve(texts.size());
  for (auto text : texts) result.push_back(found[distinct.at(text)]);
  return result;
}

}  // namespace tolvane::check::extractors::dotnet
