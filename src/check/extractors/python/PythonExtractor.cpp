#include "check/extractors/python/PythonExtractor.h"

#include <string.h>

#include <algorithm>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "Python3Lexer.h"
#include "Python3Parser.h"
#include "check/antlr/ForwardingTokenSource.h"
#include "check/antlr/ThreadCaches.h"
#include "check/extractors/BindingTable.h"
#include "check/extractors/KeptNode.h"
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

// Process-wide and shared by every road: a file's parse prints its lines once per run. A
// null entry marks a file whose parse failed and has warned.
ParseCache& parseCache() {
  static ParseCache cache;
  return cache;
}

std::map<std::string, PythonExtractor::FileSpans>& spanCache() {
  static std::map<std::string, PythonExtractor::FileSpans> cache;
  return cache;
}

// The parses of a file: for the rules, its facts; for the roads that walk the whole tree, the
// tree. Syntax errors are reported under the file's path, which the parse services give the input.
ParserFunction factsParser();
ParserFunction treeParser(bool noteSpans);

const platform::Pattern& importPattern() {
  static const platform::Pattern pattern = platform::Pattern::compile(
      "^(?:from\\s+([\\w.]+)\\s+import\\s+([\\w*,\\s]+)|import\\s+([\\w.]+)(?:\\s+as\\s+([\\w]+))?)");
  return pattern;
}

// The C library's search: a file's whole text is searched for a rule's words once a rule,
// and the first letter of a word is common in code.
bool contains(std::string_view text, std::string_view part) {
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
// argument list of a call right after it. Error recovery can leave a trailer holding a "."
// it skipped but no name, and a node without its atom: neither names a member, and such
// a node is no access (the rest of the file still counts).
struct AccessNodes {
  Python3Parser::AtomContext* atom;
  std::vector<Python3Parser::TrailerContext*> trailers;
  std::size_t memberAt;
  Python3Parser::ArglistContext* arglist = nullptr;  // of the call, when it has arguments
};

std::optional<AccessNodes> accessNodesOf(Python3Parser::Atom_exprContext* node) {
  auto trailers = node->trailer();
  std::size_t memberAt = trailers.size();
  for (std::size_t i = trailers.size(); i-- > 0;) {
    if (trailers[i]->DOT() && trailers[i]->name()) {
      memberAt = i;
      break;
    }
  }
  if (memberAt == trailers.size() || !node->atom()) return std::nullopt;
  AccessNodes access{node->atom(), std::move(trailers), memberAt};
  if (memberAt + 1 < access.trailers.size() && access.trailers[memberAt + 1]->OPEN_PAREN()) {
    access.arglist = access.trailers[memberAt + 1]->arglist();
  }
  return access;
}

// The texts of an access.
struct Access {
  std::string member;
  std::string receiver;
  std::string arguments;
};

std::string receiverText(const AccessNodes& nodes) {
  std::string receiver = ParserUtils::text(nodes.atom);
  for (std::size_t i = 0; i < nodes.memberAt; ++i) receiver += ParserUtils::text(nodes.trailers[i]);
  return receiver;
}

std::optional<Access> accessOf(Python3Parser::Atom_exprContext* node) {
  std::optional<AccessNodes> nodes = accessNodesOf(node);
  if (!nodes) return std::nullopt;
  return Access{ParserUtils::text(nodes->trailers[nodes->memberAt]->name()), receiverText(*nodes),
                ParserUtils::text(nodes->arglist)};
}

// A name alone: letters (any above ASCII), digits and "_", not starting with a digit.
bool isPlainName(std::string_view text) {
  if (text.empty() || std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) || c == '_';
  });
}

// What the plain names of a file were assigned, in file order, each with the offset just
// after its statement; an augmented assignment adds its value to what the name held.
struct Assignment {
  std::size_t end;
  std::string text;
};
using Assignments = std::unordered_map<std::string, std::vector<Assignment>>;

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

