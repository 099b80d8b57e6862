#include "check/extractors/python/PythonExtractor.h"

#include <string.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "Python3Lexer.h"
#include "Python3Parser.h"
#include "check/antlr/ForwardingTokenSource.h"
#include "check/antlr/ThreadCaches.h"
#include "check/extractors/BindingTable.h"
#include "check/extractors/ParseOnce.h"
#include "check/extractors/ParserUtils.h"
#include "check/extractors/SourceLineUtils.h"
#include "check/extractors/TreeWalk.h"
#include "check/extractors/SyntheticContext.h"
#include "check/managers/ProjectManager.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/Regex.h"
#include "check/platform/Utf.h"
#include "check/vsa/VsaEncoder.h"

namespace tolvane::check::extractors::python {

namespace {

using antlr::python::Python3Lexer;
using antlr::python::Python3Parser;

// Process-wide and shared by every road: each file is parsed at most once per run. A
// null entry marks a file whose parse failed and has warned.
ParseCache& parseCache() {
  static ParseCache cache;
  return cache;
}

std::map<std::string, PythonExtractor::FileSpans>& spanCache() {
  static std::map<std::string, PythonExtractor::FileSpans> cache;
  return cache;
}

// Syntax errors are reported under the file's path, which the parse services give the input.
ParserFunction pythonParser();

const platform::Pattern& importPattern() {
  static const platform::Pattern pattern = platform::Pattern::compile(
      "^(?:from\\s+([\\w.]+)\\s+import\\s+([\\w*,\\s]+)|import\\s+([\\w.]+)(?:\\s+as\\s+([\\w]+))?)");
  return pattern;
}

// The C library's search: a file's whole text is searched for a rule's words once a rule,
// and the first letter of a word is common in code.
bool contains(const std::string& text, const std::string& part) {
  return part.empty() || memmem(text.data(), text.size(), part.data(), part.size()) != nullptr;
}

struct TypeNames {
  std::string simpleName;
  std::string packageName;
};

TypeNames typeNames(const std::string& type) {
  std::vector<std::string> parts = platform::splitLiteral(type, ".");
  if (parts.empty()) throw platform::illegalArgument("rule type \"" + type + "\" names no Python type");
  return {parts.back(), ParserUtils::getPackageName(parts)};
}

// Object rules and rules on stored types with "{" or "$" scan lines; the internal types
// of member chains start from their stored matches instead.
bool takesLineScan(const std::string& type) {
  if (type.starts_with("chain#")) return false;
  return type == "object" || contains(type, "{") || contains(type, "$");
}

// An attribute access: the member of its last "." trailer, the receiver before it and the
// argument text of a call right after it. Error recovery can leave a trailer holding a "."
// it skipped but no name, and a node without its atom: neither names a member, and such
// a node is no access (the rest of the file still counts).
struct Access {
  std::string member;
  std::string receiver;
  std::string arguments;
  Python3Parser::ArglistContext* arglist = nullptr;  // of the call, when it has arguments
};

// The access without its argument text, which few rules read.
std::optional<Access> accessPartsOf(Python3Parser::Atom_exprContext* node) {
  auto trailers = node->trailer();
  std::size_t memberAt = trailers.size();
  for (std::size_t i = trailers.size(); i-- > 0;) {
    if (trailers[i]->DOT() && trailers[i]->name()) {
      memberAt = i;
      break;
    }
  }
  if (memberAt == trailers.size() || !node->atom()) return std::nullopt;
  Access access;
  access.member = ParserUtils::text(trailers[memberAt]->name());
  access.receiver = ParserUtils::text(node->atom());
  for (std::size_t i = 0; i < memberAt; ++i) access.receiver += ParserUtils::text(trailers[i]);
  if (memberAt + 1 < trailers.size() && trailers[memberAt + 1]->OPEN_PAREN()) {
    access.arglist = trailers[memberAt + 1]->arglist();
  }
  return access;
}

std::optional<Access> accessOf(Python3Parser::Atom_exprContext* node) {
  std::optional<Access> access = accessPartsOf(node);
  if (access) access->arguments = ParserUtils::text(access->arglist);
  return access;
}

// A name alone: letters (any above ASCII), digits and "_", not starting with a digit.
bool isPlainName(const std::string& text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) || c == '_';
  });
}

// The names a call passes as plain variables, positional or as a keyword's value.
std::vector<std::string> passedVariables(Python3Parser::ArglistContext* arglist) {
  std::vector<std::string> names;
  if (!arglist) return names;
  for (auto* argument : arglist->argument()) {
    if (argument->POWER() || argument->STAR() || argument->comp_for()) continue;
    auto values = argument->test();
    if (values.empty()) continue;
    std::string value = ParserUtils::text(argument->ASSIGN() ? values.back() : values.front());
    if (isPlainName(value)) names.push_back(std::move(value));
  }
  return names;
}

// What the plain names of a file were assigned, in file order, each with the offset just
// after its statement; an augmented assignment adds its value to what the name held.
struct Assignment {
  std::size_t end;
  std::string text;
};
using Assignments = std::unordered_map<std::string, std::vector<Assignment>>;

