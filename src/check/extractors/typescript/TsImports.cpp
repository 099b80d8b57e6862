// Module paths, import sites, the package prefilter and the bindings of a package's imports.
#include "check/extractors/typescript/TsState.h"
#include "check/platform/Failure.h"
#include "check/platform/Paths.h"

namespace tolvane::check::extractors::typescript {

using namespace detail;

namespace {

// Reads which modules a TypeScript file imports and which local names those imports bind. Import
// statements and plain require calls come from walkBucket; their string goes through
// stringLiteralValue and normalizeImport, so that one spelling of a module is compared throughout.
// importSitesOf lists a file's modules, while importBindings picks the names bound from one
// package and splits them into seeds and package aliases. Results are kept in the shared state(),
// and callers get references or pointers into those caches.
std::string withoutTsEnding(const std::string& path) {
  if (path.size() >= 3 && path.compare(path.size() - 3, 3, ".ts") == 0) return path.substr(0, path.size() - 3);
  return path;
}

// A plain `require('m')` call: its first argument, or the null node.
TSNode requiredModule(std::string_view utf8, TSNode call) {
  TSNode function = field(call, "function");
  TSNode arguments = field(call, "arguments");
  // A call through a member, such as loader.require('m'), has no plain identifier as its function
  // and is turned away here.
  if (isNull(function) || isNull(arguments) || !typeIs(function, "identifier") || textOf(utf8, function) != "require") {
    return TSNode{};
  }
  return TypeScriptExtractor::firstNamedChild(arguments);
}

}  // namespace

// Takes the same two steps as normalizeImport does for a file reference, so a file's own path and
// an import of it come out in one form.
std::string TypeScriptExtractor::canonicalModulePath(const std::string& path) {
  return platform::normalizeLexically(withoutTsEnding(path));
}

// A bare package name comes back unchanged. The "./" test also catches "../", whose last two
// characters are the same.
Text TypeScriptExtractor::normalizeImport(const std::string& fileKey, const Text& module) {
  if (!module) return std::nullopt;
  const std::string& text = *module;
  const bool fileReference = text.find("./") != std::string::npos || (!text.empty() && text.front() == '/');
  if (!fileReference) return text;
  std::string path = withoutTsEnding(text);
  // The path cannot be empty here: the text holds a slash, and a cut ".ts" does not contain it.
  if (path.front() != '/') {
    const std::size_t slash = fileKey.rfind('/');
    // In "src/a.ts" the import "../lib/b.ts" becomes "src/../lib/b" before it is normalized. A
    // file key without a slash adds no directory.
    if (slash != std::string::npos) path = fileKey.substr(0, slash + 1) + path;
  }
  return platform::normalizeLexically(path);
}

// On a cache hit neither the root nor the text is read. A module imported twice is listed twice,
// in the order of the walk bucket.
const std::vector<std::string>& TypeScriptExtractor::importSitesOf(const std::string& fileKey, TSNode root,
                                                                   std::string_view utf8) {
  auto& cache = state().importSitesCache;
  if (auto found = cache.find(fileKey); found != cache.end()) return found->second;
  std::vector<std::string> sites;
  for (TSNode node : walkBucket(fileKey, root, {"import_statement", "call_expression"})) {
    TSNode literal{};
    if (typeIs(node, "import_statement")) {
      literal = field(node, "source");
    } else {
      literal = requiredModule(utf8, node);
    }
    if (isNull(literal)) continue;
    if (Text path = normalizeImport(fileKey, stringLiteralValue(utf8, literal))) sites.push_back(*path);
  }
  return cache.emplace(fileKey, std::move(sites)).first->second;
}

// The cache owns the pattern and the caller only borrows it. A text that does not compile gives
// null and is not cached, so it is compiled again on the next call.
const platform::Pattern* TypeScriptExtractor::compiledPackage(const std::string& packageText) {
  auto& cache = state().compiledPackages;
  if (auto found = cache.find(packageText); found != cache.end()) return found->second.get();
  try {
    auto pattern = std::make_shared<const platform::Pattern>(platform::Pattern::compile(packageText));
    return cache.emplace(packageText, pattern).first->second.get();
  } catch (const platform::Failure&) {
    return nullptr;
  }
}

// Appends to both outputs. Seeds are local names of the wanted export; packageAliases are names
// that stand for the module as a whole, from a default import, a namespace import or a plain
// require.
void TypeScriptExtractor::importBindings(TSNode root, std::string_view utf8, const std::string& fileKey,
                                         const std::string& type, const std::string& simpleType,
                                         const std::string& packageText, std::vector<Identifier>& seeds,
                                         std::vector<std::string>& packageAliases) {
  const bool everyName = simpleType == "*";
  const bool aliasesCount = packageText != simpleType;
  for (TSNode node : walkBucket(fileKey, root, {"import_statement", "call_expression"})) {
    if (typeIs(node, "import_statement")) {
      TSNode source = field(node, "source");
      if (isNull(source)) continue;
      Text module = normalizeImport(fileKey, stringLiteralValue(utf8, source));
      if (!module || *module != packageText) continue;
      TSNode clause = firstChildOfType(node, "import_clause");
      // An import made for its side effects, import 'm', has no clause and binds no name.
      if (isNull(clause)) continue;
      for (TSNode part : childrenOf(clause)) {
        if (typeIs(part, "identifier")) {
          if (aliasesCount) packageAliases.push_back(textOf(utf8, part));
        } else if (typeIs(part, "namespace_import")) {
          TSNode name = lastNamedChildOfType(part, "identifier");
          if (!isNull(name) && aliasesCount) packageAliases.push_back(textOf(utf8, name));
        } else if (typeIs(part, "named_imports")) {
          for (TSNode specifier : childrenOf(part)) {
            if (!typeIs(specifier, "import_specifier")) continue;
            TSNode name = field(specifier, "name");
            if (isNull(name)) continue;
            if (!everyName && textOf(utf8, name) != simpleType) continue;
            TSNode alias = field(specifier, "alias");
            // The exported name decides the match but the local one is stored: for import { A as B
            // } the type A is matched and B becomes the seed.
            TSNode bound = isNull(alias) ? name : alias;
            seeds.emplace_back(fileKey, type, textOf(utf8, bound), nodeContext(utf8, node));
          }
        }
      }
      continue;
    }
    TSNode argument = requiredModule(utf8, node);
    if (isNull(argument)) continue;
    Text module = normalizeImport(fileKey, stringLiteralValue(utf8, argument));
    if (!module || *module != packageText) continue;
    // A require outside a declarator, such as a bare require('m'), binds no name and is passed
    // over.
    TSNode declarator = firstAncestorOfType(node, "variable_declarator");
    if (isNull(declarator)) continue;
    TSNode name = field(declarator, "name");
    if (isNull(name)) continue;
    if (typeIs(name, "object_pattern")) {
      for (TSNode entry : childrenOf(name)) {
        std::string imported;
        TSNode bound{};
        if (typeIs(entry, "shorthand_property_identifier_pattern")) {
          imported = textOf(utf8, entry);
          bound = entry;
        } else if (typeIs(entry, "pair_pattern")) {
          // In const { A: b } = require('m') the key A is the imported name and the value b the
          // local one.
          TSNode key = field(entry, "key");
          if (isNull(key)) continue;
          imported = textOf(utf8, key);
          TSNode value = field(entry, "value");
          bound = isNull(value) ? key : value;
        } else {
          continue;
        }
        if (everyName || imported == simpleType) {
          seeds.emplace_back(fileKey, type, textOf(utf8, bound), nodeContext(utf8, node));
        }
      }
    } else if (typeIs(name, "identifier")) {
      if (aliasesCount) packageAliases.push_back(textOf(utf8, name));
    }
  }
}

const ImportBindings& TypeScriptExtractor::importBindingsMemoized(TSNode root, std::string_view utf8,
                                                                  const std::string& fileKey, const std::string& type,
                                                                  const std::string& simpleType,
                                                                  const std::string& packageText) {
  auto& cache = state().importsCache;
  // The key leaves out simpleType and packageText, so both must follow from the type: a second
  // call with the same file and type gets the first call's bindings, whatever else it passes.
  const std::string key = fileKey + "|" + type;
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  ImportBindings bindings;
  importBindings(root, utf8, fileKey, type, simpleType, packageText, bindings.seeds, bindings.packageAliases);
  return cache.emplace(key, std::move(bindings)).first->second;
}

}  // namespace tolvane::check::extractors::typescript
