// Bindings made from a seed (constructions, connect calls, annotations), the member accesses
// on a binding or through a package alias, and the leaf candidates of object rules.
#include "check/extractors/typescript/TsState.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

// Finds the variables that receive "new Name(...)" or "Name.connect(...)" for the seed's name. For
// "const c = new Client(url)" and the seed Client, the result is c with the given type.
std::vector<Identifier> TypeScriptExtractor::boundObjects(TSNode root, std::string_view utf8,
                                                          const std::string& fileKey, const Identifier& seed,
                                                          const std::string& type) {
  std::vector<Identifier> out;
  if (!seed.identifier()) return out;
  const std::string& name = *seed.identifier();
  NodeList candidates;
  const TextGroups& constructions = constructorIndex(fileKey, root, utf8);
  if (auto found = constructions.find(name); found != constructions.end()) candidates = found->second;
  const TextGroups& members = memberIndex(fileKey, root, utf8);
  if (auto found = members.find(name); found != members.end()) {
    for (TSNode member : found->second) {
      TSNode property = field(member, "property");
      if (isNull(property) || textOf(utf8, property) != "connect") continue;
      TSNode parent = parentOf(member);
      // A mention of connect that is not called, for instance one passed on as a value, produces
      // no object and is left out.
      if (typeIs(parent, "call_expression") && isCalleeOf(member, parent)) candidates.push_back(parent);
    }
  }
  for (TSNode candidate : candidates) {
    TSNode parent = parentOf(candidate);
    // When a member is read straight off the candidate, the variable holds that member's result
    // instead. "new Client(url).connect()" still counts, whereas "new Client(url).db()" does not.
    if (typeIs(parent, "member_expression")) {
      TSNode property = field(parent, "property");
      if (isNull(property) || textOf(utf8, property) != "connect") continue;
    }
    std::string bound;
    TSNode declarator = firstAncestorOfType(candidate, "variable_declarator");
    if (!isNull(declarator)) {
      TSNode declared = field(declarator, "name");
      // A destructuring declaration names parts of the value and not the value itself, so the
      // candidate is dropped without trying an assignment.
      if (!typeIs(declared, "identifier")) continue;
      bound = textOf(utf8, declared);
    } else {
      TSNode assignment = firstAncestorOfType(candidate, "assignment_expression");
      TSNode left = field(assignment, "left");
      // A candidate under neither a declaration nor an assignment, such as a bare argument, has no
      // name to bind. Where there is an assignment, its left side is taken as written, so
      // "this.client" is a valid name.
      if (isNull(left)) continue;
      bound = textOf(utf8, left);
    }
    // The context comes from the construction or connect call, not from the variable's
    // declaration.
    out.emplace_back(fileKey, type, bound, nodeContext(utf8, candidate));
  }
  return out;
}

const std::vector<Identifier>& TypeScriptExtractor::boundObjectsMemoized(TSNode root, std::string_view utf8,
                                                                         const std::string& fileKey,
                                                                         const Identifier& seed,
                                                                         const std::string& type) {
  auto& cache = state().boundObjectsCache;
  // The seed's position is not part of the key because boundObjects reads nothing of the seed but
  // its name. If it ever reads more, the key has to grow with it.
  const std::string key = fileKey + "|" + type + "|" + orNull(seed.identifier());
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  std::vector<Identifier> bound = boundObjects(root, utf8, fileKey, seed, type);
  return cache.emplace(key, std::move(bound)).first->second;
}

// Needs no value, unlike boundObjects: "let db: Db;" binds db for the seed Db, and so does
// "Promise<Db>" through annotatedTypeName. The sites come from variable declarators only.
std::vector<Identifier> TypeScriptExtractor::annotatedBindings(TSNode root, std::string_view utf8,
                                                               const std::string& fileKey, const Identifier& seed,
                                                               const std::string& type) {
  std::vector<Identifier> out;
  if (!seed.identifier()) return out;
  const AliasSites& sites = aliasSitesOf(fileKey, root, utf8);
  auto found = sites.byAnnotation.find(*seed.identifier());
  if (found == sites.byAnnotation.end()) return out;
  for (const auto& site : found->second) {
    out.emplace_back(fileKey, type, site->target, nodeContext(utf8, site->binding));
  }
  return out;
}