bool assignsName(Python3Parser::Expr_stmtContext* statement) {
  return !statement->ASSIGN().empty() && statement->testlist_star_expr().size() >= 2;
}

Assigned assignedName(Python3Parser::Expr_stmtContext* statement) {
  if (!assignsName(statement)) return std::nullopt;
  auto sides = statement->testlist_star_expr();
  return std::pair(PythonExtractor::leadingWord(ParserUtils::text(sides.front())), ParserUtils::text(sides.back()));
}

// A piece of a file's fact texts.
struct TextRange {
  std::uint32_t begin = 0;
  std::uint32_t size = 0;
};

// What every rule reads of a parsed file, in the tree's pre-order: its import statements,
// its assignments and its attribute accesses with their receiver and member texts. Made
// once per parse, on the thread that parsed it, and holding no node of the tree: the texts
// are pieces of one string, the leaves' texts of the assignments and accesses in tree order.
struct FileFacts {
  enum class Kind : std::uint8_t { IMPORT, ASSIGNMENT, ACCESS };
  struct Step {
    Kind kind;
    std::uint32_t index;  // into the list of its kind
  };
  // An import statement's offsets, with the bindings last read from it and the text they
  // came from: the text is that of the file as the scan reads it now, which it compares.
  struct Import {
    KeptToken first;
    KeptToken last;
    std::optional<std::string> written;
    std::vector<std::pair<std::string, std::string>> bound;
  };
  // A statement's name and right side, for an assignment with "=" and two sides at least.
  struct Assignment {
    TextRange name;
    TextRange right;
  };
  // A plain name a statement assigns, with the offset just after the statement.
  struct Assigning {
    std::size_t end;
    TextRange target;
    TextRange value;
    bool adds;
  };
  struct Call {
    TextRange text;  // the whole node's
    TextRange receiver;
    TextRange member;
    TextRange arguments;
    bool hasArglist = false;
    std::uint32_t passedFrom = 0, passedTo = 0;  // the plain names it passes, in `passed`
    KeptToken first;
    KeptToken last;
  };
  std::string texts;
  std::vector<Step> steps;
  std::vector<Import> imports;
  std::vector<Assignment> assignments;
  std::vector<Assigning> assigning;
  std::vector<Call> calls;
  std::vector<TextRange> passed;
  // Made by the scan on first need, as the imports' bindings are.
  std::optional<Assignments> assignmentsByName;
  // The node of each call that a usage keeps, by call, made for the first usage and shared
  // by the later ones, so that a call is one node whichever rules keep it.
  std::unordered_map<std::uint32_t, Node> kept;

  std::string_view of(TextRange range) const { return std::string_view(texts).substr(range.begin, range.size); }
};

// The text of a node without children as ParserUtils::text makes it: a token's, a node's
// that keeps its own, or none for a rule node that matched nothing. Each gives it as its
// own text, with no question of its type.
std::string leafText(antlr4::tree::ParseTree* leaf) { return leaf->getText(); }

// The length of a node's text as ParserUtils::text makes it.
std::size_t textLength(antlr4::tree::ParseTree* node) {
  std::size_t length = 0;
  std::vector<antlr4::tree::ParseTree*> stack{node};
  while (!stack.empty()) {
    antlr4::tree::ParseTree* current = stack.back();
    stack.pop_back();
    if (current->children.empty()) {
      length += leafText(current).size();
    } else {
      stack.insert(stack.end(), current->children.begin(), current->children.end());
    }
  }
  return length;
}

// Where each child's text starts when the node's starts at `from`; the last entry is where
// the node's ends.
std::vector<std::size_t> childStarts(antlr4::tree::ParseTree* node, std::size_t from) {
  std::vector<std::size_t> starts;
  starts.reserve(node->children.size() + 1);
  for (auto* child : node->children) {
    starts.push_back(from);
    from += textLength(child);
  }
  starts.push_back(from);
  return starts;
}

TextRange rangeOf(const std::vector<std::size_t>& starts, std::size_t child) {
  return {static_cast<std::uint32_t>(starts[child]), static_cast<std::uint32_t>(starts[child + 1] - starts[child])};
}

