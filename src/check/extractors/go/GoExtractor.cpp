#include "check/extractors/go/GoExtractor.h"

#include <utility>
#include <vector>

#include "GoLexer.h"
#include "GoParser.h"
#include "check/extractors/BindingTable.h"
#include "check/extractors/ParseOnce.h"
#include "check/extractors/ParserUtils.h"
#include "check/managers/ProjectManager.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"

namespace tolvane::check::extractors::go {

namespace {

using antlr::go::GoLexer;
using antlr::go::GoParser;

// Process-wide and shared by every road: each file is parsed at most once per run. A
// null entry marks a file whose parse failed and has warned.
ParseCache& parseCache() {
  static ParseCache cache;
  return cache;
}

// Syntax errors go to the runtime's own console listener ("line L:C message").
ParserFunction goParser() {
  return [](std::unique_ptr<antlr::Utf16CharStream> input) {
    return ParserUtils::runGrammar<GoLexer, GoParser>(std::move(input), Text(),
                                                      [](GoParser& parser) { return parser.sourceFile(); });
  };
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::optional<std::string> firstIdentifier(GoParser::IdentifierListContext* list) {
  if (!list) return std::nullopt;
  auto identifiers = list->IDENTIFIER();
  if (identifiers.empty()) return std::nullopt;
  return identifiers.front()->getText();
}

// Children of a node that error recovery left out are reported, not dereferenced.
template <class T>
T* required(T* child, const char* what) {
  if (!child) throw platform::illegalState(std::string("the tree lacks ") + what);
  return child;
}

struct FileMatch {
  const std::string& path;
  const std::string& text;
  const TolvaneCheck& rule;
  const CaptureStore& store;
  const std::string& type;
  const GoExtractor::TypeNames& names;
  const Node& root;
  BindingTable bindings;
  std::vector<IdentifierUsageInfo> out;
  std::u16string units;  // the text as parsed, for receivers as written; made on first need
  bool unitsMade = false;

  Node node(antlr4::ParserRuleContext* context) const { return nodeOf(root, context); }

  std::string unitSlice(std::size_t start, std::size_t end) {
    if (!unitsMade) {
      units = platform::toUtf16(text);
      unitsMade = true;
    }
    if (start > end || end > units.size()) throw platform::illegalState("offset out of range");
    return platform::toUtf8(std::u16string_view(units).substr(start, end - start));
  }

  void assignVarType(const std::string& name, const std::string& expression) {
    for (const auto& [bound, value] : bindings.entries()) {
      if (contains(expression, bound)) {
        bindings.bind(name, value);
        break;
      }
    }
    if (contains(expression, names.simpleName)) bindings.bind(name, type);
  }

  void handleImport(GoParser::ImportDeclContext* declaration) {
    for (auto* spec : declaration->importSpec()) {
      auto* path = required(spec->importPath(), "an import path");
      std::string importPath = GoExtractor::stripQuotes(ParserUtils::text(required(path->string_(), "a string")));
      if (importPath.empty()) continue;
      std::string alias;
      if (spec->DOT()) {
        alias.assign(1, '.');
      } else if (spec->packageName()) {
        alias = ParserUtils::text(spec->packageName());
      } else {
        alias = importPath;
        if (std::size_t slash = alias.rfind('/'); slash != std::string::npos) alias.erase(0, slash + 1);
      }
      bindings.bind(alias, importPath);
    }
  }

  void handleShortVarDecl(GoParser::ShortVarDeclContext* declaration) {
    auto name = firstIdentifier(declaration->identifierList());
    if (name && declaration->expressionList()) assignVarType(*name, ParserUtils::text(declaration->expressionList()));
  }

  void handleVarDecl(GoParser::VarDeclContext* declaration) {
    for (auto* spec : declaration->varSpec()) {
      if (!spec->ASSIGN() || !spec->expressionList()) continue;
      auto name = firstIdentifier(spec->identifierList());
      if (name) assignVarType(*name, ParserUtils::text(spec->expressionList()));
    }
  }

  void handleAssignment(GoParser::AssignmentContext* assignment) {
    auto lists = assignment->expressionList();
    if (lists.size() < 2) return;
    assignVarType(GoExtractor::leadingWord(ParserUtils::text(lists.front())), ParserUtils::text(lists.back()));
  }

  void handleParameterDecl(GoParser::ParameterDeclContext* declaration) {
    if (!declaration->identifierList() || !declaration->type_()) return;
    if (!contains(ParserUtils::text(declaration->type_()), names.simpleName)) return;
    for (auto* identifier : declaration->identifierList()->IDENTIFIER()) bindings.bind(identifier->getText(), type);
  }

  void collectCalls(GoParser::PrimaryExprContext* primary) {
    if (primary->children.empty()) return;
    std::optional<std::string> receiver;
    std::optional<std::string> member;
    long dot = -1;
    const std::size_t start = required(primary->getStart(), "a first token")->getStartIndex();
    for (auto* child : primary->children) {
      if (auto* method = dynamic_cast<GoParser::MethodExprContext*>(child)) {
        if (method->IDENTIFIER()) {
          member = method->IDENTIFIER()->getText();
          receiver = method->type_() ? std::optional(ParserUtils::text(method->type_())) : std::nullopt;
        }
        dot = -1;
      } else if (auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(child)) {
        const std::size_t kind = terminal->getSymbol()->getType();
        if (kind == GoParser::DOT) {
          dot = static_cast<long>(terminal->getSymbol()->getStartIndex());
          receiver.reset();
          member.reset();
        } else if (kind == GoParser::IDENTIFIER && dot >= 0) {
          member = terminal->getText();
          receiver.reset();
        }
      } else if (auto* arguments = dynamic_cast<GoParser::ArgumentsContext*>(child)) {
        if (member) {
          std::string receiverText =
              receiver ? *receiver : unitSlice(start, dot < 0 ? start : static_cast<std::size_t>(dot));
          emitMatch(primary, receiverText, *member, GoExtractor::stripParens(ParserUtils::text(arguments)));
        }
        receiver.reset();
        member.reset();
        dot = -1;
      } else {
        receiver.reset();
        member.reset();
        dot = -1;
      }
    }
  }

  void emitMatch(GoParser::PrimaryExprContext* primary, const std::string& receiverText, const std::string& member,
                 const std::string& argumentText) {
    const std::string recv = GoExtractor::cleanReceiver(receiverText);
    const std::string* bound = bindings.find(recv);
    const std::string resolved = bound ? *bound : recv;
    const std::string head = recv.substr(0, recv.find('.'));
    const std::string* headBound = bindings.find(head);
    const std::string pkg = headBound ? *headBound : head;
    const bool receiverPasses = resolved == type || resolved.ends_with("." + names.simpleName) ||
                                recv == names.simpleName || recv == names.lastSegment ||
                                contains(recv, names.simpleName + "(") || pkg == type || store.contains(resolved);
    if (!receiverPasses) return;
    if (const Text& wanted = rule.objectMember(); wanted && *wanted != member) return;
    if (const Text& argumentType = rule.matchArgumentType()) {
      auto stored = store.get(argumentType);
      if ((!stored || stored->empty()) && !contains(argumentText, *argumentType)) return;
    }
    Node context = node(primary);
    IdentifierUsageInfo usage(Text(path), Identifier(Text(path), Text(type), Text(recv), context), Text(member),
                              context);
    if (rule.test(usage)) out.push_back(std::move(usage));
  }

  void emitObjectMatch(GoParser::KeyedElementContext* element) {
    Node context = node(element);
    IdentifierUsageInfo usage(Text(path), Identifier(Text(path), Text("object"), Text("object"), context), Text(),
                              context);
    if (rule.test(usage)) out.push_back(std::move(usage));
  }

  // Pre-order on an explicit stack: Go constants of thousands of joined strings nest deep.
  void collectUsages() {
    const bool objectRule = type == "object";
    std::vector<antlr4::tree::ParseTree*> stack{root.get()};
    while (!stack.empty()) {
      antlr4::tree::ParseTree* current = stack.back();
      stack.pop_back();
      if (auto* imports = dynamic_cast<GoParser::ImportDeclContext*>(current)) {
        handleImport(imports);
      } else if (auto* shortDecl = dynamic_cast<GoParser::ShortVarDeclContext*>(current)) {
        handleShortVarDecl(shortDecl);
      } else if (auto* assignment = dynamic_cast<GoParser::AssignmentContext*>(current)) {
        handleAssignment(assignment);
      } else if (auto* varDecl = dynamic_cast<GoParser::VarDeclContext*>(current)) {
        handleVarDecl(varDecl);
      } else if (auto* parameter = dynamic_cast<GoParser::ParameterDeclContext*>(current)) {
        handleParameterDecl(parameter);
      } else if (auto* primary = dynamic_cast<GoParser::PrimaryExprContext*>(current)) {
        collectCalls(primary);
      } else if (auto* element = dynamic_cast<GoParser::KeyedElementContext*>(current); element && objectRule) {
        emitObjectMatch(element);
      }
      for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) stack.push_back(*it);
    }
    if (objectRule) dropNestedMatches();
  }

  // Of nested keyed elements only the outermost is kept; of equal spans the first.
  void dropNestedMatches() {
    std::vector<std::pair<std::size_t, std::size_t>> keptSpans;
    std::vector<IdentifierUsageInfo> kept;
    for (auto& usage : out) {
      auto* context = usage.context().get();
      const std::size_t start = required(context->getStart(), "a first token")->getStartIndex();
      const std::size_t stop = required(context->getStop(), "a last token")->getStopIndex();
      bool nested = false;
      for (const auto& [keptStart, keptStop] : keptSpans) {
        if (keptStart <= start && stop <= keptStop) {
          nested = true;
          break;
        }
      }
      if (nested) continue;
      keptSpans.emplace_back(start, stop);
      kept.push_back(std::move(usage));
    }
    out = std::move(kept);
  }
};

std::vector<IdentifierUsageInfo> extractFile(const std::string& path, const TolvaneCheck& rule,
                                             const CaptureStore& store, const std::string& type,
                                             const GoExtractor::TypeNames& names) {
  std::optional<std::string> text = readOrSkip(path);
  if (!text) return {};
  const bool passes = contains(*text, names.simpleName) || contains(*text, names.lastSegment) ||
                      store.contains(type) || type == "object";
  if (!passes) return {};
  std::optional<Node> tree = parseOnce(parseCache(), path, *text, goParser());
  if (!tree) return {};
  FileMatch match{path, *text, rule, store, type, names, *tree, {}, {}, {}, false};
  match.collectUsages();
  return std::move(match.out);
}

}  // namespace

GoExtractor::TypeNames GoExtractor::typeNames(const std::string& type) {
  std::string trimmed = type;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  if (trimmed.empty()) throw platform::illegalArgument("rule type \"" + type + "\" names no Go type");
  TypeNames names;
  names.lastSegment = trimmed.substr(trimmed.rfind('/') == std::string::npos ? 0 : trimmed.rfind('/') + 1);
  std::string segment = names.lastSegment;
  while (!segment.empty() && segment.back() == '.') segment.pop_back();
  if (segment.empty()) throw platform::illegalArgument("rule type \"" + type + "\" names no Go type");
  names.simpleName = segment.substr(segment.rfind('.') == std::string::npos ? 0 : segment.rfind('.') + 1);
  return names;
}

std::string GoExtractor::cleanReceiver(const std::string& receiver) {
  std::string kept;
  for (char c : receiver) {
    if (c != '*' && c != '&') kept += c;
  }
  return platform::trim(kept);
}

std::string GoExtractor::stripParens(const std::string& text) {
  if (text.size() >= 2 && text.front() == '(' && text.back() == ')') return text.substr(1, text.size() - 2);
  return text;
}

std::string GoExtractor::stripQuotes(const std::string& text) {
  if (text.empty() || (text.front() != '"' && text.front() != '`')) return text;
  if (text.size() < 2) return "";
  return std::string(text.begin() + 1, text.end() - 1);
}

std::string GoExtractor::leadingWord(const std::string& text) {
  const std::u16string units = platform::toUtf16(text);
  std::size_t end = 0;
  while (end < units.size() && (platform::isLetterOrDigit(units[end]) || units[end] == u'_')) ++end;
  return platform::toUtf8(std::u16string_view(units).substr(0, end));
}

platform::Seq<IdentifierUsageInfo> GoExtractor::getUsages(ManagerPtr manager, const TolvaneCheck& rule,
                                                          StorePtr store) {
  if (!rule.objectType()) return platform::Seq<IdentifierUsageInfo>::empty();
  const std::string type = *rule.objectType();
  const TypeNames names = typeNames(type);
  auto textTest = [store, type, names](const std::string&, const std::string& text) {
    return contains(text, names.simpleName) || contains(text, names.lastSegment) || store->contains(type) ||
           type == "object";
  };
  platform::Seq<std::string> files =
      ParserUtils::withParsesAhead(manager->findSourceFiles({".go"}), &parseCache(), nullptr, textTest,
                                   [](const std::string&) { return goParser(); });
  return files.flatMap([rule, store, type, names](const std::string& path) {
    return ParserUtils::containedPerFile(platform::Seq<IdentifierUsageInfo>::defer([rule, store, type, names, path]() {
                                           return platform::Seq<IdentifierUsageInfo>::of(
                                               extractFile(path, rule, *store, type, names));
                                         }),
                                         path);
  });
}

}  // namespace tolvane::check::extractors::go
