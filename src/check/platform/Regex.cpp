/*
 * Runs Java-style regexes on PCRE2. Pattern::compile translates and compiles the source, and the
 * result is shared, while each Matcher keeps its own match data and offsets. Match calls from both
 * end in Impl::execute, which takes its limits and JIT stack from the calling thread's state. The
 * text must be well-formed UTF-8 by then, so malformed input is first copied with its byte length
 * kept, and offsets found in the copy are applied to the caller's text. Group offsets can be read
 * only while the last match call has succeeded.
 */
#include "check/platform/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <string>

#include "check/platform/Failure.h"
#include "check/platform/RegexTranslate.h"
#include "check/platform/Utf.h"

namespace tolvane::platform {

namespace {

// Backtracking steps, nesting depth and heap of one match call. Java has no such
// limits; a pattern that exceeds them would take minutes there, so failing loudly is
// the better answer here.
constexpr uint32_t kMatchLimit = 100'000'000;
constexpr uint32_t kDepthLimit = 10'000'000;
// PCRE2 takes this limit in KiB, so the value means 256 MiB.
constexpr uint32_t kHeapLimitKiB = 256 * 1024;
// Parentheses nested deeper than this make pcre2_compile fail, which compileCode reports as a
// pattern syntax Failure.
constexpr uint32_t kParensNestLimit = 1000;
// The JIT keeps its backtracking frames on this stack; a whole-text match over a
// 16 MB literal needs about that much. The memory is reserved, taken only as used.
constexpr std::size_t kJitStackMax = 256u * 1024 * 1024;

std::string pcre2Message(int code) {
  PCRE2_UCHAR buffer[256];
  int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  // A negative length means PCRE2 does not know the code or the buffer was too small, so the bare
  // number is reported instead.
  if (length < 0) return "PCRE2 error " + std::to_string(code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

// Per-thread match state: limits, a JIT stack and a one-pair match data for the
// yes/no questions. A compiled pattern is shared; these are not.
struct ThreadMatchState {
  pcre2_match_context* context = nullptr;
  pcre2_jit_stack* jitStack = nullptr;
  pcre2_match_data* onePair = nullptr;

  ThreadMatchState() {
    context = pcre2_match_context_create(nullptr);
    onePair = pcre2_match_data_create(1, nullptr);
    // The destructor does not run when a constructor throws, so whichever of the two was created
    // must be released here.
    if (context == nullptr || onePair == nullptr) {
      release();
      throw std::bad_alloc();
    }
    pcre2_set_match_limit(context, kMatchLimit);
    pcre2_set_depth_limit(context, kDepthLimit);
    pcre2_set_heap_limit(context, kHeapLimitKiB);
    jitStack = pcre2_jit_stack_create(32 * 1024, kJitStackMax, nullptr);
    // Without a stack of its own the JIT falls back to a small default one. Matches that outgrow
    // it come back as a JIT stack error, which execute answers with the interpreter.
    if (jitStack != nullptr) pcre2_jit_stack_assign(context, nullptr, jitStack);
  }
  ~ThreadMatchState() { release(); }
  ThreadMatchState(const ThreadMatchState&) = delete;
  ThreadMatchState& operator=(const ThreadMatchState&) = delete;

  // PCRE2's free functions accept null, so this also works on a half-built state.
  void release() {
    pcre2_match_data_free(onePair);
    pcre2_jit_stack_free(jitStack);
    pcre2_match_context_free(context);
    onePair = nullptr;
    jitStack = nullptr;
    context = nullptr;
  }
};

ThreadMatchState& threadState() {
  // One state per thread: neither the JIT stack nor the match data may be used by two matches at
  // the same time.
  thread_local ThreadMatchState state;
  return state;
}

// Anchors passed at match time turn the JIT off, so anchored questions get a code of
// their own with the anchors compiled in.
pcre2_code* compileCode(const detail::TranslatedRegex& translated, uint32_t anchors = 0) {
  // DOTALL lets '.' match line ends too, so any narrower meaning must be spelled out in the
  // translated text. NEVER_UCP stops a pattern from switching on Unicode properties for \w, \d and
  // the like, and NEVER_BACKSLASH_C rules out \C, which could stop in the middle of a UTF-8
  // character.
  uint32_t options = PCRE2_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C | PCRE2_DOTALL | anchors;
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) throw std::bad_alloc();
  pcre2_set_parens_nest_limit(context, kParensNestLimit);
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.pcre2.data()),
                                   translated.pcre2.size(), options, &error, &offset, context);
  // The context is needed only during compilation and is freed before the error check, so that the
  // throwing paths do not leak it.
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    if (error == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
    throw Failure(kPatternSyntax, pcre2Message(error));
  }
  // Without JIT the interpreter runs the same pattern; JIT is only faster.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
}

// Tells matches that ran out of some resource from other engine errors, so that execute can report
// them under a different Failure kind.
bool isLimitError(int rc) {
  return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
         rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY;
}

}  // namespace

