// Parsing, the per-file index, scopes and the memo caches.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "JavaScriptLexer.h"
#include "check/extractors/ParseAhead.h"
#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"

namespace tolvane::check::extractors::javascript {

using namespace tree;
using JS = JavaScriptExtractor;

// The static is built on the first call, and the language guards that step between threads. Later
// access gets no lock here, which matters because parse-ahead workers run code of this extractor
// too.
JsState& state() {
  static JsState s;
  return s;
}

namespace {

// Copies the paths out, so the list can outlive the index and the tree its sites point into.
std::vector<std::string> modulesOf(const std::vector<JS::ImportSite>& sites) {
  std::vector<std::string> modules;
  modules.reserve(sites.size());
  for (const JS::ImportSite& site : sites) modules.push_back(site.normalizedModulePath);
  return modules;
}

}  // namespace

// Marks path as under extraction for the life of the object. The destructor pops the last entry
// whatever its path, so these objects must end in the reverse order of their creation, as locals
// do.
Extracting::Extracting(const std::string& path) { state().extracting.push_back(path); }
Extracting::~Extracting() { state().extracting.pop_back(); }

// Drops the index of each file whose tree left the parse tree cache, after saving what later
// questions need: the object facts and the imported module paths. Files still under extraction are
// put off to a later call.
void dropIndexesLetGo(const CaptureStore& store) {
  JsState& s = state();
  // The exchange leaves the shared list empty, so entries put off below go into a fresh list and
  // not into the one being worked through.
  std::vector<std::pair<std::string, Node>> letGo = std::exchange(s.letGoWhileExtracting, {});
  for (auto& gone : s.parseTreeCache.takeLetGo()) letGo.push_back(std::move(gone));
  for (auto& [path, tree] : letGo) {
    // The path was parsed again or is held once more, so its index may still be in use and stays.
    if (s.parseTreeCache.holds(path)) continue;
    if (std::find(s.extracting.begin(), s.extracting.end(), path) != s.extracting.end()) {
      // The tree moves along with the path, which keeps it alive for the extraction that still
      // works on it.
      s.letGoWhileExtracting.emplace_back(std::move(path), std::move(tree));
      continue;
    }
    // The rules on literals ask the facts before the tree, which may be gone by then.
    if (tree) {
      // While the facts are gathered the path counts as under extraction, so a nested call of this
      // function would put it off instead of dropping it.
      Extracting extracting(path);
      JS::keepObjectFacts(path, tree, store);
    }
    tree.reset();
    auto index = s.fileIndexCache.find(path);
    if (index == s.fileIndexCache.end()) continue;
    // The paths must be copied before the erase destroys the sites. If the sites were never
    // gathered, nothing is stored, and a list kept earlier stays as it is.
    if (index->second.importSites) s.importedModules.insert_or_assign(path, modulesOf(*index->second.importSites));
    s.fileIndexCache.erase(index);
  }
}

// Null means no list was kept for the path, while an empty list means a file without imports. The
// pointer leads into the map, so use it before the entry changes.
const std::vector<std::string>* importedModulesOf(const std::string& path) {
  auto kept = state().importedModules.find(path);
  return kept == state().importedModules.end() ? nullptr : &kept->second;
}

// Answers only from what is already at hand and never parses. The text must be cached; then a live
// index decides alone, even when its sites are not gathered yet, and the kept list is asked only
// when there is no index.
std::optional<std::vector<std::string>> knownImports(const std::string& path) {
  if (!state().contentsCache.count(path)) return std::nullopt;
  auto index = state().fileIndexCache.find(path);
  if (index == state().fileIndexCache.end()) {
    if (const auto* kept = importedModulesOf(path)) return *kept;
    return std::nullopt;
  }
  if (!index->second.importSites) return std::nullopt;
  return modulesOf(*index->second.importSites);
}

// The zero byte keeps the parts apart: "ab","c" and "a","bc" would otherwise give the same key. A
// missing part is written as "null", which differs from an empty one.
std::string memoKey(const std::vector<Text>& parts) {
  std::string key;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) key.push_back('\0');
    key += parts[i] ? *parts[i] : std::string("null");
  }
  return key;
}