void recordAssignment(Assignments& assignments, Python3Parser::Expr_stmtContext* statement) {
  auto sides = statement->testlist_star_expr();
  if (sides.empty() || !statement->getStop()) return;
  const std::size_t end = statement->getStop()->getStopIndex() + 1;
  auto assign = [&](antlr4::ParserRuleContext* target, std::string value, bool adds) {
    std::string name = ParserUtils::text(target);
    if (!isPlainName(name)) return;
    std::vector<Assignment>& made = assignments[name];
    if (adds && !made.empty()) value = made.back().text + "\n" + value;
    made.push_back({end, std::move(value)});
  };
  if (auto* annotated = statement->annassign()) {
    if (annotated->ASSIGN() && annotated->test().size() == 2) assign(sides[0], ParserUtils::text(annotated->test(1)), false);
  } else if (statement->augassign()) {
    if (auto* value = statement->testlist()) assign(sides[0], ParserUtils::text(value), true);
  } else if (!statement->ASSIGN().empty() && sides.size() >= 2 && statement->children.back() == sides.back()) {
    const std::string value = ParserUtils::text(sides.back());
    for (std::size_t i = 0; i + 1 < sides.size(); ++i) assign(sides[i], value, false);
  }
}

// The text last assigned to the name by a statement that ends before the offset, if any.
const std::string* lastAssigned(const Assignments& assignments, const std::string& name, std::size_t before) {
  auto found = assignments.find(name);
  if (found == assignments.end()) return nullptr;
  for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
    if (it->end <= before) return &it->text;
  }
  return nullptr;
}

// The name and right text of an assignment with "=" of its own and two sides at least.
using Assigned = std::optional<std::pair<std::string, std::string>>;

const Assigned& assignedName(Python3Parser::Expr_stmtContext* statement) {
  // Every rule reads the same statements again; trees live as long as the run, so a
  // statement's two sides are put into text once. Entries stay where they are made.
  static std::mutex lock;
  static std::unordered_map<const Python3Parser::Expr_stmtContext*, Assigned> known;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto found = known.find(statement);
    if (found != known.end()) return found->second;
  }
  Assigned assigned;
  auto sides = statement->testlist_star_expr();
  if (!statement->ASSIGN().empty() && sides.size() >= 2) {
    assigned = std::pair(PythonExtractor::leadingWord(ParserUtils::text(sides.front())), ParserUtils::text(sides.back()));
  }
  std::lock_guard<std::mutex> guard(lock);
  return known.try_emplace(statement, std::move(assigned)).first->second;
}

// What every rule reads of a parsed file, in the tree's pre-order: its import statements,
// its assignments and its attribute accesses with their receiver and member texts. Made
// once per tree, on the thread that parsed it when the parse services ran the parse.
struct FileFacts {
  enum class Kind : std::uint8_t { IMPORT, ASSIGNMENT, ACCESS };
  struct Step {
    Kind kind;
    std::uint32_t index;  // into the list of its kind
  };
  // An import statement, with the bindings last read from it and the text they came from:
  // the text is that of the file as the scan reads it now, which it compares.
  struct Import {
    Python3Parser::Import_stmtContext* statement;
    std::optional<std::string> written;
    std::vector<std::pair<std::string, std::string>> bound;
  };
  struct Assignment {
    Python3Parser::Expr_stmtContext* statement;
    const Assigned* assigned;
  };
  struct Call {
    Python3Parser::Atom_exprContext* node;
    Access access;  // without its argument text
  };
  std::vector<Step> steps;
  std::vector<Import> imports;
  std::vector<Assignment> assignments;
  std::vector<Call> calls;
  // Made by the scan on first need, as the imports' bindings are.
  std::optional<Assignments> assignmentsByName;
};

FileFacts gatherFacts(antlr4::tree::ParseTree* tree) {
  FileFacts facts;
  auto step = [&](FileFacts::Kind kind, std::size_t size) {
    facts.steps.push_back({kind, static_cast<std::uint32_t>(size)});
  };
  preOrder(tree, [&](antlr4::tree::ParseTree* current) {
    if (auto* imports = ruleNode<Python3Parser::Import_stmtContext>(current, Python3Parser::RuleImport_stmt)) {
      step(FileFacts::Kind::IMPORT, facts.imports.size());
      facts.imports.push_back({imports, std::nullopt, {}});
    } else if (auto* statement = ruleNode<Python3Parser::Expr_stmtContext>(current, Python3Parser::RuleExpr_stmt)) {
      step(FileFacts::Kind::ASSIGNMENT, facts.assignments.size());
      facts.assignments.push_back({statement, &assignedName(statement)});
    } else if (auto* node = ruleNode<Python3Parser::Atom_exprContext>(current, Python3Parser::RuleAtom_expr)) {
      // An atom expression without an access is no call a rule can name.
      if (std::optional<Access> access = accessPartsOf(node)) {
        step(FileFacts::Kind::ACCESS, facts.calls.size());
        facts.calls.push_back({node, std::move(*access)});
      }
    }
  });
  return facts;
}

// The facts of a tree, by its root. Each entry watches its tree, so that a tree made later
// at the address of one gone never meets the facts of the other.
struct KnownFacts {
  std::weak_ptr<antlr4::ParserRuleContext> tree;
  std::unique_ptr<FileFacts> facts;
};

std::mutex& factsLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<const antlr4::tree::ParseTree*, KnownFacts>& knownFacts() {
  static std::unordered_map<const antlr4::tree::ParseTree*, KnownFacts> known;
  return known;
}

