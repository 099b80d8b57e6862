#include "check/extractors/go/GoExtractor.h"

#include <algorithm>
#include <exception>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "GoLexer.h"
#include "GoParser.h"
#include "check/extractors/BindingTable.h"
#include "check/extractors/ParseOnce.h"
#include "check/extractors/ParserUtils.h"
#include "check/extractors/SourceLineUtils.h"
#include "check/extractors/TreeWalk.h"
#include "check/extractors/KeptNode.h"
#include "check/managers/ProjectManager.h"
#include "check/platform/Console.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"
#include "check/vsa/VsaEncoder.h"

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
    return ParserUtils::runGrammar<GoLexer, GoParser>(
        std::move(input), Text(), [](GoParser& parser) { return parser.sourceFile(); });
  };
}

// The same parse for a tree read once, through its nodes: its tokens stay unslimmed.
Node readOnceTree(std::unique_ptr<antlr::Utf16CharStream> input) {
  return ParserUtils::runGrammar<GoLexer, GoParser>(
      std::move(input), Text(), [](GoParser& parser) { return parser.sourceFile(); }, nullptr,
      ParserUtils::TreeUse::READ_ONCE_BY_NODES);
}

bool contains(std::string_view text, const std::string& part) { return text.find(part) != std::string_view::npos; }

bool isIdentifierUnit(char16_t c) { return c == u'_' || platform::isLetterOrDigit(c); }

// Whether the name occurs in the text as a whole identifier, with no letter, digit or "_"
// on either side: a variable c is not in newAggregator(cfg). A name that is no identifier
// (the empty name, a dot import's ".") occurs nowhere.
bool holdsIdentifier(std::u16string_view text, std::u16string_view name) {
  if (name.empty()) return false;
  for (char16_t c : name) {
    if (!isIdentifierUnit(c)) return false;
  }
  for (std::size_t at = text.find(name); at != std::u16string_view::npos; at = text.find(name, at + 1)) {
    const std::size_t after = at + name.size();
    if ((at == 0 || !isIdentifierUnit(text[at - 1])) && (after == text.size() || !isIdentifierUnit(text[after]))) {
      return true;
    }
  }
  return false;
}

bool isAsciiIdentifierByte(char c) {
  return c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The same test on UTF-8: an ASCII name next to ASCII neighbours is decided by bytes; any
// other case by UTF-16 units, where letters beyond ASCII are known.
bool holdsIdentifier(std::string_view text, const std::string& name) {
  bool ascii = !name.empty();
  for (char c : name) ascii = ascii && isAsciiIdentifierByte(c);
  if (!ascii) return holdsIdentifier(platform::toUtf16(text), platform::toUtf16(name));
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const std::size_t after = at + name.size();
    const bool beforeAscii = at == 0 || static_cast<unsigned char>(text[at - 1]) < 0x80;
    const bool afterAscii = after == text.size() || static_cast<unsigned char>(text[after]) < 0x80;
    if (!beforeAscii || !afterAscii) return holdsIdentifier(platform::toUtf16(text), platform::toUtf16(name));
    if ((at == 0 || !isAsciiIdentifierByte(text[at - 1])) && (after == text.size() || !isAsciiIdentifierByte(text[after]))) {
      return true;
    }
  }
  return false;
}

// A plain variable: an identifier and nothing else.
bool isPlainName(const std::string& text) {
  return !text.empty() && !(text.front() >= '0' && text.front() <= '9') && GoExtractor::leadingWord(text) == text;
}

// Object rules read composite literals of driver code only.
const std::string kDriverImport = "go.mongodb.org/mongo-driver";

bool importsTheDriver(const Node& root) {
  auto* file = dynamic_cast<GoParser::SourceFileContext*>(root.get());
  if (!file) return false;
  for (auto* declaration : file->importDecl()) {
    for (auto* spec : declaration->importSpec()) {
      if (!spec->importPath() || !spec->importPath()->string_()) continue;
      if (GoExtractor::stripQuotes(ParserUtils::text(spec->importPath()->string_())).starts_with(kDriverImport)) {
        return true;
      }
    }
  }
  return false;
}

std::optional<std::string> firstIdentifier(GoParser::IdentifierListContext* list) {
  if (!list) return std::nullopt;
  auto identifiers = list->IDENTIFIER();
  if (identifiers.empty()) return std::nullopt;
  return identifiers.front()->getText();
}

// A call found by the call-site scan: receiver text (as written when no method
// expression gives it), member and the argument text without its parentheses.
struct CallSite {
  std::string receiver;
  std::string member;
  std::string arguments;
  // The arguments' node, for a scan that makes their text itself (then left empty).
  GoParser::ArgumentsContext* argumentsNode = nullptr;
};

// One parsed file with its binding table: what every road reads of it.
struct GoFile {
  const std::string& path;
  const std::string& text;
  BindingTable bindings;
  std::u16string units;  // the text as parsed, for receivers as written; made on first need
  bool unitsMade = false;