// The child's place among the node's children.
std::size_t childIndex(antlr4::tree::ParseTree* node, antlr4::tree::ParseTree* child) {
  return static_cast<std::size_t>(std::find(node->children.begin(), node->children.end(), child) -
                                  node->children.begin());
}

TextRange childRange(antlr4::tree::ParseTree* node, std::size_t from, antlr4::tree::ParseTree* child) {
  return rangeOf(childStarts(node, from), childIndex(node, child));
}

class FactsGatherer {
 public:
  FileFacts gather(antlr4::tree::ParseTree* tree) {
    enter(tree);
    while (!frames_.empty()) {
      Frame& top = frames_.back();
      if (top.next < top.node->children.size()) {
        enter(top.node->children[top.next++]);
        continue;
      }
      const Frame done = top;
      frames_.pop_back();
      leave(done);
    }
    for (auto& [index, receiver] : separateReceivers_) {
      facts_.calls[index].receiver = {static_cast<std::uint32_t>(facts_.texts.size()),
                                      static_cast<std::uint32_t>(receiver.size())};
      facts_.texts += receiver;
    }
    if (facts_.texts.size() >= UINT32_MAX) throw platform::illegalState("the file's texts are too long");
    facts_.texts.shrink_to_fit();
    return std::move(facts_);
  }

 private:
  struct Frame {
    antlr4::tree::ParseTree* node;
    std::size_t next = 0;
    std::size_t begin = 0;
    FileFacts::Kind kind = FileFacts::Kind::IMPORT;
    bool kept = false;  // an assignment or an access, whose leaves' texts are kept
    std::uint32_t index = 0;
  };

  void step(FileFacts::Kind kind, std::size_t index) {
    facts_.steps.push_back({kind, static_cast<std::uint32_t>(index)});
  }

  void enter(antlr4::tree::ParseTree* node) {
    if (node->children.empty()) {
      if (keptDepth_ > 0) facts_.texts += leafText(node);
      return;
    }
    Frame frame{node};
    frame.begin = facts_.texts.size();
    if (auto* imports = ruleNode<Python3Parser::Import_stmtContext>(node, Python3Parser::RuleImport_stmt)) {
      step(FileFacts::Kind::IMPORT, facts_.imports.size());
      facts_.imports.push_back({KeptToken::of(imports->getStart()), KeptToken::of(imports->getStop()), std::nullopt, {}});
    } else if (auto* statement = ruleNode<Python3Parser::Expr_stmtContext>(node, Python3Parser::RuleExpr_stmt)) {
      if (assignsName(statement)) {
        frame.index = static_cast<std::uint32_t>(facts_.assignments.size());
        step(FileFacts::Kind::ASSIGNMENT, facts_.assignments.size());
        facts_.assignments.emplace_back();
      } else {
        frame.index = UINT32_MAX;
      }
      frame.kind = FileFacts::Kind::ASSIGNMENT;
      frame.kept = !statement->ASSIGN().empty() || statement->annassign() || statement->augassign();
    } else if (auto* access = ruleNode<Python3Parser::Atom_exprContext>(node, Python3Parser::RuleAtom_expr)) {
      // An atom expression without an access is no call a rule can name.
      if (std::optional<AccessNodes> nodes = accessNodesOf(access)) {
        accesses_.push_back(std::move(*nodes));
        frame.kind = FileFacts::Kind::ACCESS;
        frame.kept = true;
        frame.index = static_cast<std::uint32_t>(facts_.calls.size());
        step(FileFacts::Kind::ACCESS, facts_.calls.size());
        facts_.calls.emplace_back();
      }
    }
    if (frame.kept) ++keptDepth_;
    frames_.push_back(frame);
  }