FileFacts* knownFactsOf(const Node& tree) {
  std::lock_guard<std::mutex> guard(factsLock());
  auto found = knownFacts().find(tree.get());
  if (found == knownFacts().end() || found->second.tree.owner_before(tree) || tree.owner_before(found->second.tree)) {
    return nullptr;
  }
  return found->second.facts.get();
}

FileFacts& factsOf(const Node& tree) {
  if (FileFacts* known = knownFactsOf(tree)) return *known;
  auto made = std::make_unique<FileFacts>(gatherFacts(tree.get()));
  std::lock_guard<std::mutex> guard(factsLock());
  KnownFacts& slot = knownFacts()[tree.get()];
  const bool sameTree = slot.facts && !slot.tree.owner_before(tree) && !tree.owner_before(slot.tree);
  if (!sameTree) {
    slot.tree = tree;
    slot.facts = std::move(made);
  }
  return *slot.facts;
}

// The facts of a tree just parsed, made on the thread that parsed it (a parse-ahead worker,
// as a rule) rather than by the scan. A failure leaves them to the scan, which meets it
// where it always did.
void prepareFacts(const Node& tree) {
  if (!tree) return;
  try {
    factsOf(tree);
  } catch (...) {
  }
}

// One parsed file with its binding table: what every road reads of it.
struct PyFile {
  const std::string& path;
  const std::string& text;
  const Node& root;
  BindingTable bindings;
  std::u16string units;  // the text as parsed, for statements as written; made on first need
  bool unitsMade = false;
  // How far the text is known to be ASCII alone, where UTF-16 offsets are byte offsets.
  std::size_t asciiPrefix = 0;
  bool asciiEnds = false;

  PyFile(const std::string& p, const std::string& t, const Node& r) : path(p), text(t), root(r) {}

  // Whether the text's first `length` bytes are ASCII, looking only as far as needed.
  bool asciiUpTo(std::size_t length) {
    while (asciiPrefix < length && !asciiEnds) {
      if (asciiPrefix >= text.size() || static_cast<unsigned char>(text[asciiPrefix]) >= 0x80) {
        asciiEnds = true;
      } else {
        ++asciiPrefix;
      }
    }
    return asciiPrefix >= length;
  }

  std::string sourceText(antlr4::ParserRuleContext* node) {
    const std::size_t start = required(node->getStart(), "a first token")->getStartIndex();
    const std::size_t stop = required(node->getStop(), "a last token")->getStopIndex();
    if (start <= stop + 1 && stop < text.size() && asciiUpTo(stop + 1)) {
      return text.substr(start, stop + 1 - start);
    }
    if (!unitsMade) {
      units = platform::toUtf16(text);
      unitsMade = true;
    }
    if (start > stop + 1 || stop >= units.size()) throw platform::illegalState("offset out of range");
    return platform::toUtf8(std::u16string_view(units).substr(start, stop + 1 - start));
  }

  void handleImport(Python3Parser::Import_stmtContext* statement) {
    for (const auto& [name, value] : PythonExtractor::importBindings(platform::trim(sourceText(statement)))) {
      bindings.bind(name, value);
    }
  }
};

struct FileMatch : PyFile {
  const TolvaneCheck& rule;
  const CaptureStore& store;
  const std::string& type;
  const TypeNames& names;
  std::vector<IdentifierUsageInfo>& out;

  FileMatch(const std::string& p, const std::string& t, const Node& r, const TolvaneCheck& ru, const CaptureStore& st,
            const std::string& ty, const TypeNames& n, std::vector<IdentifierUsageInfo>& o)
      : PyFile(p, t, r), rule(ru), store(st), type(ty), names(n), out(o), dottedSimpleName("." + n.simpleName) {}

  const std::string dottedSimpleName;

  // The texts of the stored matches of the rule's type in this file, in stored order; the
  // store stays as it is while one file is matched.
  std::optional<std::vector<std::string>> storedTexts;

  const std::vector<std::string>& storedTextsHere() {
    if (storedTexts) return *storedTexts;
    storedTexts.emplace();
    if (auto stored = store.get(type)) {
      for (std::size_t position : store.byFile(stored).of(path)) {
        const IdentifierUsageInfo& usage = (*stored)[position].match;
        if (!usage.context()) continue;
        std::string storedText = ParserUtils::text(usage.context());
        if (!storedText.empty()) storedTexts->push_back(std::move(storedText));
      }
    }
    return *storedTexts;
  }

  void handleImport(FileFacts::Import& statement) {
    std::string written = platform::trim(sourceText(statement.statement));
    if (statement.written != written) {
      statement.bound = PythonExtractor::importBindings(written);
      statement.written = std::move(written);
    }
    for (const auto& [name, value] : statement.bound) bindings.bind(name, value);
  }

  void handleAssignment(const Assigned& assigned) {
    if (!assigned) return;
    const auto& [name, right] = *assigned;
    for (const std::string& storedText : storedTextsHere()) {
      if (contains(right, storedText)) bindings.bind(name, type);
    }
    if (bindings.find(name)) return;
    if (contains(right, names.simpleName)) {
      bindings.bind(name, type);
      return;
    }
    for (const auto& [bound, value] : bindings.entries()) {
      if (right.starts_with(bound)) {
        // Binding may move the entries: the value goes over as a copy.
        const std::string taken = value;
        bindings.bind(name, taken);
        return;
      }
    }
  }