namespace {

// A parse's tree, which takes what the extractor kept for it by address along when it goes.
// Only trees the scan took were seen there; one a worker lets go never was.
struct ForgottenWhenGone {
  Node tree;
  // The body runs before the member is released, so forgetTree gets the address while the tree is
  // still there.
  ~ForgottenWhenGone() {
    if (std::this_thread::get_id() == state().scanThread) forgetTree(tree.get());
  }
};

ParserFunction programParser(const std::string& path) {
  // The path is captured by value because the returned function can run later and on another
  // thread, when the caller's string may be gone.
  return [path](std::unique_ptr<antlr::Utf16CharStream> input) {
    // Runs on parse-ahead workers too: nothing of the extractor's state is touched here.
    Node tree = ParserUtils::runGrammar<antlr::javascript::JavaScriptLexer, JsParser>(
        std::move(input), Text(path), [](JsParser& parser) { return parser.program(); });
    if (!tree) return tree;
    auto owner = std::make_shared<ForgottenWhenGone>();
    owner->tree = tree;
    // This pointer leads to the tree but shares ownership of the wrapper. The wrapper's destructor
    // therefore runs when the last such pointer goes, and nodes sharing this ownership keep the
    // whole tree alive.
    return Node(owner, tree.get());
  };
}

// Only functions, methods and the program own scopes. Blocks do not, so a "let" inside an "if"
// counts as a name of the function around it.
bool isScopeOwner(const Ctx* node) {
  return is<JsParser::FunctionDeclarationContext>(node) || is<JsParser::AnoymousFunctionDeclContext>(node) ||
         is<JsParser::ArrowFunctionContext>(node) || is<JsParser::MethodDefinitionContext>(node) ||
         is<JsParser::ProgramContext>(node);
}

}  // namespace

// These are the endings withoutScriptExtension strips from module paths; a new one is needed in
// both lists, or imports and file paths no longer meet.
const std::vector<std::string>& JS::JS_EXTENSIONS() {
  static const std::vector<std::string> extensions = {".js", ".javascript", ".cjs", ".mjs"};
  return extensions;
}

ParserFunction jsParserFor(const std::string& path) { return programParser(path); }

// Submits a file that the tree cache does not know yet, with its weight in shares: the size
// divided by kParseAheadShare, rounded down, but at least 1.
void queueParseAhead(ParseAhead& ahead, const std::string& path) {
  if (state().parseTreeCache.known(path)) return;
  std::size_t bytes = 0;
  if (auto text = state().contentsCache.find(path); text != state().contentsCache.end()) {
    bytes = text->second.size();
  } else {
    // Not read yet: its size on disk is near enough for the bound.
    std::error_code failed;
    // The overload with an error code does not throw. A file whose size cannot be read keeps zero
    // bytes and is submitted with the least weight.
    const std::uintmax_t size = std::filesystem::file_size(path, failed);
    if (!failed) bytes = static_cast<std::size_t>(size);
  }
  // An empty text still counts.
  ahead.submit(path, jsParserFor(path), std::max<std::size_t>(bytes / kParseAheadShare, 1));
}

// Parses the text it is given and passes on neither the tree cache nor the contents cache, unlike
// parsedProgram.
Node JS::parseProgram(const std::string& path, const std::string& text) {
  return ParserUtils::parse(Text(text), programParser(path));
}

// The predicate accepts every text, so this is a plain parse through both caches. The sequence
// holds one tree at most; an empty one gives a null Node, which callers must expect.
Node JS::parsedProgram(const std::string& path) {
  auto trees = ParserUtils::extractIfMatches<Node>(
      path, &state().parseTreeCache, &state().contentsCache, [](const std::string&) { return true; },
      programParser(path), [](const Node& program) { return platform::Seq<Node>::single(program); });
  auto first = trees.next();
  return first ? *first : Node();
}

// There is one index per path, and it fits only the tree it was made for. Asking with another tree
// starts an empty index in its place, so references into the old sites or scope sets no longer
// hold.
JS::FileIndex& JS::fileIndex(const std::string& path, const Node& program) {
  auto& cache = state().fileIndexCache;
  auto it = cache.find(path);
  // Comparing addresses is enough because the index owns its program: while the entry exists, no
  // other tree can appear at that address.
  if (it != cache.end() && it->second.program.get() == program.get()) return it->second;
  // Leaves a note that import sites already gathered for this path are lost with the old index.
  if (it != cache.end() && it->second.importSites) state().importSitesDropped.push_back(path);
  FileIndex fresh;
  fresh.program = program;
  return cache.insert_or_assign(path, std::move(fresh)).first->second;
}