// Matches by name alone, without regard to scope; referencesMemoized filters afterwards. Member
// accesses come first and direct calls after them, so the result is not in source order.
std::vector<TsUsage> TypeScriptExtractor::references(TSNode root, std::string_view utf8, const Identifier& binding) {
  std::vector<TsUsage> out;
  if (!binding.identifier()) return out;
  const std::string& name = *binding.identifier();
  const std::string fileKey = binding.sourceFile() ? *binding.sourceFile() : std::string();
  const TextGroups& members = memberIndex(fileKey, root, utf8);
  static const NodeList kNone;
  auto found = members.find(name);
  for (TSNode member : found == members.end() ? kNone : found->second) {
    TSNode receiver = unwrapAwaitAndCasts(field(member, "object"));
    TSNode property = field(member, "property");
    if (isNull(receiver) || isNull(property)) continue;
    // Three receivers count for a name: the name itself, a call of it and a construction of it, as
    // in "db.users", "getDb().users" and "new Db().users" for the names db, getDb and Db.
    bool matches = textOf(utf8, receiver) == name;
    if (!matches && typeIs(receiver, "call_expression")) {
      TSNode function = field(receiver, "function");
      matches = !isNull(function) && textOf(utf8, function) == name;
    } else if (!matches && typeIs(receiver, "new_expression")) {
      TSNode constructor = field(receiver, "constructor");
      matches = !isNull(constructor) && textOf(utf8, constructor) == name;
    }
    if (!matches) continue;
    // The usage points at the widest fitting node: the call when the member is called, the outer
    // call when the awaited member is the callee, and otherwise the bare member access.
    TSNode node = member;
    TSNode parent = parentOf(member);
    if (typeIs(parent, "call_expression") && sameNode(field(parent, "function"), member)) {
      node = parent;
    } else if (typeIs(parent, "await_expression") && isCalleeOf(parent, parentOf(parent))) {
      node = parentOf(parent);
    }
    out.push_back(TsUsage{node, binding, textOf(utf8, property)});
  }
  // A name that is called itself, as a function imported by name is (model('User', schema)):
  // a use without a member, as on the JavaScript road.
  const TextGroups& callees = calleeIndex(fileKey, root, utf8);
  if (auto calls = callees.find(name); calls != callees.end()) {
    for (TSNode call : calls->second) out.push_back(TsUsage{call, binding, std::nullopt});
  }
  return out;
}

// The cached usages are shared by the bindings that agree in file, type, name and scope; each
// caller gets copies that carry its own binding.
std::vector<TsUsage> TypeScriptExtractor::referencesMemoized(TSNode root, std::string_view utf8,
                                                             const Identifier& binding) {
  std::vector<TsUsage> out;
  if (!binding.identifier()) return out;
  std::optional<std::string> scope = tsSeedScope(root, utf8, binding);
  // The "*" stands for a binding without a known scope, whose usages are not filtered, and keeps
  // that list apart from the scoped ones.
  const std::string key = orNull(binding.sourceFile()) + "|" + orNull(binding.type()) + "|" + *binding.identifier() +
                          "|" + (scope ? *scope : std::string("*"));
  auto& cache = treeCaches(root).referencesCache;
  auto found = cache.find(key);
  if (found == cache.end()) {
    // The cached entry is built with a binding that has no definition, since the definition
    // differs between callers that share the entry. The loop at the end puts the caller's binding
    // back.
    Identifier bare(binding.sourceFile(), binding.type(), binding.identifier(), nullptr);
    std::vector<TsUsage> kept;
    const std::string fileKey = binding.sourceFile() ? *binding.sourceFile() : std::string();
    const std::string rootName = tsRootName(*binding.identifier());
    for (TsUsage& usage : references(root, utf8, bare)) {
      // Drops accesses where the same name resolves to another scope, such as a parameter that
      // shadows an outer variable.
      if (scope && tsResolveScope(fileKey, utf8, usage.node, rootName) != *scope) continue;
      kept.push_back(std::move(usage));
    }
    found = cache.emplace(key, std::move(kept)).first;
  }
  for (const TsUsage& usage : found->second) out.push_back(TsUsage{usage.node, binding, usage.memberName});
  return out;
}

