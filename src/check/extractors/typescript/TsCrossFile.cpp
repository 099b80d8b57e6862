// Imported bindings of the project's own modules, and the cross-file seeds of a root type: the
// bindings in other modules that receive a driver value through an import or a call argument.
#include <algorithm>
#include <deque>
#include <unordered_set>

#include "check/extractors/typescript/TsState.h"
#include "check/managers/ProjectManager.h"
#include "check/platform/Failure.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

namespace {

// The root type is appended to both keys: the first holds the growing list of seeds for that type,
// the second only marks that the seeding for it has started.
const std::string kSeedPrefix = "__crossfile_root_seeds__:typescript:";
const std::string kDonePrefix = "__crossfile_root_seeds__:typescript:done:";

// A "./" anywhere counts, so "../db" passes as well as "./db", and so does an absolute "/src/db".
// A bare package name such as "pg" fails, and so does an empty specifier.
bool namesProjectFile(const std::string& specifier) {
  return specifier.find("./") != std::string::npos || (!specifier.empty() && specifier.front() == '/');
}

// Insertion-ordered; a name bound again keeps its place and takes the later binding.
void put(std::vector<ImportedBinding>& map, ImportedBinding binding) {
  for (ImportedBinding& entry : map) {
    if (entry.localName == binding.localName) {
      entry = std::move(binding);
      return;
    }
  }
  map.push_back(std::move(binding));
}

// The result points into the vector, so it holds only as long as the map is not changed. Null
// means the name is not bound by an import of a project module.
const ImportedBinding* lookup(const std::vector<ImportedBinding>& map, const std::string& name) {
  for (const ImportedBinding& entry : map) {
    if (entry.localName == name) return &entry;
  }
  return nullptr;
}

bool containsName(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Counts list entries, repeats included, while crossFileRootSeeds drops the repeats. The worklist
// only needs to see whether the number has grown.
std::size_t crossFileSeedCount(const std::string& file, const std::string& key, const StorePtr& store) {
  auto list = store->get(key);
  if (!list) return 0;
  return store->byFile(list).of(file).size();
}

// The same context serves as the identifier's definition and as the place of its use, since the
// seed stands at the node where the name is bound.
CheckMatch crossFileSeed(const std::string& file, const std::string& type, const std::string& name, TSNode node,
                         std::string_view utf8) {
  Node context = TypeScriptExtractor::nodeContext(utf8, node);
  return CheckMatch{crossFileSeedCheck(), IdentifierUsageInfo(file, Identifier(file, type, name, context), name, context)};
}

// The function the module exports under a top-level name, or the null node.
TSNode exportedFunction(const std::string& file, TSNode root, std::string_view utf8, const std::string& name) {
  for (TSNode statement : namedChildrenOf(root)) {
    // Both forms are followed: a declaration inside an export statement, and a plain one that some
    // other statement may export. The second kind has to pass the exportNamesOf check below.
    const bool exported = typeIs(statement, "export_statement");
    TSNode declaration = exported ? field(statement, "declaration") : statement;
    if (isNull(declaration)) continue;
    TSNode candidate{};
    if (typeIs(declaration, "function_declaration")) {
      if (textOf(utf8, field(declaration, "name")) != name) continue;
      candidate = declaration;
    } else if (typeIs(declaration, "lexical_declaration") || typeIs(declaration, "variable_declaration")) {
      for (TSNode declarator : namedChildrenOf(declaration)) {
        if (typeIs(declarator, "variable_declarator") && !isNull(field(declarator, "name")) &&
            textOf(utf8, field(declarator, "name")) == name) {
          // Only the declarator's value is examined for a function, so `const save = (db) => {}`
          // gives the arrow function. A matching name whose value gives no function leaves the
          // candidate null and the search moves on to the next statement.
          candidate = TypeScriptExtractor::functionNode(field(declarator, "value"));
        }
      }
      if (isNull(candidate)) continue;
    } else {
      continue;
    }
    if (exported) return candidate;
    // A declaration without its own export counts only if the module exports the name elsewhere,
    // as in `function save(db) {}` followed by `module.exports = { save }`. The context is needed
    // because exportNamesOf resolves the scope of the binding from it.
    Identifier named(file, std::nullopt, name, TypeScriptExtractor::nodeContext(utf8, declaration));
    if (!TypeScriptExtractor::exportNamesOf(file, root, utf8, named).empty()) return candidate;
  }
  return TSNode{};
}

// The file's parse for the seeding run, or null for a file that fails (its own extraction
// reports that) or, when asked, one whose text names no import.
TsFilePtr parsedForSeeding(const std::string& file, bool importers) {
  try {
    // The text search spares the parse of files that can import nothing. It may let through a file
    // that merely mentions the word, which then gives an empty list of bindings.
    if (importers) {
      const std::string& text = TypeScriptExtractor::contents(file);
      if (text.find("import") == std::string::npos && text.find("require") == std::string::npos) return nullptr;
    }
    return TypeScriptExtractor::parseCached(file);
  } catch (...) {
    // Only ordinary failures turn into null, so that one bad file does not end the seeding; fatal
    // ones must keep travelling up.
    if (platform::isFatal(std::current_exception())) throw;
    return nullptr;
  }
}

// Follows a binding outwards: finds the names under which the file exports it, then looks in every
// other listed file for imports of that module and seeds the local name each one gives the value.
std::vector<CheckMatch> importerSeeds(const std::string& file, TSNode root, std::string_view utf8,
                                      const Identifier& binding, const std::string& type,
                                      const std::vector<std::string>& files) {
  std::vector<CheckMatch> seeds;
  const std::vector<std::string> names = TypeScriptExtractor::exportNamesOf(file, root, utf8, binding);
  if (names.empty()) return seeds;
  // Both sides of the later comparison go through canonicalModulePath, so the importer's specifier
  // and this file's path are compared in one form.
  const std::string module = TypeScriptExtractor::canonicalModulePath(file);
  for (const std::string& other : files) {
    if (other == file) continue;
    auto imports = TypeScriptExtractor::importedBindingFacts(other);
    // Null facts mean the file could not be parsed or names no import at all; either way it cannot
    // receive the binding.
    if (!imports) continue;
    for (const ImportedBindingFact& imported : *imports) {
      if (TypeScriptExtractor::canonicalModulePath(imported.module) != module) continue;
      Text seedName;
      // A set `exported` is one named import, which must be among the names the binding is
      // exported as. An unset one stands for the whole module, from a namespace import or a plain
      // require.
      if (imported.exported) {
        if (containsName(names, *imported.exported)) seedName = imported.localName;
      } else if (containsName(names, "*")) {
        // With "*" the module itself is the value, as after `module.exports = client`, so the
        // local name of the whole import is the seed without any member.
        seedName = imported.localName;
      } else {
        // The first name met of the set, in insertion order.
        for (const std::string& name : names) {
          // The value is a member of the imported module here: `export const client` read through
          // `import * as db` seeds "db.client". A binding exported only as default gives no seed
          // through a whole-module import.
          if (name != "default") {
            seedName = imported.localName + "." + name;
            break;
          }
        }
      }
      if (seedName) {
        // The context is built from the other file's texts and the stored span, because the cached
        // facts keep no syntax nodes.
        Node context = std::make_shared<TreeSitterUtils::NodeContext>(canonicalTextsOf(other), imported.at);
        seeds.push_back(
            CheckMatch{crossFileSeedCheck(), IdentifierUsageInfo(other, Identifier(other, type, *seedName, context),
                                                                 *seedName, context)});
      }
    }
  }
  return seeds;
}

// Follows a binding into calls: where it is passed to a function imported from a project module,
// the parameter at the same position in that function's own file becomes a seed.
std::vector<CheckMatch> importedCallSeeds(const std::string& file, TSNode root, std::string_view utf8,
                                          const Identifier& binding, const std::string& type,
                                          const std::map<std::string, std::string>& moduleMap) {
  std::vector<CheckMatch> seeds;
  const std::vector<ImportedBinding> imports = TypeScriptExtractor::importedBindingsOf(file, root, utf8);
  if (imports.empty() || !binding.identifier()) return seeds;
  // The scope tells the binding apart from another variable of the same name. If none is found,
  // the check on each argument below is skipped and the name alone decides.
  const std::optional<std::string> scope = TypeScriptExtractor::tsSeedScope(root, utf8, binding);
  const std::string rootName = TypeScriptExtractor::tsRootName(*binding.identifier());
  for (TSNode call : TypeScriptExtractor::walkBucket(file, root, {"call_expression"})) {
    TSNode function = field(call, "function");
    TSNode arguments = field(call, "arguments");
    if (isNull(function) || isNull(arguments)) continue;
    const ImportedBinding* imported = nullptr;
    std::string callee;
    if (typeIs(function, "identifier")) {
      imported = lookup(imports, textOf(utf8, function));
      // A direct call needs a named or default import. After `import { save as s }`, the call
      // `s(client)` looks up "s" and continues with the exported name "save".
      if (!imported || !imported->exported) continue;
      callee = *imported->exported;
    } else if (typeIs(function, "member_expression") && typeIs(field(function, "object"), "identifier")) {
      imported = lookup(imports, textOf(utf8, field(function, "object")));
      // A member call needs the whole module as its object: with `import * as repo`,
      // `repo.save(client)` gives the callee "save". A method called on a single named import is
      // passed over, since that name is not a module.
      if (!imported || imported->exported) continue;
      callee = textOf(utf8, field(function, "property"));
    } else {
      continue;
    }
    auto target = moduleMap.find(TypeScriptExtractor::canonicalModulePath(imported->module));
    // The map holds the project's listed files alone, so an import that resolves to none of them
    // has no function to look into.
    if (target == moduleMap.end()) continue;
    // Comments take no argument position.
    std::size_t position = 0;
    for (TSNode argument : namedChildrenOf(arguments)) {
      if (typeIs(argument, "comment")) continue;
      const std::size_t i = position++;
      if (TypeScriptExtractor::aliasedName(argument, utf8) != binding.identifier()) continue;
      // An argument with the right name can still be a shadowing local; it counts only if it
      // resolves to the scope of the binding.
      if (scope && TypeScriptExtractor::tsResolveScope(file, utf8, argument, rootName) != *scope) continue;
      // The target is parsed only once an argument has matched. The import filter is off because a
      // function that receives the value need not import anything itself.
      TsFilePtr parsed = parsedForSeeding(target->second, false);
      if (!parsed) continue;
      TSNode function = exportedFunction(target->second, parsed->root(), parsed->utf8, callee);
      if (isNull(function)) continue;
      auto slots = TypeScriptExtractor::paramSlots(function, parsed->utf8);
      // Extra arguments have no parameter to land in: for `save(client, log)` and `function
      // save(db)`, index 0 seeds "db" and index 1 is past the end. An empty slot is a parameter
      // without a usable name.
      if (i >= slots.size() || !slots[i]) continue;
      seeds.push_back(crossFileSeed(target->second, type, slots[i]->name, slots[i]->binding, parsed->utf8));
    }
  }
  return seeds;
}

}  // namespace

// Covers ES imports and require declarations in one form. `exported` is the name on the module's
// side, "default" for a default import, and unset when the local name stands for the whole module;
// callers branch on that difference.
std::vector<ImportedBinding> TypeScriptExtractor::importedBindingsOf(const std::string& fileKey, TSNode root,
                                                                     std::string_view utf8) {
  std::vector<ImportedBinding> map;
  for (TSNode node : walkBucket(fileKey, root, {"import_statement", "variable_declarator"})) {
    if (typeIs(node, "import_statement")) {
      TSNode source = field(node, "source");
      if (isNull(source)) continue;
      Text specifier = stringLiteralValue(utf8, source);
      if (!specifier || !namesProjectFile(*specifier)) continue;
      const std::string module = *normalizeImport(fileKey, specifier);
      TSNode clause = firstChildOfType(node, "import_clause");
      for (TSNode part : namedChildrenOf(clause)) {
        if (typeIs(part, "identifier")) {
          put(map, ImportedBinding{textOf(utf8, part), module, "default", node});
        } else if (typeIs(part, "namespace_import")) {
          TSNode name = firstChildOfType(part, "identifier");
          if (!isNull(name)) put(map, ImportedBinding{textOf(utf8, name), module, std::nullopt, node});
        } else if (typeIs(part, "named_imports")) {
          for (TSNode specifierNode : namedChildrenOf(part)) {
            TSNode name = field(specifierNode, "name");
            if (isNull(name)) continue;
            TSNode alias = field(specifierNode, "alias");
            // `import { client as db }` binds the local name "db" to the exported name "client";
            // without an alias both are the same.
            put(map, ImportedBinding{textOf(utf8, isNull(alias) ? name : alias), module, textOf(utf8, name), node});
          }
        }
      }
      continue;
    }
    TSNode value = field(node, "value");
    if (!typeIs(value, "call_expression")) continue;
    TSNode arguments = field(value, "arguments");
    // Only a declarator whose value is directly a call of `require` with exactly one argument is
    // read, and that argument must be a string literal.
    if (textOf(utf8, field(value, "function")) != "require" || isNull(arguments)) continue;
    NodeList named = namedChildrenOf(arguments);
    if (named.size() != 1) continue;
    Text specifier = stringLiteralValue(utf8, named.front());
    if (!specifier || !namesProjectFile(*specifier)) continue;
    const std::string module = *normalizeImport(fileKey, specifier);
    TSNode name = field(node, "name");
    if (typeIs(name, "identifier")) {
      // `const db = require('./db')` binds the whole module, just as a namespace import does.
      put(map, ImportedBinding{textOf(utf8, name), module, std::nullopt, node});
    } else if (typeIs(name, "object_pattern")) {
      for (TSNode entry : namedChildrenOf(name)) {
        if (typeIs(entry, "shorthand_property_identifier_pattern")) {
          const std::string local = textOf(utf8, entry);
          put(map, ImportedBinding{local, module, local, node});
        } else if (typeIs(entry, "pair_pattern")) {
          // In a destructured require the key is the exported name and the value the local one, so
          // `{ client: db }` gives local "db" and exported "client".
          put(map, ImportedBinding{textOf(utf8, field(entry, "value")), module, textOf(utf8, field(entry, "key")),
                                   node});
        }
      }
    }
  }
  return map;
}

// Caches the bindings of a file with spans in place of nodes, so the result does not depend on the
// syntax tree staying alive. importerSeeds asks for the same files again for each binding, which
// makes the cache matter.
std::shared_ptr<const std::vector<ImportedBindingFact>> TypeScriptExtractor::importedBindingFacts(
    const std::string& fileKey) {
  auto& cache = state().importedFactsCache;
  if (auto found = cache.find(fileKey); found != cache.end()) return found->second;
  std::shared_ptr<std::vector<ImportedBindingFact>> facts;
  if (TsFilePtr parsed = parsedForSeeding(fileKey, true)) {
    facts = std::make_shared<std::vector<ImportedBindingFact>>();
    for (ImportedBinding& imported : importedBindingsOf(fileKey, parsed->root(), parsed->utf8)) {
      facts->push_back(ImportedBindingFact{std::move(imported.localName), std::move(imported.module),
                                           std::move(imported.exported), TreeSitterUtils::NodeSpan::of(imported.at)});
    }
  }
  // A null result is cached too, so a file that fails or imports nothing is not tried again.
  return cache.emplace(fileKey, std::move(facts)).first->second;
}

std::vector<IdentifierUsageInfo> TypeScriptExtractor::moduleValueUsages(const std::string& fileKey, TSNode root,
                                                                        std::string_view utf8,
                                                                        const std::string& module,
                                                                        const std::string& type) {
  std::vector<IdentifierUsageInfo> out;
  for (const ImportedBinding& imported : importedBindingsOf(fileKey, root, utf8)) {
    // Single named imports are left out because they are not the module's value. The module is
    // compared as it stands, so the caller must pass it in the form normalizeImport produces.
    if (imported.exported || imported.module != module) continue;
    // A require's value is its call: the chase finds the receiving variable from there.
    TSNode at = typeIs(imported.at, "variable_declarator") ? field(imported.at, "value") : imported.at;
    Identifier bound(fileKey, type, imported.localName, nodeContext(utf8, imported.at));
    out.emplace_back(fileKey, bound, Text(""), nodeContext(utf8, at));
  }
  return out;
}

// Reads back the seeds that ensureCrossFileRootSeeds stored for one file, without repeats and in
// source order. Without a list, or with an empty one, the result is empty.
std::vector<Identifier> TypeScriptExtractor::crossFileRootSeeds(const std::string& fileKey, const std::string& type,
                                                                const StorePtr& store) {
  std::vector<Identifier> out;
  auto list = store->get(kSeedPrefix + type);
  if (!list || list->empty()) return out;
  std::unordered_set<std::string> keys;
  for (std::size_t at : std::vector<std::size_t>(store->byFile(list).of(fileKey))) {
    const CheckMatch match = (*list)[at];
    const auto& identifier = match.match.identifier();
    if (!identifier || !identifier->identifier()) continue;
    // Two calls that pass a value to the same parameter store the same seed twice. The name
    // belongs to the key because several names bound by one import statement share its position.
    if (!keys.insert(*identifier->identifier() + "@" + positionOf(*identifier)).second) continue;
    out.emplace_back(fileKey, type, identifier->identifier(), identifier->definition());
  }
  // The list grows in the order the seeding met the files; in the file's own order the seeds
  // do not depend on the listing.
  auto place = [](const Identifier& seed) {
    const Node& at = seed.definition();
    if (!at || !at->getStart()) return std::make_pair(std::size_t{0}, std::size_t{0});
    return std::make_pair(at->getStart()->getLine(), at->getStart()->getCharPositionInLine());
  };
  std::stable_sort(out.begin(), out.end(), [&place](const Identifier& a, const Identifier& b) {
    const auto at = place(a);
    const auto bt = place(b);
    // `import { a, b }` places both seeds at the statement, so the name breaks the tie.
    // Dereferencing is sound because seeds without an identifier were skipped above.
    return at != bt ? at < bt : *a.identifier() < *b.identifier();
  });
  return out;
}

// Runs a worklist over the project until no file gains a seed. Each file taken from it contributes
// its own bindings, and the files they reach are queued in turn, so a value can pass through
// several modules.
void TypeScriptExtractor::ensureCrossFileRootSeeds(ManagerPtr manager, const std::string& type,
                                                   const std::string& packageText, const std::string& simpleType,
                                                   StorePtr store) {
  const std::string seedKey = kSeedPrefix + type;
  if (store->contains(kDonePrefix + type)) return;
  // The mark is set before the work, so the seeding runs once per type and store, and a call made
  // while it is under way returns at once with the list as far as it has grown.
  store->put(kDonePrefix + type, std::make_shared<MatchList>());
  const std::vector<std::string> files = manager->findSourceFiles({".ts"}).toVector();
  std::map<std::string, std::string> moduleMap;
  // If two files share a canonical path, emplace keeps the one listed first.
  for (const std::string& file : files) moduleMap.emplace(canonicalModulePath(file), file);
  std::deque<std::string> worklist;
  for (const std::string& file : files) {
    // Only files whose text mentions the package can start a value; any other file is queued once
    // a seed reaches it.
    if (contents(file).find(packageText) != std::string::npos) worklist.push_back(file);
  }
  std::unordered_set<std::string> processed;
  std::map<std::string, std::size_t> counts;
  std::unordered_map<std::string, std::size_t> waiting;
  for (const std::string& file : worklist) ++waiting[file];
  // The seed list's length when its files were last weighed: a file whose seeds all come
  // before it was waiting then, or has not grown since it was counted.
  std::size_t weighed = 0;
  while (!worklist.empty()) {
    const std::string file = worklist.front();
    worklist.pop_front();
    // Every push onto the worklist raises the file's count, so the entry is sure to exist here.
    // Removing it at zero lets the check below ask simply whether the file is queued.
    if (auto it = waiting.find(file); --it->second == 0) waiting.erase(it);
    // Taken before the file's seeds are read, so that a seed arriving later raises the count above
    // this number and brings the file back.
    counts[file] = crossFileSeedCount(file, seedKey, store);
    // A file parsed before that imports no such package and holds no seed binds nothing.
    if (parsedBefore(file) && crossFileRootSeeds(file, type, store).empty()) {
      // The text search that filled the worklist also hits comments and strings; the recorded
      // import sites settle whether the package is really imported. The lookup relies on an entry
      // for every file parsed before.
      const std::vector<std::string>& sites = state().importSitesCache.at(file);
      if (std::find(sites.begin(), sites.end(), packageText) == sites.end()) continue;
    }
    TsFilePtr parsed = parsedForSeeding(file, false);
    if (!parsed) continue;
    TSNode root = parsed->root();
    std::string_view utf8 = parsed->utf8;
    std::vector<Identifier> bound;
    for (const Identifier& seed : importBindingsMemoized(root, utf8, file, type, simpleType, packageText).seeds) {
      for (const Identifier& made : boundObjectsMemoized(root, utf8, file, seed, type)) bound.push_back(made);
      for (Identifier& annotated : annotatedBindings(root, utf8, file, seed, type)) bound.push_back(std::move(annotated));
    }
    // Seeds from other modules join the file's own bindings, which is what carries a value from a
    // first module through a second into a third.
    for (Identifier& seed : crossFileRootSeeds(file, type, store)) bound.push_back(std::move(seed));
    std::vector<Identifier> all;
    for (const Identifier& binding : bound) {
      all.push_back(binding);
      for (const Identifier& alias : aliasesMemoized(root, utf8, file, binding)) all.push_back(alias);
    }
    for (const Identifier& binding : all) {
      if (!binding.identifier()) continue;
      // A file taken again repeats its bindings, but each one is followed only once. This is also
      // what ends the loop when modules import each other in a circle, as no new seeds arise from
      // a known binding.
      if (!processed.insert(file + "|" + *binding.identifier() + "|" + positionOf(binding)).second) continue;
      std::vector<CheckMatch> fresh = importerSeeds(file, root, utf8, binding, type, files);
      for (CheckMatch& seed : importedCallSeeds(file, root, utf8, binding, type, moduleMap)) fresh.push_back(std::move(seed));
      if (fresh.empty()) continue;
      auto list = store->getOrCreate(seedKey);
      // Seeds are only ever appended here; `weighed` depends on that, since it is an index into
      // this list.
      list->insert(list->end(), fresh.begin(), fresh.end());
    }
    std::vector<std::string> touched;
    if (auto list = store->get(seedKey)) {
      // With 5 seeds weighed and 8 in the list now, only the files of entries 5 to 7 are looked
      // at, not every file that holds a seed.
      touched = store->byFile(list).filesFrom(weighed);
      weighed = list->size();
    }
    for (const std::string& other : touched) {
      auto counted = counts.find(other);
      // A file never taken counts as -1, so its first seed queues it. One counted at 2 returns
      // when it holds 3, unless it is already waiting and will be counted afresh when taken.
      const long long before = counted == counts.end() ? -1 : static_cast<long long>(counted->second);
      if (static_cast<long long>(crossFileSeedCount(other, seedKey, store)) > before && !waiting.count(other)) {
        worklist.push_back(other);
        ++waiting[other];
      }
    }
  }
}

}  // namespace tolvane::check::extractors::typescript