  void collectCall(const FileFacts::Call& call) {
    const Access& access = call.access;
    const std::string& receiver = access.receiver;
    const std::string& member = access.member;
    const std::string* bound = bindings.find(receiver);
    const std::string& resolved = bound ? *bound : receiver;
    if (resolved != type && !resolved.ends_with(dottedSimpleName) && receiver != names.simpleName) return;
    if (const Text& wanted = rule.objectMember(); wanted && *wanted != member) return;
    if (const Text& argumentType = rule.matchArgumentType()) {
      const std::string arguments = ParserUtils::text(access.arglist);
      auto stored = store.get(argumentType);
      const bool storedAny = stored && !stored->empty();
      const bool patternInArguments = rule.pattern() && contains(arguments, *rule.pattern());
      if (!storedAny && !contains(arguments, *argumentType) && !patternInArguments) return;
    }
    Node context = nodeOf(root, call.node);
    IdentifierUsageInfo usage(Text(path), Identifier(Text(path), Text(type), Text(receiver), context), Text(member),
                              context);
    if (rule.test(usage) || passesThroughVariables(access, call.node)) out.push_back(std::move(usage));
  }

  // The pattern in what a plain variable that the call passes was last assigned in this file
  // before the call: a pipeline is often built first and handed over by name.
  bool passesThroughVariables(const Access& access, Python3Parser::Atom_exprContext* node) {
    const Text& pattern = rule.pattern();
    if (!pattern || pattern->empty() || !access.arglist) return false;
    const std::vector<std::string> variables = passedVariables(access.arglist);
    if (variables.empty()) return false;
    const Assignments& assignments = assignmentsOf();
    const std::size_t start = required(node->getStart(), "a first token")->getStartIndex();
    for (const std::string& name : variables) {
      const std::string* text = lastAssigned(assignments, name, start);
      if (text && TolvaneCheck::matchesOrContains(Text(*text), pattern)) return true;
    }
    return false;
  }

  void collectUsages() {
    FileFacts& facts = factsOf(root);
    for (const FileFacts::Step& step : facts.steps) {
      switch (step.kind) {
        case FileFacts::Kind::IMPORT:
          handleImport(facts.imports[step.index]);
          break;
        case FileFacts::Kind::ASSIGNMENT:
          handleAssignment(*facts.assignments[step.index].assigned);
          break;
        case FileFacts::Kind::ACCESS:
          collectCall(facts.calls[step.index]);
          break;
      }
    }
  }

  // The assignments of the tree, gathered on first need.
  const Assignments& assignmentsOf() {
    FileFacts& facts = factsOf(root);
    if (!facts.assignmentsByName) {
      Assignments assignments;
      for (const FileFacts::Assignment& assignment : facts.assignments) {
        recordAssignment(assignments, assignment.statement);
      }
      facts.assignmentsByName = std::move(assignments);
    }
    return *facts.assignmentsByName;
  }
};

std::vector<IdentifierUsageInfo> extractFile(const std::string& path, const TolvaneCheck& rule,
                                             const CaptureStore& store, const std::string& type,
                                             const TypeNames& names) {
  std::optional<std::string> text = readOrSkip(path);
  if (!text) return {};
  const bool passes = type == "object" || store.contains(type) || contains(*text, names.simpleName) ||
                      contains(*text, names.packageName);
  if (!passes) return {};
  std::optional<Node> tree = parseOnce(parseCache(), path, *text, pythonParser());
  if (!tree) return {};
  std::vector<IdentifierUsageInfo> out;
  if (takesLineScan(type)) {
    try {
      PythonExtractor::collectObjectPattern(path, *text, rule, type, out);
    } catch (...) {
      // A failed line scan ends that scan alone; the tree walk still runs.
      if (platform::isFatal(std::current_exception())) throw;
      ParserUtils::warnExtractionFailed(path, std::current_exception());
    }
  }
  FileMatch match(path, *text, *tree, rule, store, type, names, out);
  match.collectUsages();
  return out;
}

// The lines of a text split at "\n", "\r" or "\r\n", without their terminators.
std::vector<std::u16string_view> scanLines(std::u16string_view units) {
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] != u'\n' && units[i] != u'\r') continue;
    lines.push_back(units.substr(start, i - start));
    if (units[i] == u'\r' && i + 1 < units.size() && units[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < units.size()) lines.push_back(units.substr(start));
  return lines;
}

bool isStringToken(std::size_t type) {
  return type == Python3Lexer::STRING || type == Python3Lexer::STRING_LITERAL || type == Python3Lexer::BYTES_LITERAL;
}

void addTokenSpans(PythonExtractor::SpansByLine& spans, const std::u16string& token, std::int32_t line,
                   std::int32_t column) {
  std::size_t start = 0;
  std::int32_t at = line;
  while (true) {
    std::size_t feed = token.find(u'\n', start);
    if (feed == std::u16string::npos) {
      const auto length = static_cast<std::int32_t>(token.size() - start);
      spans[at].emplace_back(at == line ? column : 0, (at == line ? column : 0) + length);
      return;
    }
    spans[at].emplace_back(at == line ? column : 0, PythonExtractor::kRestOfLine);
    start = feed + 1;
    ++at;
  }
}

// Spans from (fromLine, fromColumn) to just before (toLine, toColumn), line by line.
void addRange(PythonExtractor::SpansByLine& spans, std::int32_t fromLine, std::int32_t fromColumn, std::int32_t toLine,
              std::int32_t toColumn) {
  for (std::int32_t line = fromLine; line <= toLine; ++line) {
    spans[line].emplace_back(line == fromLine ? fromColumn : 0, line == toLine ? toColumn : PythonExtractor::kRestOfLine);
  }
}