// Finds a type reached through the name of its package: with alias pkg and simple type Client,
// both "new pkg.Client()" and "pkg.Client.create()" are reported, the first as the whole
// construction and the second as the access "pkg.Client".
std::vector<TsUsage> TypeScriptExtractor::qualifiedAccessUsages(TSNode root, std::string_view utf8,
                                                                const std::string& fileKey, const std::string& type,
                                                                const std::string& simpleType,
                                                                const std::string& alias) {
  std::vector<TsUsage> out;
  Identifier binding(fileKey, type, alias, nullptr);
  const TextGroups& members = memberIndex(fileKey, root, utf8);
  auto found = members.find(alias);
  if (found == members.end()) return out;
  for (TSNode member : found->second) {
    TSNode object = field(member, "object");
    TSNode property = field(member, "property");
    if (isNull(object) || isNull(property)) continue;
    // The object's text must equal the alias exactly; awaits and casts are not unwrapped here as
    // they are in references.
    if (textOf(utf8, object) != alias || textOf(utf8, property) != simpleType) continue;
    TSNode node = member;
    TSNode parent = parentOf(member);
    if ((typeIs(parent, "call_expression") && sameNode(field(parent, "function"), member)) ||
        (typeIs(parent, "new_expression") && sameNode(field(parent, "constructor"), member))) {
      node = parent;
    }
    out.push_back(TsUsage{node, binding, simpleType});
  }
  return out;
}

const std::vector<TsUsage>& TypeScriptExtractor::qualifiedAccessMemoized(TSNode root, std::string_view utf8,
                                                                         const std::string& fileKey,
                                                                         const std::string& type,
                                                                         const std::string& simpleType,
                                                                         const std::string& alias) {
  auto& cache = treeCaches(root).qualifiedAccessCache;
  // The simple type is not in the key, so a given type must come with the same simple type on each
  // call; with another one, the first answer would be returned again.
  const std::string key = fileKey + "|" + type + "|" + alias;
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  std::vector<TsUsage> usages = qualifiedAccessUsages(root, utf8, fileKey, type, simpleType, alias);
  return cache.emplace(key, std::move(usages)).first->second;
}

const TypeScriptExtractor::NodeList& TypeScriptExtractor::extraLeafCandidates(const std::string& fileKey,
                                                                             TSNode root) {
  auto& buckets = treeCaches(root).walkBuckets;
  // The last part of the key sets this filtered list apart from other lists in the same map, which
  // would otherwise be mistaken for it if they held the same node types.
  const std::string key = fileKey + "|new_expression,string,outside-objects";
  if (auto found = buckets.find(key); found != buckets.end()) return found->second;
  NodeList leaves;
  for (const WalkEntry& entry : fileWalk(fileKey, root).entries) {
    // Nodes that the walk marks as inside an object are left out, and the rest keep the order of
    // the walk.
    if ((typeIs(entry.node, "new_expression") || typeIs(entry.node, "string")) && !entry.insideObject) {
      leaves.push_back(entry.node);
    }
  }
  return buckets.emplace(key, std::move(leaves)).first->second;
}

// Supplies the key under which addCallSites files a callback's parameter. It differs from
// aliasedName in accepting constructions: the receivers in "Client.connect(url).then(...)" and
// "new Client(url).connect(...)" both give "Client", so a seed of that name reaches the parameter.
Text TypeScriptExtractor::receiverName(TSNode node, std::string_view utf8) {
  TSNode at = unwrapAwaitAndCasts(node);
  if (typeIs(at, "call_expression")) {
    TSNode function = field(at, "function");
    TSNode property = field(function, "property");
    if (!isNull(property) && textOf(utf8, property) == "connect") at = unwrapAwaitAndCasts(field(function, "object"));
  }
  // Tested after the connect call is peeled off, so that "new Client(url).connect()" also ends at
  // its constructor's name.
  if (typeIs(at, "new_expression")) {
    TSNode constructor = field(at, "constructor");
    if (isNull(constructor)) return std::nullopt;
    return textOf(utf8, constructor);
  }
  if (typeIs(at, "identifier") || typeIs(at, "member_expression")) return textOf(utf8, at);
  return std::nullopt;
}

// Stricter than boundObjects about assignments: only a plain identifier counts, so "this.db = ..."
// gives nothing. A declaration takes precedence, and a destructuring one gives nothing instead of
// falling back to an assignment.
Text TypeScriptExtractor::variableBoundTo(TSNode node, std::string_view utf8) {
  TSNode declarator = firstAncestorOfType(node, "variable_declarator");
  if (!isNull(declarator)) {
    TSNode name = field(declarator, "name");
    if (typeIs(name, "identifier")) return textOf(utf8, name);
    return std::nullopt;
  }
  TSNode assignment = firstAncestorOfType(node, "assignment_expression");
  if (isNull(assignment)) return std::nullopt;
  TSNode left = field(assignment, "left");
  if (typeIs(left, "identifier")) return textOf(utf8, left);
  return std::nullopt;
}

}  // namespace tolvane::check::extractors::typescript
