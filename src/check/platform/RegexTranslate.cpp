/*
 * Rewrites a Java regular expression as PCRE2 pattern text that keeps Java's meaning. The bytes
 * are decoded to code points, quoted stretches become plain escapes, and a recursive descent
 * parser then reads the result while it appends to one output string. Character classes take a
 * detour through a small tree, since Java can nest, intersect and negate them, and become text
 * once the class is complete. Flags are tracked while parsing and mostly spelled out in the text
 * where they hold. The parser runs twice, because back references need the total number of groups,
 * which is known only after a full pass.
 */
#include "check/platform/RegexTranslate.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "check/platform/Failure.h"
#include "check/platform/Regex.h"

namespace tolvane::platform::detail {

namespace {

// Lies above the last code point 0x10FFFF, so a comparison with a real character fails at the end
// of the pattern without a separate end check. characterEscape() also returns it for "not such an
// escape".
constexpr char32_t kNone = 0xFFFFFFFF;  // past the end of the pattern

bool isAsciiSpace(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isAsciiAlpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiAlnum(char32_t c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
bool isHexDigit(char32_t c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
int hexValue(char32_t c) {
  if (isAsciiDigit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return static_cast<int>(c - 'A' + 10);
}
bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string hexEscape(char32_t c) {
  static const char* digits = "0123456789abcdef";
  std::string h;
  // The body runs at least once, so that U+0000 gives \x{0} and not empty braces.
  do {
    h.insert(h.begin(), digits[c & 0xF]);
    c >>= 4;
  } while (c != 0);
  return "\\x{" + h + "}";
}

// One code point as a PCRE2 literal, usable inside and outside classes.
std::string literalText(char32_t c) {
  // Letters and digits must go out bare: with a backslash before them they would turn into escapes
  // such as \d or \1.
  if (isAsciiAlnum(c)) return std::string(1, static_cast<char>(c));
  // ASCII punctuation is escaped whether or not it is special, so the caller need not know if it
  // stands inside a class. Space, controls and non-ASCII characters take the hex form below.
  if (c > 0x20 && c < 0x7F) return std::string{'\\', static_cast<char>(c)};
  return hexEscape(c);
}

// A character class as Java composes it: sets, unions, intersections, negations.
struct ClassNode {
  enum class Kind { Set, Not, Union, And };
  Kind kind = Kind::Set;
  std::string body;  // Set: PCRE2 class items; empty matches nothing
  std::vector<ClassNode> kids;

  static ClassNode set(std::string items) {
    ClassNode n;
    n.body = std::move(items);
    return n;
  }
  static ClassNode negate(ClassNode inner) {
    // Two negations cancel out: [^\P{L}] gives the plain set \p{L} again, not a nested look-ahead.
    if (inner.kind == Kind::Not) return std::move(inner.kids.front());
    ClassNode n;
    n.kind = Kind::Not;
    n.kids.push_back(std::move(inner));
    return n;
  }
  // Joins alternatives into the simplest node. The items of plain sets are concatenated into one
  // set, nested unions are flattened, and a real Union node is made only if something else, such
  // as a negation, is left over. Parts that match nothing have an empty body and vanish in the
  // join.
  static ClassNode unite(std::vector<ClassNode> parts) {
    std::string merged;
    std::vector<ClassNode> rest;
    for (auto& part : parts) {
      if (part.kind == Kind::Set) {
        merged += part.body;
      } else if (part.kind == Kind::Union) {
        for (auto& kid : part.kids) rest.push_back(std::move(kid));
      } else {
        rest.push_back(std::move(part));
      }
    }
    if (rest.empty()) return set(std::move(merged));
    if (!merged.empty()) rest.insert(rest.begin(), set(std::move(merged)));
    if (rest.size() == 1) return std::move(rest.front());
    ClassNode n;
    n.kind = Kind::Union;
    n.kids = std::move(rest);
    return n;
  }
  // Needs at least one part; parseClass() checks for that before the call. A single operand is
  // returned as it is, so classes without && get no extra wrapping.
  static ClassNode intersect(std::vector<ClassNode> parts) {
    if (parts.size() == 1) return std::move(parts.front());
    ClassNode n;
    n.kind = Kind::And;
    n.kids = std::move(parts);
    return n;
  }

  // PCRE2 text matching one code point of the class; a single quantifiable unit.
  std::string emit() const {
    switch (kind) {
      case Kind::Set:
        // An empty set cannot be written as [], because a ] right after the bracket would be taken
        // as a member. (?!) fails everywhere, and the group around it lets a quantifier follow.
        return body.empty() ? "(?:(?!))" : "[" + body + "]";
      case Kind::Not: {
        const ClassNode& inner = kids.front();
        // The complement of nothing is every character. [\s\S] says so without depending on the
        // dot-all setting, line ends included.
        if (inner.kind == Kind::Set) return inner.body.empty() ? "[\\s\\S]" : "[^" + inner.body + "]";
        // A union or intersection has no bracket form to negate, so a look-ahead first rules out
        // the inner class and [\s\S] then takes exactly one character.
        return "(?:(?!" + inner.emit() + ")[\\s\\S])";
      }
      case Kind::Union: {
        std::string out = "(?:";
        for (std::size_t k = 0; k < kids.size(); ++k) {
          if (k > 0) out += "|";
          out += kids[k].emit();
        }
        return out + ")";
      }
      case Kind::And: {
        std::string out = "(?:";
        // All operands but the last become look-aheads at the same position, and the last one
        // consumes the character. [a-z&&[^b]] becomes (?:(?=[a-z])[^b]).
        for (std::size_t k = 0; k + 1 < kids.size(); ++k) out += "(?=" + kids[k].emit() + ")";
        return out + kids.back().emit() + ")";
      }
    }
    return "";
  }
};

// A class item for one code point or a range; surrogates never occur in UTF-8 text.
std::string rangeItems(char32_t lo, char32_t hi) {
  // Pulls a bound that falls among the surrogates to the nearest valid code point. A range wholly
  // inside them ends up as 0xE000 to 0xD7FF, is found reversed by the test below and gives no
  // items.
  if (isSurrogate(lo)) lo = 0xE000;
  if (isSurrogate(hi)) hi = 0xD7FF;
  if (lo > hi) return "";
  if (lo == hi) return literalText(lo);
  return literalText(lo) + "-" + literalText(hi);
}

// Strict UTF-8 decoding: any malformed sequence is a syntax failure and is not replaced. For
// example, C3 A9 gives 0xC3 & 0x1F = 3, then (3 << 6) | 0x29 = 0xE9.
std::vector<char32_t> decodePattern(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  auto bad = [] { throw Failure(kPatternSyntax, std::string("malformed UTF-8 in the pattern")); };
  while (i < s.size()) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    // Length 0 marks bytes that cannot start a sequence: the continuation bytes 0x80 to 0xBF, and
    // 0xC0 and 0xC1, which could only begin overlong forms. The length check comes before any
    // following byte is read.
    int len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC2 ? 2 : 0;
    if (len == 0 || b0 > 0xF4 || i + len > s.size()) bad();
    char32_t cp = b0 & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
      auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) bad();
      cp = (cp << 6) | (b & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || isSurrogate(cp)) bad();
    out.push_back(cp);
    i += len;
  }
  return out;
}

// \Q..\E resolved to escaped characters, as Java does before parsing.
std::vector<char32_t> removeQuoting(const std::vector<char32_t>& p) {
  std::size_t n = p.size();
  std::size_t i = 0;
  // Looks for the first \Q. An escape is stepped over as a pair, so in \\Q the second backslash
  // belongs to the first and the Q is an ordinary letter.
  while (i + 1 < n) {
    if (p[i] != '\\') {
      i += 1;
    } else if (p[i + 1] != 'Q') {
      i += 2;
    } else {
      break;
    }
  }
  if (i + 1 >= n) return p;
  std::vector<char32_t> out(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(i));
  i += 2;
  bool inQuote = true;
  bool beginQuote = true;
  while (i < n) {
    char32_t c = p[i++];
    // Letters and non-ASCII characters mean themselves when unescaped, and a backslash could turn
    // a letter into an escape, so they are copied bare in and out of quotes.
    if (c >= 0x80 || isAsciiAlpha(c)) {
      out.push_back(c);
    } else if (isAsciiDigit(c)) {
      if (beginQuote) {
        // A digit right after the quote start must not extend an escape before it.
        out.insert(out.end(), {U'\\', U'x', U'3'});
      }
      // After the inserted \x3 the digit completes a two-digit hex escape: in \1\Q5\E the result
      // is \1\x35, which is group 1 followed by "5" and not a reference \15. Later digits need no
      // such guard, since \x takes just two.
      out.push_back(c);
    } else if (c != '\\') {
      // The backslash also keeps quoted blanks and # literal in comments mode, where
      // skipIgnorable() would otherwise drop them.
      if (inQuote) out.push_back('\\');
      out.push_back(c);
    } else if (inQuote) {
      if (i < n && p[i] == 'E') {
        ++i;
        inQuote = false;
      } else {
        // A backslash in a quote that does not begin \E is itself literal text, so it is written
        // as an escaped backslash.
        out.push_back('\\');
        out.push_back('\\');
      }
    } else {
      if (i < n && p[i] == 'Q') {
        ++i;
        inQuote = true;
        beginQuote = true;
        continue;
      }
      out.push_back(c);
      if (i != n) out.push_back(p[i++]);
    }
    beginQuote = false;
  }
  return out;
}

// One pass over one pattern. i_ only moves forward, apart from a short step back in
// unicodeEscape(), and each parsing method leaves it just behind what it has consumed. An object
// serves a single run(), which moves its output away.
class Translator {
 public:
  Translator(std::vector<char32_t> pattern, unsigned flags, int knownGroups)
      : p_(std::move(pattern)), known_(knownGroups) {
    mode_.i = (flags & Pattern::CASE_INSENSITIVE) != 0;
    mode_.m = (flags & Pattern::MULTILINE) != 0;
    mode_.s = (flags & Pattern::DOTALL) != 0;
  }

  TranslatedRegex run() {
    expr();
    if (!atEnd()) {
      // expr() consumes every | it stops at, so an unread rest begins with a closing parenthesis
      // that no group opened.
      if (cur() == ')') fail("Unmatched closing ')'");
      fail("Unexpected internal error");
    }
    return {std::move(out_), opened_};
  }

 private:
  // The flags in force at the cursor. group() keeps a copy and puts it back at the closing
  // parenthesis, which ends the effect of inline flags there.
  struct Mode {
    bool i = false;  // case-insensitive
    bool m = false;  // multi-line
    bool s = false;  // dot-all
    bool d = false;  // Unix lines
    bool x = false;  // comments
    bool u = false;  // Unicode case folding with i
  };

  // The index counts code points of the pattern after quoting was resolved, so it can differ from
  // the byte offset in the caller's string.
  [[noreturn]] void fail(const std::string& description) const {
    throw Failure(kPatternSyntax, description + " near index " + std::to_string(i_));
  }

  bool atEnd() const { return i_ >= p_.size(); }
  char32_t cur() const { return i_ < p_.size() ? p_[i_] : kNone; }
  char32_t at(std::size_t k) const { return k < p_.size() ? p_[k] : kNone; }

  bool isLineSeparator(char32_t c) const {
    if (mode_.d) return c == '\n';
    return c == '\n' || c == '\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
  }

  // In comments mode, blanks and '#' comments count for nothing.
  void skipIgnorable() {
    if (!mode_.x) return;
    while (!atEnd()) {
      if (isAsciiSpace(cur())) {
        ++i_;
      } else if (cur() == '#') {
        while (!atEnd() && !isLineSeparator(cur())) ++i_;
      } else {
        break;
      }
    }
  }

  void expr() {
    sequence();
    while (cur() == '|') {
      ++i_;
      out_ += "|";
      level_.back().branching = true;
      sequence();
    }
  }

  // Stops in front of |, a closing parenthesis or the end without consuming it; expr() or group()
  // decides what that character means. An empty alternative is therefore valid and writes nothing.
  void sequence() {
    for (;;) {
      skipIgnorable();
      if (atEnd() || cur() == '|' || cur() == ')') return;
      term();
    }
  }

  void term() {
    char32_t c = cur();
    switch (c) {
      case '(': {
        if (!group()) return;  // a flag setting takes no quantifier
        // The group's own flags are undone by now, so whether blanks may stand before the
        // quantifier depends on the mode outside the group.
        skipIgnorable();
        char32_t q = cur();
        if ((q == '?' || q == '*' || q == '+' || q == '{') && closed_.lineBreak && !closed_.branching) {
          // Java repeats such a group without going back into an iteration.
          out_.insert(closed_.contentStart, "(?>");
          // Goes in just before the group's own closing parenthesis, while "(?>" went in right
          // after its opening. The atomic part thus lies inside the group, and a capturing group
          // keeps its number: (\R)+ becomes ((?>...))+. The insertion point lies behind the
          // content start of each enclosing group, so those stored offsets stay valid.
          out_.insert(out_.size() - 1, ")");
        }
        break;
      }
      case '[':
        ++i_;
        out_ += classText(parseClass());
        break;
      case '\\':
        escapeAtom();
        break;
      case '^':
        ++i_;
        out_ += caret();
        break;
      case '$':
        ++i_;
        out_ += dollar(mode_.m);
        break;
      case '.':
        ++i_;
        out_ += dot();
        break;
      case '?':
      case '*':
      case '+':
        ++i_;
        fail(std::string("Dangling meta character '") + static_cast<char>(c) + "'");
      case '{':
        // The cursor stays on the brace so that closure() below parses it: {2} alone becomes
        // (?:){2}.
        out_ += "(?:)";  // Java quantifies an empty atom here
        break;
      default:
        ++i_;
        literal(c);
        break;
    }
    closure();
  }

  // Case-insensitive matching is spelled out here: Java folds ASCII letters only, or
  // by Unicode rules with the u flag.
  void literal(char32_t c) {
    if (isSurrogate(c)) {
      // Valid UTF-8 holds no surrogate, so a lone one can never match; PCRE2 would refuse it as a
      // code point in UTF mode.
      out_ += "(?:(?!))";
    } else if (!mode_.i) {
      out_ += literalText(c);
    } else if (mode_.u) {
      out_ += "(?i:" + literalText(c) + ")";
    } else if (isAsciiAlpha(c)) {
      // Spelling out [kK] instead of switching on (?i) keeps the folding to ASCII. In UTF mode
      // PCRE2 would also let k match the Kelvin sign U+212A.
      out_ += std::string{'[', static_cast<char>(c | 0x20), static_cast<char>(c & ~0x20), ']'};
    } else {
      out_ += literalText(c);
    }
  }

  // A class under the case-insensitive flag: ASCII folding is in its items already.
  std::string classText(const ClassNode& node) const {
    std::string text = node.emit();
    return mode_.i && mode_.u ? "(?i:" + text + ")" : text;
  }

  // The items of a range, with the other case of its ASCII letters when folding.
  std::string rangeWithCase(char32_t lo, char32_t hi) const {
    std::string items = rangeItems(lo, hi);
    // With the u flag the items stay unfolded, and classText() wraps the finished class in
    // (?i:...) instead.
    if (!mode_.i || mode_.u) return items;
    // Cuts the range down to one alphabet and adds that part shifted to the other case. For X-c,
    // the lower-case part a-c adds A-C and the upper-case part X-Z adds x-z. Doing this before any
    // negation makes [^k] exclude both cases.
    auto fold = [&](char32_t from, char32_t to, int shift) {
      char32_t a = std::max(lo, from);
      char32_t b = std::min(hi, to);
      if (a <= b) items += rangeItems(static_cast<char32_t>(static_cast<int>(a) + shift),
                                      static_cast<char32_t>(static_cast<int>(b) + shift));
    };
    fold('a', 'z', -32);
    fold('A', 'Z', 32);
    return items;
  }

  void closure() {
    skipIgnorable();
    char32_t c = cur();
    // Recorded on the level that holds the atom: a group atom has already been popped from level_
    // here. It tells term() that the enclosing group contains a quantifier.
    if (c == '?' || c == '*' || c == '+' || c == '{') level_.back().branching = true;
    if (c == '?' || c == '*' || c == '+') {
      ++i_;
      out_ += static_cast<char>(c);
      quantifierMode();
      return;
    }
    if (c != '{') return;
    ++i_;
    // Java takes an unescaped { as the start of a count, so "a{" is an error here, where PCRE2
    // would read a literal brace.
    if (!isAsciiDigit(cur())) fail("Illegal repetition");
    auto number = [this]() {
      std::int64_t v = 0;
      while (isAsciiDigit(cur())) {
        v = v * 10 + (cur() - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however many digits follow.
        if (v > INT32_MAX) fail("Illegal repetition range");
        ++i_;
      }
      return v;
    };
    std::int64_t cmin = number();
    std::int64_t cmax = cmin;
    bool unbounded = false;
    if (cur() == ',') {
      ++i_;
      if (cur() == '}') {
        unbounded = true;
      } else {
        cmax = number();
      }
    }
    if (cur() != '}') fail("Unclosed counted closure");
    if (!unbounded && cmax < cmin) fail("Illegal repetition range");
    ++i_;
    // Writes the count in its shortest form: {3,3} and {3} both give {3}, {2,} stays open and
    // {2,5} is kept.
    out_ += "{" + std::to_string(cmin);
    if (unbounded) {
      out_ += ",";
    } else if (cmax != cmin) {
      out_ += "," + std::to_string(cmax);
    }
    out_ += "}";
    quantifierMode();
  }

  // Takes the optional ? for lazy or + for possessive. In comments mode it may stand apart from
  // the quantifier, and "a+ ?" comes out joined as "a+?".
  void quantifierMode() {
    skipIgnorable();
    if (cur() == '?' || cur() == '+') {
      out_ += static_cast<char>(cur());
      ++i_;
    }
  }

  std::string caret() const {
    // The group around the anchor gives a following quantifier something it can repeat.
    if (!mode_.m) return "(?:^)";
    if (mode_.d) return "(?:(?!\\z)(?:\\A|(?<=\\n)))";
    // A line starts at the start of the text or after a line end, but never at the very end of the
    // text, so an empty text has no match here. The \r case refuses a following \n, which keeps ^
    // from matching inside CR LF.
    return "(?:(?!\\z)(?:\\A|(?<=[\\n\\x{85}\\x{2028}\\x{2029}])|(?<=\\r)(?!\\n)))";
  }

  // Also serves \Z, which passes false whatever the multi-line flag says.
  std::string dollar(bool multiline) const {
    if (mode_.d) return multiline ? "(?:\\z|(?=\\n))" : "(?:\\z|(?=\\n\\z))";
    if (multiline) return "(?:\\z|(?=[\\r\\x{85}\\x{2028}\\x{2029}])|(?<!\\r)(?=\\n))";
    // Matches at the end of the text or before one final line end. In "a\r\n" it holds at offsets
    // 1 and 3; offset 2 is ruled out by (?<!\r), since CR LF counts as one line end.
    return "(?:\\z|(?=\\r\\n\\z)|(?=[\\r\\x{85}\\x{2028}\\x{2029}]\\z)|(?<!\\r)(?=\\n\\z))";
  }

  std::string dot() const {
    if (mode_.s) return ".";  // compiled with PCRE2_DOTALL
    if (mode_.d) return "[^\\n]";
    return "[^\\n\\r\\x{85}\\x{2028}\\x{2029}]";
  }

  // Returns false for a flag setting "(?i)", which stays in force to the end of
  // the enclosing group.
  bool group() {
    // Taken before inline flags are read, so (?i:...) restores the outer setting at its end. The
    // early return for (?i) skips the restoring on purpose.
    Mode saved = mode_;
    int savedBehind = lookbehind_;
    bool behind = false;
    bool ahead = false;
    ++i_;
    if (cur() == '?') {
      ++i_;
      char32_t c = cur();
      switch (c) {
        case ':':
          ++i_;
          out_ += "(?:";
          break;
        case '=':
        case '!':
          ++i_;
          out_ += c == '=' ? "(?=" : "(?!";
          ahead = true;
          break;
        case '>':
          ++i_;
          out_ += "(?>";
          break;
        case '<': {
          ++i_;
          char32_t k = cur();
          if (k == '=' || k == '!') {
            ++i_;
            out_ += k == '=' ? "(?<=" : "(?<!";
            behind = true;
            break;
          }
          std::string name = groupName();
          if (std::find(names_.begin(), names_.end(), name) != names_.end()) {
            fail("Named capturing group <" + name + "> is already defined");
          }
          // Registered before the group's content is parsed, so \k inside the group itself already
          // finds the name. Named groups take part in the numbering as well.
          names_.push_back(name);
          ++opened_;
          out_ += "(?<" + name + ">";
          break;
        }
        case '$':
        case '@':
          fail("Unknown group type");
        default: {
          parseFlags();
          if (cur() == ')') {
            ++i_;
            return false;
          }
          if (cur() != ':') fail("Unknown inline modifier");
          ++i_;
          out_ += "(?:";
          break;
        }
      }
    } else {
      ++opened_;
      out_ += "(";
    }
    level_.push_back({});
    level_.back().contentStart = out_.size();
    // Only what a look-behind itself matches needs a bounded length.
    lookbehind_ = ahead ? 0 : lookbehind_ + (behind ? 1 : 0);
    expr();
    lookbehind_ = savedBehind;
    if (cur() != ')') fail("Unclosed group");
    ++i_;
    out_ += ")";
    mode_ = saved;
    // term() reads this copy to decide on an atomic wrapping after the level is gone. The two
    // marks are passed up as well, so a group knows of a \R or a quantifier at any depth inside
    // it.
    closed_ = level_.back();
    level_.pop_back();
    level_.back().lineBreak |= closed_.lineBreak;
    level_.back().branching |= closed_.branching;
    return true;
  }

  void parseFlags() {
    bool on = true;
    for (;;) {
      char32_t c = cur();
      switch (c) {
        case 'i':
          mode_.i = on;
          break;
        case 'm':
          mode_.m = on;
          break;
        case 's':
          mode_.s = on;
          break;
        case 'd':
          mode_.d = on;
          break;
        case 'x':
          mode_.x = on;
          break;
        case 'u':
          mode_.u = on;
          break;
        case 'U':
          fail("Unsupported inline modifier 'U' (Unicode character classes)");
        case 'c':
          fail("Unsupported inline modifier 'c' (canonical equivalence)");
        case '-':
          // A second minus is not consumed; group() then finds neither : nor a closing parenthesis
          // and fails. In (?i-s:...) the one minus turns i on and s off.
          if (!on) return;
          on = false;
          break;
        default:
          return;
      }
      ++i_;
    }
  }

  std::string groupName() {
    std::string name;
    if (!isAsciiAlpha(cur())) fail("capturing group name does not start with a Latin letter");
    while (isAsciiAlnum(cur())) {
      name.push_back(static_cast<char>(cur()));
      ++i_;
    }
    if (cur() != '>') fail("named capturing group is missing trailing '>'");
    ++i_;
    return name;
  }

  char32_t octal() {
    auto isOct = [](char32_t c) { return c >= '0' && c <= '7'; };
    char32_t n = cur();
    if (!isOct(n)) fail("Illegal octal escape sequence");
    ++i_;
    char32_t m = cur();
    if (!isOct(m)) return n - '0';
    ++i_;
    char32_t o = cur();
    // A third digit is taken only after a first digit of 0 to 3, which caps the value at 0377 =
    // 255. \0477 is therefore 047 = 39 followed by the literal "7".
    if (isOct(o) && n <= '3') {
      ++i_;
      return (n - '0') * 64 + (m - '0') * 8 + (o - '0');
    }
    return (n - '0') * 8 + (m - '0');
  }

  // Accepts exactly two digits, or any number in braces up to 0x10FFFF. The limit is tested per
  // digit, so the shift cannot overflow.
  char32_t hexadecimal() {
    char32_t n = cur();
    if (isHexDigit(n)) {
      ++i_;
      char32_t m = cur();
      if (isHexDigit(m)) {
        ++i_;
        return static_cast<char32_t>(hexValue(n) * 16 + hexValue(m));
      }
    } else if (n == '{' && isHexDigit(at(i_ + 1))) {
      ++i_;
      std::uint32_t v = 0;
      while (isHexDigit(cur())) {
        v = (v << 4) + static_cast<std::uint32_t>(hexValue(cur()));
        if (v > 0x10FFFF) fail("Hexadecimal codepoint is too big");
        ++i_;
      }
      if (cur() != '}') fail("Unclosed hexadecimal escape sequence");
      ++i_;
      return v;
    }
    fail("Illegal hexadecimal escape sequence");
  }

  char32_t fourHex() {
    char32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      if (!isHexDigit(cur())) fail("Illegal Unicode escape sequence");
      v = (v << 4) + static_cast<char32_t>(hexValue(cur()));
      ++i_;
    }
    return v;
  }

  char32_t unicodeEscape() {
    char32_t n = fourHex();
    if (n >= 0xD800 && n <= 0xDBFF && cur() == '\\' && at(i_ + 1) == 'u') {
      std::size_t back = i_;
      i_ += 2;
      bool ok = true;
      // Looks ahead before fourHex() is called, because that would throw on a bad digit while it
      // is still open whether a pair is present.
      for (int k = 0; k < 4; ++k) ok = ok && isHexDigit(at(i_ + k));
      if (ok) {
        char32_t low = fourHex();
        if (low >= 0xDC00 && low <= 0xDFFF) return 0x10000 + ((n - 0xD800) << 10) + (low - 0xDC00);
      }
      // Not a pair: the second escape is left to be read on its own, and the high surrogate is
      // returned alone.
      i_ = back;
    }
    return n;
  }

  // Escapes that stand for one character, shared by atoms and classes; kNone when
  // the letter is none of them.
  char32_t characterEscape(char32_t c) {
    switch (c) {
      case '0':
        return octal();
      case 'a':
        return 0x07;
      case 'e':
        return 0x1B;
      case 'f':
        return 0x0C;
      case 'n':
        return '\n';
      case 'r':
        return '\r';
      case 't':
        return '\t';
      case 'c':
        if (atEnd()) fail("Illegal control escape sequence");
        // Flips one bit and does not change case first: \cA is 0x41 ^ 0x40 = 1, while \ca is 0x61
        // ^ 0x40 = 0x21, an exclamation mark.
        return p_[i_++] ^ 64;
      case 'x':
        return hexadecimal();
      case 'u':
        return unicodeEscape();
      default:
        return kNone;
    }
  }

  void escapeAtom() {
    ++i_;
    if (atEnd()) fail("Unexpected internal error");
    char32_t c = p_[i_++];
    switch (c) {
      case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
        backReference(static_cast<int>(c - '0'));
        return;
      case 'A':
        out_ += "(?:\\A)";
        return;
      case 'B':
        out_ += "(?:\\B)";
        return;
      case 'b':
        if (cur() == '{') fail("Unsupported escape \\b{g} (grapheme boundary)");
        out_ += "(?:\\b)";
        return;
      case 'G':
        out_ += "(?:\\G)";
        return;
      case 'Z':
        out_ += dollar(false);
        return;
      case 'z':
        out_ += "(?:\\z)";
        return;
      case 'd': case 'D': case 's': case 'S': case 'w': case 'W':
      case 'h': case 'H': case 'v': case 'V':
        out_ += "\\";
        out_ += static_cast<char>(c);
        return;
      case 'R': {
        // Java repeats a line break without going back into it: CR LF stays one.
        skipIgnorable();
        char32_t q = cur();
        bool repeated = q == '?' || q == '*' || q == '+' || q == '{';
        out_ += repeated ? "(?>" : "(?:";
        level_.back().lineBreak = true;
        // CR LF is listed first so that the pair is taken as one break before the single
        // characters are tried.
        out_ += "\\r\\n|[\\n\\x{b}\\f\\r\\x{85}\\x{2028}\\x{2029}])";
        return;
      }
      case 'X':
        out_ += "\\X";
        return;
      case 'k': {
        if (cur() != '<') fail("\\k is not followed by '<' for named capturing group");
        if (lookbehind_ > 0) fail("Look-behind group does not have an obvious maximum length");
        ++i_;
        std::string name = groupName();
        // Only names met so far count, so a named reference must stand behind the start of its
        // group. Numbered references are more lenient.
        if (std::find(names_.begin(), names_.end(), name) == names_.end()) {
          fail("named capturing group <" + name + "> does not exist");
        }
        out_ += mode_.i ? "(?i:\\k<" + name + ">)" : "\\k<" + name + ">";
        return;
      }
      case 'p':
      case 'P':
        out_ += classText(property(c == 'P'));
        return;
      case 'N':
        fail("Unsupported escape \\N{name}");
      default:
        break;
    }
    char32_t ch = characterEscape(c);
    if (ch != kNone) {
      literal(ch);
      return;
    }
    // Whatever letter is left has no meaning as an escape and is an error; punctuation after a
    // backslash stands for itself.
    if (isAsciiAlpha(c)) fail("Illegal/unsupported escape sequence");
    literal(c);
  }

  void backReference(int refNum) {
    if (lookbehind_ > 0) fail("Look-behind group does not have an obvious maximum length");
    while (isAsciiDigit(cur())) {
      int next = refNum * 10 + static_cast<int>(cur() - '0');
      // Another digit joins the number only if that many groups are open or closed by now. With
      // one group, \11 means group 1 followed by the literal "1".
      if (opened_ < next) break;
      refNum = next;
      ++i_;
    }
    // Skipped in the counting pass, where known_ is -1 and the text is thrown away.
    if (known_ >= 0 && refNum > known_) {
      out_ += "(?:(?!))";  // Java compiles it; it never matches
      return;
    }
    // The braces keep a literal digit after the reference from being read as part of its number.
    std::string ref = "\\g{" + std::to_string(refNum) + "}";
    out_ += mode_.i ? "(?i:" + ref + ")" : ref;
  }

  // Called with the cursor just behind the opening bracket, and again for each nested class. The
  // items between two && form one operand, and the operands are intersected at the end.
  ClassNode parseClass() {
    bool negated = false;
    if (cur() == '^') {
      negated = true;
      ++i_;
    }
    std::vector<ClassNode> operands;
    std::vector<ClassNode> current;
    bool any = false;
    for (;;) {
      skipIgnorable();
      if (atEnd()) fail("Unclosed character class");
      char32_t c = cur();
      if (c == '[') {
        ++i_;
        current.push_back(parseClass());
        any = true;
        continue;
      }
      if (c == '&' && at(i_ + 1) == '&') {
        i_ += 2;
        // An empty side of && is dropped, so [a&&] is the same as [a].
        if (!current.empty()) operands.push_back(ClassNode::unite(std::move(current)));
        current.clear();
        continue;
      }
      // A closing bracket counts as a member until something has been read: []a] holds ] and a.
      if (c == ']' && any) {
        ++i_;
        break;
      }
      current.push_back(classItem());
      any = true;
    }
    if (!current.empty()) operands.push_back(ClassNode::unite(std::move(current)));
    if (operands.empty()) fail("Bad class syntax");
    ClassNode node = ClassNode::intersect(std::move(operands));
    // The leading ^ covers the whole class with all its && operands, not just the first one.
    return negated ? ClassNode::negate(std::move(node)) : node;
  }

  ClassNode classItem() {
    char32_t ch;
    if (cur() == '\\') {
      char32_t e = at(i_ + 1);
      if (e == 'p' || e == 'P') {
        i_ += 2;
        return property(e == 'P');
      }
      // In a class \v is the set of vertical white space, unless a minus follows; then it is the
      // single character 0x0B, as in [\v-\x10].
      bool startsRange = at(i_ + 2) == '-';
      i_ += 1;
      if (atEnd()) fail("Unexpected internal error");
      char32_t c = p_[i_++];
      switch (c) {
        case 'd': case 'D': case 's': case 'S': case 'w': case 'W': case 'h': case 'H': case 'V':
          // Returns without looking for a range, so the minus in [\w-z] is read next as a member
          // of its own.
          return ClassNode::set(std::string{'\\', static_cast<char>(c)});
        case 'v':
          if (!startsRange) return ClassNode::set("\\v");
          ch = 0x0B;
          break;
        case 'N':
          fail("Unsupported escape \\N{name}");
        default:
          ch = characterEscape(c);
          if (ch == kNone) {
            if (isAsciiAlpha(c) || isAsciiDigit(c)) fail("Illegal/unsupported escape sequence");
            ch = c;
          }
          break;
      }
    } else {
      ch = p_[i_++];
    }
    skipIgnorable();
    if (cur() == '-') {
      char32_t endRange = at(i_ + 1);
      // A minus before a bracket is literal: [a-] holds a and the minus, and in [a-[b]] a nested
      // class follows.
      if (endRange != '[' && endRange != ']') {
        ++i_;
        skipIgnorable();
        char32_t m;
        if (atEnd()) fail("Illegal character range");
        if (cur() == '\\') {
          ++i_;
          if (atEnd()) fail("Illegal character range");
          char32_t c = p_[i_++];
          m = c == 'v' ? 0x0B : characterEscape(c);
          if (m == kNone) {
            if (isAsciiAlpha(c) || isAsciiDigit(c)) fail("Illegal character range");
            m = c;
          }
        } else {
          m = p_[i_++];
        }
        if (m < ch) fail("Illegal character range");
        return ClassNode::set(rangeWithCase(ch, m));
      }
    }
    // A single character goes through the range code too, which gives it the other case when
    // folding is on.
    return ClassNode::set(rangeWithCase(ch, ch));
  }

  ClassNode property(bool complement) {
    std::string name;
    if (cur() == '{') {
      ++i_;
      std::size_t start = i_;
      while (!atEnd() && cur() != '}') ++i_;
      if (atEnd()) fail("Unclosed character family");
      if (i_ == start) fail("Empty character family");
      for (std::size_t k = start; k < i_; ++k) {
        if (p_[k] >= 0x80) fail("Unknown character property name");
        name.push_back(static_cast<char>(p_[k]));
      }
      ++i_;
    } else {
      if (atEnd() || cur() >= 0x80) fail("Unknown character property name");
      name.push_back(static_cast<char>(p_[i_++]));
    }
    ClassNode node = propertyClass(name);
    // Because negations cancel, \P{IsAssigned} becomes the plain set \p{Cn}.
    return complement ? ClassNode::negate(std::move(node)) : node;
  }

  // Lu, Ll and Lt stand for all three under the case-insensitive flag, as in Java.
  ClassNode letterCategory(const std::string& plain) const {
    return ClassNode::set(mode_.i ? "\\p{Lu}\\p{Ll}\\p{Lt}" : plain);
  }

  // With the i flag, lower, upper and title case each accept all three, as a property has no
  // letters that rangeWithCase() could fold.
  ClassNode caseProperty(const std::string& plain) const {
    return ClassNode::set(mode_.i ? "\\p{Lowercase}\\p{Uppercase}\\p{Lt}" : plain);
  }

  ClassNode whiteSpace() const { return ClassNode::set("\\p{Zs}\\p{Zl}\\p{Zp}\\x{9}-\\x{d}\\x{85}"); }
  ClassNode hexDigit() const {
    return ClassNode::set("\\p{Nd}0-9A-Fa-f\\x{ff10}-\\x{ff19}\\x{ff21}-\\x{ff26}\\x{ff41}-\\x{ff46}");
  }
  ClassNode graph() const {
    return ClassNode::negate(ClassNode::set("\\p{Zs}\\p{Zl}\\p{Zp}\\p{Cc}\\p{Cs}\\p{Cn}"));
  }

  // \p{IsName}: binary properties and the Unicode forms of the POSIX names.
  bool unicodeProperty(std::string upper, ClassNode& out) const {
    if (upper == "ALPHABETIC" || upper == "ALPHA") {
      out = ClassNode::set("\\p{Alphabetic}");
    } else if (upper == "ASSIGNED") {
      out = ClassNode::negate(ClassNode::set("\\p{Cn}"));
    } else if (upper == "CONTROL" || upper == "CNTRL") {
      out = ClassNode::set("\\p{Cc}");
    } else if (upper == "HEXDIGIT" || upper == "HEX_DIGIT" || upper == "XDIGIT") {
      out = hexDigit();
    } else if (upper == "IDEOGRAPHIC") {
      out = ClassNode::set("\\p{Ideographic}");
    } else if (upper == "JOINCONTROL" || upper == "JOIN_CONTROL") {
      out = ClassNode::set("\\x{200c}\\x{200d}");
    } else if (upper == "LETTER") {
      out = ClassNode::set("\\p{L}");
    } else if (upper == "LOWERCASE" || upper == "LOWER") {
      out = caseProperty("\\p{Lowercase}");
    } else if (upper == "UPPERCASE" || upper == "UPPER") {
      out = caseProperty("\\p{Uppercase}");
    } else if (upper == "TITLECASE") {
      out = caseProperty("\\p{Lt}");
    } else if (upper == "NONCHARACTERCODEPOINT" || upper == "NONCHARACTER_CODE_POINT") {
      out = ClassNode::set("\\p{Noncharacter_Code_Point}");
    } else if (upper == "PUNCTUATION" || upper == "PUNCT") {
      out = ClassNode::set("\\p{P}");
    } else if (upper == "WHITESPACE" || upper == "WHITE_SPACE" || upper == "SPACE") {
      out = whiteSpace();
    } else if (upper == "WORD") {
      out = ClassNode::set("\\p{Alphabetic}\\p{M}\\p{Nd}\\p{Pc}\\x{200c}\\x{200d}");
    } else if (upper == "ALNUM") {
      out = ClassNode::set("\\p{Alphabetic}\\p{Nd}");
    } else if (upper == "DIGIT") {
      out = ClassNode::set("\\p{Nd}");
    } else if (upper == "BLANK") {
      out = ClassNode::set("\\p{Zs}\\x{9}");
    } else if (upper == "GRAPH") {
      out = graph();
    } else if (upper == "PRINT") {
      // PRINT is graph plus blanks, minus control characters. The tab comes in with the blanks and
      // is removed again, since it is a control character.
      std::vector<ClassNode> parts;
      parts.push_back(graph());
      parts.push_back(ClassNode::set("\\p{Zs}\\x{9}"));
      std::vector<ClassNode> both;
      both.push_back(ClassNode::unite(std::move(parts)));
      both.push_back(ClassNode::negate(ClassNode::set("\\p{Cc}")));
      out = ClassNode::intersect(std::move(both));
    } else {
      return false;
    }
    return true;
  }

  // General categories, their unions and the ASCII POSIX names.
  bool categoryProperty(const std::string& name, ClassNode& out) const {
    // Names are compared with their exact case here, unlike those of unicodeProperty(), which
    // arrive in upper case. Lu, Ll and Lt are left out of the table because they depend on the i
    // flag.
    static const char* const categories[] = {
        "Cn", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No", "Zs", "Zl", "Zp", "Cc", "Cf", "Co",
        "Cs", "Pd", "Ps", "Pe", "Pc", "Po", "Sm", "Sc", "Sk", "So", "Pi", "Pf", "L",  "M",  "N",
        "Z",  "C",  "P",  "S"};
    for (const char* category : categories) {
      if (name == category) {
        out = ClassNode::set("\\p{" + name + "}");
        return true;
      }
    }
    if (name == "Lu" || name == "Ll" || name == "Lt") {
      out = letterCategory("\\p{" + name + "}");
    } else if (name == "LC") {
      out = ClassNode::set("\\p{Lu}\\p{Ll}\\p{Lt}");
    } else if (name == "LD") {
      out = ClassNode::set("\\p{L}\\p{Nd}");
    } else if (name == "L1") {
      out = ClassNode::set("\\x{0}-\\x{ff}");
    } else if (name == "all") {
      out = ClassNode::set("\\s\\S");
    } else if (name == "ASCII") {
      out = ClassNode::set("\\x{0}-\\x{7f}");
    } else if (name == "Alnum") {
      out = ClassNode::set("0-9A-Za-z");
    } else if (name == "Alpha") {
      out = ClassNode::set("A-Za-z");
    } else if (name == "Blank") {
      out = ClassNode::set("\\x{20}\\x{9}");
    } else if (name == "Cntrl") {
      out = ClassNode::set("\\x{0}-\\x{1f}\\x{7f}");
    } else if (name == "Digit") {
      out = ClassNode::set("0-9");
    } else if (name == "Graph") {
      out = ClassNode::set("\\x{21}-\\x{7e}");
    } else if (name == "Lower") {
      // These items bypass rangeWithCase(), so the folding has to be done here.
      out = ClassNode::set(mode_.i ? "A-Za-z" : "a-z");
    } else if (name == "Print") {
      out = ClassNode::set("\\x{20}-\\x{7e}");
    } else if (name == "Punct") {
      out = ClassNode::set("\\x{21}-\\x{2f}\\x{3a}-\\x{40}\\x{5b}-\\x{60}\\x{7b}-\\x{7e}");
    } else if (name == "Space") {
      out = ClassNode::set("\\x{9}-\\x{d}\\x{20}");
    } else if (name == "Upper") {
      out = ClassNode::set(mode_.i ? "A-Za-z" : "A-Z");
    } else if (name == "XDigit") {
      out = ClassNode::set("0-9A-Fa-f");
    } else {
      return false;
    }
    return true;
  }

  // The name is copied into the output between braces; limiting its characters keeps it from
  // closing them early and adding pattern text of its own.
  static bool scriptName(const std::string& name) {
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
      return isAsciiAlnum(static_cast<unsigned char>(c)) || c == '_' || c == ' ' || c == '-';
    });
  }

  ClassNode script(const std::string& name) const {
    if (!scriptName(name)) fail("Unknown character script name {" + name + "}");
    return ClassNode::set("\\p{sc:" + name + "}");
  }

  ClassNode propertyClass(const std::string& name) const {
    auto toUpper = [](std::string s) {
      for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      }
      return s;
    };
    auto toLower = [](std::string s) {
      for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      return s;
    };
    ClassNode out;
    auto eq = name.find('=');
    if (eq != std::string::npos) {
      // Only the key ignores case. A general category keeps the case it was written in, so gc=Lu
      // is found and gc=lu ends in the failure below.
      std::string key = toLower(name.substr(0, eq));
      std::string value = name.substr(eq + 1);
      if (key == "sc" || key == "script") return script(value);
      if ((key == "gc" || key == "general_category") && categoryProperty(value, out)) return out;
      if (key == "blk" || key == "block") fail("Unsupported Unicode block property {" + name + "}");
      fail("Unknown Unicode property {name=<" + key + ">, value=<" + value + ">}");
    }
    if (name.rfind("In", 0) == 0) fail("Unsupported Unicode block property {" + name + "}");
    if (name.rfind("Is", 0) == 0) {
      std::string shortName = name.substr(2);
      // The order decides between equal names: IsDigit is found here and means \p{Nd}, while plain
      // \p{Digit} below is 0-9. A name that is neither a property nor a category, such as IsLatin,
      // is taken as a script.
      if (unicodeProperty(toUpper(shortName), out)) return out;
      if (categoryProperty(shortName, out)) return out;
      return script(shortName);
    }
    if (categoryProperty(name, out)) return out;
    fail("Unknown character property name {" + name + "}");
  }