  GoFile(const std::string& p, const std::string& t) : path(p), text(t) {}

  std::string unitSlice(std::size_t start, std::size_t end) {
    if (!unitsMade) {
      units = platform::toUtf16(text);
      unitsMade = true;
    }
    if (start > end || end > units.size()) throw platform::illegalState("offset out of range");
    return platform::toUtf8(std::u16string_view(units).substr(start, end - start));
  }

  void handleImport(GoParser::ImportDeclContext* declaration) {
    handleImport(declaration, [this](const std::string& alias, const std::string& path) { bindings.bind(alias, path); });
  }

  template <class Bind>
  void handleImport(GoParser::ImportDeclContext* declaration, Bind bind) {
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
      bind(alias, importPath);
    }
  }

  // The calls of one primary expression, a postfix chain, in order.
  std::vector<CallSite> callSites(GoParser::PrimaryExprContext* primary, bool argumentTexts = true) {
    std::vector<CallSite> calls;
    if (primary->children.empty()) return calls;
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
          calls.push_back({std::move(receiverText), *member,
                           argumentTexts ? GoExtractor::stripParens(ParserUtils::text(arguments)) : std::string(),
                           arguments});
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
    return calls;
  }
};

// The name and expression text each declaration form types, as rule matching and the
// observation road both read them; calls `bind` for each, with the expression's text as
// `textOf` gives it.
template <class Bind, class TextOf>
void declaredNames(antlr4::tree::ParseTree* node, Bind bind, TextOf textOf) {
  if (auto* shortDecl = ruleNode<GoParser::ShortVarDeclContext>(node, GoParser::RuleShortVarDecl)) {
    auto name = firstIdentifier(shortDecl->identifierList());
    if (name && shortDecl->expressionList()) bind(*name, textOf(shortDecl->expressionList()));
  } else if (auto* assignment = ruleNode<GoParser::AssignmentContext>(node, GoParser::RuleAssignment)) {
    auto lists = assignment->expressionList();
    // A dereference on the left (*p = v) names no variable.
    std::string name = lists.size() >= 2 ? GoExtractor::leadingWord(ParserUtils::text(lists.front())) : "";
    if (!name.empty()) bind(name, textOf(lists.back()));
  } else if (auto* varDecl = ruleNode<GoParser::VarDeclContext>(node, GoParser::RuleVarDecl)) {
    for (auto* spec : varDecl->varSpec()) {
      if (!spec->ASSIGN() || !spec->expressionList()) continue;
      if (auto name = firstIdentifier(spec->identifierList())) bind(*name, textOf(spec->expressionList()));
    }
  }
}

template <class Bind>
void declaredNames(antlr4::tree::ParseTree* node, Bind bind) {
  declaredNames(node, bind, [](antlr4::tree::ParseTree* expression) { return ParserUtils::text(expression); });
}

bool declaresNames(antlr4::tree::ParseTree* node) {
  return ruleNode<GoParser::ShortVarDeclContext>(node, GoParser::RuleShortVarDecl) || ruleNode<GoParser::AssignmentContext>(node, GoParser::RuleAssignment) ||
         ruleNode<GoParser::VarDeclContext>(node, GoParser::RuleVarDecl);
}

// What one declaration or assignment gives each variable it names: the value text, and
// whether the assignment is compound (p += s), which builds on the variable's earlier value
// as a value that names the variable does (p = append(p, s)). Names and values pair by
// position; a list of another length (a, b := f()) gives every name the whole list.
template <class Give, class TextOf>
void valuesAssigned(antlr4::tree::ParseTree* node, Give give, TextOf textOf) {
  auto pair = [&](const std::vector<std::string>& names, GoParser::ExpressionListContext* list, bool compound) {
    const auto values = list->expression();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i].empty()) continue;
      give(names[i], names.size() == values.size() ? textOf(values[i]) : textOf(list), compound);
    }
  };
  auto identifiers = [](GoParser::IdentifierListContext* list) {
    std::vector<std::string> names;
    if (list) {
      for (auto* identifier : list->IDENTIFIER()) names.push_back(identifier->getText());
    }
    return names;
  };
  if (auto* shortDecl = ruleNode<GoParser::ShortVarDeclContext>(node, GoParser::RuleShortVarDecl)) {
    if (shortDecl->expressionList()) pair(identifiers(shortDecl->identifierList()), shortDecl->expressionList(), false);
  } else if (auto* assignment = ruleNode<GoParser::AssignmentContext>(node, GoParser::RuleAssignment)) {
    auto lists = assignment->expressionList();
    if (lists.size() < 2) return;
    std::vector<std::string> names;
    for (auto* target : lists.front()->expression()) {
      std::string text = ParserUtils::text(target);
      names.push_back(isPlainName(text) ? text : "");
    }
    const bool compound = assignment->assign_op() && ParserUtils::text(assignment->assign_op()) != "=";
    pair(names, lists.back(), compound);
  } else if (auto* varDecl = ruleNode<GoParser::VarDeclContext>(node, GoParser::RuleVarDecl)) {
    for (auto* spec : varDecl->varSpec()) {
      if (!spec->ASSIGN() || !spec->expressionList()) continue;
      pair(identifiers(spec->identifierList()), spec->expressionList(), false);
    }
  }
}

