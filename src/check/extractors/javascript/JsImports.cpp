// Module paths, import sites and the names that imports and require calls bind.
#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"

namespace tolvane::check::extractors::javascript {

using namespace tree;
using JS = JavaScriptExtractor;

namespace {

// Each ending is compared only when the path is at least as long, which keeps the start offset
// from wrapping below zero. "lib/a.mjs" becomes "lib/a"; a path with none of these endings comes
// back unchanged.
std::string withoutScriptExtension(std::string path) {
  for (const char* extension : {".js", ".javascript", ".cjs", ".mjs"}) {
    const std::string ending(extension);
    if (path.size() >= ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0) {
      path.erase(path.size() - ending.size());
    }
  }
  return path;
}

// Lexical normalisation: "." segments go, a segment and the ".." after it go, leading ".."
// of a relative path stay, repeated separators collapse.
std::string normalizePath(const std::string& path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string> kept;
  std::size_t at = 0;
  // The last segment leaves at one past the size, which ends the loop. After a trailing slash at
  // equals the size, and the empty segment found there is skipped, so "a/" gives "a".
  while (at <= path.size()) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    std::string segment = path.substr(at, slash - at);
    at = slash + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // Only a real segment can be cancelled; a kept ".." cannot, so "a/../../b" drops "a", keeps
      // the second ".." and gives "../b". In an absolute path a ".." at the root vanishes: "/../a"
      // gives "/a".
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(segment);
      }
      continue;
    }
    kept.push_back(segment);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i) out.push_back('/');
    out += kept[i];
  }
  return out;
}

// The module literal of an import block: its from clause's string, else its own.
antlr4::tree::TerminalNode* moduleLiteral(JsParser::ImportFromBlockContext* block) {
  if (block->importFrom() && block->importFrom()->StringLiteral()) return block->importFrom()->StringLiteral();
  return block->StringLiteral();
}

// The single static argument of a require call, or null when the call is none.
JsParser::ArgumentContext* requireArgument(Ctx* node) {
  auto* call = as<JsParser::ArgumentsExpressionContext>(node);
  // The callee must be spelled exactly "require", so a member call such as loader.require("m")
  // does not count.
  if (!call || !call->singleExpression() || !textIs(call->singleExpression(), "require")) return nullptr;
  auto* arguments = call->arguments();
  if (!arguments || arguments->argument().size() != 1) return nullptr;
  auto* argument = arguments->argument(0);
  return JS::isStaticModuleArgument(argument) ? argument : nullptr;
}

// Plain equality is tried first, so a name matches itself whatever its pattern would say. A
// package name with no compiled pattern matches nothing else.
bool packageMatches(const std::string& module, const std::string& packageName) {
  if (module == packageName) return true;
  const platform::Pattern* compiled = JS::compiledPackage(packageName);
  return compiled && compiled->matches(module);
}

// The linear search keeps the order of first appearance, which a set would lose.
void addDistinct(std::vector<Identifier>& out, Identifier identifier) {
  for (const auto& present : out) {
    if (present == identifier) return;
  }
  out.push_back(std::move(identifier));
}

// For "a as b" this is the local name b; without "as" the single name is both the exported and the
// local one. The alias must not be null.
std::string lastName(JsParser::AliasNameContext* alias) {
  auto names = alias->identifierName();
  return names.empty() ? std::string() : text(names.back());
}

// A name bound twice keeps its first position but takes the later binding.
void putBinding(std::vector<std::pair<std::string, JS::ImportedBinding>>& map, const std::string& name,
                JS::ImportedBinding binding) {
  for (auto& entry : map) {
    if (entry.first == name) {
      entry.second = std::move(binding);
      return;
    }
  }
  map.emplace_back(name, std::move(binding));
}

}  // namespace

// Puts a file's own path into the form normalizeImport gives relative and absolute specifiers, so
// the two can be compared: "./src/../lib/a.js" becomes "lib/a".
std::string JS::canonicalModulePath(const std::string& path) { return normalizePath(withoutScriptExtension(path)); }