// The parameter lists of functions and lambdas, from the tokens: a def's from its "(" to
// the matching ")", a lambda's from "lambda" to its ":" at the same bracket depth. Open
// lists end unrecorded at the end of their logical line.
class ParameterLists {
 public:
  explicit ParameterLists(PythonExtractor::SpansByLine& spans) : spans_(spans) {}

  void see(const antlr4::Token& token) {
    const auto line = static_cast<std::int32_t>(token.getLine());
    const auto column = static_cast<std::int32_t>(token.getCharPositionInLine());
    switch (token.getType()) {
      case Python3Lexer::DEF:
        defPending_ = true;
        break;
      case Python3Lexer::LAMBDA:
        open_.push_back({true, depth_, line, column});
        break;
      case Python3Lexer::OPEN_PAREN:
        if (defPending_) open_.push_back({false, depth_, line, column});
        defPending_ = false;
        ++depth_;
        break;
      case Python3Lexer::OPEN_BRACK:
      case Python3Lexer::OPEN_BRACE:
        ++depth_;
        break;
      case Python3Lexer::CLOSE_PAREN:
      case Python3Lexer::CLOSE_BRACK:
      case Python3Lexer::CLOSE_BRACE:
        if (depth_ > 0) --depth_;
        while (!open_.empty() && open_.back().depth > depth_) open_.pop_back();
        if (token.getType() == Python3Lexer::CLOSE_PAREN && !open_.empty() && !open_.back().lambda &&
            open_.back().depth == depth_) {
          close(line, column + 1);
        }
        break;
      case Python3Lexer::COLON:
        if (!open_.empty() && open_.back().lambda && open_.back().depth == depth_) close(line, column + 1);
        break;
      case Python3Lexer::NEWLINE:
        defPending_ = false;
        open_.clear();
        depth_ = 0;
        break;
      default:
        break;
    }
  }

 private:
  struct Open {
    bool lambda;
    int depth;
    std::int32_t line;
    std::int32_t column;
  };

  void close(std::int32_t line, std::int32_t column) {
    addRange(spans_, open_.back().line, open_.back().column, line, column);
    open_.pop_back();
  }

  PythonExtractor::SpansByLine& spans_;
  std::vector<Open> open_;
  int depth_ = 0;
  bool defPending_ = false;
};

// The spans of a file's string tokens and parameter lists, token by token.
class TokenSpans {
 public:
  explicit TokenSpans(PythonExtractor::FileSpans& found) : found_(found), parameters_(found.parameters) {}

  void see(const antlr4::Token& token) {
    parameters_.see(token);
    if (!isStringToken(token.getType())) return;
    addTokenSpans(found_.nonCode, platform::toUtf16(token.getText()), static_cast<std::int32_t>(token.getLine()),
                  static_cast<std::int32_t>(token.getCharPositionInLine()));
  }

 private:
  PythonExtractor::FileSpans& found_;
  ParameterLists parameters_;
};

// Comments are a "#" outside every string token, to the line's end (the lexer drops them
// without a token).
void addCommentSpans(PythonExtractor::SpansByLine& spans, const std::string& text) {
  const std::u16string units = platform::toUtf16(text);
  std::int32_t line = 1;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i <= units.size(); ++i) {
    if (i < units.size() && units[i] != u'\n') continue;
    auto strings = spans.find(line);
    for (std::size_t c = lineStart; c < i; ++c) {
      if (units[c] != u'#') continue;
      const auto column = static_cast<std::int32_t>(c - lineStart);
      bool inString = false;
      if (strings != spans.end()) {
        for (const auto& [from, to] : strings->second) inString = inString || (from <= column && column < to);
      }
      if (inString) continue;
      spans[line].emplace_back(column, PythonExtractor::kRestOfLine);
      break;
    }
    ++line;
    lineStart = i + 1;
  }
}

// String tokens and parameter lists from the lexer alone, then the comments.
PythonExtractor::FileSpans tokenPass(const std::string& text) {
  PythonExtractor::FileSpans found;
  try {
    antlr::Utf16CharStream input(text, "<unknown>");
    Python3Lexer lexer(&input);
    antlr::useThreadCaches(lexer);
    TokenSpans tokens(found);
    for (auto token = lexer.nextToken(); token && token->getType() != antlr4::Token::EOF; token = lexer.nextToken()) {
      tokens.see(*token);
    }
  } catch (...) {
    if (platform::isFatal(std::current_exception())) throw;
    // The spans found before the failure stand.
  }
  addCommentSpans(found.nonCode, text);
  return found;
}

// FNV-1a over bytes, from a running value.
std::uint64_t textHash(std::string_view bytes, std::uint64_t hash = 0xcbf29ce484222325ull) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// The token spans of a parse, taken as its lexer hands the tokens to the parser: the tokens
// a lexer run of its own over the same text gives. The parse's text may end in a line feed
// that the file lacks; a line feed at the end closes no string and no parameter list, so
// the spans are the same. Kept flat, line by line in order, until the scan asks for them.
struct ParsedSpans {
  struct Piece {
    std::int32_t line;
    std::int32_t from;
    std::int32_t to;
  };
  std::uint64_t hash = 0;  // of the parse's text
  bool endsWithLineFeed = false;
  std::vector<Piece> strings;
  std::vector<Piece> parameters;