  void leave(const Frame& frame) {
    if (!frame.kept) return;
    --keptDepth_;
    if (frame.kind == FileFacts::Kind::ACCESS) {
      leaveAccess(static_cast<Python3Parser::Atom_exprContext*>(frame.node), frame.begin, facts_.calls[frame.index],
                  frame.index);
    } else {
      leaveStatement(static_cast<Python3Parser::Expr_stmtContext*>(frame.node), frame.begin, frame.index);
    }
  }

  void leaveAccess(Python3Parser::Atom_exprContext* node, std::size_t begin, FileFacts::Call& call,
                   std::uint32_t index) {
    // Accesses nest: the innermost open one is the last.
    const AccessNodes access = std::move(accesses_.back());
    accesses_.pop_back();
    const std::vector<std::size_t> starts = childStarts(node, begin);
    call.text = {static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(starts.back() - begin)};
    // The receiver is the atom and the trailers before the member's, which follow one another
    // unless error recovery put something between them.
    const std::size_t atomAt = childIndex(node, access.atom);
    const std::size_t memberAt = atomAt + 1 + access.memberAt;
    bool adjacent = memberAt < node->children.size() && node->children[memberAt] == access.trailers[access.memberAt];
    for (std::size_t i = 0; adjacent && i < access.memberAt; ++i) {
      adjacent = node->children[atomAt + 1 + i] == access.trailers[i];
    }
    if (adjacent) {
      call.receiver = {static_cast<std::uint32_t>(starts[atomAt]),
                       static_cast<std::uint32_t>(starts[memberAt] - starts[atomAt])};
    } else {
      separateReceivers_.emplace_back(index, receiverText(access));
    }
    Python3Parser::TrailerContext* trailer = access.trailers[access.memberAt];
    call.member = childRange(trailer, starts[childIndex(node, trailer)], trailer->name());
    call.first = KeptToken::of(node->getStart());
    call.last = KeptToken::of(node->getStop());
    call.passedFrom = call.passedTo = static_cast<std::uint32_t>(facts_.passed.size());
    if (!access.arglist) return;
    call.hasArglist = true;
    Python3Parser::TrailerContext* arguments = access.trailers[access.memberAt + 1];
    call.arguments = childRange(arguments, starts[childIndex(node, arguments)], access.arglist);
    // The names the call passes as plain variables, positional or as a keyword's value.
    const std::vector<std::size_t> argumentStarts = childStarts(access.arglist, call.arguments.begin);
    for (std::size_t i = 0; i < access.arglist->children.size(); ++i) {
      auto* argument = dynamic_cast<Python3Parser::ArgumentContext*>(access.arglist->children[i]);
      if (!argument || argument->POWER() || argument->STAR() || argument->comp_for()) continue;
      auto values = argument->test();
      if (values.empty()) continue;
      antlr4::tree::ParseTree* value = argument->ASSIGN() ? values.back() : values.front();
      const TextRange range = childRange(argument, argumentStarts[i], value);
      if (isPlainName(facts_.of(range))) facts_.passed.push_back(range);
    }
    call.passedTo = static_cast<std::uint32_t>(facts_.passed.size());
  }

  void leaveStatement(Python3Parser::Expr_stmtContext* statement, std::size_t begin, std::uint32_t index) {
    auto sides = statement->testlist_star_expr();
    const std::vector<std::size_t> starts = childStarts(statement, begin);
    auto sideRange = [&](antlr4::tree::ParseTree* side) { return rangeOf(starts, childIndex(statement, side)); };
    if (index != UINT32_MAX) {
      FileFacts::Assignment& assigned = facts_.assignments[index];
      const TextRange front = sideRange(sides.front());
      const std::size_t word = PythonExtractor::leadingWord(std::string(facts_.of(front))).size();
      assigned.name = {front.begin, static_cast<std::uint32_t>(word)};
      assigned.right = sideRange(sides.back());
    }
    // The assignments of plain names, as the variables a call passes read them.
    if (sides.empty() || !statement->getStop()) return;
    const std::size_t end = statement->getStop()->getStopIndex() + 1;
    auto assign = [&](antlr4::tree::ParseTree* target, TextRange value, bool adds) {
      const TextRange name = sideRange(target);
      if (isPlainName(facts_.of(name))) facts_.assigning.push_back({end, name, value, adds});
    };
    if (auto* annotated = statement->annassign()) {
      if (annotated->ASSIGN() && annotated->test().size() == 2) {
        const std::size_t at = childIndex(statement, annotated);
        assign(sides[0], childRange(annotated, starts[at], annotated->test(1)), false);
      }
    } else if (statement->augassign()) {
      if (auto* value = statement->testlist()) assign(sides[0], sideRange(value), true);
    } else if (!statement->ASSIGN().empty() && sides.size() >= 2 && statement->children.back() == sides.back()) {
      const TextRange value = sideRange(sides.back());
      for (std::size_t i = 0; i + 1 < sides.size(); ++i) assign(sides[i], value, false);
    }
  }