std::string JS::normalizeImport(const std::string& importingFile, const std::string& specifier) {
  // The search for "./" also finds "../", so both kinds of relative specifier go on. A bare
  // package name returns untouched, extension included: "chart.js" stays "chart.js".
  if (specifier.find("./") == std::string::npos && specifier.rfind("/", 0) != 0) return specifier;
  std::string target = withoutScriptExtension(specifier);
  if (target.rfind("/", 0) != 0) {
    std::size_t slash = importingFile.rfind('/');
    // The directory is kept with its slash. From "src/app/main.js", the specifier "../lib/util.js"
    // becomes "src/app/../lib/util" and then "src/lib/util". An importing file without a slash
    // adds no directory.
    if (slash != std::string::npos) target = importingFile.substr(0, slash + 1) + target;
  }
  return normalizePath(target);
}

// Drops the first and last character without looking at them, so quotes and backticks are handled
// alike. Escapes inside stay as written, and a text too short to hold two delimiters gives an
// empty string.
std::string JS::clearStringLiteral(const std::string& literalText) {
  if (literalText.size() < 2) return "";
  return literalText.substr(1, literalText.size() - 2);
}

// A variable or a concatenation is no literal expression and fails here, since its module path
// cannot be read from the source. A template literal is accepted beside a quoted string.
bool JS::isStaticModuleArgument(Ctx* node) {
  auto* argument = as<JsParser::ArgumentContext>(node);
  if (!argument) return false;
  auto* literal = as<JsParser::LiteralExpressionContext>(argument->singleExpression());
  if (!literal || !literal->literal()) return false;
  return literal->literal()->StringLiteral() || literal->literal()->TemplateStringLiteral();
}

// The sites are found once per index and kept there. The returned reference points into that
// index, so it holds only until fileIndex replaces the entry for this path or the entry is erased.
const std::vector<JS::ImportSite>& JS::importSitesOf(const std::string& path, const Node& program) {
  FileIndex& index = fileIndex(path, program);
  // An unset list means the tree was not walked yet; a set but empty one means the file imports
  // nothing, and it is not walked again.
  if (index.importSites) return *index.importSites;
  std::vector<ImportSite> sites;
  forEachBreadthFirst(program.get(), [&](Ctx* node) {
    if (auto* argument = requireArgument(node)) {
      sites.push_back({nodeIn(program, node), normalizeImport(path, clearStringLiteral(text(argument)))});
    } else if (auto* block = as<JsParser::ImportFromBlockContext>(node)) {
      if (auto* literal = moduleLiteral(block)) {
        sites.push_back({nodeIn(program, node), normalizeImport(path, clearStringLiteral(literal->getText()))});
      }
    }
  });
  // The index may have been replaced while the walk asked for scopes: store in the current one.
  FileIndex& current = fileIndex(path, program);
  current.importSites = std::move(sites);
  return *current.importSites;
}

// True needs proof: the import list must be known and hold no match. False therefore means that
// the file may import the package, not that it does.
bool importsKnownWithout(const std::string& path, const std::string& packageName) {
  const std::optional<std::vector<std::string>> modules = knownImports(path);
  if (!modules) return false;
  for (const std::string& module : *modules) {
    if (packageMatches(module, packageName)) return false;
  }
  return true;
}

std::vector<Identifier> JS::extractImportsIndexed(const std::string& path, const Node& program,
                                                  const std::string& packageName, const std::string& lastSegment,
                                                  const std::string& type) {
  // For this type the answer needs no import site: one identifier named after lastSegment, without
  // a definition node.
  if (type == "object") return {Identifier(Text(path), Text(lastSegment), Text("object"), Node())};
  std::vector<Identifier> out;
  for (const ImportSite& site : importSitesOf(path, program)) {
    if (!packageMatches(site.normalizedModulePath, packageName)) continue;
    // The loop runs over a vector that lives in the file's index, so composing names must not lead
    // to a replacement of that index.
    for (auto& identifier : composeImportNames(path, site.node, packageName, lastSegment, type)) {
      out.push_back(std::move(identifier));
    }
  }
  return out;
}

