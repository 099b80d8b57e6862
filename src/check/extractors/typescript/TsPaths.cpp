// The cold path (from a file's imports and seeds), the warm path (from stored positions) and the
// chase of a found value through aliases, returns and exports.
#include <set>
#include <unordered_set>

#include "check/extractors/typescript/TsState.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

namespace {

using Seq = TypeScriptExtractor::Seq;

// The key is a name plus a position and adds no type, so coldPath treats an alias at a known place
// as already tracked even when it was reached from a seed of another type.
std::string bindingKey(const Identifier& binding) {
  return orNull(binding.identifier()) + "@" + TypeScriptExtractor::positionOf(binding);
}

// A rule without an object member accepts any name. With one set, the name must equal it exactly,
// and a missing name fails.
bool memberPasses(const TolvaneCheck& rule, const Text& member) {
  return !rule.objectMember() || member == rule.objectMember();
}

}  // namespace

// Seeds come from the imports and from other files, seeds lead to the objects made from them, and
// both lead to aliases. The merged list is then read twice: the bindings' own names become usages,
// and the references to them become accesses. The result keeps that order: binding usages, then
// matching accesses, then usages found by chasing stored values.
Seq TypeScriptExtractor::coldPath(TSNode root, std::string_view utf8, const std::string& fileKey,
                                  const std::string& type, const std::string& simpleType,
                                  const std::string& packageText, const TolvaneCheck& rule, ManagerPtr manager,
                                  StorePtr store) {
  const ImportBindings& imports = importBindingsMemoized(root, utf8, fileKey, type, simpleType, packageText);
  std::vector<Identifier> seeds = imports.seeds;
  for (Identifier& seed : crossFileRootSeeds(fileKey, type, store)) seeds.push_back(std::move(seed));
  std::vector<Identifier> made;
  // Objects and annotated names go into a list apart from the seeds, because the two groups have
  // their aliases added in different ways further down.
  for (const Identifier& seed : seeds) {
    for (const Identifier& bound : boundObjectsMemoized(root, utf8, fileKey, seed, type)) made.push_back(bound);
    for (Identifier& annotated : annotatedBindings(root, utf8, fileKey, seed, type)) made.push_back(std::move(annotated));
  }
  std::vector<Identifier> tracked = seeds;
  tracked.insert(tracked.end(), made.begin(), made.end());
  // Aliases of made bindings are added without a duplicate test here; equal ones fall out when the
  // distinct list is built.
  for (const Identifier& binding : made) {
    for (const Identifier& alias : aliasesMemoized(root, utf8, fileKey, binding)) tracked.push_back(alias);
  }
  for (const Identifier& seed : seeds) {
    // The key set is rebuilt for each seed from the list as it stands, so aliases added for an
    // earlier seed also block repeats for a later one.
    std::unordered_set<std::string> keys;
    for (const Identifier& binding : tracked) keys.insert(bindingKey(binding));
    for (const Identifier& alias : aliasesMemoized(root, utf8, fileKey, seed)) {
      if (keys.insert(bindingKey(alias)).second) tracked.push_back(alias);
    }
  }
  // Equal identifiers are dropped and the first one keeps its place, so the order of the results
  // is stable. A new hash cannot belong to a repeat, so the slow comparison runs just for hashes
  // met before. Two different identifiers that share a hash are both kept.
  std::vector<Identifier> distinct;
  {
    std::unordered_set<std::size_t> hashes;
    for (const Identifier& binding : tracked) {
      bool seen = false;
      if (!hashes.insert(binding.hash()).second) {
        for (const Identifier& kept : distinct) {
          if (kept == binding) {
            seen = true;
            break;
          }
        }
      }
      if (!seen) distinct.push_back(binding);
    }
  }

  std::vector<IdentifierUsageInfo> bindingUsages;
  for (const Identifier& binding : distinct) {
    if (!binding.identifier() || !binding.definition()) continue;
    // The binding's own name stands in for the member here: with object member "foo", a binding
    // called foo is a usage in itself, while one called bar can count just through its accesses.
    if (!memberPasses(rule, binding.identifier())) continue;
    bindingUsages.emplace_back(fileKey, binding, binding.identifier(), binding.definition());
  }

  std::vector<TsUsage> accesses;
  for (const Identifier& binding : distinct) {
    for (TsUsage& usage : referencesMemoized(root, utf8, binding)) accesses.push_back(std::move(usage));
  }
  // An alias listed twice would have its qualified accesses appended twice, and so reported twice.
  std::unordered_set<std::string> aliasesTaken;
  for (const std::string& alias : imports.packageAliases) {
    if (!aliasesTaken.insert(alias).second) continue;
    const auto& qualified = qualifiedAccessMemoized(root, utf8, fileKey, type, simpleType, alias);
    accesses.insert(accesses.end(), qualified.begin(), qualified.end());
  }

  // The link that carries a module's whole value (module.exports = value) has an empty member:
  // no name or member access of an importer spells it, the import of the whole module holds it.
  if (rule.objectMember() && rule.objectMember()->empty()) {
    std::vector<IdentifierUsageInfo> whole = moduleValueUsages(fileKey, root, utf8, packageText, type);
    bindingUsages.insert(bindingUsages.begin(), whole.begin(), whole.end());
  }
  // The lambdas hold utf8 as a view and the usages hold plain tree nodes. Neither owns its data,
  // so the source text and the tree must stay alive until the sequence has been run.
  Seq result = Seq::of(std::move(bindingUsages))
                   .concat(platform::Seq<TsUsage>::of(accesses)
                               .filter([rule, store](const TsUsage& usage) {
                                 // The cheap name comparison goes first, so the argument check is
                                 // spared for accesses of other members.
                                 return memberPasses(rule, usage.memberName) && matchesArgumentType(usage, rule, store);
                               })
                               .map([utf8, fileKey](const TsUsage& usage) { return usageAt(utf8, fileKey, usage); }));
  // Chasing needs both the type to give the stored value and the member to look for; a rule
  // lacking either is finished here.
  if (!rule.storeAsType() || !rule.objectMember()) return result;
  const Text member = rule.objectMember();
  const Text storeAs = rule.storeAsType();
  return result.concat(
      platform::Seq<TsUsage>::of(accesses)
          .filter([member](const TsUsage& usage) { return usage.memberName == member; })
          .flatMap([root, utf8, fileKey, storeAs, manager, store](const TsUsage& usage) {
            // The chased value takes the storeAs type. No stored identifier is passed, so an
            // access whose result reaches neither a callback parameter nor a variable adds
            // nothing. The filter after the chase keeps usages of the same member: with member
            // "open" and a result held in c, c.open() stays and c.close() is dropped.
            return chaseAliasesAndExports(root, utf8, fileKey, usage.node, std::nullopt, storeAs, std::nullopt,
                                          manager, store);
          })
          .filter([member](const IdentifierUsageInfo& usage) { return usage.memberName() == member; }));
}