  // Whether the parse read this text, or this text and a final line feed.
  bool readFrom(const std::string& text) const {
    const std::uint64_t own = textHash(text);
    if (own == hash) return true;
    return endsWithLineFeed && !text.ends_with('\n') && textHash("\n", own) == hash;
  }

  static std::vector<Piece> flat(const PythonExtractor::SpansByLine& spans) {
    std::vector<Piece> pieces;
    for (const auto& [line, onLine] : spans) {
      for (const auto& [from, to] : onLine) pieces.push_back({line, from, to});
    }
    return pieces;
  }
  static void expand(const std::vector<Piece>& pieces, PythonExtractor::SpansByLine& spans) {
    for (const Piece& piece : pieces) spans[piece.line].emplace_back(piece.from, piece.to);
  }
};

// Parse-made spans by file path, until the scan takes them.
std::mutex& parsedSpansLock() {
  static std::mutex lock;
  return lock;
}

std::unordered_map<std::string, ParsedSpans>& parsedSpans() {
  static std::unordered_map<std::string, ParsedSpans> spans;
  return spans;
}

std::optional<ParsedSpans> takeParsedSpans(const std::string& path) {
  std::lock_guard<std::mutex> guard(parsedSpansLock());
  auto found = parsedSpans().find(path);
  if (found == parsedSpans().end()) return std::nullopt;
  ParsedSpans taken = std::move(found->second);
  parsedSpans().erase(found);
  return taken;
}

// One parse's lexer as its parser sees it, every token noted on its way.
class SpanWatcher : public antlr::ForwardingTokenSource {
 public:
  struct Watched {
    PythonExtractor::FileSpans found;
    std::uint64_t hash = 0;
    bool endsWithLineFeed = false;
    bool complete = false;  // the lexer reached the end of the input
  };

  SpanWatcher(antlr4::TokenSource& lexer, std::shared_ptr<Watched> watched)
      : ForwardingTokenSource(lexer), watched_(*watched), keep_(std::move(watched)), tokens_(watched_.found) {}

  std::unique_ptr<antlr4::Token> nextToken() override {
    std::unique_ptr<antlr4::Token> token = lexer_.nextToken();
    if (token->getType() == antlr4::Token::EOF) {
      watched_.complete = true;
    } else if (!watched_.complete) {
      tokens_.see(*token);
    }
    return token;
  }

 private:
  Watched& watched_;
  std::shared_ptr<Watched> keep_;
  TokenSpans tokens_;
};

// A parse whose lexer read to the end leaves its token spans for the scan.
void keepParsedSpans(const std::string& path, const Node& tree, const std::shared_ptr<SpanWatcher::Watched>& watched) {
  if (!tree || !watched || !watched->complete) return;
  ParsedSpans spans;
  spans.hash = watched->hash;
  spans.endsWithLineFeed = watched->endsWithLineFeed;
  spans.strings = ParsedSpans::flat(watched->found.nonCode);
  spans.parameters = ParsedSpans::flat(watched->found.parameters);
  // The watcher stays with the tree; what it noted goes.
  watched->found = PythonExtractor::FileSpans();
  std::lock_guard<std::mutex> guard(parsedSpansLock());
  parsedSpans()[path] = std::move(spans);
}

// The parse of a file, which also notes its token spans and gathers its facts on the way.
ParserFunction pythonParser() {
  return [](std::unique_ptr<antlr::Utf16CharStream> input) {
    const std::string path = input->name;
    // Each lexer of the parse (a second one reads the file again after a failed first
    // attempt) notes its own tokens from the start.
    auto latest = std::make_shared<std::shared_ptr<SpanWatcher::Watched>>();
    auto watch = [latest](antlr4::TokenSource& lexer) -> std::unique_ptr<antlr4::TokenSource> {
      auto fresh = std::make_shared<SpanWatcher::Watched>();
      if (antlr4::CharStream* stream = lexer.getInputStream(); stream && stream->size() > 0) {
        const std::string text = stream->getText(antlr4::misc::Interval(std::size_t{0}, stream->size() - 1));
        fresh->hash = textHash(text);
        fresh->endsWithLineFeed = text.ends_with('\n');
      } else {
        fresh->hash = textHash("");
      }
      *latest = fresh;
      return std::make_unique<SpanWatcher>(lexer, std::move(fresh));
    };
    Node tree = ParserUtils::runGrammar<Python3Lexer, Python3Parser>(
        std::move(input), Text(), [](Python3Parser& parser) { return parser.file_input(); }, watch);
    keepParsedSpans(path, tree, *latest);
    prepareFacts(tree);
    return tree;
  };
}

std::string simpleStmtAlternativeKind(Python3Parser::Simple_stmtContext* statement) {
  for (auto* child : statement->children) {
    if (dynamic_cast<Python3Parser::Expr_stmtContext*>(child)) return "assign";
    if (dynamic_cast<Python3Parser::Import_stmtContext*>(child)) return "import";
    if (dynamic_cast<Python3Parser::Flow_stmtContext*>(child)) return "flow";
    if (dynamic_cast<Python3Parser::Del_stmtContext*>(child)) return "del";
    if (dynamic_cast<Python3Parser::Pass_stmtContext*>(child)) return "pass";
    if (dynamic_cast<Python3Parser::Global_stmtContext*>(child)) return "global";
    if (dynamic_cast<Python3Parser::Nonlocal_stmtContext*>(child)) return "nonlocal";
    if (dynamic_cast<Python3Parser::Assert_stmtContext*>(child)) return "assert";
  }
  return "simple";
}