// The function a call belongs to: its declaration, function literals inside it included; a
// function literal outside any declaration stands for itself. None for a call at file level.
antlr4::tree::ParseTree* enclosingFunction(antlr4::tree::ParseTree* node) {
  antlr4::tree::ParseTree* literal = nullptr;
  for (antlr4::tree::ParseTree* up = node->parent; up; up = up->parent) {
    if (ruleNode<GoParser::FunctionDeclContext>(up, GoParser::RuleFunctionDecl) ||
        ruleNode<GoParser::MethodDeclContext>(up, GoParser::RuleMethodDecl)) {
      return up;
    }
    if (ruleNode<GoParser::FunctionLitContext>(up, GoParser::RuleFunctionLit)) literal = up;
  }
  return literal;
}

// The first (or last) token in the node's subtree, or null when it has none.
antlr4::tree::ParseTree* edgeLeaf(antlr4::tree::ParseTree* node, bool first) {
  std::vector<antlr4::tree::ParseTree*> stack{node};
  while (!stack.empty()) {
    antlr4::tree::ParseTree* current = stack.back();
    stack.pop_back();
    if (nodeClass(current) == NodeClass::TERMINAL) return current;
    if (first) {
      for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) stack.push_back(*it);
    } else {
      for (auto* child : current->children) stack.push_back(child);
    }
  }
  return nullptr;
}

// What the rule walk reads of one file, found in one walk of its tree and shared by every
// rule: the nodes it handles, in pre-order, with the texts they give. It holds no node of
// the tree, which can go as soon as the facts are made; they are kept for every file of the
// project, so each kind has a list of its own, only as long as it needs.
struct FileFacts {
  enum class Kind : std::uint8_t { IMPORT, DECLARATION, PARAMETER, CALLS, ELEMENT };
  static constexpr std::uint32_t kNoFunction = static_cast<std::uint32_t>(-1);
  // One fact: its kind and its place in the list of that kind.
  struct Entry {
    Kind kind;
    std::uint32_t index;
  };
  struct Parameter {
    std::string typeText;
    std::vector<std::string> names;
  };
  // A part of `leaves` (a node's text), or of `names` for a call's receiver and member.
  struct Slice {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  // A call or an element: the node's text and its first and last tokens.
  struct Spanned {
    Slice text;
    KeptSpan fields;
  };
  // One call of a call chain: receiver as written and member, as parts of `names`, and the
  // argument text without its parentheses.
  struct Site {
    Slice receiver;
    Slice member;
    Slice arguments;
  };
  // The calls of one chain: a run of `sites`.
  struct Calls : Spanned {
    std::uint32_t firstSite = 0;
    std::uint32_t siteCount = 0;
    std::uint32_t function = kNoFunction;  // the function they belong to, in `functions`
  };
  // A value one declaration or assignment gives a name.
  struct Assignment {
    std::size_t stopToken;  // of the declaration
    std::string name;
    Slice value;
    bool compound;
  };

  // The texts of all tokens of the tree, in order: a node's text is one part of it.
  std::string leaves;
  // The receivers and members of the calls, each text once.
  std::string names;
  std::vector<Site> sites;
  std::vector<Entry> order;
  std::vector<std::pair<std::string, std::string>> imports;   // alias and path
  std::vector<std::pair<std::string, Slice>> declared;  // name and expression
  std::vector<Parameter> parameters;
  std::vector<Calls> calls;
  std::vector<Spanned> elements;
  // The assignments within each function, in pre-order.
  std::vector<std::vector<Assignment>> functions;
  bool importsTheDriver = false;
  // Where the walk stopped: every rule meets it after the facts found before it.
  std::exception_ptr failure;
  // The node the usages of a call or element hold, made with the first of them; one node
  // for all, so that usages of the same call compare equal.
  mutable std::unordered_map<const Spanned*, Node> nodes;

  const Node& nodeOf(const Spanned& spanned) const {
    Node& node = nodes[&spanned];
    if (!node) node = std::make_shared<KeptNode>(std::string(textOf(spanned.text)), spanned.fields);
    return node;
  }

  std::string_view textOf(Slice slice) const {
    return std::string_view(leaves).substr(slice.begin, slice.end - slice.begin);
  }

  std::string_view nameOf(Slice slice) const {
    return std::string_view(names).substr(slice.begin, slice.end - slice.begin);
  }

  std::span<const Site> sitesOf(const Calls& calls) const {
    return std::span<const Site>(sites).subspan(calls.firstSite, calls.siteCount);
  }