// Finds the nodes spelled like the seed, then keeps those whose root name resolves to the seed's
// scope. For "fs.readFile" the root is "fs", so a use inside a function with its own "fs" is left
// out. Without a scope, each spelled node is kept.
std::vector<Node> JS::findAll(const Node& root, const Identifier& seed) {
  std::vector<Node> out;
  if (!seed.identifier() || !root) return out;
  const std::string& name = *seed.identifier();
  const std::vector<Ctx*> spelled = spelledAs(root.get(), name);
  Ctx* program = programOf(root.get());
  Ctx* scope = nullptr;
  Node programNode;
  if (program) {
    programNode = nodeIn(root, program);
    scope = seedScope(seed.sourceFile(), programNode, seed);
  }
  const std::string seedRoot = rootName(name);
  for (Ctx* node : spelled) {
    // The source file can be dereferenced because seedScope returns a scope only for a seed that
    // has one.
    if (!scope || resolveScope(*seed.sourceFile(), programNode, node, seedRoot) == scope) {
      out.push_back(nodeIn(root, node));
    }
  }
  return out;
}

// Scopes.

const std::set<std::string>& JS::scopeBindings(const std::string& path, const Node& program, Ctx* scope) {
  // The names bound directly in a scope, parameters and declarations together, are gathered once
  // and kept under the scope's address. That address is meaningful only within this index's tree.
  FileIndex& index = fileIndex(path, program);
  auto found = index.scopeBindings.find(scope);
  if (found != index.scopeBindings.end()) return found->second;
  std::set<std::string> names;
  JsParser::FormalParameterListContext* parameters = nullptr;
  if (auto* function = as<JsParser::FunctionDeclarationContext>(scope)) {
    parameters = function->formalParameterList();
  } else if (auto* anonymous = as<JsParser::AnoymousFunctionDeclContext>(scope)) {
    parameters = anonymous->formalParameterList();
  } else if (auto* method = as<JsParser::MethodDefinitionContext>(scope)) {
    parameters = method->formalParameterList();
  } else if (auto* arrow = as<JsParser::ArrowFunctionContext>(scope)) {
    if (auto* arrowParameters = arrow->arrowFunctionParameters()) {
      // A single parameter without parentheses, as in "x => x", has no parameter list and is taken
      // here.
      if (arrowParameters->Identifier()) {
        names.insert(arrowParameters->Identifier()->getText());
      } else {
        parameters = arrowParameters->formalParameterList();
      }
    }
  }
  if (parameters) {
    for (auto* parameter : parameters->formalParameterArg()) addAssignableNames(parameter->assignable(), names);
    if (auto* rest = parameters->lastFormalParameterArg()) {
      if (rest->singleExpression()) names.insert(text(rest->singleExpression()));
    }
  }
  // The walk starts at the children because collectDeclaredNames stops at a function node: handed
  // the scope itself, it would see nothing of the body.
  for (auto* child : scope->children) {
    if (auto* rule = dynamic_cast<Ctx*>(child)) collectDeclaredNames(rule, names);
  }
  return index.scopeBindings.emplace(scope, std::move(names)).first->second;
}

// Gathers names declared below a node without entering nested functions, whose names are their
// own. The explicit stack spares the call stack on deeply nested code.
void JS::collectDeclaredNames(Ctx* node, std::set<std::string>& names) {
  std::vector<Ctx*> stack{node};
  while (!stack.empty()) {
    Ctx* current = stack.back();
    stack.pop_back();
    if (auto* function = as<JsParser::FunctionDeclarationContext>(current)) {
      // A function's name belongs to the scope around it, its parameters and body to itself, so
      // the name is taken and the walk goes no deeper.
      if (function->Identifier()) names.insert(function->Identifier()->getText());
      continue;
    }
    if (is<JsParser::FormalParameterListContext>(current) || is<JsParser::ArrowFunctionParametersContext>(current) ||
        is<JsParser::AnoymousFunctionDeclContext>(current) || is<JsParser::ArrowFunctionContext>(current) ||
        is<JsParser::ProgramContext>(current) || is<JsParser::MethodDefinitionContext>(current)) {
      continue;
    }
    if (auto* declaration = as<JsParser::VariableDeclarationContext>(current)) {
      addAssignableNames(declaration->assignable(), names);
    } else if (auto* declaredClass = as<JsParser::ClassDeclarationContext>(current)) {
      if (declaredClass->Identifier()) names.insert(declaredClass->Identifier()->getText());
    } else if (auto* caught = as<JsParser::CatchProductionContext>(current)) {
      addAssignableNames(caught->assignable(), names);
    }
    // Pushing in reverse makes the leftmost child come off the stack first, so nodes are visited
    // in source order.
    for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) {
      if (auto* rule = dynamic_cast<Ctx*>(*it)) stack.push_back(rule);
    }
  }
}

