#include "check/antlr/javascript/JavaScriptBaseParser.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "JavaScriptLexer.h"
#include "JavaScriptParser.h"

namespace tolvane::check::antlr::javascript {

namespace {

using L = JavaScriptLexer;
using P = JavaScriptParser;

// Whether a block comment holds a line terminator, and so counts as a line break.
bool breaksLine(antlr4::Token* comment) {
  const std::string text = comment->getText();
  return text.find_first_of("\r\n") != std::string::npos || text.find("\u2028") != std::string::npos ||
         text.find("\u2029") != std::string::npos;
}

// The default-channel tokens, EOF included, and whether a line break stands before each.
struct Significant {
  std::vector<antlr4::Token*> all;
  std::vector<bool> breakBefore;

  std::size_t type(std::size_t at) const { return at < all.size() ? all[at]->getType() : antlr4::Token::EOF; }
  bool textIs(std::size_t at, const char* text) const { return at < all.size() && all[at]->getText() == text; }
};

void retype(antlr4::Token* token, std::size_t type) {
  if (auto* writable = dynamic_cast<antlr4::WritableToken*>(token)) writable->setType(type);
}

bool among(std::size_t type, std::initializer_list<std::size_t> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

bool numeric(std::size_t type) {
  return (type >= L::DecimalLiteral && type <= L::BinaryIntegerLiteral) ||
         (type >= L::BigHexIntegerLiteral && type <= L::BigDecimalIntegerLiteral);
}

// Whether the token after async, await or let shows the word to be a name: punctuation
// and operators that no keyword use of the word stands before. async takes '*'
// (a generator method), await takes the signs, slash, '++', '--' and a template
// (operands), and neither takes '(' ('async (x) =>', 'await (x)'); let takes all of them.
bool showsName(std::size_t word, std::size_t next, bool breakBefore) {
  if (among(next, {L::Dot, L::Comma, L::CloseParen, L::SemiColon, L::CloseBrace, L::CloseBracket, L::Colon,
                    L::QuestionMark, L::Assign, L::ARROW, L::Equals_, L::NotEquals, L::IdentityEquals,
                    L::IdentityNotEquals, L::MultiplyAssign, L::DivideAssign, L::ModulusAssign, L::PlusAssign,
                    L::MinusAssign, L::LeftShiftArithmeticAssign, L::RightShiftArithmeticAssign,
                    L::RightShiftLogicalAssign, L::BitAndAssign, L::BitXorAssign, L::BitOrAssign, L::PowerAssign,
                    L::NullCoalesceAssign, L::AndAssign, L::OrAssign, L::Modulus, L::Power, L::NullCoalesce,
                    L::RightShiftArithmetic, L::LeftShiftArithmetic, L::RightShiftLogical, L::LessThan,
                    L::MoreThan, L::LessThanEquals, L::GreaterThanEquals, L::BitAnd, L::BitXOr, L::BitOr, L::And,
                    L::Or, antlr4::Token::EOF})) {
    return true;
  }
  if (next == L::Multiply) return word != L::Async;
  if (word == L::Await) return false;
  if (among(next, {L::Plus, L::Minus, L::Divide, L::TemplateStringLiteral})) return true;
  if (next == L::PlusPlus || next == L::MinusMinus) return !breakBefore;
  return word == L::Let && next == L::OpenParen;
}

void markContextualNames(const Significant& tokens) {
  for (std::size_t i = 0; i < tokens.all.size(); ++i) {
    const std::size_t word = tokens.type(i);
    if (word != L::Async && word != L::Await && word != L::Let) continue;
    if (i + 1 < tokens.all.size() && showsName(word, tokens.type(i + 1), tokens.breakBefore[i + 1])) {
      retype(tokens.all[i], P::ContextualName);
    }
  }
}

// Outside strict code the lexer makes every yield an Identifier. Before an operand on the
// same line that cannot follow a name (a word, a literal, an operand keyword, '!' or '~')
// it is the keyword. Before '*', '(', '[', a sign or a template it stays the name that
// today's trees read there.
void markSloppyYields(const Significant& tokens) {
  for (std::size_t i = 0; i + 1 < tokens.all.size(); ++i) {
    if (tokens.type(i) != L::Identifier || !tokens.textIs(i, "yield") || tokens.breakBefore[i + 1]) continue;
    if (i > 0 && tokens.type(i - 1) == L::Dot) continue;
    const std::size_t next = tokens.type(i + 1);
    const bool operand = (next == L::Identifier && !tokens.textIs(i + 1, "of")) || numeric(next) ||
                         among(next, {P::ContextualName, L::StringLiteral, L::NullLiteral, L::BooleanLiteral, L::This,
                                      L::New, L::Typeof, L::Void, L::Delete, L::Function, L::Class, L::Super,
                                      L::Import, L::Async, L::Await, L::Not, L::BitNot});
    if (operand) retype(tokens.all[i], L::Yield);
  }
}

// The '{' that opens each class body: after 'class' (not a member named class), a name
// and an 'extends' clause, whose own brackets are passed over.
std::vector<bool> classBodies(const Significant& tokens) {
  std::vector<bool> body(tokens.all.size(), false);
  for (std::size_t i = 0; i < tokens.all.size(); ++i) {
    if (tokens.type(i) != L::Class || (i > 0 && tokens.type(i - 1) == L::Dot)) continue;
    std::size_t at = i + 1;
    if (tokens.type(at) == L::Identifier) ++at;
    if (tokens.type(at) == L::Extends) {
      std::size_t depth = 0;
      for (++at; at < tokens.all.size(); ++at) {
        const std::size_t type = tokens.type(at);
        if (type == L::OpenBrace && depth == 0) break;
        if (among(type, {L::OpenBrace, L::OpenParen, L::OpenBracket})) {
          ++depth;
        } else if (among(type, {L::CloseBrace, L::CloseParen, L::CloseBracket})) {
          if (depth == 0) break;
          --depth;
        }
      }
    }
    if (tokens.type(at) == L::OpenBrace) body[at] = true;
  }
  return body;
}

// Whether the token ends an operand, so that a word after it on a new line starts anew.
bool endsOperand(std::size_t type) {
  return numeric(type) || among(type, {L::Identifier, P::ContextualName, P::FieldName, L::StringLiteral,
                                       L::TemplateStringLiteral, L::RegularExpressionLiteral, L::NullLiteral,
                                       L::BooleanLiteral, L::This, L::Super, L::CloseParen, L::CloseBracket});
}

// A plain word that starts a class element (after 'static', if any) and that a line break
// or the body's '}' ends, where no older alternative reads the element: the next token
// opens no initialiser, parameter list or block and is no ';', and a word that could be a
// modifier (get, set, static) ends only at the '}'.
void markFieldNames(const Significant& tokens) {
  const std::vector<bool> body = classBodies(tokens);
  std::vector<bool> open;  // per open bracket: whether it is a class body
  for (std::size_t i = 0; i < tokens.all.size(); ++i) {
    const std::size_t type = tokens.type(i);
    if (!open.empty() && open.back() && i > 0) {
      const std::size_t before = tokens.type(i - 1);
      const bool starts = (before == L::OpenBrace && body[i - 1]) || before == L::SemiColon ||
                          before == L::CloseBrace || (tokens.breakBefore[i] && endsOperand(before));
      std::size_t name = i;
      if (tokens.textIs(i, "static") && tokens.type(i + 1) == L::Identifier) name = i + 1;
      if (starts && tokens.type(name) == L::Identifier && name + 1 < tokens.all.size()) {
        const std::size_t next = tokens.type(name + 1);
        const bool modifierWord =
            tokens.textIs(name, "get") || tokens.textIs(name, "set") || tokens.textIs(name, "static");
        if (next == L::CloseBrace ||
            (tokens.breakBefore[name + 1] && !modifierWord &&
             !among(next, {L::Assign, L::OpenParen, L::SemiColon, L::OpenBrace, antlr4::Token::EOF}))) {
          retype(tokens.all[name], P::FieldName);
        }
      }
    }
    if (among(type, {L::OpenBrace, L::OpenParen, L::OpenBracket})) {
      open.push_back(type == L::OpenBrace && body[i]);
    } else if (among(type, {L::CloseBrace, L::CloseParen, L::CloseBracket}) && !open.empty()) {
      open.pop_back();
    }
  }
}

}  // namespace

JavaScriptBaseParser::JavaScriptBaseParser(antlr4::TokenStream* input)
    : GuardedParser(input, kMaxRuleDepth,
                    "JavaScript nesting deeper than " + std::to_string(kMaxRuleDepth) + " rules") {
  // A class or function statement keeps the expression statement that reads the same
  // alive through its whole body, and the end of an expression keeps a new statement
  // (after an automatic semicolon) alive through a call's whole argument list: the
  // declaration and the longer expression win, and guessing them spares looking ahead
  // through every nested body again.
  guessAfter(kGuessAfter, [](const antlr4::atn::DecisionState& decision) {
    if (decision.ruleIndex == JavaScriptParser::RuleStatement) return true;
    auto* loop = dynamic_cast<const antlr4::atn::StarLoopEntryState*>(&decision);
    return loop != nullptr && loop->isPrecedenceDecision;
  });
}

bool JavaScriptBaseParser::p(const std::string& text) const { return prev(text); }

bool JavaScriptBaseParser::prev(const std::string& text) const {
  antlr4::Token* previous = _input->LT(-1);
  return previous != nullptr && previous->getText() == text;
}

bool JavaScriptBaseParser::n(const std::string& text) const { return next(text); }

bool JavaScriptBaseParser::next(const std::string& text) const {
  antlr4::Token* current = _input->LT(1);
  return current != nullptr && current->getText() == text;
}

bool JavaScriptBaseParser::notLineTerminator() const { return !here(JavaScriptLexer::LineTerminator); }

bool JavaScriptBaseParser::notOpenBraceAndNotFunction() const {
  std::size_t type = _input->LT(1)->getType();
  return type != JavaScriptLexer::OpenBrace && type != JavaScriptLexer::Function;
}

bool JavaScriptBaseParser::closeBrace() const { return _input->LT(1)->getType() == JavaScriptLexer::CloseBrace; }

antlr4::Token* JavaScriptBaseParser::tokenBefore(antlr4::Token* token, std::size_t back) const {
  std::size_t current = token->getTokenIndex();
  if (current < back) return nullptr;
  return _input->get(current - back);
}

bool JavaScriptBaseParser::here(std::size_t type) const {
  antlr4::Token* before = tokenBefore(_input->LT(1), 1);
  return before != nullptr && before->getChannel() == antlr4::Token::HIDDEN_CHANNEL && before->getType() == type;
}

bool JavaScriptBaseParser::lineTerminatorAhead() const {
  antlr4::Token* previous = _input->LT(-1);
  if (previous != nullptr && previous->getType() == JavaScriptLexer::SemiColon) return true;
  return lineTerminatorBefore(_input->LT(1));
}

bool JavaScriptBaseParser::fieldWithoutInitializer() const {
  using L = JavaScriptLexer;
  auto keywordOrWord = [](std::size_t type) {
    return type == L::Identifier || type == L::NullLiteral || type == L::BooleanLiteral ||
           (type >= L::Break && type <= L::Yield);
  };
  std::size_t at = 1;
  if (_input->LT(at)->getText() == "static") ++at;
  if (_input->LT(at++)->getType() != L::Hashtag) return false;
  antlr4::Token* name = _input->LT(at++);
  if (name->getType() != L::Identifier) return false;
  antlr4::Token* next = _input->LT(at);
  const std::size_t type = next->getType();
  if (type == L::SemiColon || type == L::CloseBrace || type == antlr4::Token::EOF) return true;
  // An initialiser or a parameter list may follow on the next line.
  if (type == L::Assign || type == L::OpenParen) return false;
  // After the word get or set, a property name reads as an accessor of the older
  // alternatives ('#' getter), whatever lines part them.
  const bool startsPropertyName = keywordOrWord(type) || type == L::StringLiteral || type == L::OpenBracket ||
                                  (type >= L::DecimalLiteral && type <= L::BinaryIntegerLiteral);
  if (startsPropertyName && (name->getText() == "get" || name->getText() == "set")) return false;
  return lineTerminatorBefore(next);
}

bool JavaScriptBaseParser::lineTerminatorBefore(antlr4::Token* token) const {
  for (std::size_t back = 1;; ++back) {
    antlr4::Token* ahead = tokenBefore(token, back);
    if (ahead == nullptr || ahead->getChannel() != antlr4::Token::HIDDEN_CHANNEL) return false;
    const std::size_t type = ahead->getType();
    if (type == JavaScriptLexer::LineTerminator) return true;
    if (type == JavaScriptLexer::WhiteSpaces) continue;
    if (type != JavaScriptLexer::MultiLineComment) return false;
    if (breaksLine(ahead)) return true;
  }
}

void JavaScriptBaseParser::prepareTokens() {
  auto* stream = dynamic_cast<antlr4::BufferedTokenStream*>(_input);
  if (stream == nullptr) return;
  stream->fill();
  Significant tokens;
  bool broken = false;
  for (std::size_t i = 0; i < stream->size(); ++i) {
    antlr4::Token* token = stream->get(i);
    if (token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) {
      tokens.all.push_back(token);
      tokens.breakBefore.push_back(broken);
      broken = false;
    } else if (token->getChannel() == antlr4::Token::HIDDEN_CHANNEL &&
               (token->getType() == JavaScriptLexer::LineTerminator ||
                (token->getType() == JavaScriptLexer::MultiLineComment && breaksLine(token)))) {
      broken = true;
    }
  }
  markContextualNames(tokens);
  markSloppyYields(tokens);
  markFieldNames(tokens);
}

}  // namespace tolvane::check::antlr::javascript