struct Pattern::Impl {
  std::string source;
  detail::TranslatedRegex translated;
  int groups = 0;
  pcre2_code* code = nullptr;

  Impl() = default;
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  // Freeing null is allowed, so the anchored codes need no check when they were never compiled.
  ~Impl() {
    pcre2_code_free(code);
    pcre2_code_free(whole_);
    pcre2_code_free(prefix_);
  }

  // matches() and lookingAt(): compiled on first use, since most patterns only search.
  pcre2_code* whole() const {
    // Threads sharing the pattern may arrive here together: call_once lets one compile while the
    // others wait. If compileCode throws, the flag stays unset and the next call tries again.
    std::call_once(wholeOnce_, [this] { whole_ = compileCode(translated, PCRE2_ANCHORED | PCRE2_ENDANCHORED); });
    return whole_;
  }
  pcre2_code* prefix() const {
    std::call_once(prefixOnce_, [this] { prefix_ = compileCode(translated, PCRE2_ANCHORED); });
    return prefix_;
  }

  // One match call on well-formed UTF-8; false when nothing matches, a Failure for
  // any engine error.
  bool execute(std::string_view text, std::size_t start, pcre2_code* with, pcre2_match_data* data) const {
    // PCRE2 skips its own UTF-8 check, so behaviour is undefined unless the text is well-formed
    // and start lies on a character boundary. The callers ensure both.
    uint32_t options = PCRE2_NO_UTF_CHECK;
    ThreadMatchState& state = threadState();
    // An empty view may carry a null pointer, so it is replaced by a real empty string.
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.empty() ? "" : text.data());
    int rc = pcre2_match(with, subject, text.size(), start, options, data, state.context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
      // The interpreter keeps its backtracking on the heap, within the heap limit.
      rc = pcre2_match(with, subject, text.size(), start, options | PCRE2_NO_JIT, data, state.context);
    }
    if (rc >= 0) return true;  // 0: a match that the one-pair data could not hold
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    std::string message = pcre2Message(rc) + " while matching the pattern " + source;
    if (isLimitError(rc)) throw Failure(kRegexMatchLimit, message);
    throw Failure(kRegexMatch, message);
  }

 private:
  mutable std::once_flag wholeOnce_;
  mutable std::once_flag prefixOnce_;
  mutable pcre2_code* whole_ = nullptr;
  mutable pcre2_code* prefix_ = nullptr;
};

namespace {

// Length of the well-formed UTF-8 sequence at i, or 0 for a byte that starts none.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
  auto b0 = static_cast<unsigned char>(text[i]);
  if (b0 < 0x80) return 1;
  // 0x80 to 0xBF are continuation bytes and start no sequence. The lead byte only suggests a
  // length; isValidUtf8 then judges the whole sequence.
  std::size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
  if (len == 0 || i + len > text.size() || !isValidUtf8(text.substr(i, len))) return 0;
  return len;
}

// The text with every byte of a malformed sequence replaced by U+001A, so that byte
// offsets stay those of the text. Like the U+FFFD that a Java string would hold there,
// the stand-in matches '.', \S, \W and negated classes, and no letter, digit or blank.
std::string sanitized(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = sequenceLength(text, i);
    if (len == 0) {
      out.push_back('\x1A');
      ++i;
    } else {
      out.append(text.substr(i, len));
      i += len;
    }
  }
  return out;
}

}  // namespace

Pattern Pattern::compile(std::string_view regex, unsigned flags) {
  auto impl = std::make_shared<Impl>();
  impl->source.assign(regex);
  impl->translated = detail::translateJavaRegex(regex, flags);
  // Only the unanchored code is built here, so a syntax error shows at once. If this throws, impl
  // frees what it holds.
  impl->code = compileCode(impl->translated);
  uint32_t captures = 0;
  pcre2_pattern_info(impl->code, PCRE2_INFO_CAPTURECOUNT, &captures);
  impl->groups = static_cast<int>(captures);
  return Pattern(std::move(impl));
}

bool Pattern::matches(std::string_view text) const {
  pcre2_code* whole = impl_->whole();
  // A yes/no answer needs no groups, so the thread's one-pair data is enough. Well-formed text is
  // matched in place, without a copy.
  if (isValidUtf8(text)) return impl_->execute(text, 0, whole, threadState().onePair);
  return impl_->execute(sanitized(text), 0, whole, threadState().onePair);
}