  template <class Kept>
  std::uint32_t add(Kind kind, std::vector<Kept>& list, Kept kept) {
    const auto index = static_cast<std::uint32_t>(list.size());
    list.push_back(std::move(kept));
    order.push_back(Entry{kind, index});
    return index;
  }

  // Keeps only the parts of the leaves that some fact reads (about half of them), and moves
  // each slice onto what is kept.
  void trimLeaves() {
    std::vector<Slice*> slices;
    for (auto& entry : declared) slices.push_back(&entry.second);
    for (auto& entry : calls) slices.push_back(&entry.text);
    for (auto& site : sites) slices.push_back(&site.arguments);
    for (auto& entry : elements) slices.push_back(&entry.text);
    for (auto& assignments : functions) {
      for (auto& assignment : assignments) slices.push_back(&assignment.value);
    }
    struct Kept {
      std::uint32_t begin, end, moved;  // `moved`: where `begin` lands
    };
    std::vector<Kept> kept;
    for (const Slice* slice : slices) {
      if (slice->begin < slice->end) kept.push_back({slice->begin, slice->end, 0});
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.begin < b.begin; });
    std::size_t runs = 0;
    for (const Kept& part : kept) {
      if (runs > 0 && part.begin <= kept[runs - 1].end) {
        kept[runs - 1].end = std::max(kept[runs - 1].end, part.end);
      } else {
        kept[runs++] = part;
      }
    }
    kept.resize(runs);
    std::string trimmed;
    for (Kept& part : kept) {
      part.moved = static_cast<std::uint32_t>(trimmed.size());
      trimmed.append(leaves, part.begin, part.end - part.begin);
    }
    for (Slice* slice : slices) {
      if (slice->begin >= slice->end) {
        *slice = Slice{};
        continue;
      }
      auto run = std::upper_bound(kept.begin(), kept.end(), slice->begin,
                                  [](std::uint32_t at, const Kept& part) { return at < part.begin; });
      --run;
      const std::uint32_t begin = run->moved + (slice->begin - run->begin);
      *slice = Slice{begin, begin + (slice->end - slice->begin)};
    }
    leaves = std::move(trimmed);
  }

  void shrink() {
    trimLeaves();
    leaves.shrink_to_fit();
    names.shrink_to_fit();
    sites.shrink_to_fit();
    order.shrink_to_fit();
    imports.shrink_to_fit();
    declared.shrink_to_fit();
    parameters.shrink_to_fit();
    calls.shrink_to_fit();
    elements.shrink_to_fit();
    for (auto& assignments : functions) assignments.shrink_to_fit();
    functions.shrink_to_fit();
  }
};

// The texts a variable holds when the call runs, read in source order within the call's
// function: the last value assigned to it before the call, and what the assignments after
// that one that build on it added. A parameter's value, or one given in another function,
// is not known.
std::vector<std::string> heldTexts(const FileFacts& facts, const FileFacts::Calls& call, const std::string& name) {
  if (call.function == FileFacts::kNoFunction) return {};
  const std::size_t callStart = KeptToken::wide(
      required(call.fields.first.present ? &call.fields.first : nullptr, "a first token")->index);
  std::vector<std::string> texts;
  for (const FileFacts::Assignment& assignment : facts.functions[call.function]) {
    // A declaration that holds the call (cur, err := c.Aggregate(ctx, p)) comes after it.
    if (assignment.stopToken >= callStart || assignment.name != name) continue;
    const std::string_view value = facts.textOf(assignment.value);
    if (!assignment.compound && !holdsIdentifier(value, name)) texts.clear();
    texts.emplace_back(value);
  }
  return texts;
}

// Where each leaf's text lies in a file's leaves, by its token's place in the stream (a
// tree's leaves are a few tokens each); a leaf of no place of its own there, such as a
// token error recovery made, by node.
class LeafPlaces {
 public:
  void reserve(std::size_t lastIndex) {
    if (lastIndex < kNoPlace) byIndex_.reserve(lastIndex + 1);
  }

  void add(antlr4::tree::TerminalNode* leaf, FileFacts::Slice slice) {
    const std::size_t index = leaf->getSymbol()->getTokenIndex();
    if (index < kNoPlace) {
      if (index >= byIndex_.size()) byIndex_.resize(index + 1, FileFacts::Slice{kUnset, 0});
      if (byIndex_[index].begin == kUnset) {
        byIndex_[index] = slice;
        return;
      }
    }
    others_.emplace(leaf, slice);
  }

  FileFacts::Slice at(antlr4::tree::ParseTree* node) const {
    if (!others_.empty()) {
      if (auto found = others_.find(node); found != others_.end()) return found->second;
    }
    return byIndex_.at(static_cast<antlr4::tree::TerminalNode*>(node)->getSymbol()->getTokenIndex());
  }

