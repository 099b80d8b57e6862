#include "check/antlr/python/Python3LexerBase.h"

#include <utility>

#include "Python3Lexer.h"

namespace tolvane::check::antlr::python {

Python3LexerBase::Python3LexerBase(antlr4::CharStream* input) : antlr4::Lexer(input) {}

std::unique_ptr<antlr4::Token> Python3LexerBase::nextToken() {
  if (_input->LA(1) == antlr4::Token::EOF && !indents.empty()) {
    // A skipped match at the end (trailing blanks, a final comment) has queued the
    // runtime's EOF already; it must not come before the closing tokens.
    std::erase_if(tokens, [](const std::unique_ptr<antlr4::Token>& t) { return t->getType() == antlr4::Token::EOF; });
    emit(commonToken(Python3Lexer::NEWLINE, "\n"));
    while (!indents.empty()) {
      emit(createDedent());
      indents.pop_back();
    }
    emit(commonToken(antlr4::Token::EOF, "<EOF>"));
  }
  std::unique_ptr<antlr4::Token> next = antlr4::Lexer::nextToken();
  if (next->getChannel() == antlr4::Token::DEFAULT_CHANNEL) lastToken = LastToken{next->getLine()};
  if (tokens.empty()) return next;
  std::unique_ptr<antlr4::Token> front = std::move(tokens.front());
  tokens.pop_front();
  return front;
}

void Python3LexerBase::emit(std::unique_ptr<antlr4::Token> token) {
  tokens.push_back(std::make_unique<antlr4::CommonToken>(token.get()));
  antlr4::Lexer::emit(std::move(token));
}

std::unique_ptr<antlr4::Token> Python3LexerBase::commonToken(std::size_t type, const std::string& text) {
  std::size_t stop = getCharIndex() - 1;
  std::size_t start = stop;
  if (!text.empty()) {
    // Index counts are unsigned: an end-of-input token of a very short input starts
    // at 0, not before it.
    start = stop + 1 >= text.size() ? stop + 1 - text.size() : 0;
  }
  return _factory->create(std::make_pair(this, _input), type, "", antlr4::Token::DEFAULT_CHANNEL, start, stop,
                          getLine(), getCharPositionInLine());
}

std::unique_ptr<antlr4::Token> Python3LexerBase::createDedent() {
  std::unique_ptr<antlr4::Token> dedent = commonToken(Python3Lexer::DEDENT, "");
  // A DEDENT needs an open block, and the call that opened it returned a token.
  if (lastToken) static_cast<antlr4::CommonToken*>(dedent.get())->setLine(lastToken->line);
  return dedent;
}

int Python3LexerBase::getIndentationCount(const std::string& spaces) {
  int count = 0;
  for (char c : spaces) {
    if (c == '\t') {
      count += 8 - (count % 8);
    } else {
      ++count;
    }
  }
  return count;
}

// NEWLINE's predicate stands after the first blank of its first alternative, where a token
// that began at index 0 is the same as no character consumed before the token.
bool Python3LexerBase::atStartOfInput() const { return tokenStartCharIndex == 0; }

void Python3LexerBase::openBrace() { ++opened; }

void Python3LexerBase::closeBrace() { --opened; }

void Python3LexerBase::onNewLine() {
  std::string newLine;
  std::string spaces;
  for (char c : getText()) {
    if (c == '\r' || c == '\n' || c == '\f') {
      newLine += c;
    } else {
      spaces += c;
    }
  }
  std::size_t next = _input->LA(1);
  std::size_t afterNext = _input->LA(2);
  if (opened > 0) {
    skip();
    return;
  }
  // A blank or comment-only line follows: only the break before the next code counts.
  if (afterNext != antlr4::Token::EOF && (next == '\n' || next == '\f' || next == '\r' || next == '#')) {
    skip();
    return;
  }
  emit(commonToken(Python3Lexer::NEWLINE, newLine));
  // Blanks that end the input, or a last line of blanks alone, hold no code: they open no
  // block and close every open one, as the end of the input does.
  const bool lastLine =
      next == antlr4::Token::EOF || (afterNext == antlr4::Token::EOF && (next == '\n' || next == '\f' || next == '\r'));
  int indent = lastLine ? 0 : getIndentationCount(spaces);
  int previous = indents.empty() ? 0 : indents.back();
  if (indent == previous) {
    skip();
  } else if (indent > previous) {
    indents.push_back(indent);
    emit(commonToken(Python3Lexer::INDENT, spaces));
  } else {
    while (!indents.empty() && indents.back() > indent) {
      emit(createDedent());
      indents.pop_back();
    }
  }
}

}  // namespace tolvane::check::antlr::python
