// Where a value flows into another name inside a file, and the closure of names of one binding.
#include <deque>

#include "check/extractors/typescript/TsState.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

namespace {

// Which callback parameter receives the receiver's value, by method name.
const std::map<std::string, std::size_t>& sameTypeCallbacks() {
  // The number is a zero-based position in the callback's own parameter list, as paramSlots counts
  // it, not the callback's place among the call's arguments. In "p.then(c => ...)" slot 0 is c,
  // and in "x.connect(url, (err, db) => ...)" slot 1 is db.
  static const std::map<std::string, std::size_t> callbacks = {{"then", 0}, {"connect", 1}};
  return callbacks;
}

// Which callback parameter receives the call's result, by method name.
const std::map<std::string, std::size_t>& resultCallbacks() {
  // Kept apart from sameTypeCallbacks because the parameter here stands for what the call yields,
  // so resultCallbackParam reads this table and addCallSites does not.
  static const std::map<std::string, std::size_t> callbacks = {{"withSession", 0}};
  return callbacks;
}

// Arguments of a call: comments take no position.
NodeList argumentsOf(TSNode arguments) {
  NodeList out;
  for (TSNode child : namedChildrenOf(arguments)) {
    if (!typeIs(child, "comment")) out.push_back(child);
  }
  return out;
}

}  // namespace

// Gives the name whose value an expression passes on, seen through awaits and casts. A connect
// call counts as its receiver, so "await client.connect()" gives "client". One such call is peeled
// off at most, and other calls, constructions and literals give nothing.
Text TypeScriptExtractor::aliasedName(TSNode value, std::string_view utf8) {
  TSNode at = unwrapAwaitAndCasts(value);
  if (typeIs(at, "call_expression")) {
    TSNode function = field(at, "function");
    TSNode property = field(function, "property");
    if (!typeIs(function, "member_expression") || isNull(property) || textOf(utf8, property) != "connect") {
      return std::nullopt;
    }
    at = unwrapAwaitAndCasts(field(function, "object"));
  }
  if (typeIs(at, "identifier") || typeIs(at, "member_expression")) return textOf(utf8, at);
  return std::nullopt;
}

// Accepts a plain type name, or one wrapped in a Promise with exactly one argument: "Db" and
// "Promise<Db>" both give "Db", while "Array<Db>" and "Promise<Promise<Db>>" give nothing.
Text TypeScriptExtractor::annotatedTypeName(TSNode annotation, std::string_view utf8) {
  TSNode type = firstNamedChild(annotation);
  if (isNull(type)) return std::nullopt;
  if (typeIs(type, "generic_type")) {
    TSNode name = field(type, "name");
    TSNode arguments = field(type, "type_arguments");
    if (isNull(name) || textOf(utf8, name) != "Promise" || isNull(arguments)) return std::nullopt;
    NodeList named = namedChildrenOf(arguments);
    if (named.size() != 1) return std::nullopt;
    type = named.front();
  }
  if (typeIs(type, "type_identifier")) return textOf(utf8, type);
  return std::nullopt;
}

// A value that is no function comes back as a null node, so callers have to test the result with
// isNull before using it.
TSNode TypeScriptExtractor::functionNode(TSNode node) {
  TSNode at = unwrapAwaitAndCasts(node);
  return isScopeType(at) ? at : TSNode{};
}

// Only the class's own body is searched. A class that inherits its constructor gives a null node,
// and addCallSites then records no flow for it.
TSNode TypeScriptExtractor::constructorOf(TSNode classDeclaration, std::string_view utf8) {
  TSNode body = field(classDeclaration, "body");
  for (TSNode member : namedChildrenOf(body)) {
    if (!typeIs(member, "method_definition")) continue;
    TSNode name = field(member, "name");
    if (!isNull(name) && textOf(utf8, name) == "constructor") return member;
  }
  return TSNode{};
}

// Slot i belongs to parameter i. A destructured parameter keeps its place as an empty slot, so
// "({a}, db) => ..." gives an empty slot and then db; dropping it would pair later arguments with
// the wrong names.
std::vector<std::optional<ParamSlot>> TypeScriptExtractor::paramSlots(TSNode function, std::string_view utf8) {
  std::vector<std::optional<ParamSlot>> slots;
  // An arrow function written without parentheses, "db => ...", holds its one parameter in a field
  // of its own and has no parameter list to walk.
  TSNode single = field(function, "parameter");
  if (!isNull(single)) {
    if (typeIs(single, "identifier")) {
      slots.push_back(ParamSlot{textOf(utf8, single), single});
    } else {
      slots.push_back(std::nullopt);
    }
    return slots;
  }
  TSNode parameters = field(function, "parameters");
  for (TSNode parameter : namedChildrenOf(parameters)) {
    TSNode pattern = field(parameter, "pattern");
    // Children without a pattern, such as comments, take no slot, which matches how argumentsOf
    // counts the other side.
    if (isNull(pattern)) continue;
    if (typeIs(pattern, "identifier")) {
      slots.push_back(ParamSlot{textOf(utf8, pattern), parameter});
    } else {
      slots.push_back(std::nullopt);
    }
  }
  return slots;
}