  // What a group holds, as far as Java's repetition of it depends on it.
  struct Level {
    bool lineBreak = false;  // a \R
    bool branching = false;  // alternation or a quantifier
    std::size_t contentStart = 0;  // in out_
  };

  std::vector<char32_t> p_;
  std::size_t i_ = 0;
  Mode mode_;
  // One entry per open group, above a bottom entry for the pattern itself, so back() is valid
  // outside of groups too.
  std::vector<Level> level_{Level{}};
  Level closed_;
  // Number of look-behinds around the cursor, set back to 0 inside a look-ahead. Back references
  // are refused while it is above zero.
  int lookbehind_ = 0;
  // Capturing groups opened so far, which is also the number of the latest one.
  int opened_ = 0;
  // Total number of groups in the pattern, or -1 while it is still being counted.
  int known_;
  std::vector<std::string> names_;
  std::string out_;
};

}  // namespace

TranslatedRegex translateJavaRegex(std::string_view javaRegex, unsigned flags) {
  std::vector<char32_t> pattern = removeQuoting(decodePattern(javaRegex));
  // A first pass counts the groups: Java accepts references to groups that do not exist.
  int groups = Translator(pattern, flags, -1).run().groupCount;
  // Both passes parse the same input, so a syntax error already surfaces in the first. The first
  // pass worked on a copy, which is why the pattern can be moved here.
  return Translator(std::move(pattern), flags, groups).run();
}

}  // namespace tolvane::platform::detail