  FileFacts facts_;
  std::vector<Frame> frames_;
  std::size_t keptDepth_ = 0;
  std::vector<std::pair<std::uint32_t, std::string>> separateReceivers_;
  std::vector<AccessNodes> accesses_;  // of the accesses entered and not yet left
};

FileFacts gatherFacts(antlr4::tree::ParseTree* tree) { return FactsGatherer().gather(tree); }

// What the parse cache keeps of a file: its facts, never its tree. A file parsed for a road
// that walks the whole tree has none until the rules ask for them.
class ParsedFacts : public antlr4::ParserRuleContext {
 public:
  std::optional<FileFacts> facts;
};

ParsedFacts* parsedFactsOf(const Node& node) { return dynamic_cast<ParsedFacts*>(node.get()); }

Node factsNodeOf(antlr4::tree::ParseTree* tree) {
  auto node = std::make_shared<ParsedFacts>();
  if (tree) node->facts = gatherFacts(tree);
  return node;
}

// One parsed file with its binding table: what every road reads of it.
struct PyFile {
  const std::string& path;
  const std::string& text;
  BindingTable bindings;
  std::u16string units;  // the text as parsed, for statements as written; made on first need
  bool unitsMade = false;
  // How far the text is known to be ASCII alone, where UTF-16 offsets are byte offsets.
  std::size_t asciiPrefix = 0;
  bool asciiEnds = false;

  PyFile(const std::string& p, const std::string& t) : path(p), text(t) {}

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

  // The text from the first token's start to the last one's stop, as the file reads now.
  std::string sourceText(const KeptToken& first, const KeptToken& last) {
    if (!first.present) throw platform::illegalState("the tree lacks a first token");
    if (!last.present) throw platform::illegalState("the tree lacks a last token");
    const std::size_t start = KeptToken::wide(first.start);
    const std::size_t stop = KeptToken::wide(last.stop);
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
    const std::string written = sourceText(KeptToken::of(statement->getStart()), KeptToken::of(statement->getStop()));
    for (const auto& [name, value] : PythonExtractor::importBindings(platform::trim(written))) {
      bindings.bind(name, value);
    }
  }
};

struct FileMatch : PyFile {
  FileFacts& facts;
  const TolvaneCheck& rule;
  const CaptureStore& store;
  const std::string& type;
  const TypeNames& names;
  std::vector<IdentifierUsageInfo>& out;

