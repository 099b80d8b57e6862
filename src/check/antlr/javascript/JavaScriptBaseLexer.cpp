#include "check/antlr/javascript/JavaScriptBaseLexer.h"

#include "JavaScriptLexer.h"

namespace tolvane::check::antlr::javascript {

namespace {

// The scans' results besides a position: the input ended, or a string or regular
// expression met a line break.
constexpr std::size_t kEnd = static_cast<std::size_t>(-1);
constexpr std::size_t kBroken = static_cast<std::size_t>(-2);
bool failed(std::size_t at) { return at >= kBroken; }

// Reads the input by absolute index, whatever the stream's position; EOF past either end.
class Units {
 public:
  explicit Units(antlr4::CharStream* input) : input_(input), at_(input->index()) {}
  std::size_t operator[](std::size_t index) const {
    auto offset = static_cast<ssize_t>(index) - static_cast<ssize_t>(at_) + 1;
    return input_->LA(offset <= 0 ? offset - 1 : offset);
  }

 private:
  antlr4::CharStream* input_;
  std::size_t at_;
};

bool isLineBreak(std::size_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

std::size_t scanCode(const Units& units, std::size_t at);

// From just after an opening backtick to the closing one.
std::size_t scanTemplate(const Units& units, std::size_t at) {
  for (;;) {
    std::size_t c = units[at];
    if (c == antlr4::Token::EOF) return kEnd;
    if (c == '\\') {
      at += 2;
    } else if (c == '`') {
      return at;
    } else if (c == '$' && units[at + 1] == '{') {
      at = scanCode(units, at + 2);
      if (failed(at)) return at;
    } else {
      ++at;
    }
  }
}

// A quoted string or a regular expression from its opening character to just past its
// closing one.
std::size_t scanQuoted(const Units& units, std::size_t at, std::size_t quote, bool regex) {
  bool inClass = false;
  for (++at;; ++at) {
    std::size_t c = units[at];
    if (c == antlr4::Token::EOF) return kEnd;
    if (isLineBreak(c)) return kBroken;
    if (c == '\\') {
      ++at;
    } else if (regex && c == '[') {
      inClass = true;
    } else if (regex && c == ']') {
      inClass = false;
    } else if (c == quote && !inClass) {
      return at + 1;
    }
  }
}

// The code of a substitution, from just after its "${" to just past its closing brace:
// braces nest, and strings, templates, comments and regular expressions may hold braces
// and backticks of their own.
std::size_t scanCode(const Units& units, std::size_t at) {
  std::size_t depth = 0;
  // The last character that was no blank: after a value a slash divides.
  std::size_t last = '{';
  for (;;) {
    std::size_t c = units[at];
    if (c == antlr4::Token::EOF) return kEnd;
    if (c == '\'' || c == '"') {
      at = scanQuoted(units, at, c, false);
      if (failed(at)) return at;
      last = 'a';
    } else if (c == '`') {
      at = scanTemplate(units, at + 1);
      if (failed(at)) return at;
      ++at;
      last = 'a';
    } else if (c == '{') {
      ++depth;
      ++at;
      last = c;
    } else if (c == '}') {
      if (depth == 0) return at + 1;
      --depth;
      ++at;
      last = c;
    } else if (c == '/' && units[at + 1] == '/') {
      while (units[at] != antlr4::Token::EOF && !isLineBreak(units[at])) ++at;
    } else if (c == '/' && units[at + 1] == '*') {
      at += 2;
      while (!(units[at] == '*' && units[at + 1] == '/')) {
        if (units[at] == antlr4::Token::EOF) return kEnd;
        ++at;
      }
      at += 2;
    } else if (c == '/' && !(last == ')' || last == ']' || last == '}' || last == 'a')) {
      at = scanQuoted(units, at, '/', true);
      if (failed(at)) return at;
      last = 'a';
    } else {
      bool word = c == '_' || c == '$' || c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
      if (c != ' ' && c != '\t' && !isLineBreak(c)) last = word ? 'a' : c;
      ++at;
    }
  }
}

}  // namespace

JavaScriptBaseLexer::JavaScriptBaseLexer(antlr4::CharStream* input) : antlr4::Lexer(input) {}

std::unique_ptr<antlr4::Token> JavaScriptBaseLexer::nextToken() {
  std::unique_ptr<antlr4::Token> token = antlr4::Lexer::nextToken();
  if (token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) {
    hasLastToken_ = true;
    lastTokenType_ = token->getType();
  }
  return token;
}

bool JavaScriptBaseLexer::IsStartOfFile() const { return !hasLastToken_; }

bool JavaScriptBaseLexer::IsRegexPossible() const {
  if (!hasLastToken_) return true;
  switch (lastTokenType_) {
    // After a value a slash divides.
    case JavaScriptLexer::Identifier:
    case JavaScriptLexer::NullLiteral:
    case JavaScriptLexer::BooleanLiteral:
    case JavaScriptLexer::This:
    case JavaScriptLexer::CloseBracket:
    case JavaScriptLexer::CloseParen:
    case JavaScriptLexer::OctalIntegerLiteral:
    case JavaScriptLexer::DecimalLiteral:
    case JavaScriptLexer::HexIntegerLiteral:
    case JavaScriptLexer::StringLiteral:
    case JavaScriptLexer::PlusPlus:
    case JavaScriptLexer::MinusMinus:
      return false;
    default:
      return true;
  }
}

bool JavaScriptBaseLexer::IsStrictMode() const { return useStrictCurrent_; }

void JavaScriptBaseLexer::ProcessOpenBrace() {
  useStrictCurrent_ = (!scopeStrictModes_.empty() && scopeStrictModes_.back()) ? true : useStrictDefault_;
  scopeStrictModes_.push_back(useStrictCurrent_);
}

void JavaScriptBaseLexer::ProcessCloseBrace() {
  if (scopeStrictModes_.empty()) {
    useStrictCurrent_ = useStrictDefault_;
    return;
  }
  // The closed scope's mode stays in force until the next brace.
  useStrictCurrent_ = scopeStrictModes_.back();
  scopeStrictModes_.pop_back();
}

void JavaScriptBaseLexer::ProcessStringLiteral() {
  if (hasLastToken_ && lastTokenType_ != JavaScriptLexer::OpenBrace) return;
  std::string text = getText();
  if (text != "\"use strict\"" && text != "'use strict'") return;
  if (!scopeStrictModes_.empty()) scopeStrictModes_.pop_back();
  useStrictCurrent_ = true;
  scopeStrictModes_.push_back(true);
}

void JavaScriptBaseLexer::ProcessTemplateStringLiteral() {
  if (unclosedTemplate_) return;
  Units units(_input);
  std::size_t end = scanTemplate(units, tokenStartCharIndex + 1);
  if (failed(end)) {
    unclosedTemplate_ = end == kEnd;
    return;
  }
  // The rule's token ends just before the current index.
  if (end < _input->index()) return;
  auto* interpreter = getInterpreter<antlr4::atn::LexerATNSimulator>();
  while (_input->index() <= end) interpreter->consume(_input);
}

}  // namespace tolvane::check::antlr::javascript