// Each stored match is turned back into a node of the present tree. From there it can give two
// kinds of output: the member access written directly on that node, and whatever the chase finds
// for the value it yields.
Seq TypeScriptExtractor::warmPath(TSNode root, std::string_view utf8, const std::string& fileKey,
                                  const std::string& storedType, const MatchList& stored, const TolvaneCheck& rule,
                                  ManagerPtr manager, StorePtr store) {
  // The whole list is made here, chases and the bridges they run included, then handed out.
  std::vector<IdentifierUsageInfo> output;
  for (const CheckMatch& match : stored) {
    const IdentifierUsageInfo& usage = match.match;
    // A position has meaning just within its own file, so matches from other files must be skipped
    // before the lookup.
    if (usage.sourceFile() != fileKey) continue;
    TSNode node = findNodeByPosition(root, usage.context());
    // A position that no longer leads to a node is passed over, and the other matches are still
    // handled.
    if (isNull(node)) continue;
    TSNode parent = parentOf(node);
    TSNode property = field(parent, "property");
    // The node has to be the object side of the access. In a.b a match on a qualifies, while a
    // match on b has the same parent but is not an access on the stored value.
    if (typeIs(parent, "member_expression") && sameNode(field(parent, "object"), node) && !isNull(property)) {
      TSNode grand = parentOf(parent);
      // The site grows to the whole call when the access is what is called, as in db.query(x), so
      // that the argument check is given the call. In f(db.query) the site stays db.query.
      TSNode site = typeIs(grand, "call_expression") && sameNode(field(grand, "function"), parent) ? grand : parent;
      Identifier identifier(fileKey, storedType, textOf(utf8, node), nodeContext(utf8, node));
      const std::string member = textOf(utf8, property);
      if (memberPasses(rule, member) && matchesArgumentType(TsUsage{site, identifier, member}, rule, store)) {
        output.emplace_back(fileKey, identifier, member, nodeContext(utf8, site));
      }
    }
    // The chase runs whether or not a direct access was found. Here the stored identifier is
    // passed as a last resort for the seed, and storeAsType becomes the type for functions that
    // return something other than the bare name.
    for (IdentifierUsageInfo& chased : chaseAliasesAndExports(root, utf8, fileKey, node, usage.identifier(), storedType,
                                                              rule.storeAsType(), manager, store)
                                           .toVector()) {
      if (memberPasses(rule, chased.memberName())) output.push_back(std::move(chased));
    }
  }
  return Seq::of(std::move(output));
}

