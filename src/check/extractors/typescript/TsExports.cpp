// What a module exports, and the export bridge: derived capture rules run through the exact
// pass so that an exported driver value's uses in the importing modules are stored.
#include <algorithm>

#include "check/extractors/BridgeChecks.h"
#include "check/extractors/typescript/TsState.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

namespace {

using Seq = TypeScriptExtractor::Seq;

// Keeps the order in which names are met, on which importerSeeds depends when it picks the first
// name that is not "default".
void addOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

TolvaneCheck derivedRule(const std::string& type, const std::string& member, const std::string& storeAs,
                         const Text& sourceFile) {
  TolvaneCheck::Fields fields;
  fields.objectType = type;
  fields.objectMember = member;
  fields.storeAsType = storeAs;
  fields.sourceFile = sourceFile;
  fields.enabled = true;
  fields.ruleNumber = -1;
  fields.verdict = violations::Verdict::UNSUPPORTED;
  return TolvaneCheck(fields);
}

}  // namespace

// Gives one rule, or none without a path. For module "src/db" and path "client", a call without a
// type stores matches as "src/db.client"; with a type, the rule is set on "src/db.*" and stores
// them as that type. An empty path is still a path and yields a rule.
std::vector<TolvaneCheck> TypeScriptExtractor::derivedRules(const Identifier& binding,
                                                            const std::optional<std::string>& path, const Text& type) {
  std::vector<TolvaneCheck> rules;
  if (!path) return rules;
  const std::string modulePath = TypeScriptExtractor::canonicalModulePath(orNull(binding.sourceFile()));
  if (type) {
    rules.push_back(derivedRule(modulePath + ".*", *path, *type, binding.sourceFile()));
  } else {
    rules.push_back(derivedRule(modulePath, *path, modulePath + "." + *path, binding.sourceFile()));
  }
  return rules;
}

// Goes from export sites to the exported nodes, to the occurrences of the binding's name in them,
// and turns each occurrence into derived rules whose matches are returned. The lambdas hold a view
// of the text and nodes of the tree, so both must outlive the returned sequence.
Seq TypeScriptExtractor::tsProcessExports(TSNode root, std::string_view utf8, const Identifier& binding,
                                          ManagerPtr manager, StorePtr store, const Text& type) {
  if (!binding.identifier()) return Seq::empty();
  const std::string marker =
      "__ts_processExports__:" + orNull(binding.sourceFile()) + ":" + *binding.identifier() + ":" + orNull(type);
  // Recorded before the store is asked, so the collector also learns of exports that an earlier
  // call has already handled.
  if (state().exportMarkers) state().exportMarkers->push_back(marker);
  if (store->contains(marker)) return Seq::empty();
  // Set before the rules run, so a further request for the same file, name and type gets an empty
  // sequence instead of running the bridge again.
  store->put(marker, std::make_shared<MatchList>());
  NodeList sites = findExports(orNull(binding.sourceFile()), root, utf8);
  const std::string name = *binding.identifier();
  return platform::Seq<TSNode>::of(std::move(sites))
      .flatMap([](TSNode site) { return platform::Seq<TSNode>::of(getExported(site)); })
      .flatMap([utf8, name](TSNode exported) { return findAllText(exported, utf8, name); })
      .flatMap([utf8, binding, manager, store, type](TSNode occurrence) {
        std::vector<TolvaneCheck> rules = derivedRules(binding, assignmentPath(occurrence, utf8), type);
        // An occurrence without a path is not exported under any name and leads to no rule.
        if (rules.empty()) return Seq::empty();
        return runBridgeChecks(platform::Seq<TolvaneCheck>::of(std::move(rules)), "typescript", manager, nullptr, store)
            .map([](const CheckMatch& match) { return match.match; });
      });
}