// Maps each local name to its module and the exported name behind it. No exported name means the
// whole module: "import { a as b } from 'm'" maps b to m and "a", while "const x = require('m')"
// maps x to m alone.
std::vector<std::pair<std::string, JS::ImportedBinding>> JS::importedBindingsOf(const std::string& path,
                                                                               const Node& program) {
  std::vector<std::pair<std::string, ImportedBinding>> map;
  for (const ImportSite& site : importSitesOf(path, program)) {
    const std::string& module = site.normalizedModulePath;
    if (auto* block = as<JsParser::ImportFromBlockContext>(site.node.get())) {
      // A default import may sit in its own clause or as an alias directly under the block; both
      // bind the export "default".
      auto* alias = block->importDefault() ? block->importDefault()->aliasName() : block->aliasName();
      if (alias && !alias->identifierName().empty()) putBinding(map, lastName(alias), {module, Text("default")});
      if (auto* space = block->importNamespace()) {
        if (space->As() && space->identifierName()) putBinding(map, text(space->identifierName()), {module, std::nullopt});
      }
      if (auto* items = block->moduleItems()) {
        for (auto* item : items->aliasName()) {
          auto names = item->identifierName();
          if (names.empty()) continue;
          putBinding(map, text(names.back()), {module, Text(text(names.front()))});
        }
      }
      continue;
    }
    // Only a call that is itself the initialiser counts, so its parent must be the declaration. In
    // "const x = require('m').y" the parent is the member access, and nothing is bound.
    auto* declaration = as<JsParser::VariableDeclarationContext>(site.node->parent);
    if (!declaration || !declaration->assignable()) continue;
    auto* target = declaration->assignable();
    if (target->Identifier()) {
      putBinding(map, target->Identifier()->getText(), {module, std::nullopt});
    } else if (auto* pattern = target->objectLiteral()) {
      for (auto* property : pattern->propertyAssignment()) {
        if (auto* shorthand = as<JsParser::PropertyShorthandContext>(property)) {
          if (!shorthand->singleExpression()) continue;
          std::string name = text(shorthand->singleExpression());
          putBinding(map, name, {module, Text(name)});
        } else if (auto* keyed = as<JsParser::PropertyExpressionAssignmentContext>(property)) {
          if (!keyed->singleExpression() || !keyed->propertyName()) continue;
          // In "{ a: b }" the value b is the new variable and the key a is the export it came
          // from.
          putBinding(map, text(keyed->singleExpression()), {module, Text(text(keyed->propertyName()))});
        }
      }
    }
  }
  return map;
}

// Names what one import site binds when its module matches. Default and named imports carry the
// package name as their type, namespace imports and require calls the given type. A lastSegment of
// "*" lets all names through.
std::vector<Identifier> JS::composeImportNames(const std::string& path, const Node& site,
                                               const std::string& packageName, const std::string& lastSegment,
                                               const std::string& type) {
  std::vector<Identifier> out;
  const Text file(path);
  if (auto* block = as<JsParser::ImportFromBlockContext>(site.get())) {
    auto* literal = moduleLiteral(block);
    if (!literal) return out;
    if (!packageMatches(normalizeImport(path, clearStringLiteral(literal->getText())), packageName)) return out;
    auto* alias = block->importDefault() ? block->importDefault()->aliasName() : block->aliasName();
    if (alias && !alias->identifierName().empty()) {
      // The default import is added whatever lastSegment asks for, and it stays in the answer when
      // a namespace or a list of names follows it.
      addDistinct(out, Identifier(file, Text(packageName), Text(lastName(alias)), site));
    }
    if (auto* space = block->importNamespace()) {
      if (!space->identifierName()) return out;
      std::string name = text(space->identifierName());
      if (lastSegment == "*" || name == lastSegment) addDistinct(out, Identifier(file, Text(type), Text(name), site));
      return out;
    }
    if (auto* items = block->moduleItems()) {
      for (auto* item : items->aliasName()) {
        auto names = item->identifierName();
        if (names.empty()) continue;
        // The filter looks at the exported name, but the local one is recorded: with lastSegment
        // "readFile", "{ readFile as rf }" yields "rf", defined at its own item instead of the
        // whole import.
        if (lastSegment != "*" && !textIs(names.front(), lastSegment)) continue;
        addDistinct(out, Identifier(file, Text(packageName), Text(text(names.back())), nodeIn(site, item)));
      }
      return out;
    }
    // Reached without a namespace or list of names. If there was no default either, as in "import
    // 'm'", the package name itself stands in for the binding.
    if (out.empty()) addDistinct(out, Identifier(file, Text(packageName), Text(packageName), site));
    return out;
  }
  auto* argument = requireArgument(site.get());
  if (!argument) return out;
  if (!packageMatches(normalizeImport(path, clearStringLiteral(text(argument))), packageName)) return out;
  return getAssignedImportName(path, site, lastSegment, type);
}

