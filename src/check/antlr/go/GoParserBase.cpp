#include "check/antlr/go/GoParserBase.h"

#include <algorithm>
#include <optional>

#include "GoParser.h"
#include "check/platform/Console.h"
#include "check/platform/JavaText.h"
#include "check/platform/LaunchSettings.h"

namespace tolvane::check::antlr::go {

namespace {

// The words of a command line, split at runs of white space.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::string boolText(bool value) { return value ? "true" : "false"; }

bool isType(const antlr4::Token* token, std::size_t type) { return token != nullptr && token->getType() == type; }

// A slice, array, map, channel or function type: one that can end in a qualified name.
// In `([]*pkg.T)(nil)` prediction at the '(' does not see the predicates inside the
// parentheses and takes the operand, whose expression can then only be read as a method
// expression on the type, `[]*pkg` '.' T.
bool startsSelectableTypeLiteral(std::size_t type) {
  return type == GoParser::L_BRACKET || type == GoParser::MAP || type == GoParser::CHAN || type == GoParser::RECEIVE ||
         type == GoParser::FUNC;
}

bool isMajorVersion(const std::string& element) {
  return element.size() > 1 && element[0] == 'v' &&
         std::all_of(element.begin() + 1, element.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The package name Go's own tools assume for an import path, the pieces of the path
// between slashes: the last piece, or the one before a final major version (minio-go for
// .../minio-go/v7), without a leading "go-", up to the first character that cannot stand
// in an identifier (minio, yaml for yaml.v3). Empty where nothing is left.
std::string assumedName(const std::vector<std::string>& pieces) {
  std::size_t last = pieces.size() - 1;
  if (isMajorVersion(pieces[last]) && last > 0) {
    do {
      --last;
    } while (last > 0 && pieces[last].empty());
  }
  std::string name = pieces[last];
  if (name.rfind("go-", 0) == 0) name.erase(0, 3);
  auto identifierChar = [](char c) {
    auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || u == '_' || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
  };
  name.erase(std::find_if_not(name.begin(), name.end(), identifierChar), name.end());
  return name;
}

bool opens(std::size_t type) {
  return type == GoParser::L_PAREN || type == GoParser::L_BRACKET || type == GoParser::L_CURLY;
}

bool closes(std::size_t type) {
  return type == GoParser::R_PAREN || type == GoParser::R_BRACKET || type == GoParser::R_CURLY;
}

// Where a simple statement ends for certain: its own bracket depth holds no separator, and
// its brackets are balanced, so an unmatched closing one lies past it.
bool endsStatement(std::size_t type) {
  return type == antlr4::Token::EOF || type == GoParser::EOS || type == GoParser::SEMI || closes(type);
}

// Tokens that no expression ends with, so that a '<-' after one is a receive, not a send.
bool endsNoOperand(std::size_t type) {
  switch (type) {
    case GoParser::LOGICAL_OR: case GoParser::LOGICAL_AND: case GoParser::EQUALS: case GoParser::NOT_EQUALS:
    case GoParser::LESS: case GoParser::LESS_OR_EQUALS: case GoParser::GREATER: case GoParser::GREATER_OR_EQUALS:
    case GoParser::OR: case GoParser::DIV: case GoParser::MOD: case GoParser::LSHIFT: case GoParser::RSHIFT:
    case GoParser::BIT_CLEAR: case GoParser::UNDERLYING: case GoParser::EXCLAMATION: case GoParser::PLUS:
    case GoParser::MINUS: case GoParser::CARET: case GoParser::STAR: case GoParser::AMPERSAND:
    case GoParser::RECEIVE: case GoParser::ASSIGN: case GoParser::DECLARE_ASSIGN: case GoParser::COMMA:
    case GoParser::COLON: case GoParser::L_PAREN: case GoParser::L_BRACKET: case GoParser::L_CURLY:
    case GoParser::CHAN:
      return true;
    default:
      return false;
  }
}

// Tokens that no expression holds at its own depth: an expression statement ends before
// the first of them.
bool endsExpression(std::size_t type) {
  return type == GoParser::COMMA || type == GoParser::ASSIGN || type == GoParser::DECLARE_ASSIGN ||
         type == GoParser::PLUS_PLUS || type == GoParser::MINUS_MINUS;
}

// Nothing that starts a statement or an expression: a closing bracket, a separator, the end.
bool startsNothing(std::size_t type) { return endsStatement(type); }

// The tokens from the stream's current one on, one at a time; the stream is left where it
// was. LT(k) walks k tokens on every call.
class Ahead {
 public:
  explicit Ahead(antlr4::TokenStream& input) : input_(input), start_(input.index()), at_(start_) {}
  Ahead(const Ahead&) = delete;
  Ahead& operator=(const Ahead&) = delete;
  ~Ahead() { input_.seek(start_); }

  std::size_t next() {
    input_.seek(at_);
    antlr4::Token* token = input_.LT(1);
    at_ = token->getTokenIndex() + 1;
    return token->getType();
  }

 private:
  antlr4::TokenStream& input_;
  std::size_t start_;
  std::size_t at_;
};

// What stands at a statement's own depth, from its first token to where it ends for certain
// (or, with `untilFirst`, to the first of '{', the tokens no expression holds and the end).
struct StatementTokens {
  bool send = false;    // a '<-' after a token that may end an expression
  bool incDec = false;  // '++' or '--'
  bool assign = false;  // '='
  std::size_t first = antlr4::Token::EOF;  // the first '{', token no expression holds, or end
};

StatementTokens scanStatement(antlr4::TokenStream& input, bool untilFirst) {
  StatementTokens seen;
  Ahead ahead(input);
  bool firstSeen = false;
  std::size_t depth = 0;
  std::size_t before = 0;
  // A function's parameters are open at the statement's depth, or were just closed: no
  // expression ends there, a '<-' after them starts a result type (`func() <-chan T`).
  bool parameters = false;
  bool afterParameters = false;
  for (bool start = true;; start = false) {
    const std::size_t type = ahead.next();
    if (type == antlr4::Token::EOF) {
      if (!firstSeen) seen.first = type;
      break;
    }
    if (depth == 0) {
      if (endsStatement(type)) {
        if (!firstSeen) seen.first = type;
        break;
      }
      if (!firstSeen && (type == GoParser::L_CURLY || endsExpression(type))) {
        seen.first = type;
        firstSeen = true;
        if (untilFirst) break;
      }
      if (type == GoParser::RECEIVE) {
        seen.send = seen.send || (!start && !afterParameters && !endsNoOperand(before));
      } else if (type == GoParser::PLUS_PLUS || type == GoParser::MINUS_MINUS) {
        seen.incDec = true;
      } else if (type == GoParser::ASSIGN) {
        seen.assign = true;
      }
    }
    afterParameters = false;
    if (opens(type)) {
      parameters = parameters || (depth == 0 && type == GoParser::L_PAREN && before == GoParser::FUNC);
      ++depth;
    } else if (closes(type)) {
      afterParameters = --depth == 0 && parameters;
      if (depth == 0) parameters = false;
    }
    before = type;
  }
  return seen;
}

bool isBasicLiteral(std::size_t type) {
  switch (type) {
    case GoParser::NIL_LIT: case GoParser::DECIMAL_LIT: case GoParser::BINARY_LIT: case GoParser::OCTAL_LIT:
    case GoParser::HEX_LIT: case GoParser::IMAGINARY_LIT: case GoParser::RUNE_LIT: case GoParser::FLOAT_LIT:
    case GoParser::RAW_STRING_LIT: case GoParser::INTERPRETED_STRING_LIT:
      return true;
    default:
      return false;
  }
}

// Whether the tokens from the current one on read as a type name with its type arguments
// and a '{': `T{`, `pkg.T{`, `T[int]{`, the start of a composite literal.
bool compositeLiteralAhead(antlr4::TokenStream& input) {
  Ahead ahead(input);
  if (ahead.next() != GoParser::IDENTIFIER) return false;
  std::size_t type = ahead.next();
  if (type == GoParser::DOT) {
    if (ahead.next() != GoParser::IDENTIFIER) return false;
    type = ahead.next();
  }
  if (type == GoParser::L_BRACKET) {
    for (std::size_t depth = 1; depth > 0;) {
      type = ahead.next();
      if (type == antlr4::Token::EOF) return false;
      if (opens(type)) ++depth;
      if (closes(type)) --depth;
    }
    type = ahead.next();
  }
  return type == GoParser::L_CURLY;
}

// The braces after a composite literal's type name (compositeLiteralAhead): whether they
// hold, at their own depth, a token that no literal value holds there (a statement's
// separator, an assignment, a keyword of statements), which makes them a block; and the
// token after them.
struct Braces {
  bool block = false;
  std::size_t after = antlr4::Token::EOF;
};

Braces bracesAhead(antlr4::TokenStream& input) {
  Braces out;
  Ahead ahead(input);
  for (std::size_t type = ahead.next(); type != GoParser::L_CURLY; type = ahead.next()) {
    if (type == antlr4::Token::EOF) return out;
  }
  for (std::size_t depth = 1;;) {
    const std::size_t type = ahead.next();
    if (type == antlr4::Token::EOF) return out;
    if (depth == 1) {
      switch (type) {
        case GoParser::EOS: case GoParser::SEMI: case GoParser::ASSIGN: case GoParser::DECLARE_ASSIGN:
        case GoParser::PLUS_PLUS: case GoParser::MINUS_MINUS: case GoParser::RETURN: case GoParser::IF:
        case GoParser::FOR: case GoParser::SWITCH: case GoParser::SELECT: case GoParser::GO: case GoParser::DEFER:
        case GoParser::BREAK: case GoParser::CONTINUE: case GoParser::GOTO: case GoParser::FALLTHROUGH:
        case GoParser::VAR: case GoParser::CONST: case GoParser::TYPE:
          out.block = true;
          return out;
        default:
          break;
      }
    }
    if (opens(type)) ++depth;
    if (closes(type) && --depth == 0) {
      out.after = ahead.next();
      return out;
    }
  }
}

// Where a keyed element's key would end: ':' when the first token at the element's depth
// among ':', ',' and the end is one.
bool keyAhead(antlr4::TokenStream& input) {
  Ahead ahead(input);
  for (std::size_t depth = 0;;) {
    const std::size_t type = ahead.next();
    if (type == antlr4::Token::EOF) return false;
    if (depth == 0) {
      if (type == GoParser::COLON) return true;
      if (type == GoParser::COMMA || endsStatement(type)) return false;
    }
    if (opens(type)) ++depth;
    if (closes(type)) --depth;
  }
}

// The precedence of the binary operator, 0 for any other token: the levels of the
// expression rule's alternatives.
int binaryPrecedence(std::size_t type) {
  switch (type) {
    case GoParser::DIV: case GoParser::MOD: case GoParser::LSHIFT: case GoParser::RSHIFT:
    case GoParser::BIT_CLEAR: case GoParser::STAR: case GoParser::AMPERSAND:
      return 5;
    case GoParser::OR: case GoParser::PLUS: case GoParser::MINUS: case GoParser::CARET:
      return 4;
    case GoParser::EQUALS: case GoParser::NOT_EQUALS: case GoParser::LESS: case GoParser::LESS_OR_EQUALS:
    case GoParser::GREATER: case GoParser::GREATER_OR_EQUALS:
      return 3;
    case GoParser::LOGICAL_AND:
      return 2;
    case GoParser::LOGICAL_OR:
      return 1;
    default:
      return 0;
  }
}

// Where a rule node stands: in the header of an if, for or switch statement, reached
// through expressions and simple statements only, where its last operand may be followed
// by the statement's '{'; and there, whether it is in the condition itself (an if's
// condition, a for loop's, a switch's tag, a range's expression, a type switch's guard),
// which nothing but the '{' follows.
enum class HeaderPlace : char { None, Condition, Statement };

HeaderPlace headerPlace(const antlr4::ParserRuleContext& node) {
  bool expressionsOnly = true;
  for (antlr4::tree::ParseTree* at = node.parent; at != nullptr; at = at->parent) {
    switch (static_cast<antlr4::RuleContext*>(at)->getRuleIndex()) {
      case GoParser::RuleExpression: case GoParser::RulePrimaryExpr:
        continue;
      case GoParser::RuleExpressionList: case GoParser::RuleSimpleStmt: case GoParser::RuleExpressionStmt:
      case GoParser::RuleSendStmt: case GoParser::RuleIncDecStmt: case GoParser::RuleAssignment:
      case GoParser::RuleShortVarDecl:
        expressionsOnly = false;
        continue;
      case GoParser::RuleIfStmt: case GoParser::RuleCondition: case GoParser::RuleExprSwitchStmt:
      case GoParser::RuleRangeClause: case GoParser::RuleTypeSwitchGuard:
        return expressionsOnly ? HeaderPlace::Condition : HeaderPlace::Statement;
      case GoParser::RuleSwitchStmt: case GoParser::RuleTypeSwitchStmt: case GoParser::RuleForStmt:
      case GoParser::RuleForClause:
        return HeaderPlace::Statement;
      default:
        return HeaderPlace::None;
    }
  }
  return HeaderPlace::None;
}

// Whether the token may follow an operand within a condition: a selector, index, slice,
// call, binary operator or the statement's '{'.
bool continuesCondition(std::size_t type) {
  return type == GoParser::DOT || type == GoParser::L_BRACKET || type == GoParser::L_PAREN ||
         type == GoParser::L_CURLY || binaryPrecedence(type) > 0;
}

// Whether the type name ends the type of a method expression (`x.M`, `*p.f`, `[]T.M`,
// `chan p.T.M`), which a '.' and the method's name follow.
bool endsMethodReceiver(const antlr4::ParserRuleContext& typeName) {
  std::size_t from = GoParser::RuleTypeName;
  for (antlr4::tree::ParseTree* at = typeName.parent; at != nullptr; at = at->parent) {
    const std::size_t rule = static_cast<antlr4::RuleContext*>(at)->getRuleIndex();
    switch (rule) {
      case GoParser::RuleMethodExpr:
        return from == GoParser::RuleType_;
      case GoParser::RuleType_:
        // A type in parentheses ends with the ')'.
        if (from == GoParser::RuleType_) return false;
        break;
      case GoParser::RuleMapType:
        // The key is followed by ']'.
        if (from != GoParser::RuleElementType) return false;
        break;
      case GoParser::RuleTypeLit: case GoParser::RulePointerType: case GoParser::RuleElementType:
      case GoParser::RuleSliceType: case GoParser::RuleArrayType: case GoParser::RuleChannelType:
      case GoParser::RuleFunctionType: case GoParser::RuleSignature: case GoParser::RuleResult:
        break;
      default:
        return false;
    }
    from = rule;
  }
  return false;
}

// Whether the brackets ahead hold ':' at their own depth.
bool sliceAhead(antlr4::TokenStream& input) {
  Ahead ahead(input);
  ahead.next();
  for (std::size_t depth = 1;;) {
    const std::size_t type = ahead.next();
    if (type == antlr4::Token::EOF) return false;
    if (depth == 1 && type == GoParser::COLON) return true;
    if (opens(type)) ++depth;
    if (closes(type) && --depth == 0) return false;
  }
}

// Tokens a type can start with.
bool startsType(std::size_t type) {
  switch (type) {
    case GoParser::IDENTIFIER: case GoParser::L_PAREN: case GoParser::L_BRACKET: case GoParser::STAR:
    case GoParser::MAP: case GoParser::CHAN: case GoParser::RECEIVE: case GoParser::FUNC: case GoParser::STRUCT:
    case GoParser::INTERFACE:
      return true;
    default:
      return false;
  }
}

// The decisions answered from the tokens, by decision number.
enum class Decided : char {
  No,
  SimpleStatement,
  ReturnValues,
  LabelledStatement,
  IfHeader,
  PrimaryHead,
  PrimarySuffix,
  Operand,
  KeyedElement,
  BinaryOperator,
  StatementEnd,
  TypeName,
  SignatureResult,
  ExpressionHead,
  ListContinues,
  OperandTypeArguments,
  OperandName,
  SuffixKind,
  TypeKind,
  TypeArguments,
};

// The rule that an alternative of a decision calls before it reads a token, if any.
std::optional<std::size_t> firstCall(const antlr4::atn::DecisionState& state, std::size_t alternative) {
  const antlr4::atn::Transition* transition = state.transitions[alternative];
  for (int steps = 0; steps < 8; ++steps) {
    if (transition->getSerializationType() == antlr4::atn::Transition::RULE) return transition->target->ruleIndex;
    if (!transition->isEpsilon() || transition->target->transitions.size() != 1) return std::nullopt;
    transition = transition->target->transitions[0];
  }
  return std::nullopt;
}

// The decisions of the grammar that the tokens answer, found by their shape, so that a
// change of the grammar leaves a decision it no longer recognises to prediction.
const std::vector<Decided>& decidedByTokens(const antlr4::atn::ATN& atn) {
  static const std::vector<Decided> table = [&atn] {
    std::vector<Decided> out(atn.decisionToState.size(), Decided::No);
    for (std::size_t decision = 0; decision < out.size(); ++decision) {
      antlr4::atn::DecisionState& state = *atn.decisionToState[decision];
      auto calls = [&state](std::vector<std::optional<std::size_t>> rules) {
        if (state.transitions.size() != rules.size()) return false;
        for (std::size_t alt = 0; alt < rules.size(); ++alt) {
          if (rules[alt] && firstCall(state, alt) != rules[alt]) return false;
        }
        return true;
      };
      const std::size_t rule = state.ruleIndex;
      if (rule == GoParser::RuleSimpleStmt &&
          calls({GoParser::RuleSendStmt, GoParser::RuleIncDecStmt, GoParser::RuleAssignment,
                 GoParser::RuleExpressionStmt, GoParser::RuleShortVarDecl})) {
        out[decision] = Decided::SimpleStatement;
      } else if (rule == GoParser::RuleReturnStmt && calls({GoParser::RuleExpressionList, std::nullopt})) {
        out[decision] = Decided::ReturnValues;
      } else if (rule == GoParser::RuleLabeledStmt && calls({GoParser::RuleStatement, std::nullopt})) {
        out[decision] = Decided::LabelledStatement;
      } else if (rule == GoParser::RuleIfStmt &&
                 calls({GoParser::RuleExpression, std::nullopt, GoParser::RuleSimpleStmt})) {
        out[decision] = Decided::IfHeader;
      } else if (rule == GoParser::RulePrimaryExpr &&
                 calls({GoParser::RuleOperand, GoParser::RuleConversion, GoParser::RuleMethodExpr})) {
        out[decision] = Decided::PrimaryHead;
      } else if (rule == GoParser::RulePrimaryExpr &&
                 state.getStateType() == antlr4::atn::ATNState::STAR_LOOP_ENTRY && state.transitions.size() == 2) {
        out[decision] = Decided::PrimarySuffix;
      } else if (rule == GoParser::RuleOperand &&
                 calls({GoParser::RuleLiteral, GoParser::RuleOperandName, std::nullopt})) {
        out[decision] = Decided::Operand;
      } else if (rule == GoParser::RuleKeyedElement && calls({GoParser::RuleKey, std::nullopt})) {
        out[decision] = Decided::KeyedElement;
      } else if (rule == GoParser::RuleExpression && state.getStateType() == antlr4::atn::ATNState::STAR_LOOP_ENTRY &&
                 static_cast<antlr4::atn::StarLoopEntryState&>(state).isPrecedenceDecision &&
                 state.transitions.size() == 2) {
        out[decision] = Decided::BinaryOperator;
      } else if (rule == GoParser::RuleEos && calls({std::nullopt, std::nullopt, std::nullopt})) {
        out[decision] = Decided::StatementEnd;
      } else if (rule == GoParser::RuleTypeName && calls({GoParser::RuleQualifiedIdent, std::nullopt})) {
        out[decision] = Decided::TypeName;
      } else if (rule == GoParser::RuleSignature && calls({GoParser::RuleResult, std::nullopt})) {
        out[decision] = Decided::SignatureResult;
      } else if (rule == GoParser::RuleExpression && calls({GoParser::RulePrimaryExpr, std::nullopt})) {
        out[decision] = Decided::ExpressionHead;
      } else if (rule == GoParser::RuleExpressionList &&
                 state.getStateType() == antlr4::atn::ATNState::STAR_LOOP_ENTRY && state.transitions.size() == 2) {
        out[decision] = Decided::ListContinues;
      } else if (rule == GoParser::RuleOperand && calls({GoParser::RuleTypeArgs, std::nullopt})) {
        out[decision] = Decided::OperandTypeArguments;
      } else if (rule == GoParser::RuleOperandName && calls({std::nullopt, GoParser::RuleQualifiedIdent})) {
        out[decision] = Decided::OperandName;
      } else if (rule == GoParser::RulePrimaryExpr &&
                 calls({std::nullopt, GoParser::RuleIndex, GoParser::RuleSlice_, GoParser::RuleTypeAssertion,
                        GoParser::RuleArguments})) {
        out[decision] = Decided::SuffixKind;
      } else if (rule == GoParser::RuleType_ && calls({GoParser::RuleTypeName, GoParser::RuleTypeLit, std::nullopt})) {
        out[decision] = Decided::TypeKind;
      } else if (rule == GoParser::RuleType_ && calls({GoParser::RuleTypeArgs, std::nullopt})) {
        out[decision] = Decided::TypeArguments;
      }
    }
    return out;
  }();
  return table;
}

}  // namespace

std::atomic<bool> GoParserBase::debug_{false};

GoParserBase::GoParserBase(antlr4::TokenStream* input)
    : GuardedParser(input, kMaxDepth, "Go nesting deeper than " + std::to_string(kMaxDepth) + " rules") {
  platform::Text command = platform::launchSetting(kCommandSetting);
  debug_.store(hasArg(command ? words(*command) : std::vector<std::string>{}, "--debug"),
               std::memory_order_relaxed);
  // A statement's end may be its own or the next statement's separator, and prediction
  // there reads on to the end of the block.
  rememberLookahead();
  // Where SLL, reading each rule as if called from anywhere, keeps alive what the real
  // context rules out at once: a qualified type name through a whole `x.M(…)`, a
  // signature's result as a conversion to a function type, a statement's separator as the
  // next statement's.
  fullContextAfter(kFullContextAfter, [](const antlr4::atn::DecisionState& decision) {
    return decision.ruleIndex == GoParser::RuleTypeName || decision.ruleIndex == GoParser::RuleSignature ||
           decision.ruleIndex == GoParser::RuleEos;
  });
}

bool GoParserBase::hasArg(const std::vector<std::string>& words, const std::string& arg) {
  std::string wanted = platform::toLowerRoot(arg);
  for (const auto& word : words) {
    if (platform::toLowerRoot(word).find(wanted) != std::string::npos) return true;
  }
  return false;
}

std::string GoParserBase::describe(const antlr4::Token* token) {
  if (!token) return "null";
  std::string text = token->getText();
  if (text.empty() && token->getInputStream() == nullptr) {
    text = "<no text>";
  } else {
    std::string escaped;
    for (char c : text) {
      if (c == '\n') {
        escaped += "\\n";
      } else if (c == '\r') {
        escaped += "\\r";
      } else if (c == '\t') {
        escaped += "\\t";
      } else {
        escaped += c;
      }
    }
    text = std::move(escaped);
  }
  std::string out = "[@" + std::to_string(static_cast<long long>(token->getTokenIndex())) + "," +
                    std::to_string(static_cast<long long>(token->getStartIndex())) + ":" +
                    std::to_string(static_cast<long long>(token->getStopIndex())) + "='" + text + "',<" +
                    std::to_string(static_cast<long long>(token->getType())) + ">";
  if (token->getChannel() > 0) out += ",channel=" + std::to_string(token->getChannel());
  return out + "," + std::to_string(token->getLine()) + ":" + std::to_string(token->getCharPositionInLine()) + "]";
}

void GoParserBase::trace(const std::string& line) const {
  if (debug()) platform::printOut(line);
}

void GoParserBase::record(const std::string& name) {
  trace("Entering " + name);
  table_.insert(name);
}

void GoParserBase::myreset() { table_ = {}; }

void GoParserBase::addImportSpec() {
  auto* spec = dynamic_cast<GoParser::ImportSpecContext*>(_ctx);
  if (!spec) return;
  if (auto* name = spec->packageName()) {
    record(name->getText());
    return;
  }
  auto* path = spec->importPath();
  if (!path) return;
  std::string written = path->getText();
  trace("import path " + written);
  std::string unquoted;
  for (char c : written) {
    if (c == '"' || c == '`') continue;
    unquoted += c == '\\' ? '/' : c;
  }
  if (unquoted.empty()) return;
  std::vector<std::string> pieces = platform::splitLiteral(unquoted, "/");
  if (pieces.empty()) return;
  const std::string element = pieces.back();
  if (element.empty() || element == "." || element == "..") return;
  std::vector<std::string> parts = platform::splitLiteral(element, ".");
  const std::string name = parts.empty() ? element : parts.back();
  record(name);
  // Code names a package by its clause's name, which for paths such as gopkg.in/yaml.v3 or
  // github.com/minio/minio-go/v7 is not the last element; the name Go's tools assume
  // comes beside it, which keeps a package whose clause does name the version (v1).
  std::string assumed = assumedName(pieces);
  if (!assumed.empty() && assumed != name) record(assumed);
}

bool GoParserBase::isNotReceive() { return !isType(_input->LT(2), GoParser::RECEIVE); }

bool GoParserBase::isOperand() {
  antlr4::Token* first = _input->LT(1);
  if (first->getText() == "err") return true;
  bool result = true;
  if (first->getType() == GoParser::IDENTIFIER && isType(_input->LT(2), GoParser::DOT) &&
      !isType(_input->LT(3), GoParser::L_PAREN)) {
    result = table_.count(first->getText()) > 0;
  }
  if (debug()) trace("isOperand Returning " + boolText(result) + " for " + describe(first));
  return result;
}

bool GoParserBase::isConversion() {
  antlr4::Token* first = _input->LT(1);
  bool result = first->getType() != GoParser::IDENTIFIER;
  if (debug()) trace("isConversion Returning " + boolText(result) + " for " + describe(first));
  return result;
}

bool GoParserBase::isMethodExpr() {
  antlr4::Token* first = _input->LT(1);
  bool result;
  if (first->getType() == GoParser::STAR || startsSelectableTypeLiteral(first->getType())) {
    result = true;
  } else if (first->getType() != GoParser::IDENTIFIER) {
    result = false;
  } else {
    result = table_.count(first->getText()) == 0;
  }
  if (debug()) trace("isMethodExpr Returning " + boolText(result) + " for " + describe(first));
  return result;
}

bool GoParserBase::isTypeArgument() {
  // Null before the second token of the stream.
  antlr4::Token* callee = _input->LT(-2);
  if (!isType(callee, GoParser::IDENTIFIER)) {
    trace("isTypeArgument Returning false - no identifier before (");
    return false;
  }
  std::string name = callee->getText();
  bool result = name == "make" || name == "new";
  if (debug()) trace("isTypeArgument Returning " + boolText(result) + " for " + name);
  return result;
}

bool GoParserBase::isExpressionArgument() {
  // A method or a package's function named make or new (`z.make(1)`) takes expressions
  // too; where its first argument also reads as a type, the type, listed first, still wins.
  bool result = !isTypeArgument() || isType(_input->LT(-3), GoParser::DOT);
  trace("isExpressionArgument Returning " + boolText(result));
  return result;
}

bool GoParserBase::closingBracket() {
  std::size_t type = _input->LA(1);
  return type == antlr4::Token::EOF || type == GoParser::R_PAREN || type == GoParser::R_CURLY;
}

void GoParserBase::tokenLabels(antlr4::ParserRuleContext* rule, const std::function<void(antlr4::Token*&)>& visit) {
  if (auto* expression = dynamic_cast<GoParser::ExpressionContext*>(rule)) {
    visit(expression->unary_op);
    visit(expression->mul_op);
    visit(expression->add_op);
    visit(expression->rel_op);
  }
}

std::size_t GoParserBase::attemptAlternative(std::size_t decision) {
  // The trace shows every run of a predicate, prediction's too: with it on, every decision
  // is predicted as it always was.
  if (debug()) return 0;
  const std::vector<Decided>& decided = decidedByTokens(getATN());
  if (decision >= decided.size()) return 0;
  const std::size_t next = _input->LA(1);
  switch (decided[decision]) {
    case Decided::No:
      return 0;
    case Decided::SimpleStatement: {
      // sendStmt, incDecStmt, assignment, expressionStmt, shortVarDecl: each of the first
      // three needs its operator at the statement's depth, and an expression statement
      // ends before ',' or ':=' with nothing but '{' or the end to follow it.
      StatementTokens seen = scanStatement(*_input, false);
      if (seen.send) return 1;
      if (seen.incDec) return 2;
      if (seen.assign) return 3;
      if (seen.first != GoParser::COMMA && seen.first != GoParser::DECLARE_ASSIGN) return 4;
      return 5;
    }
    case Decided::ReturnValues:
    case Decided::LabelledStatement:
      // The values or the statement, unless nothing can start there.
      return startsNothing(next) ? 2 : 1;
    case Decided::IfHeader:
      // expression, a separator before it, or a simple statement and a separator: the
      // condition alone ends where its block starts.
      if (next == GoParser::SEMI || next == GoParser::EOS) return 2;
      return scanStatement(*_input, true).first == GoParser::L_CURLY ? 1 : 3;
    case Decided::PrimaryHead:
      // operand, conversion, method expression, each behind its predicate: a name is no
      // conversion, and a literal only an operand.
      if (next == GoParser::IDENTIFIER) {
        if (isOperand()) return 1;
        return isMethodExpr() ? 3 : 0;
      }
      return isBasicLiteral(next) ? 1 : 0;
    case Decided::PrimarySuffix: {
      // Another selector, index, slice, type assertion or call, or the end: '.(type)' ends a
      // type switch's guard.
      if (next == GoParser::L_BRACKET || next == GoParser::L_PAREN) return 1;
      if (next != GoParser::DOT) return 2;
      return _input->LA(2) == GoParser::L_PAREN && _input->LA(3) == GoParser::TYPE ? 2 : 1;
    }
    case Decided::Operand:
      // literal, operand name, parenthesised expression. A name before '{' starts a
      // composite literal but in a statement's header, where the '{' may start the block:
      // so it does when the braces hold what only a block holds, or when in a condition
      // what follows them cannot go on from a literal. Else that is prediction's to tell.
      if (next == GoParser::IDENTIFIER) {
        if (!compositeLiteralAhead(*_input)) return 2;
        const HeaderPlace place = headerPlace(*_ctx);
        if (place == HeaderPlace::None) return 1;
        const Braces braces = bracesAhead(*_input);
        if (braces.block || (place == HeaderPlace::Condition && !continuesCondition(braces.after))) return 2;
        return 0;
      }
      if (next == GoParser::L_PAREN) return 3;
      return 1;
    case Decided::KeyedElement:
      // key ':' element, or the element alone.
      return keyAhead(*_input) ? 1 : 2;
    case Decided::BinaryOperator: {
      // Another operator and its operand, where the operator binds at least as tightly as
      // the expression being read allows, or the expression's end; `+=` is an assignment's.
      const int precedence = binaryPrecedence(next);
      if (precedence == 0 || _input->LA(2) == GoParser::ASSIGN) return 2;
      return precpred(_ctx, precedence) ? 1 : 2;
    }
    case Decided::StatementEnd:
      // ';', a statement end, or nothing before a closing bracket: a statement end is never
      // the next statement's, which the predicate of the last rules out.
      if (next == GoParser::SEMI) return 1;
      if (next == GoParser::EOS) return 2;
      return closingBracket() ? 3 : 0;
    case Decided::TypeName: {
      // A qualified name, or a name alone. In a method expression's receiver the qualified
      // name needs the method's '.' and name after it (`a.b.M`), else the first name stands
      // alone (`x.M(…)`, `x.f.(T)`); type arguments after it (`a.b[i].M`, `a.b[T].M`) are
      // prediction's to tell.
      if (next != GoParser::IDENTIFIER) return 0;
      if (_input->LA(2) != GoParser::DOT || _input->LA(3) != GoParser::IDENTIFIER) return 2;
      if (!endsMethodReceiver(*_ctx)) return 1;
      const std::size_t after = _input->LA(4);
      if (after == GoParser::L_BRACKET) return 0;
      return after == GoParser::DOT && _input->LA(5) == GoParser::IDENTIFIER ? 1 : 2;
    }
    case Decided::SignatureResult:
      // A result, or none where no type starts.
      return startsType(next) ? 1 : 2;
    case Decided::ExpressionHead:
      // A primary expression, or a unary operator and its operand: '*' and '<-' may also
      // start a type (`*p.f`, `<-chan T(c)`), which is prediction's to tell.
      if (next == GoParser::STAR || next == GoParser::RECEIVE) return 0;
      return next == GoParser::EXCLAMATION || next == GoParser::PLUS || next == GoParser::MINUS ||
                     next == GoParser::CARET || next == GoParser::AMPERSAND
                 ? 2
                 : 1;
    case Decided::ListContinues:
      // ',' and another expression, or the list's end (a trailing ',' before ')').
      return next == GoParser::COMMA && _input->LA(2) != GoParser::R_PAREN ? 1 : 2;
    case Decided::OperandTypeArguments:
    case Decided::TypeArguments:
      // Type arguments, or none where no '[' follows; after one, index and type arguments
      // read alike, which is prediction's to tell.
      return next == GoParser::L_BRACKET ? 0 : 2;
    case Decided::OperandName:
      // The name alone comes first and reads whatever the qualified name reads, its '.' and
      // second name as a selector.
      return next == GoParser::IDENTIFIER ? 1 : 0;
    case Decided::SuffixKind:
      // '.' and a name, index, slice, type assertion, arguments: a slice holds ':' at its
      // own depth, which no index does.
      if (next == GoParser::DOT) return _input->LA(2) == GoParser::L_PAREN ? 4 : 1;
      if (next == GoParser::L_PAREN) return 5;
      if (next == GoParser::L_BRACKET) return sliceAhead(*_input) ? 3 : 2;
      return 0;
    case Decided::TypeKind:
      // A type name, a type literal, a type in parentheses.
      if (next == GoParser::IDENTIFIER) return 1;
      if (next == GoParser::L_PAREN) return 3;
      return startsType(next) ? 2 : 0;
  }
  return 0;
}

}  // namespace tolvane::check::antlr::go