bool Pattern::containsMatch(std::string_view text) const {
  if (isValidUtf8(text)) return impl_->execute(text, 0, impl_->code, threadState().onePair);
  return impl_->execute(sanitized(text), 0, impl_->code, threadState().onePair);
}

int Pattern::groupCount() const { return impl_->groups; }

const std::string& Pattern::pattern() const { return impl_->source; }

namespace {

pcre2_match_data* dataOf(const std::shared_ptr<void>& data) { return static_cast<pcre2_match_data*>(data.get()); }

// Length of the character at i in well-formed UTF-8.
std::size_t characterLength(std::string_view text, std::size_t i) {
  auto b0 = static_cast<unsigned char>(text[i]);
  // Relies on i being at a lead byte; a continuation byte would be taken for the start of a
  // two-byte character.
  return b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
}

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

Matcher::Matcher(const Pattern& pattern, std::string_view text) : pattern_(pattern), text_(text) {
  // The copy is made only for malformed text. Since it is const, copies of the Matcher can share
  // it.
  if (!isValidUtf8(text)) subject_ = std::make_shared<const std::string>(sanitized(text));
  // Sized from the pattern, so there is a pair of offsets for the whole match and one for each
  // group.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(pattern.impl_->code, nullptr);
  if (data == nullptr) throw std::bad_alloc();
  matchData_ = std::shared_ptr<void>(data, [](void* p) { pcre2_match_data_free(static_cast<pcre2_match_data*>(p)); });
}

Matcher::Matcher(const Matcher& other)
    : pattern_(other.pattern_),
      text_(other.text_),
      subject_(other.subject_),
      first_(other.first_),
      last_(other.last_),
      matched_(other.matched_) {
  // Match data is overwritten by each match, so the copy needs its own. Sharing it would let a
  // find on one Matcher change the groups of the other.
  pcre2_match_data* data = pcre2_match_data_create_from_pattern(pattern_.impl_->code, nullptr);
  if (data == nullptr) throw std::bad_alloc();
  matchData_ = std::shared_ptr<void>(data, [](void* p) { pcre2_match_data_free(static_cast<pcre2_match_data*>(p)); });
  std::size_t pairs = pcre2_get_ovector_count(data);
  // Each pair is a start and an end, hence twice the count. Both blocks come from the same
  // compiled pattern, so their sizes agree, and the copy can still answer for the groups of the
  // last match.
  std::copy_n(pcre2_get_ovector_pointer(dataOf(other.matchData_)), 2 * pairs, pcre2_get_ovector_pointer(data));
}

Matcher& Matcher::operator=(const Matcher& other) {
  if (this != &other) *this = Matcher(other);
  return *this;
}

// Runs one match from the given byte and records the result. On failure last_ keeps its value,
// while first_ becomes npos, which tells find that there is no empty match to step past.
bool Matcher::run(std::size_t from, Anchor anchor) {
  const Pattern::Impl& impl = *pattern_.impl_;
  pcre2_code* with = anchor == Anchor::WHOLE ? impl.whole() : anchor == Anchor::START ? impl.prefix() : impl.code;
  matched_ = impl.execute(subject(), from, with, dataOf(matchData_));
  if (matched_) {
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(dataOf(matchData_));
    first_ = ovector[0];
    last_ = ovector[1];
  } else {
    first_ = std::string_view::npos;
  }
  return matched_;
}

bool Matcher::find() {
  // Searching resumes where the last match ended. With a* on "baac" the matches are 0-0, 1-3, 3-3
  // and 4-4: after the empty match at 0 the search starts at 1, and after the one at 4 the text is
  // used up. Without the extra step an empty match would be found again forever.
  std::size_t from = last_;
  if (first_ != std::string_view::npos && first_ == last_) {
    // After an empty match the search moves on by one character.
    if (from >= text_.size()) {
      matched_ = false;
      first_ = std::string_view::npos;
      return false;
    }
    // Moves by a whole character, since a start inside a UTF-8 sequence would break what execute
    // requires.
    from += characterLength(subject(), from);
  }
  return run(from, Anchor::NONE);
}

bool Matcher::find(std::size_t fromByte) {
  if (fromByte > text_.size()) throw Failure("IndexOutOfBoundsException", std::string("Illegal start index"));
  // A start inside a character is moved forward to the next one: in a text holding one two-byte
  // character, 1 becomes 2. An offset equal to the length is allowed and can still give an empty
  // match.
  std::string_view subjectText = subject();
  while (fromByte < subjectText.size() && isContinuation(subjectText[fromByte])) ++fromByte;
  first_ = std::string_view::npos;
  last_ = 0;
  return run(fromByte, Anchor::NONE);
}

bool Matcher::matches() { return run(0, Anchor::WHOLE); }

bool Matcher::lookingAt() { return run(0, Anchor::START); }

std::size_t Matcher::groupOffset(int group, int side) const {
  if (!matched_) throw illegalState("No match found");
  if (group < 0 || group > pattern_.impl_->groups) {
    throw Failure("IndexOutOfBoundsException", "No group " + std::to_string(group));
  }
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(dataOf(matchData_));
  // Offsets lie in pairs, start then end: group 2 has its start at index 4 and its end at 5.
  PCRE2_SIZE offset = ovector[2 * group + side];
  // A group that took no part in the match has no offset, which start, end and group turn into an
  // empty optional.
  return offset == PCRE2_UNSET ? std::string_view::npos : offset;
}

std::optional<std::size_t> Matcher::start(int group) const {
  std::size_t offset = groupOffset(group, 0);
  if (offset == std::string_view::npos) return std::nullopt;
  return offset;
}

std::optional<std::size_t> Matcher::end(int group) const {
  std::size_t offset = groupOffset(group, 1);
  if (offset == std::string_view::npos) return std::nullopt;
  return offset;
}

std::optional<std::string_view> Matcher::group(int group) const {
  std::size_t from = groupOffset(group, 0);
  if (from == std::string_view::npos) return std::nullopt;
  // The offsets may come from the sanitized copy, but they fit text_ because both have the same
  // byte length, so the caller gets the original bytes.
  return text_.substr(from, groupOffset(group, 1) - from);
}

int Matcher::groupCount() const { return pattern_.impl_->groups; }

std::string Matcher::replaceAll(std::string_view replacement) {
  // Forgets any earlier match so that the loop below begins at the start of the text.
  first_ = std::string_view::npos;
  last_ = 0;
  matched_ = false;
  std::string out;
  std::size_t appendFrom = 0;
  bool any = false;
  while (find()) {
    any = true;
    out.append(text_.substr(appendFrom, first_ - appendFrom));
    std::size_t c = 0;
    while (c < replacement.size()) {
      char ch = replacement[c];
      if (ch == '\\') {
        ++c;
        if (c == replacement.size()) throw illegalArgument("character to be escaped is missing");
        // An escaped character is copied whole when it is well-formed, and as a single byte
        // otherwise, so c always advances.
        std::size_t len = std::max<std::size_t>(1, sequenceLength(replacement, c));
        out.append(replacement.substr(c, len));
        c += len;
      } else if (ch == '$') {
        ++c;
        if (c == replacement.size()) throw illegalArgument("Illegal group reference: group index is missing");
        int ref;
        if (replacement[c] == '{') {
          ++c;
          std::string name;
          auto isAsciiAlnum = [](char x) {
            return (x >= '0' && x <= '9') || (x >= 'a' && x <= 'z') || (x >= 'A' && x <= 'Z');
          };
          while (c < replacement.size() && isAsciiAlnum(replacement[c])) {
            name.push_back(replacement[c++]);
          }
          if (name.empty()) throw illegalArgument("named capturing group has 0 length name");
          if (c == replacement.size() || replacement[c] != '}') {
            throw illegalArgument("named capturing group is missing trailing '}'");
          }
          if (name[0] >= '0' && name[0] <= '9') {
            throw illegalArgument("capturing group name {" + name + "} starts with digit character");
          }
          // The name is looked up in the unanchored code, the one that find runs.
          ref = pcre2_substring_number_from_name(pattern_.impl_->code, reinterpret_cast<PCRE2_SPTR>(name.c_str()));
          if (ref < 0) throw illegalArgument("No group with name {" + name + "}");
          ++c;
        } else {
          ref = replacement[c] - '0';
          if (ref < 0 || ref > 9) throw illegalArgument("Illegal group reference");
          ++c;
          while (c < replacement.size() && replacement[c] >= '0' && replacement[c] <= '9') {
            int next = ref * 10 + (replacement[c] - '0');
            // Further digits are taken only while the number is still an existing group. With one
            // group, "$12" means group 1 followed by a literal 2. The first digit is not tested
            // here; group throws if it is too large.
            if (groupCount() < next) break;
            ref = next;
            ++c;
          }
        }
        // A group that did not take part in the match adds nothing.
        if (auto text = group(ref)) out.append(*text);
      } else {
        out.push_back(ch);
        ++c;
      }
    }
    appendFrom = last_;
  }
  // Without a match the replacement is never parsed, so a malformed one throws only when something
  // matches.
  if (!any) return std::string(text_);
  out.append(text_.substr(appendFrom));
  return out;
}

}  // namespace tolvane::platform