// Climbs from the call to the nearest assignment or declaration around it. A plain variable holds
// the module, so "const fs = require('fs')" with lastSegment "readFile" yields "fs.readFile";
// destructured names are already members and stay bare.
std::vector<Identifier> JS::getAssignedImportName(const std::string& path, const Node& call,
                                                  const std::string& lastSegment, const std::string& type) {
  std::vector<Identifier> out;
  Ctx* holder = findParent(call.get(), [](Ctx* node) {
    return is<JsParser::AssignmentExpressionContext>(node) || is<JsParser::VariableDeclarationContext>(node);
  });
  if (!holder) return out;
  const Text file(path);
  if (auto* assignment = as<JsParser::AssignmentExpressionContext>(holder)) {
    auto* left = assignment->singleExpression(0);
    // An assignment to a member, such as "module.exports = require('m')", names no variable and
    // yields nothing.
    if (is<JsParser::IdentifierExpressionContext>(left)) {
      addDistinct(out, Identifier(file, Text(type), Text(text(left) + "." + lastSegment), call));
    }
    return out;
  }
  auto* declaration = as<JsParser::VariableDeclarationContext>(holder);
  auto* target = declaration->assignable();
  if (!target) return out;
  Node definition = nodeIn(call, declaration);
  if (target->Identifier()) {
    addDistinct(out, Identifier(file, Text(type), Text(target->Identifier()->getText() + "." + lastSegment), definition));
  } else if (auto* pattern = target->objectLiteral()) {
    for (auto* property : pattern->propertyAssignment()) {
      auto* shorthand = as<JsParser::PropertyShorthandContext>(property);
      if (!shorthand || !shorthand->singleExpression()) continue;
      std::string name = text(shorthand->singleExpression());
      if (lastSegment == "*" || name == lastSegment) addDistinct(out, Identifier(file, Text(type), Text(name), definition));
    }
  }
  return out;
}

// Reports the places where a variable receives a matching module as a whole, through "* as x" or a
// plain require declaration. The member is an empty text because the module itself is used, not
// one of its exports.
std::vector<IdentifierUsageInfo> JS::moduleValueUsages(const std::string& path, const Node& program,
                                                       const std::string& packageName, const std::string& type) {
  std::vector<IdentifierUsageInfo> out;
  const Text file(path);
  for (const ImportSite& site : importSitesOf(path, program)) {
    if (!packageMatches(site.normalizedModulePath, packageName)) continue;
    if (auto* block = as<JsParser::ImportFromBlockContext>(site.node.get())) {
      auto* space = block->importNamespace();
      if (!space || !space->As() || !space->identifierName()) continue;
      Identifier bound(file, Text(type), Text(text(space->identifierName())), site.node);
      out.emplace_back(file, bound, Text(""), site.node);
      continue;
    }
    auto* declaration = as<JsParser::VariableDeclarationContext>(site.node->parent);
    // A destructuring pattern leaves no variable that holds the module, so it is passed over.
    if (!declaration || !declaration->assignable() || !declaration->assignable()->Identifier()) continue;
    // At the call, the chase finds the receiving variable with its scope and aliases.
    Identifier bound(file, Text(type), Text(declaration->assignable()->Identifier()->getText()),
                     nodeIn(site.node, declaration));
    out.emplace_back(file, bound, Text(""), site.node);
  }
  return out;
}

}  // namespace tolvane::check::extractors::javascript