std::string statementKind(Python3Parser::StmtContext* statement) {
  for (auto* child : statement->children) {
    if (dynamic_cast<Python3Parser::Compound_stmtContext*>(child)) return "compound";
    if (auto* simple = dynamic_cast<Python3Parser::Simple_stmtsContext*>(child)) {
      for (auto* line : simple->children) {
        if (auto* first = dynamic_cast<Python3Parser::Simple_stmtContext*>(line)) return simpleStmtAlternativeKind(first);
      }
      return "simple";
    }
  }
  return "stmt";
}

// An attribute access in the statement's own expressions; nested statements are not
// looked into.
bool hasMemberAccess(antlr4::tree::ParseTree* top) {
  std::vector<antlr4::tree::ParseTree*> stack{top};
  while (!stack.empty()) {
    antlr4::tree::ParseTree* current = stack.back();
    stack.pop_back();
    if (current != top && ruleNode<Python3Parser::StmtContext>(current, Python3Parser::RuleStmt)) continue;
    if (ruleNode<Python3Parser::Atom_exprContext>(current, Python3Parser::RuleAtom_expr)) {
      for (auto* child : current->children) {
        auto* trailer = dynamic_cast<Python3Parser::TrailerContext*>(child);
        if (trailer && trailer->DOT()) return true;
      }
    }
    for (auto* child : current->children) stack.push_back(child);
  }
  return false;
}

std::vector<CodeEvent> emitEventsInFile(const std::string& path) {
  std::optional<std::string> text = readOrSkip(path);
  if (!text) return {};
  std::optional<Node> tree = parseOnce(parseCache(), path, *text, pythonParser());
  if (!tree) return {};
  std::vector<CodeEvent> events{CodeEvent{path, 1, 0, firstLine(*text), "file", CodeEvent::Scope::FILE, false}};
  preOrder(tree->get(), [&](antlr4::tree::ParseTree* current) {
    auto* statement = ruleNode<Python3Parser::StmtContext>(current, Python3Parser::RuleStmt);
    if (!statement) return;
    auto [line, col] = positionOf(statement);
    events.push_back(CodeEvent{path, line, col, ParserUtils::text(statement), statementKind(statement),
                               CodeEvent::Scope::STATEMENT, hasMemberAccess(statement)});
  });
  return events;
}