  FileMatch(const std::string& p, const std::string& t, FileFacts& f, const TolvaneCheck& ru, const CaptureStore& st,
            const std::string& ty, const TypeNames& n, std::vector<IdentifierUsageInfo>& o)
      : PyFile(p, t), facts(f), rule(ru), store(st), type(ty), names(n), out(o), dottedSimpleName("." + n.simpleName) {}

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
    std::string written = platform::trim(sourceText(statement.first, statement.last));
    if (statement.written != written) {
      statement.bound = PythonExtractor::importBindings(written);
      statement.written = std::move(written);
    }
    for (const auto& [name, value] : statement.bound) bindings.bind(name, value);
  }

  void handleAssignment(const FileFacts::Assignment& assigned) {
    const std::string name(facts.of(assigned.name));
    const std::string_view right = facts.of(assigned.right);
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

  void collectCall(std::uint32_t index) {
    const FileFacts::Call& call = facts.calls[index];
    const std::string_view receiver = facts.of(call.receiver);
    const std::string_view member = facts.of(call.member);
    const std::string* bound = bindings.find(receiver);
    const std::string_view resolved = bound ? std::string_view(*bound) : receiver;
    if (resolved != type && !resolved.ends_with(dottedSimpleName) && receiver != names.simpleName) return;
    if (const Text& wanted = rule.objectMember(); wanted && *wanted != member) return;
    if (const Text& argumentType = rule.matchArgumentType()) {
      const std::string_view arguments = facts.of(call.arguments);
      auto stored = store.get(argumentType);
      const bool storedAny = stored && !stored->empty();
      const bool patternInArguments = rule.pattern() && contains(arguments, *rule.pattern());
      if (!storedAny && !contains(arguments, *argumentType) && !patternInArguments) return;
    }
    // The node is made for a usage that is kept: the file's facts hold it to the end.
    if (!rule.testText(std::string(facts.of(call.text))) && !passesThroughVariables(call)) return;
    Node& context = facts.kept[index];
    if (!context) context = std::make_shared<KeptNode>(std::string(facts.of(call.text)), KeptSpan{call.first, call.last});
    out.emplace_back(Text(path), Identifier(Text(path), Text(type), Text(std::string(receiver)), context),
                     Text(std::string(member)), context);
  }

  // The pattern in what a plain variable that the call passes was last assigned in this file
  // before the call: a pipeline is often built first and handed over by name.
  bool passesThroughVariables(const FileFacts::Call& call) {
    const Text& pattern = rule.pattern();
    if (!pattern || pattern->empty() || !call.hasArglist) return false;
    if (call.passedFrom == call.passedTo) return false;
    const Assignments& assignments = assignmentsOf();
    if (!call.first.present) throw platform::illegalState("the tree lacks a first token");
    const std::size_t start = KeptToken::wide(call.first.start);
    for (std::uint32_t i = call.passedFrom; i < call.passedTo; ++i) {
      const std::string* text = lastAssigned(assignments, std::string(facts.of(facts.passed[i])), start);
      if (text && TolvaneCheck::matchesOrContains(Text(*text), pattern)) return true;
    }
    return false;
  }

  void collectUsages() {
    for (const FileFacts::Step& step : facts.steps) {
      switch (step.kind) {
        case FileFacts::Kind::IMPORT:
          handleImport(facts.imports[step.index]);
          break;
        case FileFacts::Kind::ASSIGNMENT:
          handleAssignment(facts.assignments[step.index]);
          break;
        case FileFacts::Kind::ACCESS:
          collectCall(step.index);
          break;
      }
    }
  }

  // The assignments of the file, gathered on first need.
  const Assignments& assignmentsOf() {
    if (!facts.assignmentsByName) {
      Assignments assignments;
      for (const FileFacts::Assigning& assigning : facts.assigning) {
        std::string value(facts.of(assigning.value));
        std::vector<Assignment>& made = assignments[std::string(facts.of(assigning.target))];
        if (assigning.adds && !made.empty()) value = made.back().text + "\n" + value;
        made.push_back({assigning.end, std::move(value)});
      }
      facts.assignmentsByName = std::move(assignments);
    }
    return *facts.assignmentsByName;
  }
};

// The facts of a file for the rules, from the cache, parsed on first need. A file whose
// tree a whole-tree road walked first has printed its lines: it is parsed again quietly.
FileFacts* factsOf(const std::string& path, const std::string& text) {
  std::optional<Node> parsed = parseOnce(parseCache(), path, text, factsParser());
  if (!parsed) return nullptr;
  ParsedFacts* known = parsedFactsOf(*parsed);
  if (!known) throw platform::illegalState("the parse cache holds no facts for " + path);
  if (!known->facts) {
    std::vector<platform::ConsoleLine> printed;
    platform::HeldConsole quiet(printed);
    Node again = ParserUtils::parse(text, factsParser(), path);
    ParsedFacts* made = parsedFactsOf(again);
    if (!made || !made->facts) throw platform::illegalState("a parse gave no facts for " + path);
    known->facts = std::move(made->facts);
  }
  return &*known->facts;
}