void JS::addAssignableNames(Ctx* node, std::set<std::string>& names) {
  auto* assignable = as<JsParser::AssignableContext>(node);
  if (!assignable) return;
  if (assignable->Identifier()) {
    names.insert(assignable->Identifier()->getText());
  } else if (auto* object = assignable->objectLiteral()) {
    for (auto* property : object->propertyAssignment()) {
      if (auto* keyed = as<JsParser::PropertyExpressionAssignmentContext>(property)) {
        // In a pattern such as "{ a: b }" the bound variable is the value b, not the key a.
        if (keyed->singleExpression()) names.insert(text(keyed->singleExpression()));
      } else if (auto* shorthand = as<JsParser::PropertyShorthandContext>(property)) {
        if (shorthand->singleExpression()) names.insert(text(shorthand->singleExpression()));
      }
    }
  } else if (auto* array = assignable->arrayLiteral()) {
    if (array->elementList()) {
      for (auto* element : array->elementList()->arrayElement()) names.insert(text(element));
    }
  }
}

// Climbs from the node and returns the innermost function that binds the name. The program is the
// fallback, so names declared at top level and names declared nowhere both resolve to it, and its
// own bindings need no check.
Ctx* JS::resolveScope(const std::string& path, const Node& program, Ctx* node, const std::string& name) {
  for (antlr4::tree::ParseTree* current = node; current; current = current->parent) {
    auto* rule = dynamic_cast<Ctx*>(current);
    if (!rule || !isScopeOwner(rule) || is<JsParser::ProgramContext>(rule)) continue;
    if (scopeBindings(path, program, rule).count(name)) return rule;
  }
  return program.get();
}

