// The light scope model: function-like nodes own scopes, everything else is the program's.
#include <unordered_set>

#include "check/extractors/typescript/TsState.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

namespace {

// "function" is only a keyword in this grammar; kept so that a grammar naming the node so is covered.
const std::unordered_set<std::string>& scopeTypes() {
  // Blocks and classes are absent on purpose of the model: a let inside an if block counts as a
  // name of the enclosing function, or of the program at top level.
  static const std::unordered_set<std::string> types = {
      "function_declaration", "function_expression", "function",  "generator_function_declaration",
      "generator_function",   "arrow_function",      "method_definition"};
  return types;
}

}  // namespace

bool TypeScriptExtractor::isScopeType(TSNode node) {
  // The null test has to come first, as ts_node_type must not be asked about a null node.
  return !isNull(node) && scopeTypes().count(ts_node_type(node)) > 0;
}

// Gives the part before the first dot: "db.pool.query" becomes "db", and a name without a dot
// comes back whole.
std::string TypeScriptExtractor::tsRootName(const std::string& text) {
  const std::size_t dot = text.find('.');
  return dot == std::string::npos ? text : text.substr(0, dot);
}

// Builds keys such as "arrow_function@10-42". The file is not part of the key, so a cache that
// spans files has to add it, as tsScopeBindings does.
std::string TypeScriptExtractor::tsScopeKey(TSNode node) {
  return typeOf(node) + "@" + std::to_string(ts_node_start_byte(node)) + "-" + std::to_string(ts_node_end_byte(node));
}

// Collects the names a pattern binds, not the ones it merely mentions: { a: b, c = d, ...rest }
// gives b, c and rest. Node kinds not listed are ignored.
void TypeScriptExtractor::addPatternNames(TSNode node, std::string_view utf8, std::set<std::string>& names) {
  // Its own stack: patterns nest as deeply as the source writes them.
  NodeList pending{node};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    if (isNull(at)) continue;
    if (typeIs(at, "identifier") || typeIs(at, "shorthand_property_identifier_pattern")) {
      names.insert(textOf(utf8, at));
    } else if (typeIs(at, "pair_pattern")) {
      pending.push_back(field(at, "value"));
    } else if (typeIs(at, "assignment_pattern") || typeIs(at, "object_assignment_pattern")) {
      // Just the left side binds a name; the right side is a default value.
      pending.push_back(field(at, "left"));
    } else if (typeIs(at, "object_pattern") || typeIs(at, "array_pattern") || typeIs(at, "rest_pattern")) {
      for (TSNode child : namedChildrenOf(at)) pending.push_back(child);
    }
  }
}

// Gathers the names declared in one scope without entering nested ones. The set makes the order of
// the walk irrelevant.
void TypeScriptExtractor::collectTsDeclaredNames(TSNode node, std::string_view utf8, std::set<std::string>& names) {
  NodeList pending{node};
  while (!pending.empty()) {
    TSNode at = pending.back();
    pending.pop_back();
    if (isNull(at)) continue;
    const bool functionDeclaration =
        typeIs(at, "function_declaration") || typeIs(at, "generator_function_declaration");
    if (functionDeclaration || typeIs(at, "class_declaration")) {
      TSNode name = field(at, "name");
      if (!isNull(name)) names.insert(textOf(utf8, name));
      // A function's name belongs to the scope around it, but its parameters and body do not. A
      // class is walked further, and its methods stop at the scope test below.
      if (functionDeclaration) continue;
    }
    // This must follow the declaration test, since a function declaration is a scope type too and
    // its name would be lost.
    if (isScopeType(at)) continue;
    if (typeIs(at, "variable_declarator")) {
      addPatternNames(field(at, "name"), utf8, names);
    } else if (typeIs(at, "catch_clause")) {
      addPatternNames(field(at, "parameter"), utf8, names);
    }
    // Children of a declarator are walked as well, so declarations inside an initializer are found
    // unless a nested function holds them.
    for (TSNode child : namedChildrenOf(at)) pending.push_back(child);
  }
}

const std::set<std::string>& TypeScriptExtractor::tsScopeBindings(const std::string& fileKey, std::string_view utf8,
                                                                  TSNode owner) {
  auto& cache = state().scopeBindingsCache;
  const std::string key = fileKey + "|" + tsScopeKey(owner);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  std::set<std::string> names;
  // An arrow with one bare parameter, as in x => x, keeps it in "parameter"; a parenthesised list
  // is under "parameters".
  TSNode parameter = field(owner, "parameter");
  if (!isNull(parameter)) addPatternNames(parameter, utf8, names);
  TSNode parameters = field(owner, "parameters");
  for (TSNode child : namedChildrenOf(parameters)) {
    // A parameter may wrap its pattern together with a type or default, so the inner pattern is
    // used when there is one.
    TSNode pattern = field(child, "pattern");
    addPatternNames(isNull(pattern) ? child : pattern, utf8, names);
  }
  TSNode body = field(owner, "body");
  if (!isNull(body)) collectTsDeclaredNames(body, utf8, names);
  return cache.emplace(key, std::move(names)).first->second;
}

// Climbs from the node and returns the key of the nearest function-like node that declares the
// name, the starting node included. A name declared by none of them belongs to "program".
std::string TypeScriptExtractor::tsResolveScope(const std::string& fileKey, std::string_view utf8, TSNode node,
                                                const std::string& name) {
  // A tree not registered in the state is resolved by the same climb, without keeping any owners.
  if (!state().filesByTree.count(node.tree)) {
    for (TSNode at = node; !isNull(at); at = parentOf(at)) {
      if (isScopeType(at) && tsScopeBindings(fileKey, utf8, at).count(name)) return tsScopeKey(at);
    }
    return "program";
  }
  // Uses deep inside nested functions climb past the same owners: the owner found is kept
  // for every node passed, so each node is passed once per name.
  auto& owners = treeCaches(node).resolvedOwners[name];
  std::vector<const void*> passed;
  // A null owner stands for the program. It is stored like the others, so a failed climb is not
  // repeated either.
  TSNode owner{};
  for (TSNode at = node; !isNull(at); at = parentOf(at)) {
    if (auto known = owners.find(at.id); known != owners.end()) {
      owner = known->second;
      break;
    }
    passed.push_back(at.id);
    if (isScopeType(at) && tsScopeBindings(fileKey, utf8, at).count(name)) {
      owner = at;
      break;
    }
  }
  for (const void* id : passed) owners.emplace(id, owner);
  return isNull(owner) ? "program" : tsScopeKey(owner);
}

// An empty result means that no scope could be determined, which differs from "program". A dotted
// seed is resolved by its first part, and "this" is refused because it is not a declared name.
std::optional<std::string> TypeScriptExtractor::tsSeedScope(TSNode root, std::string_view utf8,
                                                            const Identifier& seed) {
  if (!seed.definition() || !seed.identifier()) return std::nullopt;
  const std::string rootName = tsRootName(*seed.identifier());
  if (rootName.empty() || rootName == "this") return std::nullopt;
  TSNode at = findNodeByPosition(root, seed.definition());
  if (isNull(at)) return std::nullopt;
  return tsResolveScope(seed.sourceFile() ? *seed.sourceFile() : std::string(), utf8, at, rootName);
}

}  // namespace tolvane::check::extractors::typescript