// Gives the name under which an occurrence leaves the module. The empty string means the module as
// a whole, while no value means the occurrence is not exported, so callers must keep the two
// apart.
std::optional<std::string> TypeScriptExtractor::assignmentPath(TSNode node, std::string_view utf8) {
  if (typeIs(node, "shorthand_property_identifier")) return textOf(utf8, node);
  TSNode pair = firstAncestorOfType(node, "pair");
  // The pair is tried before the declarator, so in `export const cfg = { db: client }` the
  // occurrence of client gives "db" and not "cfg".
  if (!isNull(pair) && !isNull(field(pair, "key"))) return textOf(utf8, field(pair, "key"));
  TSNode declarator = firstAncestorOfType(node, "variable_declarator");
  // A destructuring pattern has no single name to give, so it falls through to the checks below.
  if (typeIs(field(declarator, "name"), "identifier")) return textOf(utf8, field(declarator, "name"));
  TSNode specifier = firstAncestorOfType(node, "export_specifier");
  if (!isNull(specifier)) {
    TSNode alias = field(specifier, "alias");
    // The alias is what importers see: `export { client as db }` gives "db".
    TSNode named = isNull(alias) ? field(specifier, "name") : alias;
    if (!isNull(named)) return textOf(utf8, named);
  }
  TSNode assignment = firstAncestorOfType(node, "assignment_expression");
  if (isNull(assignment)) return std::nullopt;
  TSNode left = field(assignment, "left");
  if (typeIs(left, "identifier")) return std::string();
  if (!typeIs(left, "member_expression")) return std::nullopt;
  const std::string target = canonicalTextOf(utf8, left);
  if (target == "module.exports") return std::string();
  for (const std::string prefix : {"module.exports.", "exports."}) {
    // The target must be longer than the prefix, so a path cut out here is never empty.
    // `exports.client = client` gives "client", and `module.exports.a.b = client` gives "a.b".
    if (target.size() > prefix.size() && target.compare(0, prefix.size(), prefix) == 0) {
      return target.substr(prefix.size());
    }
  }
  // Any other member target (cache.client = client) exports nothing.
  return std::nullopt;
}

// The walk also meets assignments nested in functions or blocks, whereas exportNamesOf reads only
// the statements directly under the root.
TypeScriptExtractor::NodeList TypeScriptExtractor::findExports(const std::string& fileKey, TSNode root,
                                                               std::string_view utf8) {
  NodeList sites;
  for (TSNode node : walkBucket(fileKey, root, {"export_statement", "assignment_expression"})) {
    if (typeIs(node, "export_statement")) {
      sites.push_back(node);
    } else {
      TSNode left = field(node, "left");
      if (!isNull(left) && isModuleExportsReceiver(left, utf8)) sites.push_back(node);
    }
  }
  return sites;
}

// `module.exports.client` leads inwards to the identifier `module` and is accepted. So is
// `module.other`, for which assignmentPath then finds no export path. A chain that ends in a call
// or `this` is refused.
bool TypeScriptExtractor::isModuleExportsReceiver(TSNode node, std::string_view utf8) {
  if (typeIs(node, "identifier")) return textOf(utf8, node) == "exports";
  // The innermost object of a chain of member accesses decides.
  for (TSNode at = node; typeIs(at, "member_expression");) {
    TSNode object = field(at, "object");
    if (typeIs(object, "identifier")) {
      const std::string name = textOf(utf8, object);
      return name == "module" || name == "exports";
    }
    at = object;
  }
  return false;
}

TypeScriptExtractor::NodeList TypeScriptExtractor::getExported(TSNode site) {
  // An assignment is returned whole, so the search for the name covers both of its sides.
  if (!typeIs(site, "export_statement")) return {site};
  TSNode declaration = field(site, "declaration");
  if (!isNull(declaration)) return {declaration};
  TSNode clause = firstChildOfType(site, "export_clause");
  NodeList out;
  for (TSNode specifier : childrenOf(clause)) {
    if (!typeIs(specifier, "export_specifier")) continue;
    TSNode name = field(specifier, "name");
    // For `export { client as db }` the node of the local name is returned, since that is what the
    // binding is called here; assignmentPath finds the alias from the specifier around it.
    if (!isNull(name)) out.push_back(name);
  }
  return out;
}