std::vector<RawUsage> observeCallsInFile(const std::string& path, const CaptureStore& store) {
  std::optional<std::string> text = readOrSkip(path);
  if (!text) return {};
  std::optional<Node> tree = parseOnce(parseCache(), path, *text, pythonParser());
  if (!tree) return {};
  PyFile file(path, *text, *tree);
  std::vector<RawUsage> observed;
  // Only stored matches of this file type a name; every qualifying one binds again, so the
  // last one visited wins.
  auto handleNarrowAssignment = [&](Python3Parser::Expr_stmtContext* statement) {
    const Assigned& assigned = assignedName(statement);
    if (!assigned) return;
    bindFromStoredMatches(file.bindings, store, path, assigned->first, assigned->second);
  };
  preOrder(tree->get(), [&](antlr4::tree::ParseTree* current) {
    if (auto* imports = ruleNode<Python3Parser::Import_stmtContext>(current, Python3Parser::RuleImport_stmt)) {
      file.handleImport(imports);
    } else if (auto* statement = ruleNode<Python3Parser::Expr_stmtContext>(current, Python3Parser::RuleExpr_stmt)) {
      handleNarrowAssignment(statement);
    } else if (auto* node = ruleNode<Python3Parser::Atom_exprContext>(current, Python3Parser::RuleAtom_expr)) {
      std::optional<Access> access = accessOf(node);
      if (!access) return;
      const std::string* bound = file.bindings.find(access->receiver);
      auto [line, col] = positionOf(node);
      observed.push_back(RawUsage{path, line, col, ParserUtils::text(node), access->member,
                                  vsa::VsaEncoder::encodeMethodInvocation(Text(bound ? *bound : access->receiver),
                                                                          Text(access->member),
                                                                          SourceLineUtils::splitArgs(access->arguments))});
    }
  });
  return observed;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> PythonExtractor::importBindings(const std::string& written) {
  std::vector<std::pair<std::string, std::string>> bound;
  platform::Matcher matcher(importPattern(), written);
  if (!matcher.lookingAt()) return bound;
  auto fromModule = matcher.group(1);
  auto names = matcher.group(2);
  if (fromModule && names) {
    for (const std::string& part : platform::splitLiteral(*names, ",")) {
      const std::string name = platform::trim(part);
      if (!name.empty()) bound.emplace_back(name, std::string(*fromModule) + "." + name);
    }
  } else if (auto module = matcher.group(3)) {
    auto alias = matcher.group(4);
    bound.emplace_back(std::string(alias ? *alias : *module), std::string(*module));
  }
  return bound;
}

std::string PythonExtractor::leadingWord(const std::string& text) {
  std::size_t end = 0;
  while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
  return end == 0 ? text : text.substr(0, end);
}

const PythonExtractor::FileSpans& PythonExtractor::spansOf(const std::string& path, const std::string& text) {
  auto cached = spanCache().find(path);
  if (cached != spanCache().end()) return cached->second;
  // The parse's lexer has noted the token spans already, unless the file reads otherwise now.
  std::optional<ParsedSpans> parsed = takeParsedSpans(path);
  if (!parsed || !parsed->readFrom(text)) return spanCache().emplace(path, tokenPass(text)).first->second;
  FileSpans found;
  ParsedSpans::expand(parsed->strings, found.nonCode);
  ParsedSpans::expand(parsed->parameters, found.parameters);
  addCommentSpans(found.nonCode, text);
  return spanCache().emplace(path, std::move(found)).first->second;
}

bool PythonExtractor::fullyInsideNonCodeSpan(const std::vector<Span>* spans, std::int32_t start, std::int32_t end) {
  if (!spans) return false;
  return std::any_of(spans->begin(), spans->end(),
                     [start, end](const Span& span) { return span.first <= start && end <= span.second; });
}

void PythonExtractor::collectObjectPattern(const std::string& path, const std::string& text,
                                           const TolvaneCheck& rule, const std::string& type,
                                           std::vector<IdentifierUsageInfo>& out) {
  if (const Text& gate = rule.fileGate(); gate && !contains(text, *gate)) return;
  const Text& pattern = rule.pattern();
  // Every line is a piece of the text: no line holds a pattern that the text lacks.
  if (pattern && !contains(text, *pattern)) return;
  const FileSpans& spans = spansOf(path, text);
  const std::u16string needle = platform::toUtf16(pattern ? *pattern : std::string("{"));
  const std::u16string units = platform::toUtf16(text);
  auto spansOn = [](const SpansByLine& byLine, std::int32_t number) -> const std::vector<Span>* {
    auto found = byLine.find(number);
    return found == byLine.end() ? nullptr : &found->second;
  };
  // A line without the pattern's units has no trimmed piece that holds the pattern.
  const bool needleFirst = pattern && platform::isValidUtf8(*pattern);
  std::int32_t number = 0;
  for (std::u16string_view line : scanLines(units)) {
    ++number;
    if (needleFirst && line.find(needle) == std::u16string_view::npos) continue;
    const std::string trimmed = platform::trim(platform::toUtf8(line));
    if (trimmed.starts_with("import ") || trimmed.starts_with("from ")) continue;
    if (pattern && !contains(trimmed, *pattern)) continue;
    const std::vector<Span>* nonCode = spansOn(spans.nonCode, number);
    const std::vector<Span>* parameters = spansOn(spans.parameters, number);
    const auto length = static_cast<std::int32_t>(line.size());
    auto endOf = [&](std::int32_t column) {
      return pattern ? column + static_cast<std::int32_t>(needle.size()) : column + std::max(1, length - column);
    };
    auto skipped = [&](std::int32_t column) {
      return fullyInsideNonCodeSpan(nonCode, column, endOf(column)) ||
             fullyInsideNonCodeSpan(parameters, column, endOf(column));
    };
    // The first occurrence that is neither wholly a string or a comment nor in a parameter
    // list decides the column.
    std::optional<std::int32_t> column;
    std::size_t at = line.find(needle);
    if (at == std::u16string_view::npos) {
      if (!skipped(0)) column = 0;
    }
    for (; at != std::u16string_view::npos; at = line.find(needle, at + 1)) {
      const auto candidate = static_cast<std::int32_t>(at);
      if (!skipped(candidate)) {
        column = candidate;
        break;
      }
    }
    if (!column) continue;
    // The span ends where the trimmed line does, on the same line.
    std::size_t lineEnd = line.size();
    while (lineEnd > 0 && line[lineEnd - 1] <= u' ') --lineEnd;
    const std::int32_t stop = std::max(*column, static_cast<std::int32_t>(lineEnd));
    auto context = std::make_shared<SyntheticContext>(Text(trimmed), number, *column, number, stop);
    IdentifierUsageInfo usage(Text(path), Identifier(Text(path), Text(type), pattern, context), Text(), context);
    if (rule.test(usage)) out.push_back(std::move(usage));
  }
}

platform::Seq<IdentifierUsageInfo> PythonExtractor::getUsages(ManagerPtr manager, const TolvaneCheck& rule,
                                                              StorePtr store) {
  if (!rule.objectType()) return platform::Seq<IdentifierUsageInfo>::empty();
  const std::string type = *rule.objectType();
  const TypeNames names = typeNames(type);
  auto textTest = [store, type, names](const std::string&, const std::string& text) {
    return contains(text, names.simpleName) || contains(text, names.packageName) || store->contains(type) ||
           type == "object";
  };
  platform::Seq<std::string> files = ParserUtils::withParsesAhead(
      manager->findSourceFiles({".py"}), &parseCache(), nullptr, textTest, [](const std::string&) { return pythonParser(); });
  return perFile<IdentifierUsageInfo>(
      files, [rule, store, type, names](const std::string& path) { return extractFile(path, rule, *store, type, names); });
}

platform::Seq<CodeEvent> PythonExtractor::emitEvents(ManagerPtr manager, StorePtr) {
  return perFile<CodeEvent>(manager->findSourceFiles({".py"}), emitEventsInFile);
}

platform::Seq<RawUsage> PythonExtractor::observeAllCalls(ManagerPtr manager, StorePtr store) {
  return perFile<RawUsage>(manager->findSourceFiles({".py"}),
                           [store](const std::string& path) { return observeCallsInFile(path, *store); });
}

}  // namespace tolvane::check::extractors::python