// The node's value is given a name, that name is widened to its aliases and to the functions that
// return it, and the whole set is searched for references and exports. If no name can be found,
// the set is empty and so is the result.
Seq TypeScriptExtractor::chaseAliasesAndExports(TSNode root, std::string_view utf8, const std::string& fileKey,
                                                TSNode node, const std::optional<Identifier>& stored,
                                                const Text& bindingType, const Text& fallbackType, ManagerPtr manager,
                                                StorePtr store) {
  std::vector<Identifier> seeds;
  // The three cases exclude each other and the order decides: a result callback's parameter wins
  // over a variable, and the stored identifier is tried last.
  if (std::optional<ParamSlot> parameter = resultCallbackParam(node, utf8)) {
    // The seed is placed at the parameter itself, not at the node that was passed in, since that
    // is where the name is bound.
    Identifier seed(fileKey, bindingType, parameter->name, nodeContext(utf8, parameter->binding));
    seeds.push_back(seed);
    for (const Identifier& alias : aliasesMemoized(root, utf8, fileKey, seed)) seeds.push_back(alias);
  } else if (Text variable = variableBoundTo(node, utf8)) {
    Identifier seed(fileKey, bindingType, variable, nodeContext(utf8, node));
    seeds.push_back(seed);
    for (const Identifier& alias : aliasesMemoized(root, utf8, fileKey, seed)) seeds.push_back(alias);
  } else if (stored && stored->identifier()) {
    // No aliases are looked up in this case; the stored name alone goes on to the search for
    // returning functions.
    seeds.emplace_back(fileKey, bindingType, stored->identifier(), nodeContext(utf8, node));
  }
  std::vector<Identifier> bindings;
  for (const Identifier& seed : seeds) {
    bindings.push_back(seed);
    // Functions that return the seed are treated as bindings too, so their references and exports
    // are followed like those of the value.
    for (const Identifier& function : tsProcessReturnsMemoized(root, utf8, seed, fallbackType)) {
      bindings.push_back(function);
    }
  }
  auto shared = std::make_shared<const std::vector<Identifier>>(std::move(bindings));
  Seq usages = platform::Seq<Identifier>::of(*shared).flatMap([root, utf8, fileKey](const Identifier& binding) {
    std::vector<IdentifierUsageInfo> out;
    for (const TsUsage& usage : referencesMemoized(root, utf8, binding)) {
      out.emplace_back(fileKey, usage.identifier, usage.memberName, nodeContext(utf8, usage.node));
    }
    return Seq::of(std::move(out));
  });
  // Exports carry the type of their own binding, so a function that was given the fallback type is
  // exported under that type.
  Seq exports = platform::Seq<Identifier>::of(*shared).flatMap([root, utf8, manager, store](const Identifier& binding) {
    return tsProcessExports(root, utf8, binding, manager, store, binding.type());
  });
  return usages.concat(exports);
}