 private:
  static constexpr std::size_t kNoPlace = std::size_t{1} << 31;
  static constexpr std::uint32_t kUnset = UINT32_MAX;
  std::vector<FileFacts::Slice> byIndex_;
  std::unordered_map<const antlr4::tree::ParseTree*, FileFacts::Slice> others_;
};

// The facts of one tree; `text` is the text it was parsed from.
std::shared_ptr<const FileFacts> factsOfTree(const std::string& path, const std::string& text, const Node& root) {
  using Kind = FileFacts::Kind;
  auto facts = std::make_shared<FileFacts>();
  facts->importsTheDriver = importsTheDriver(root);
  GoFile file(path, text);
  std::map<const antlr4::tree::ParseTree*, std::uint32_t> functionIndexes;
  auto functionOf = [&](antlr4::tree::ParseTree* node) {
    antlr4::tree::ParseTree* function = enclosingFunction(node);
    if (!function) return FileFacts::kNoFunction;
    auto [entry, fresh] = functionIndexes.try_emplace(function, static_cast<std::uint32_t>(facts->functions.size()));
    if (fresh) facts->functions.emplace_back();
    return entry->second;
  };
  // Where each token's text lies in the leaves: a node's text runs from its first token's
  // to its last token's end, as ParserUtils::text joins them.
  LeafPlaces leafAt;
  if (root->stop) leafAt.reserve(root->stop->getTokenIndex());
  facts->leaves.reserve(text.size());
  preOrder(root.get(), [&](antlr4::tree::ParseTree* current) {
    if (nodeClass(current) != NodeClass::TERMINAL) return;
    auto* leaf = static_cast<antlr4::tree::TerminalNode*>(current);
    const auto begin = static_cast<std::uint32_t>(facts->leaves.size());
    facts->leaves += leaf->getText();
    leafAt.add(leaf, FileFacts::Slice{begin, static_cast<std::uint32_t>(facts->leaves.size())});
  });
  auto sliceOf = [&](antlr4::tree::ParseTree* node) {
    antlr4::tree::ParseTree* first = edgeLeaf(node, true);
    if (!first) return FileFacts::Slice{};
    return FileFacts::Slice{leafAt.at(first).begin, leafAt.at(edgeLeaf(node, false)).end};
  };
  auto spanned = [&](antlr4::ParserRuleContext* node) { return FileFacts::Spanned{sliceOf(node), KeptSpan::of(*node)}; };
  std::unordered_map<std::string, FileFacts::Slice> namePlaces;
  auto nameSlice = [&](const std::string& name) {
    auto [place, fresh] = namePlaces.try_emplace(name);
    if (fresh) {
      const auto begin = static_cast<std::uint32_t>(facts->names.size());
      facts->names += name;
      place->second = FileFacts::Slice{begin, static_cast<std::uint32_t>(facts->names.size())};
    }
    return place->second;
  };
  try {
    preOrder(root.get(), [&](antlr4::tree::ParseTree* current) {
      if (auto* imports = ruleNode<GoParser::ImportDeclContext>(current, GoParser::RuleImportDecl)) {
        file.handleImport(imports, [&](const std::string& alias, const std::string& importPath) {
          facts->add(Kind::IMPORT, facts->imports, std::pair(alias, importPath));
        });
      } else if (declaresNames(current)) {
        declaredNames(
            current,
            [&](const std::string& name, FileFacts::Slice expression) {
              facts->add(Kind::DECLARATION, facts->declared, std::pair(name, expression));
            },
            sliceOf);
        antlr4::Token* stop = static_cast<antlr4::ParserRuleContext*>(current)->getStop();
        const std::uint32_t function = stop ? functionOf(current) : FileFacts::kNoFunction;
        if (function == FileFacts::kNoFunction) return;
        valuesAssigned(
            current,
            [&](const std::string& name, FileFacts::Slice value, bool compound) {
              facts->functions[function].push_back({stop->getTokenIndex(), name, value, compound});
            },
            sliceOf);
      } else if (auto* parameter = ruleNode<GoParser::ParameterDeclContext>(current, GoParser::RuleParameterDecl)) {
        if (!parameter->identifierList() || !parameter->type_()) return;
        FileFacts::Parameter declared{ParserUtils::text(parameter->type_()), {}};
        for (auto* identifier : parameter->identifierList()->IDENTIFIER()) declared.names.push_back(identifier->getText());
        facts->add(Kind::PARAMETER, facts->parameters, std::move(declared));
      } else if (auto* primary = ruleNode<GoParser::PrimaryExprContext>(current, GoParser::RulePrimaryExpr)) {
        std::vector<CallSite> found = file.callSites(primary, false);
        if (found.empty()) return;
        const auto firstSite = static_cast<std::uint32_t>(facts->sites.size());
        for (CallSite& site : found) {
          // Without their parentheses, as GoExtractor::stripParens takes them off.
          FileFacts::Slice arguments = sliceOf(site.argumentsNode);
          if (arguments.end - arguments.begin >= 2 && facts->leaves[arguments.begin] == '(' &&
              facts->leaves[arguments.end - 1] == ')') {
            arguments = {arguments.begin + 1, arguments.end - 1};
          }
          facts->sites.push_back({nameSlice(site.receiver), nameSlice(site.member), arguments});
        }
        FileFacts::Calls calls{spanned(primary), firstSite, static_cast<std::uint32_t>(found.size()),
                               functionOf(primary)};
        facts->add(Kind::CALLS, facts->calls, std::move(calls));
      } else if (auto* element = ruleNode<GoParser::KeyedElementContext>(current, GoParser::RuleKeyedElement)) {
        // Only object rules read elements, and only in driver code.
        if (facts->importsTheDriver) facts->add(Kind::ELEMENT, facts->elements, spanned(element));
      }
    });
  } catch (...) {
    facts->failure = std::current_exception();
  }
  facts->shrink();
  return facts;
}

