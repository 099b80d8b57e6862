#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::platform {

// Failure kinds of regular expressions.
inline constexpr const char* kPatternSyntax = "PatternSyntaxException";
// A match that ran into the engine's backtracking, depth or memory limits.
inline constexpr const char* kRegexMatchLimit = "RegexMatchLimitException";
// Any other engine error while matching.
inline constexpr const char* kRegexMatch = "RegexMatchException";

// A compiled regular expression with the Java platform's semantics, run by PCRE2
// (UTF mode, no UCP, JIT where available):
// - '.' excludes \n, \r, U+0085, U+2028, U+2029 unless DOTALL ((?s)) is on;
// - \s, \w, \d, \b are ASCII only;
// - matches() covers the whole text; find() searches on from the previous match's end.
// A pattern that does not compile throws a Failure of kind "PatternSyntaxException".
// A match that exceeds the engine's limits throws a Failure (never a silent miss).
// A Pattern is immutable and may be shared between threads; each Matcher belongs to
// one thread. Texts are UTF-8; a malformed byte counts as one character that matches
// what U+FFFD would ('.', \S, \W, negated classes).
class Pattern {
 public:
  enum Flags : unsigned {
    NONE = 0,
    CASE_INSENSITIVE = 1u << 0,
    MULTILINE = 1u << 1,
    DOTALL = 1u << 2,
  };

  static Pattern compile(std::string_view regex, unsigned flags = NONE);

  // Matcher.matches(): the whole text matches.
  bool matches(std::string_view text) const;
  // Matcher.find() from the start: some part of the text matches.
  bool containsMatch(std::string_view text) const;
  // Number of capturing groups in the pattern.
  int groupCount() const;
  const std::string& pattern() const;

  struct Impl;

 private:
  explicit Pattern(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<const Impl> impl_;
  friend class Matcher;
};

// Java's Matcher over one text. Offsets are byte offsets into the UTF-8 text;
// convert with Utf16Index where UTF-16 positions are needed. The text must outlive
// the matcher.
class Matcher {
 public:
  Matcher(const Pattern& pattern, std::string_view text);
  // A copy has its own match state, starting where the original stands.
  Matcher(const Matcher& other);
  Matcher& operator=(const Matcher& other);
  Matcher(Matcher&&) noexcept = default;
  Matcher& operator=(Matcher&&) noexcept = default;

  // Next match, resuming at the previous match's end (after an empty match, one
  // character further on, as Java does).
  bool find();
  // Resets and searches from the byte offset.
  bool find(std::size_t fromByte);
  // Whole-text match; on success the groups are readable.
  bool matches();
  // Match anchored at the start (Matcher.lookingAt).
  bool lookingAt();

  // Group bounds of the last match; a group that did not take part gives none.
  std::optional<std::size_t> start(int group = 0) const;
  std::optional<std::size_t> end(int group = 0) const;
  std::optional<std::string_view> group(int group = 0) const;
  int groupCount() const;

  // Matcher.replaceAll with Java's replacement syntax ($1, ${name}, \$).
  std::string replaceAll(std::string_view replacement);

 private:
  enum class Anchor { NONE, START, WHOLE };
  bool run(std::size_t from, Anchor anchor);
  std::size_t groupOffset(int group, int side) const;
  std::string_view subject() const { return subject_ ? std::string_view(*subject_) : text_; }
  Pattern pattern_;
  std::string_view text_;
  // The text with malformed bytes replaced one for one, when it has any.
  std::shared_ptr<const std::string> subject_;
  // Java's first and last: the bounds of the last match; first_ is npos after a miss.
  std::size_t first_ = std::string_view::npos;
  std::size_t last_ = 0;
  std::shared_ptr<void> matchData_;
  bool matched_ = false;
};

}  // namespace tolvane::platform