// Finds functions that return the binding, then functions that return those, and so on. Take db of
// type T and fallback F: function a() { return db; } yields a with type T, and function b() {
// return a(); } then yields b with type F, because "a()" is not the bare name.
std::vector<Identifier> TypeScriptExtractor::tsProcessReturns(TSNode root, std::string_view utf8,
                                                              const Identifier& binding, const Text& fallbackType) {
  std::vector<Identifier> out;
  if (!binding.identifier()) return out;
  const std::string fileKey = orNull(binding.sourceFile());
  const NodeList& bucket = walkBucket(fileKey, root, {"return_statement", "arrow_function"});
  // One set serves the whole search, so functions that return each other cannot loop, and the
  // first binding to reach a function settles its type.
  std::unordered_set<const void*> visited;
  // Pre-order over the functions found, with a stack of its own in place of recursion.
  struct Frame {
    Identifier binding;
    // The bucket index to resume from once the frames pushed above this one are done.
    std::size_t next;
  };
  // A search for a name that has run through the bucket left every function that mentions
  // the name visited: another binding of that name finds nothing more.
  std::set<std::string> searched;
  auto searchKey = [](const Identifier& searching) { return *searching.identifier(); };
  std::vector<Frame> frames{Frame{binding, 0}};
  while (!frames.empty()) {
    Frame& frame = frames.back();
    if (frame.next >= bucket.size() || !frame.binding.identifier()) {
      if (frame.binding.identifier()) searched.insert(searchKey(frame.binding));
      frames.pop_back();
      continue;
    }
    // The index moves on before any of the tests below, so a continue cannot meet the same node
    // again.
    TSNode at = bucket[frame.next++];
    const std::string& name = *frame.binding.identifier();
    // The bytes are valid UTF-8 (the reader replaced malformed input): a node's text is its bytes.
    TSNode returned;
    if (typeIs(at, "return_statement")) {
      returned = firstNamedChild(at);
    } else {
      returned = field(at, "body");
      // An arrow with a block body is skipped because its return statements are in the bucket
      // themselves.
      if (isNull(returned) || typeIs(returned, "statement_block")) continue;
    }
    if (!mentions(fileKey, root, utf8, at, name)) continue;
    // Lengths are compared before bytes and no string is copied. For the name db, "db" matches,
    // while "db.pool" is 7 bytes against 2 and takes the fallback type. A bare return has no node
    // to compare.
    const bool returnsName = isNull(returned)
                                 ? name.empty()
                                 : ts_node_end_byte(returned) - ts_node_start_byte(returned) == name.size() &&
                                       utf8.substr(ts_node_start_byte(returned), name.size()) == name;
    const Text type = returnsName ? frame.binding.type() : fallbackType;
    // An enclosing function declaration takes precedence over an arrow. A return with neither
    // around it, such as one in a plain method, is skipped.
    TSNode function = firstAncestorOfType(at, "function_declaration");
    if (isNull(function)) function = firstAncestorOfType(at, "arrow_function");
    if (isNull(function) || !visited.insert(function.id).second) continue;
    Text functionName;
    if (typeIs(function, "function_declaration")) {
      TSNode declared = field(function, "name");
      if (!isNull(declared)) functionName = textOf(utf8, declared);
    } else {
      functionName = variableBoundTo(function, utf8);
    }
    // A function without a name cannot be referred to later, so it is left out, though it stays
    // marked as visited.
    if (!functionName) continue;
    Identifier found(frame.binding.sourceFile(), type, functionName, nodeContext(utf8, function));
    out.push_back(found);
    // This push may move the vector's storage and leave frame and name dangling, so it has to
    // remain the last step that follows any use of them.
    if (!searched.count(searchKey(found))) frames.push_back(Frame{found, 0});
  }
  return out;
}

// The key leaves out the binding's position, which is sound because tsProcessReturns reads just
// the file, name and type of the binding. Anything further it comes to depend on must join the
// key.
const std::vector<Identifier>& TypeScriptExtractor::tsProcessReturnsMemoized(TSNode root, std::string_view utf8,
                                                                             const Identifier& binding,
                                                                             const Text& fallbackType) {
  auto& cache = state().returnsCache;
  const std::string key = orNull(binding.sourceFile()) + "|" + orNull(binding.identifier()) + "|" +
                          orNull(binding.type()) + "|" + orNull(fallbackType);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  std::vector<Identifier> functions = tsProcessReturns(root, utf8, binding, fallbackType);
  return cache.emplace(key, std::move(functions)).first->second;
}

}  // namespace tolvane::check::extractors::typescript