// What the rule walk's parse of a file hands back: the file's facts, its tree let go.
class FactsRoot : public antlr4::ParserRuleContext {
 public:
  explicit FactsRoot(std::shared_ptr<const FileFacts> facts) : facts_(std::move(facts)) {}
  const std::shared_ptr<const FileFacts>& facts() const { return facts_; }

 private:
  std::shared_ptr<const FileFacts> facts_;
};

// The rule walk's parse: the facts are made on the thread that parsed the file, and the tree
// goes there, so that neither the parses waiting to be taken nor the cache hold trees.
ParserFunction goFactsParser(const std::string& path) {
  return [path](std::unique_ptr<antlr::Utf16CharStream> input) -> Node {
    antlr::Utf16CharStream* parsed = input.get();
    Node tree = readOnceTree(std::move(input));
    return std::make_shared<FactsRoot>(factsOfTree(path, parsed->toString(), tree));
  };
}

// A file's facts, made at its first parse and kept for every rule and road after it.
std::shared_ptr<const FileFacts> factsOnce(const std::string& path, const std::string& text) {
  static std::map<std::string, std::shared_ptr<const FileFacts>> known;
  if (auto found = known.find(path); found != known.end()) return found->second;
  std::optional<Node> parsed = parseOnce(parseCache(), path, text, goFactsParser(path));
  if (!parsed) return nullptr;
  auto* root = dynamic_cast<FactsRoot*>(parsed->get());
  std::shared_ptr<const FileFacts> facts = root ? root->facts() : factsOfTree(path, text, *parsed);
  known.emplace(path, facts);
  return facts;
}

// The whole tree of a file, for the roads that walk it. When the rule walk kept only the
// file's facts, the file is parsed again with its lines held back: they were printed once.
std::optional<Node> wholeTree(const std::string& path, const std::string& text) {
  std::optional<Node> tree = parseOnce(parseCache(), path, text, goParser());
  if (!tree || !dynamic_cast<FactsRoot*>(tree->get())) return tree;
  std::vector<platform::ConsoleLine> printedBefore;
  Node parsed;
  {
    platform::HeldConsole held(printedBefore);
    parsed = ParserUtils::parse(text, goParser(), path);
  }
  parseCache()[path] = parsed;
  return parsed;
}

struct FileMatch {
  const std::string& path;
  const FileFacts& facts;
  const TolvaneCheck& rule;
  const CaptureStore& store;
  const std::string& type;
  const GoExtractor::TypeNames& names;
  BindingTable bindings;
  std::vector<IdentifierUsageInfo> out;

  FileMatch(const std::string& p, const FileFacts& f, const TolvaneCheck& ru, const CaptureStore& st,
            const std::string& ty, const GoExtractor::TypeNames& n)
      : path(p), facts(f), rule(ru), store(st), type(ty), names(n) {}

  void assignVarType(const std::string& name, std::string_view expression) {
    for (const auto& [bound, value] : bindings.entries()) {
      if (holdsIdentifier(expression, bound)) {
        bindings.bind(name, value);
        break;
      }
    }
    if (contains(expression, names.simpleName)) bindings.bind(name, type);
  }