std::vector<IdentifierUsageInfo> extractFile(const std::string& path, const TolvaneCheck& rule,
                                             const CaptureStore& store, const std::string& type,
                                             const TypeNames& names) {
  std::optional<std::string> text = readOrSkip(path);
  if (!text) return {};
  const bool passes = type == "object" || store.contains(type) || contains(*text, names.simpleName) ||
                      contains(*text, names.packageName);
  if (!passes) return {};
  FileFacts* facts = factsOf(path, *text);
  if (!facts) return {};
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
  FileMatch match(path, *text, *facts, rule, store, type, names, out);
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

// The tree of a file, its token spans noted on the way when asked.
Node parseTree(std::unique_ptr<antlr::Utf16CharStream> input, bool noteSpans, ParserUtils::TreeUse use) {
  if (!noteSpans) {
    return ParserUtils::runGrammar<Python3Lexer, Python3Parser>(
        std::move(input), Text(), [](Python3Parser& parser) { return parser.file_input(); }, nullptr, use);
  }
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
      std::move(input), Text(), [](Python3Parser& parser) { return parser.file_input(); }, watch, use);
  keepParsedSpans(path, tree, *latest);
  return tree;
}

// The rules read facts alone: they are gathered on the thread that parsed the file (a
// parse-ahead worker, as a rule), and the tree goes there.
ParserFunction factsParser() {
  return [](std::unique_ptr<antlr::Utf16CharStream> input) {
    Node tree = parseTree(std::move(input), true, ParserUtils::TreeUse::READ_ONCE);
    return factsNodeOf(tree.get());
  };
}

// A road that walks a whole tree walks it once and lets it go, file by file.
ParserFunction treeParser(bool noteSpans) {
  return [noteSpans](std::unique_ptr<antlr::Utf16CharStream> input) {
    return parseTree(std::move(input), noteSpans, ParserUtils::TreeUse::READ_ONCE);
  };
}

// The tree of a file for a road that walks it whole. A file parsed before has printed its
// lines, and is parsed again without a word; a first parse here prints them and leaves the
// cache its entry, to be given facts when the rules ask. None for a file whose parse failed.
std::optional<Node> wholeTreeOf(const std::string& path, const std::string& text) {
  auto quietly = [&] {
    std::vector<platform::ConsoleLine> printed;
    platform::HeldConsole quiet(printed);
    return ParserUtils::parse(text, treeParser(false), path);
  };
  ParseCache& cache = parseCache();
  if (auto cached = cache.find(path); cached != cache.end()) {
    if (!cached->second) return std::nullopt;
    return quietly();
  }
  Node parsed;
  try {
    parsed = ParserUtils::parseOrTake(path, text, treeParser(true));
  } catch (...) {
    if (!platform::isFatal(std::current_exception())) cache[path] = Node();
    throw;
  }
  // The parse-ahead may have made this file's facts already, for the rules.
  if (parsedFactsOf(parsed)) {
    cache[path] = parsed;
    return quietly();
  }
  cache[path] = factsNodeOf(nullptr);
  return parsed;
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
  std::optional<Node> tree = wholeTreeOf(path, *text);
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
  std::optional<Node> tree = wholeTreeOf(path, *text);
  if (!tree) return {};
  PyFile file(path, *text);
  std::vector<RawUsage> observed;
  // Only stored matches of this file type a name; every qualifying one binds again, so the
  // last one visited wins.
  auto handleNarrowAssignment = [&](Python3Parser::Expr_stmtContext* statement) {
    const Assigned assigned = assignedName(statement);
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
      manager->findSourceFiles({".py"}), &parseCache(), nullptr, textTest, [](const std::string&) { return factsParser(); });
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
