#include "check/extractors/java/JavaExtractor.h"
#include "check/extractors/java/JavaFileFacts.h"
#include "check/extractors/java/JavaLiteralRuns.h"

#include "JavaLexer.h"
#include "JavaParser.h"
#include "check/managers/ProjectManager.h"
#include "check/platform/Failure.h"
#include "check/extractors/SyntheticContext.h"
#include "check/extractors/TextGrams.h"
#include "check/platform/JavaText.h"

namespace tolvane::check::extractors::java {

namespace {

using antlr::java::JavaLexer;
using antlr::java::JavaParser;

// The files parsed, or whose parse failed: none is queued to be parsed ahead again. The
// trees themselves are in fileStates().
ParseCache& parsedFiles() {
  static ParseCache parsed;
  return parsed;
}

// A parsed file: its facts for the whole scan, and its tree for as long as some usage
// holds a node of it. A file that had to be parsed again keeps its tree from then on:
// more of the rules are likely to need it, and each parse again would cost a parse. No
// facts: the parse failed, and the file gives nothing.
struct FileState {
  std::weak_ptr<antlr4::ParserRuleContext> tree;
  std::shared_ptr<JavaFileFacts> facts;
  Node kept;
  bool treeGone = false;  // the facts kept only what passes on them alone read
};

// Only the scan's thread reads and writes it.
std::map<std::string, FileState>& fileStates() {
  static std::map<std::string, FileState> states;
  return states;
}

TextCache& textCache() {
  static TextCache cache;
  return cache;
}

// Lexer and parser over the file's text, syntax errors reported under its path.
ParserFunction javaParser(const std::string& path) {
  return [path](std::unique_ptr<antlr::Utf16CharStream> input) {
    Node tree = ParserUtils::runGrammar<JavaLexer, JavaParser>(
        std::move(input), Text(path), [](JavaParser& parser) { return parser.compilationUnit(); },
        [](antlr4::TokenSource& lexer) { return std::make_unique<JavaLiteralRuns>(lexer); });
    JavaExtractor::prepareTree(tree);
    return tree;
  };
}

bool contains(const std::string& text, const std::string& part) { return containsPart(text, part); }

// What a rule finds in one file, given its tree (none while it is let go) and its facts.
using Extraction = std::function<std::vector<IdentifierUsageInfo>(const Node& tree, JavaFileFacts& facts)>;

// A file whose first parse printed its lines: the same text gives the same tree, quietly.
Node parseAgain(const std::string& path, const std::string& text) {
  std::vector<platform::ConsoleLine> printedBefore;
  platform::HeldConsole quiet(printedBefore);
  Node tree = ParserUtils::parse(Text(text), javaParser(path), path);
  ParserUtils::readInputFromCache(tree, text);
  return tree;
}

// Slims the file's facts once its tree is gone.
void forgetTreeOf(FileState& state) {
  if (state.treeGone || !state.facts || !state.tree.expired()) return;
  state.facts->forgetTree();
  state.treeGone = true;
}

// The file parsed last, whose tree goes, unless a usage holds it, when the scan moves on.
std::optional<std::string>& parsedLast() {
  static std::optional<std::string> path;
  return path;
}

// The extraction on a known file: on its facts alone when its tree is gone, and on a tree
// parsed again only when it needs one.
std::vector<IdentifierUsageInfo> extractKnown(const std::string& path, const Extraction& extraction) {
  FileState& state = fileStates()[path];
  Node tree = state.tree.lock();
  if (!tree) {
    forgetTreeOf(state);
    {
      // The facts read nodes from the text as long as this pass runs, and no longer: its
      // tokens would cost more than the facts.
      struct TextRead {
        JavaFileFacts& facts;
        ~TextRead() { facts.forgetText(); }
      } read{*state.facts};
      read.facts.readTextFrom(&textCache().at(path));
      try {
        return extraction(nullptr, read.facts);
      } catch (const JavaFileFacts::TreeNeeded&) {
      }
    }
    tree = parseAgain(path, textCache().at(path));
    std::shared_ptr<JavaFileFacts> facts = JavaFileFacts::of(tree);
    facts->adoptImportNodes(*state.facts);
    state = {tree, std::move(facts), tree, false};
  }
  return extraction(tree, *state.facts);
}

// One file from its text to what the rule finds in it, as ParserUtils::extractIfMatches
// does, with the file's tree let go once nothing holds a node of it.
platform::Seq<IdentifierUsageInfo> extractFile(const std::string& path,
                                               const std::function<bool(const std::string&)>& textFilter,
                                               Extraction extraction) {
  using Usages = platform::Seq<IdentifierUsageInfo>;
  if (std::optional<std::string> last = std::exchange(parsedLast(), std::nullopt)) {
    forgetTreeOf(fileStates()[*last]);
  }
  Node tree;
  bool parsing = false;
  try {
    auto it = textCache().find(path);
    if (it == textCache().end()) {
      it = textCache().emplace(path, ParserUtils::readOrWarn(path)).first;
      ParserUtils::forgetAheadText(path);
    }
    const std::string& text = it->second;
    if (!textFilter(text)) return Usages::empty();
    auto known = fileStates().find(path);
    if (known != fileStates().end()) {
      // A file whose parse failed has warned once already.
      if (!known->second.facts) return Usages::empty();
      return ParserUtils::containedPerFile(
          Usages::defer([path, extraction]() { return Usages::of(extractKnown(path, extraction)); }), path);
    }
    parsing = true;
    tree = ParserUtils::parseOrTake(path, text, javaParser(path));
    // The text cache keeps every text until the process ends.
    ParserUtils::readInputFromCache(tree, text);
  } catch (...) {
    // One file's text test or parse fails that file alone; the scan goes on.
    auto failure = std::current_exception();
    if (platform::isFatal(failure)) throw;
    if (parsing) {
      fileStates()[path] = FileState{};
      parsedFiles()[path];
    }
    ParserUtils::warnExtractionFailed(path, failure);
    return Usages::empty();
  }
  return ParserUtils::containedPerFile(Usages::defer([tree, path, extraction]() {
                                         std::shared_ptr<JavaFileFacts> facts = JavaFileFacts::of(tree);
                                         fileStates()[path] = FileState{tree, facts, nullptr, false};
                                         parsedFiles()[path];
                                         parsedLast() = path;
                                         return Usages::of(extraction(tree, *facts));
                                       }),
                                       path);
}

// The grams of a file's cached text, made on first need; none for a text read elsewhere
// (the parse-ahead's decisions), which is tested in full.
const TextGrams* gramsOf(const std::string& path, const std::string& text) {
  auto cached = textCache().find(path);
  if (cached == textCache().end() || &cached->second != &text) return nullptr;
  static std::map<std::string, TextGrams> grams;
  auto it = grams.find(path);
  if (it == grams.end()) it = grams.emplace(path, TextGrams(text)).first;
  return &it->second;
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whether some stored usage of the list was found in the file.
bool storedIn(const MatchList& stored, const std::string& path) {
  for (const CheckMatch& match : stored) {
    if (match.match.sourceFile() == path) return true;
  }
  return false;
}

// The call of a member reference, or its argument list, holds one of the stored usages.
bool holdsStoredArgument(const IdentifierUsageInfo& usage, const MatchList& stored) {
  auto* reference = dynamic_cast<JavaParser::MemberReferenceExpressionContext*>(usage.context().get());
  if (!reference || !reference->methodCall()) return false;
  Node call = nodeOf(usage.context(), reference->methodCall());
  std::vector<Node> nodes =
      ParserUtils::flatten<Node>(call, [](const Node& node) { return platform::Seq<Node>::single(node); })
          .toVector();
  for (const CheckMatch& match : stored) {
    const IdentifierUsageInfo& argument = match.match;
    const Text* name = argument.identifier() ? &argument.identifier()->identifier() : nullptr;
    for (const Node& node : nodes) {
      if (node.get() == argument.context().get()) return true;
      if (name && *name && dynamic_cast<JavaParser::IdentifierContext*>(node.get()) &&
          ParserUtils::text(node) == **name) {
        return true;
      }
    }
  }
  return false;
}

// The node as one that owns itself, with its text and copies of its first and last
// tokens; the same copy for the same node. A node without both tokens stays in its tree.
Node detached(const Node& node, std::map<const antlr4::ParserRuleContext*, Node>& made) {
  if (!node || dynamic_cast<SyntheticContext*>(node.get()) || !node->getStart() || !node->getStop()) return node;
  Node& copy = made[node.get()];
  if (!copy) copy = std::make_shared<SyntheticContext>(ParserUtils::text(node), *node->getStart(), *node->getStop());
  return copy;
}

// A gate's usages are only counted and kept where no rule reads them (the store's list
// without a type): their nodes need not hold the file's tree to the end of the scan.
IdentifierUsageInfo detachedUsage(const IdentifierUsageInfo& usage,
                                  std::map<const antlr4::ParserRuleContext*, Node>& made) {
  std::optional<Identifier> identifier;
  if (const auto& bound = usage.identifier()) {
    identifier.emplace(bound->sourceFile(), bound->type(), bound->identifier(), detached(bound->definition(), made));
  }
  return IdentifierUsageInfo(usage.sourceFile(), std::move(identifier), usage.memberName(),
                             detached(usage.context(), made));
}

}  // namespace

JavaExtractor::TypeParts JavaExtractor::splitType(const std::string& type) {
  TypeParts parts;
  if (contains(type, ",")) {
    parts.gateList = true;
    return parts;
  }
  std::string compact;
  for (char c : type) {
    if (!isAsciiSpace(c)) compact.push_back(c);
  }
  std::size_t packageEnd = compact.rfind('.');
  if (packageEnd != std::string::npos) parts.packageName = compact.substr(0, packageEnd);
  std::size_t lastDot = type.rfind('.');
  parts.shortName = lastDot == std::string::npos ? type : type.substr(lastDot + 1);
  // A nested class written Outer$Inner is known by Outer.Inner.
  for (char& c : parts.shortName) {
    if (c == '$') c = '.';
  }
  if (parts.shortName.empty() && !type.empty()) {
    std::vector<std::string> pieces = platform::splitLiteral(type, ".");
    if (pieces.empty()) throw platform::illegalArgument("rule type \"" + type + "\" names no class");
    parts.shortName = pieces.back();
  }
  return parts;
}

Node JavaExtractor::parse(const std::string& path, const std::string& text) {
  return ParserUtils::parse(Text(text), javaParser(path));
}

platform::Seq<IdentifierUsageInfo> JavaExtractor::getUsages(ManagerPtr manager, const TolvaneCheck& rule,
                                                            StorePtr store) {
  if (!rule.objectType()) return platform::Seq<IdentifierUsageInfo>::empty();
  const std::string type = *rule.objectType();
  const TypeParts parts = splitType(type);
  auto textTestOf = [store, type, parts](const std::string& path, const std::string& text) {
    if (auto stored = store->get(type)) return storedIn(MatchList(*stored), path);
    const TextGrams* grams = gramsOf(path, text);
    if (parts.gateList) {
      for (const std::string& piece : platform::splitLiteral(type, ",")) {
        if (containsPart(text, piece, grams)) return true;
      }
      return false;
    }
    return containsPart(text, type, grams) || containsPart(text, parts.shortName, grams) ||
           (!parts.packageName.empty() && containsPart(text, parts.packageName, grams));
  };
  platform::Seq<std::string> files = ParserUtils::withParsesAhead(
      manager->findSourceFiles({".java"}), &parsedFiles(), &textCache(), textTestOf, javaParser);

  auto perFile = [rule, store, type, parts, textTestOf](const std::string& path) {
    auto textTest = [textTestOf, path](const std::string& text) { return textTestOf(path, text); };
    const UsageDemand demand{rule.objectMember(), !rule.storeAsType() && !rule.matchArgumentType()};
    auto extraction = [rule, store, type, parts, path, demand](const Node& tree, JavaFileFacts& facts) {
      std::vector<Identifier> identifiers;
      // On the facts alone, the uses of the file's declarations in place of their references.
      std::vector<IdentifierUsageInfo> declared;
      if (auto stored = store->get(type)) {
        // Stored-type road: every stored usage of the type, from whichever file, is followed.
        for (const CheckMatch& match : MatchList(*stored)) identifiers.push_back(match.match.wrap());
      } else {
        if (!parts.gateList) {
          static const std::string none;
          auto cached = textCache().find(path);
          const std::string& text = cached != textCache().end() ? cached->second : none;
          if (!importGatePasses(path, *facts.imports(), text, parts.packageName, type, rule.importGate(),
                                gramsOf(path, text))) {
            return std::vector<IdentifierUsageInfo>();
          }
        }
        if (tree) {
          identifiers = extractIdentifiers(path, tree, facts, type, parts.shortName);
        } else {
          declared = declaredUses(path, facts, type, parts.shortName, demand);
        }
      }
      // The references of an identifier are nodes of a tree.
      if (!tree && !identifiers.empty()) throw JavaFileFacts::TreeNeeded{};
      std::shared_ptr<const ImportTable> imports = parts.gateList ? nullptr : facts.imports();
      std::vector<IdentifierUsageInfo> found =
          extractDirectCalls(path, tree, facts, type, parts.shortName, parts.packageName, imports, demand).toVector();
      for (const Identifier& identifier : identifiers) {
        for (auto& usage : extractReferences(tree, identifier, path)) found.push_back(std::move(usage));
      }
      for (auto& usage : declared) found.push_back(std::move(usage));
      return found;
    };
    // The rule's filters run inside the file's containment: a rule test at the regex
    // engine's limit ends this file's usages, not the scan.
    auto kept = [rule, store](const IdentifierUsageInfo& usage) {
      if (const Text& member = rule.objectMember()) {
        if (!usage.memberName() || !usage.memberName()->starts_with(*member)) return false;
      }
      if (const Text& argumentType = rule.matchArgumentType()) {
        if (auto stored = store->get(argumentType)) {
          if (!holdsStoredArgument(usage, MatchList(*stored))) return false;
        }
      }
      return rule.test(usage);
    };
    platform::Seq<IdentifierUsageInfo> usages = extractFile(path, textTest, extraction).filter(kept);
    if (rule.includeRules() && !rule.storeAsType()) {
      auto made = std::make_shared<std::map<const antlr4::ParserRuleContext*, Node>>();
      usages = usages.map([made](const IdentifierUsageInfo& usage) { return detachedUsage(usage, *made); });
    }
    return ParserUtils::containedPerFile(usages, path);
  };

  return files.flatMap(perFile);
}

}  // namespace tolvane::check::extractors::java
