#include "check/antlr/go/GoParserBase.h"

#include <algorithm>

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

}  // namespace tolvane::check::antlr::go