// The node may be the call itself or a direct child of it, such as its callee. For
// "client.withSession(s => ...)" the result is the slot of s; a destructured parameter gives an
// empty result, just like a call that is not in the table.
std::optional<ParamSlot> TypeScriptExtractor::resultCallbackParam(TSNode node, std::string_view utf8) {
  TSNode call = typeIs(node, "call_expression") ? node : parentOf(node);
  if (!typeIs(call, "call_expression")) return std::nullopt;
  TSNode property = field(field(call, "function"), "property");
  TSNode arguments = field(call, "arguments");
  if (isNull(property) || isNull(arguments)) return std::nullopt;
  auto index = resultCallbacks().find(textOf(utf8, property));
  if (index == resultCallbacks().end()) return std::nullopt;
  // The first argument that is a function decides. If it has too few parameters the search ends
  // there, and later functions are not tried.
  for (TSNode argument : namedChildrenOf(arguments)) {
    TSNode function = functionNode(argument);
    if (isNull(function)) continue;
    auto slots = paramSlots(function, utf8);
    if (index->second < slots.size()) return slots[index->second];
    return std::nullopt;
  }
  return std::nullopt;
}

TypeScriptExtractor::Callables TypeScriptExtractor::tsCallablesOf(const std::string& fileKey, TSNode root,
                                                                  std::string_view utf8) {
  Callables callables;
  // One name can be declared in several scopes, so each name keeps a list and addCallSites picks
  // from it by scope. Class names are type identifiers in the tree, hence the two accepted kinds
  // of name.
  for (TSNode node : walkBucket(fileKey, root, {"function_declaration", "class_declaration", "variable_declarator"})) {
    TSNode name = field(node, "name");
    if (!typeIs(name, "identifier") && !typeIs(name, "type_identifier")) continue;
    TSNode callable = node;
    if (typeIs(node, "variable_declarator")) {
      // For "const f = () => ..." the function node is stored rather than the declarator, because
      // paramSlots reads the parameters from it.
      callable = functionNode(field(node, "value"));
      if (isNull(callable)) continue;
    }
    callables[textOf(utf8, name)].push_back(callable);
  }
  return callables;
}

// Records two kinds of flow: from a receiver into a callback's parameter, and from an argument
// into the parameter of a function or constructor declared in the same file. Each site is filed
// under the text of the name that supplies the value.
void TypeScriptExtractor::addCallSites(const std::string& fileKey, std::string_view utf8, TSNode call,
                                       const Callables& callables, AliasSites& sites) {
  const bool construction = typeIs(call, "new_expression");
  TSNode callee = field(call, construction ? "constructor" : "function");
  TSNode argumentList = field(call, "arguments");
  if (isNull(callee) || isNull(argumentList)) return;
  const NodeList arguments = argumentsOf(argumentList);
  if (!construction && typeIs(callee, "member_expression") && !arguments.empty()) {
    TSNode property = field(callee, "property");
    if (isNull(property)) return;
    const std::string method = textOf(utf8, property);
    auto index = sameTypeCallbacks().find(method);
    if (index == sameTypeCallbacks().end()) return;
    // The callback of "then" is its first argument, while that of "connect" comes last, after any
    // address and options.
    TSNode callback = functionNode(method == "then" ? arguments.front() : arguments.back());
    TSNode receiver = field(callee, "object");
    Text receiverText = receiverName(receiver, utf8);
    if (isNull(callback) || !receiverText) return;
    auto slots = paramSlots(callback, utf8);
    // A callback that is too short or destructures the parameter has no name to follow:
    // "client.connect(err => ...)" has one slot, and index 1 lies beyond it.
    if (index->second >= slots.size() || !slots[index->second]) return;
    const ParamSlot& slot = *slots[index->second];
    sites.byValue[*receiverText].push_back(std::make_shared<const AliasSite>(AliasSite{slot.name, slot.binding, receiver}));
    return;
  }
  if (!typeIs(callee, "identifier")) return;
  const std::string name = textOf(utf8, callee);
  auto declared = callables.find(name);
  if (declared == callables.end()) return;
  // Name equality is not enough, since an inner function may shadow an outer one. The
  // declaration's scope is looked up from the callable's parent, outside its own parameters and
  // body, and must equal the scope seen at the call.
  const std::string callScope = tsResolveScope(fileKey, utf8, callee, name);
  for (TSNode callable : declared->second) {
    // A construction pairs only with classes and a plain call only with functions.
    if (typeIs(callable, "class_declaration") != construction) continue;
    if (tsResolveScope(fileKey, utf8, parentOf(callable), name) != callScope) continue;
    TSNode target = construction ? constructorOf(callable, utf8) : callable;
    if (isNull(target)) continue;
    auto slots = paramSlots(target, utf8);
    // Surplus arguments or parameters are left out. For "save(db, 5)" and "function save(store,
    // n)" the one site leads from db to store, as 5 has no name.
    for (std::size_t i = 0; i < arguments.size() && i < slots.size(); ++i) {
      Text value = aliasedName(arguments[i], utf8);
      if (!value || !slots[i]) continue;
      sites.byValue[*value].push_back(
          std::make_shared<const AliasSite>(AliasSite{slots[i]->name, slots[i]->binding, arguments[i]}));
    }
  }
}