// "a.b.c" gives "a" and a name without a dot gives itself. A leading dot gives an empty string,
// which seedScope turns away.
std::string JS::rootName(const std::string& name) {
  std::size_t dot = name.find('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

// Null means the seed cannot be tied to a scope, and callers then search without that limit. This
// holds for a seed without definition or name, from another file, or defined in another tree, and
// for "this", which no declaration binds.
Ctx* JS::seedScope(const Text& path, const Node& program, const Identifier& seed) {
  if (!seed.definition() || !seed.identifier() || !path || seed.sourceFile() != path) return nullptr;
  if (programOf(seed.definition().get()) != program.get()) return nullptr;
  std::string root = rootName(*seed.identifier());
  if (root.empty() || root == "this") return nullptr;
  return resolveScope(*path, program, seed.definition().get(), root);
}

// Built from character offsets, not addresses, so the key stays the same when the same text is
// parsed again: a function from 10 to 42 gives "10:42". A missing scope gives "*".
std::string JS::scopeKey(const Ctx* scope) {
  if (!scope || !scope->start || !scope->stop) return "*";
  return std::to_string(scope->start->getStartIndex()) + ":" + std::to_string(scope->stop->getStopIndex());
}

Ctx* JS::programOf(Ctx* node) {
  for (antlr4::tree::ParseTree* current = node; current; current = current->parent) {
    if (auto* program = as<JsParser::ProgramContext>(current)) return program;
  }
  return nullptr;
}

// Memo caches.

namespace {

// Compares ownership, not addresses: two nodes of one tree differ as pointers but share the owner
// set up in programParser.
bool sameOwner(const Node& a, const Node& b) { return !a.owner_before(b) && !b.owner_before(a); }

// The tree all the nodes share, or null when they lie in more than one or there are none.
template <class Nodes>
Node sharedTree(const Nodes& nodes) {
  Node tree;
  for (const Node& node : nodes) {
    if (!node) continue;
    if (!tree) {
      tree = node;
    } else if (!sameOwner(tree, node)) {
      return Node();
    }
  }
  return tree;
}

// The tree an answer's nodes share, and whether they lie in several trees, where the answer
// keeps its nodes as they are: no node keeps nothing alive.
std::pair<Node, bool> treeOfAnswer(const std::vector<Node>& nodes) {
  Node tree = sharedTree(nodes);
  bool anyNode = false;
  for (const Node& node : nodes) anyNode = anyNode || node;
  // A null tree alone could mean no nodes or several trees; having seen a node tells the two
  // apart.
  return {tree, !tree && anyNode};
}

}  // namespace

// Keeps an answer without keeping its tree alive, by storing bare addresses beside a handle that
// does not own the tree. Only an answer spread over several trees is stored whole and holds on to
// them.
KeptIdentifiers::KeptIdentifiers(const std::vector<Identifier>& identifiers) {
  std::vector<Node> nodes;
  for (const Identifier& identifier : identifiers) nodes.push_back(identifier.definition());
  const auto [tree, several] = treeOfAnswer(nodes);
  if (several) {
    kept_ = identifiers;
    return;
  }
  tree_ = tree;
  // Once the tree is gone, the handle looks the same as one that never had a tree, so this flag
  // records the difference.
  inTree_ = static_cast<bool>(tree);
  parts_.reserve(identifiers.size());
  for (const Identifier& identifier : identifiers) {
    parts_.push_back({identifier.sourceFile(), identifier.type(), identifier.identifier(), identifier.definition().get()});
  }
}

// No value means the tree went and the answer must be worked out again; an empty list is a valid
// answer. Holding the locked tree through the loop keeps the stored addresses good until the new
// nodes share ownership.
std::optional<std::vector<Identifier>> KeptIdentifiers::get() const {
  if (!kept_.empty()) return kept_;
  Node tree = tree_.lock();
  if (inTree_ && !tree) return std::nullopt;
  std::vector<Identifier> out;
  out.reserve(parts_.size());
  for (const Part& part : parts_) {
    out.emplace_back(part.sourceFile, part.type, part.identifier, nodeOf(tree, part.definition));
  }
  return out;
}

// Works like KeptIdentifiers but stores only member and context. The seed is left out, so one
// entry can serve different seeds.
KeptReferences::KeptReferences(const std::vector<IdentifierUsageInfo>& references) {
  std::vector<Node> nodes;
  for (const IdentifierUsageInfo& reference : references) nodes.push_back(reference.context());
  const auto [tree, several] = treeOfAnswer(nodes);
  if (several) {
    for (const IdentifierUsageInfo& reference : references) kept_.emplace_back(reference.memberName(), reference.context());
    return;
  }
  tree_ = tree;
  inTree_ = static_cast<bool>(tree);
  parts_.reserve(references.size());
  for (const IdentifierUsageInfo& reference : references) parts_.emplace_back(reference.memberName(), reference.context().get());
}

std::optional<std::vector<std::pair<Text, Node>>> KeptReferences::get() const {
  if (!kept_.empty()) return kept_;
  Node tree = tree_.lock();
  if (inTree_ && !tree) return std::nullopt;
  std::vector<std::pair<Text, Node>> out;
  out.reserve(parts_.size());
  for (const auto& [member, node] : parts_) out.emplace_back(member, nodeOf(tree, node));
  return out;
}

std::vector<Identifier> JS::memoImports(const std::string& path, const Node& program, const std::string& packageName,
                                        const std::string& lastSegment, const std::string& type) {
  std::string key = memoKey({path, packageName, lastSegment, type});
  auto& cache = state().importsCache;
  if (auto it = cache.find(key); it != cache.end()) {
    // An entry whose tree has gone gives no value; control then falls through and the fresh answer
    // overwrites it.
    if (auto kept = it->second.get()) return *kept;
  }
  auto value = extractImportsIndexed(path, program, packageName, lastSegment, type);
  cache.insert_or_assign(key, KeptIdentifiers(value));
  return value;
}

std::vector<Identifier> JS::memoReturns(const std::string& path, const Node& program, const Identifier& seed,
                                        const Text& typeArgument) {
  std::string key = memoKey({path, seed.type(), seed.identifier(), typeArgument});
  auto& cache = state().returnsCache;
  if (auto it = cache.find(key); it != cache.end()) {
    if (auto kept = it->second.get()) return *kept;
  }
  // Each computed answer starts with an empty set, so it does not depend on what earlier calls
  // visited.
  std::set<const Ctx*> visited;
  auto value = processReturns(program, seed, typeArgument, visited);
  cache.insert_or_assign(key, KeptIdentifiers(value));
  return value;
}

std::vector<Identifier> JS::memoObjects(const std::string& path, const Node& program, const Identifier& seed,
                                        const std::string& typeName, const std::string& fullName) {
  char definition[32];
  std::snprintf(definition, sizeof definition, "%p", static_cast<const void*>(seed.definition().get()));
  std::string key =
      memoKey({path, seed.sourceFile(), seed.type(), seed.identifier(), std::string(definition), typeName, fullName});
  auto& cache = state().objectsCache;
  // The key holds the definition's address: an entry whose seed's tree went is no answer
  // for a node that came at the same address since.
  auto it = cache.find(key);
  // A seed without a definition has no tree to lose, and its handle would look expired from the
  // start, so hasDefinition is asked first.
  if (it != cache.end() && (!it->second.hasDefinition || !it->second.seedTree.expired())) {
    if (auto kept = it->second.objects.get()) return *kept;
  }
  auto value = extractObjects(path, program, seed, typeName, fullName);
  cache.insert_or_assign(key, JsState::SeededObjects{seed.definition(), static_cast<bool>(seed.definition()),
                                                     KeptIdentifiers(value)});
  return value;
}

// The key holds the name and scope but not the seed's type or definition, so seeds that differ
// only in those share one search. The loop at the end puts the asking seed into each usage.
std::vector<IdentifierUsageInfo> JS::memoReferences(const std::string& path, const Node& program,
                                                    const Identifier& seed) {
  Ctx* scope = seedScope(Text(path), program, seed);
  std::string key = memoKey({path, seed.identifier(), scopeKey(scope)});
  auto& cache = state().referencesCache;
  std::optional<std::vector<std::pair<Text, Node>>> references;
  if (auto it = cache.find(key); it != cache.end()) references = it->second.get();
  if (!references) {
    std::vector<IdentifierUsageInfo> found = extractReferences(program, seed);
    KeptReferences kept(found);
    // This always yields a value: found still owns the contexts, so their tree cannot have gone.
    // The dereference below relies on that.
    references = kept.get();
    cache.insert_or_assign(key, std::move(kept));
  }
  std::vector<IdentifierUsageInfo> out;
  out.reserve(references->size());
  for (const auto& [member, node] : *references) out.emplace_back(seed.sourceFile(), seed, member, node);
  return out;
}

// Puts the definition in front as a usage of its own, with the identifier as its member, so
// callers treat both alike. Without a definition only the references remain.
std::vector<IdentifierUsageInfo> JS::ownUsages(const std::string& path, const Node& program,
                                               const Identifier& tracked) {
  std::vector<IdentifierUsageInfo> references = memoReferences(path, program, tracked);
  if (!tracked.definition()) return references;
  std::vector<IdentifierUsageInfo> out;
  out.reserve(references.size() + 1);
  out.emplace_back(tracked.sourceFile(), tracked, tracked.identifier(), tracked.definition());
  for (auto& reference : references) out.push_back(std::move(reference));
  return out;
}

std::vector<Identifier> JS::memoAliases(const std::string& path, const Node& program, const Identifier& seed) {
  // The definition enters by its start position instead of its address, so seeds of the same type
  // and name declared at different places get separate entries.
  std::string key = memoKey({path, seed.type(), seed.identifier(), std::to_string(startIndex(seed.definition().get()))});
  auto& cache = state().aliasesCache;
  if (auto it = cache.find(key); it != cache.end()) {
    if (auto kept = it->second.get()) return *kept;
  }
  auto value = extractAliases(path, program, seed);
  cache.insert_or_assign(key, KeptIdentifiers(value));
  return value;
}

}  // namespace tolvane::check::extractors::javascript