  void emitMatch(const FileFacts::Calls& calls, const FileFacts::Site& call) {
    const std::string recv = GoExtractor::cleanReceiver(std::string(facts.nameOf(call.receiver)));
    const std::string_view member = facts.nameOf(call.member);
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
      if ((!stored || stored->empty()) && facts.textOf(call.arguments).find(*argumentType) == std::string_view::npos) {
        return;
      }
    }
    // The node is made for a usage that is kept: every file's facts hold theirs to the end.
    if (!rule.testText(std::string(facts.textOf(calls.text))) && !argumentHoldsPattern(calls, call)) return;
    const Node& context = facts.nodeOf(calls);
    out.emplace_back(Text(path), Identifier(Text(path), Text(type), Text(recv), context), Text(std::string(member)), context);
  }

  // The pattern also reads the values of the call's plain-variable arguments, so that a
  // pipeline built in a variable is seen as if written in the call.
  bool argumentHoldsPattern(const FileFacts::Calls& calls, const FileFacts::Site& call) const {
    const Text& pattern = rule.pattern();
    if (!pattern || pattern->empty()) return false;
    for (const std::string& argument : SourceLineUtils::splitArgs(facts.textOf(call.arguments))) {
      if (!isPlainName(argument)) continue;
      for (const std::string& held : heldTexts(facts, calls, argument)) {
        if (TolvaneCheck::matchesOrContains(Text(held), pattern)) return true;
      }
    }
    return false;
  }

  void emitObjectMatch(const FileFacts::Spanned& element) {
    if (!rule.testText(std::string(facts.textOf(element.text)))) return;
    const Node& context = facts.nodeOf(element);
    out.emplace_back(Text(path), Identifier(Text(path), Text("object"), Text("object"), context), Text(), context);
  }

  void collectUsages() {
    using Kind = FileFacts::Kind;
    const bool objectRule = type == "object";
    for (const FileFacts::Entry& entry : facts.order) {
      switch (entry.kind) {
        case Kind::IMPORT: {
          const auto& [alias, importPath] = facts.imports[entry.index];
          bindings.bind(alias, importPath);
          break;
        }
        case Kind::DECLARATION: {
          const auto& [name, expression] = facts.declared[entry.index];
          assignVarType(name, facts.textOf(expression));
          break;
        }
        case Kind::PARAMETER: {
          const FileFacts::Parameter& parameter = facts.parameters[entry.index];
          if (contains(parameter.typeText, names.simpleName)) {
            for (const std::string& name : parameter.names) bindings.bind(name, type);
          }
          break;
        }
        case Kind::CALLS: {
          const FileFacts::Calls& calls = facts.calls[entry.index];
          for (const FileFacts::Site& call : facts.sitesOf(calls)) emitMatch(calls, call);
          break;
        }
        case Kind::ELEMENT:
          if (objectRule) emitObjectMatch(facts.elements[entry.index]);
          break;
      }
    }
    if (facts.failure) std::rethrow_exception(facts.failure);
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
  std::shared_ptr<const FileFacts> facts = factsOnce(path, *text);
  if (!facts) return {};
  if (type == "object" && !facts->importsTheDriver) return {};
  FileMatch match(path, *facts, rule, store, type, names);
  match.collectUsages();
  return std::move(match.out);
}

std::string simpleStmtKind(GoParser::SimpleStmtContext* statement) {
  if (statement->children.empty()) return "simple";
  auto* first = statement->children.front();
  if (dynamic_cast<GoParser::SendStmtContext*>(first)) return "send";
  if (dynamic_cast<GoParser::IncDecStmtContext*>(first)) return "incdec";
  if (dynamic_cast<GoParser::AssignmentContext*>(first)) return "assign";
  if (dynamic_cast<GoParser::ExpressionStmtContext*>(first)) return "expr";
  if (dynamic_cast<GoParser::ShortVarDeclContext*>(first)) return "shortdecl";
  return "simple";
}

std::string statementKind(GoParser::StatementContext* statement) {
  for (auto* child : statement->children) {
    if (dynamic_cast<GoParser::DeclarationContext*>(child)) return "decl";
    if (auto* simple = dynamic_cast<GoParser::SimpleStmtContext*>(child)) return simpleStmtKind(simple);
    if (dynamic_cast<GoParser::ReturnStmtContext*>(child)) return "return";
    if (dynamic_cast<GoParser::IfStmtContext*>(child)) return "if";
    if (dynamic_cast<GoParser::ForStmtContext*>(child)) return "for";
    if (dynamic_cast<GoParser::BlockContext*>(child)) return "block";
    if (dynamic_cast<GoParser::SwitchStmtContext*>(child)) return "switch";
    if (dynamic_cast<GoParser::SelectStmtContext*>(child)) return "select";
    if (dynamic_cast<GoParser::DeferStmtContext*>(child)) return "defer";
    if (dynamic_cast<GoParser::GoStmtContext*>(child)) return "go";
    if (dynamic_cast<GoParser::LabeledStmtContext*>(child)) return "label";
    if (dynamic_cast<GoParser::BreakStmtContext*>(child) || dynamic_cast<GoParser::ContinueStmtContext*>(child) ||
        dynamic_cast<GoParser::GotoStmtContext*>(child) || dynamic_cast<GoParser::FallthroughStmtContext*>(child)) {
      return "branch";
    }
  }
  return "stmt";
}