const AliasSites& TypeScriptExtractor::aliasSitesOf(const std::string& fileKey, TSNode root, std::string_view utf8) {
  auto& cache = treeCaches(root).aliasSitesCache;
  if (auto found = cache.find(fileKey); found != cache.end()) return found->second;
  AliasSites sites;
  for (TSNode node : walkBucket(fileKey, root, {"variable_declarator", "assignment_expression"})) {
    const bool declaration = typeIs(node, "variable_declarator");
    TSNode target = field(node, declaration ? "name" : "left");
    if (isNull(target)) continue;
    // An assignment may also target a member such as "this.db"; destructuring targets are dropped
    // in both forms.
    if (!typeIs(target, "identifier") && (declaration || !typeIs(target, "member_expression"))) continue;
    TSNode value = field(node, declaration ? "value" : "right");
    // A declaration can be listed in both maps through this one site: "const db: Db = client" is
    // found under "client" and under "Db". Without an initializer only the annotation entry
    // remains.
    auto site = std::make_shared<const AliasSite>(AliasSite{textOf(utf8, target), node, value});
    if (Text valueText = aliasedName(value, utf8)) sites.byValue[*valueText].push_back(site);
    if (declaration) {
      if (Text annotated = annotatedTypeName(field(node, "type"), utf8)) sites.byAnnotation[*annotated].push_back(site);
    }
  }
  const Callables callables = tsCallablesOf(fileKey, root, utf8);
  for (TSNode call : walkBucket(fileKey, root, {"call_expression", "new_expression"})) {
    addCallSites(fileKey, utf8, call, callables, sites);
  }
  return cache.emplace(fileKey, std::move(sites)).first->second;
}

// Walks breadth first from the seed through byValue, each alias found becoming a new starting
// point. With "const a = client; const b = a;" the seed client gives a, then b.
const std::vector<Identifier>& TypeScriptExtractor::aliasesMemoized(TSNode root, std::string_view utf8,
                                                                    const std::string& fileKey,
                                                                    const Identifier& seed) {
  static const std::vector<Identifier> none;
  if (!seed.identifier()) return none;
  const Node& definition = seed.definition();
  const std::string position = definition && definition->getStart() ? positionOf(seed) : std::string("-1");
  // The position belongs in the key because seeds of the same name at different places can resolve
  // to different scopes and so to different aliases.
  const std::string key = fileKey + "|" + orNull(seed.type()) + "|" + *seed.identifier() + "|" + position;
  auto& cache = state().aliasesCache;
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  const AliasSites& sites = aliasSitesOf(fileKey, root, utf8);
  std::deque<Identifier> queue{seed};
  std::vector<std::string> order;
  std::map<std::string, Identifier> found;
  while (!queue.empty()) {
    Identifier current = queue.front();
    queue.pop_front();
    std::optional<std::string> scope = tsSeedScope(root, utf8, current);
    const std::string rootName = tsRootName(current.identifier() ? *current.identifier() : std::string());
    auto listed = sites.byValue.find(current.identifier() ? *current.identifier() : std::string());
    if (!current.identifier() || listed == sites.byValue.end()) continue;
    for (const auto& site : listed->second) {
      // A seed without a known scope skips this test and accepts each site listed under its name.
      if (scope && tsResolveScope(fileKey, utf8, site->valueAt, rootName) != *scope) continue;
      // The key names the binding place as well as the target, so one name bound at two places
      // gives two aliases. It also ends cycles: with "a = b; b = a" the seed a gives b, then a,
      // and then meets b again and stops.
      const std::string siteKey = site->target + "@" + std::to_string(ts_node_start_byte(site->binding)) + "-" +
                                  std::to_string(ts_node_end_byte(site->binding));
      if (found.count(siteKey)) continue;
      Identifier alias(fileKey, current.type(), site->target, nodeContext(utf8, site->binding));
      found.emplace(siteKey, alias);
      order.push_back(siteKey);
      queue.push_back(alias);
    }
  }
  std::vector<Identifier> aliases;
  // The map is sorted by key, so the separate order list is what returns the aliases in the order
  // of discovery.
  for (const std::string& key2 : order) aliases.push_back(found.at(key2));
  return cache.emplace(key, std::move(aliases)).first->second;
}

}  // namespace tolvane::check::extractors::typescript