// Lists the names importers can use for a binding, with "*" when the binding is the entire module.
// An empty result means it is not exported, which ends the search in importerSeeds.
std::vector<std::string> TypeScriptExtractor::exportNamesOf(const std::string& /*fileKey*/, TSNode root,
                                                            std::string_view utf8, const Identifier& binding) {
  std::vector<std::string> names;
  if (!binding.identifier()) return names;
  const std::string& name = *binding.identifier();
  if (name == "module.exports") return {"*"};
  // Only a binding at the top level of the module can be meant by its export statements; a local
  // of the same name inside a function must not match.
  if (tsSeedScope(root, utf8, binding) != std::optional<std::string>("program")) return names;
  for (TSNode statement : namedChildrenOf(root)) {
    if (typeIs(statement, "export_statement")) {
      TSNode value = field(statement, "value");
      TSNode declaration = field(statement, "declaration");
      if (!isNull(value)) {
        // Casts and await are taken off first, so `export default client as Db` still gives
        // "default" for client.
        if (textOf(utf8, unwrapAwaitAndCasts(value)) == name) addOnce(names, "default");
      } else if (isNull(declaration)) {
        TSNode clause = firstChildOfType(statement, "export_clause");
        for (TSNode specifier : namedChildrenOf(clause)) {
          TSNode named = field(specifier, "name");
          if (isNull(named) || textOf(utf8, named) != name) continue;
          TSNode alias = field(specifier, "alias");
          addOnce(names, textOf(utf8, isNull(alias) ? named : alias));
        }
      } else {
        // Only variable declarators are considered here, and an exported variable keeps its own
        // name.
        for (TSNode declarator : namedChildrenOf(declaration)) {
          TSNode declared = field(declarator, "name");
          if (typeIs(declarator, "variable_declarator") && !isNull(declared) && textOf(utf8, declared) == name) {
            addOnce(names, name);
          }
        }
      }
      continue;
    }
    if (!typeIs(statement, "expression_statement")) continue;
    TSNode assignment = firstNamedChild(statement);
    if (!typeIs(assignment, "assignment_expression")) continue;
    const std::string left = textOf(utf8, field(assignment, "left"));
    TSNode right = unwrapAwaitAndCasts(field(assignment, "right"));
    const std::string rightText = isNull(right) ? std::string() : textOf(utf8, right);
    if (left == "module.exports" || left == "exports") {
      // `module.exports = client` makes the value the module itself, which importers receive
      // without a member name.
      if (!isNull(right) && rightText == name) {
        addOnce(names, "*");
      } else if (typeIs(right, "object")) {
        for (TSNode member : namedChildrenOf(right)) {
          if (typeIs(member, "shorthand_property_identifier") && textOf(utf8, member) == name) {
            addOnce(names, name);
          } else if (typeIs(member, "pair")) {
            TSNode pairValue = unwrapAwaitAndCasts(field(member, "value"));
            // In `module.exports = { db: client }` the key "db" is the exported name, while the
            // shorthand `{ client }` above exports the binding's own name.
            if (!isNull(pairValue) && textOf(utf8, pairValue) == name) addOnce(names, textOf(utf8, field(member, "key")));
          }
        }
      }
    } else if ((left.rfind("module.exports.", 0) == 0 || left.rfind("exports.", 0) == 0) && !isNull(right) &&
               rightText == name) {
      // The text after the last dot is the name, so `exports.db = client` adds "db".
      addOnce(names, left.substr(left.rfind('.') + 1));
    }
  }
  return names;
}

}  // namespace tolvane::check::extractors::typescript