// A call in the node's own expressions; nested statements are not looked into.
bool hasCall(antlr4::tree::ParseTree* top) {
  std::vector<antlr4::tree::ParseTree*> stack{top};
  while (!stack.empty()) {
    antlr4::tree::ParseTree* current = stack.back();
    stack.pop_back();
    if (current != top && ruleNode<GoParser::StatementContext>(current, GoParser::RuleStatement)) continue;
    if (ruleNode<GoParser::PrimaryExprContext>(current, GoParser::RulePrimaryExpr)) {
      for (auto* child : current->children) {
        if (dynamic_cast<GoParser::ArgumentsContext*>(child)) return true;
      }
    }
    for (auto* child : current->children) stack.push_back(child);
  }
  return false;
}

std::vector<CodeEvent> emitEventsInFile(const std::string& path) {
  std::optional<std::string> text = readOrSkip(path);
  if (!text) return {};
  std::optional<Node> tree = wholeTree(path, *text);
  if (!tree) return {};
  std::vector<CodeEvent> events{CodeEvent{path, 1, 0, firstLine(*text), "file", CodeEvent::Scope::FILE, false}};
  auto add = [&](antlr4::ParserRuleContext* node, std::string kind, bool salient) {
    auto [line, col] = positionOf(node);
    events.push_back(
        CodeEvent{path, line, col, ParserUtils::text(node), std::move(kind), CodeEvent::Scope::STATEMENT, salient});
  };
  preOrder(tree->get(), [&](antlr4::tree::ParseTree* current) {
    if (auto* statement = ruleNode<GoParser::StatementContext>(current, GoParser::RuleStatement)) {
      add(statement, statementKind(statement), hasCall(statement));
    } else if (auto* declaration = ruleNode<GoParser::DeclarationContext>(current, GoParser::RuleDeclaration)) {
      if (!dynamic_cast<GoParser::StatementContext*>(declaration->parent)) add(declaration, "decl", hasCall(declaration));
    } else if (auto* function = ruleNode<GoParser::FunctionDeclContext>(current, GoParser::RuleFunctionDecl)) {
      add(function, "func", false);
    } else if (auto* method = ruleNode<GoParser::MethodDeclContext>(current, GoParser::RuleMethodDecl)) {
      add(method, "func", false);
    } else if (auto* imports = ruleNode<GoParser::ImportDeclContext>(current, GoParser::RuleImportDecl)) {
      add(imports, "import", false);
    }
  });
  return events;
}

std::vector<RawUsage> observeCallsInFile(const std::string& path, const CaptureStore& store) {
  std::optional<std::string> text = readOrSkip(path);
  if (!text) return {};
  std::optional<Node> tree = wholeTree(path, *text);
  if (!tree) return {};
  GoFile file(path, *text);
  std::vector<RawUsage> observed;
  // Every qualifying stored match of this file binds again: the last one visited wins.
  auto seedFromStored = [&](const std::string& name, const std::string& expression) {
    bindFromStoredMatches(file.bindings, store, path, name, expression);
  };
  preOrder(tree->get(), [&](antlr4::tree::ParseTree* current) {
    if (auto* imports = ruleNode<GoParser::ImportDeclContext>(current, GoParser::RuleImportDecl)) {
      file.handleImport(imports);
    } else if (declaresNames(current)) {
      declaredNames(current, seedFromStored);
    } else if (auto* primary = ruleNode<GoParser::PrimaryExprContext>(current, GoParser::RulePrimaryExpr)) {
      std::vector<CallSite> calls = file.callSites(primary);
      if (calls.empty()) return;
      auto [line, col] = positionOf(primary);
      const std::string expression = ParserUtils::text(primary);
      for (const CallSite& call : calls) {
        const std::string recv = GoExtractor::cleanReceiver(call.receiver);
        const std::string* bound = file.bindings.find(recv);
        vsa::HyperVector vector = vsa::VsaEncoder::encodeMethodInvocation(
            Text(bound ? *bound : recv), Text(call.member), SourceLineUtils::splitArgs(call.arguments));
        observed.push_back(RawUsage{path, line, col, expression, call.member, std::move(vector)});
      }
    }
  });
  return observed;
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
  // The trees are let go once their facts are made: what a Go scan holds at its peak is the
  // trees being built, which the bound on parsed bytes keeps few.
  platform::Seq<std::string> files = ParserUtils::withParsesAhead(
      manager->findSourceFiles({".go"}), &parseCache(), nullptr, textTest,
      [](const std::string& path) { return goFactsParser(path); }, 1);
  return perFile<IdentifierUsageInfo>(
      files, [rule, store, type, names](const std::string& path) { return extractFile(path, rule, *store, type, names); });
}

platform::Seq<CodeEvent> GoExtractor::emitEvents(ManagerPtr manager, StorePtr) {
  return perFile<CodeEvent>(manager->findSourceFiles({".go"}), emitEventsInFile);
}

platform::Seq<RawUsage> GoExtractor::observeAllCalls(ManagerPtr manager, StorePtr store) {
  return perFile<RawUsage>(manager->findSourceFiles({".go"}),
                           [store](const std::string& path) { return observeCallsInFile(path, *store); });
}

}  // namespace tolvane::check::extractors::go
