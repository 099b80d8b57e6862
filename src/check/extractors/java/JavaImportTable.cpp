// The import table of a Java file and the import gate built on it.
#include <map>

#include "JavaParser.h"
#include "check/extractors/TextGrams.h"
#include "check/extractors/java/JavaExtractor.h"
#include "check/platform/JavaText.h"
#include "check/platform/Utf.h"

namespace tolvane::check::extractors::java {

namespace {

using antlr::java::JavaParser;

std::map<std::string, std::string>& strippedCache() {
  static std::map<std::string, std::string> cache;
  return cache;
}

bool hasDotFromSecond(const std::string& name) { return name.find('.', 1) != std::string::npos; }

// Whether the line, past its leading whitespace, begins "import ".
bool isImportLine(const std::string& line) {
  std::u16string units = platform::toUtf16(line);
  std::size_t i = 0;
  while (i < units.size() && platform::isWhitespace(units[i])) ++i;
  return std::u16string_view(units).substr(i).starts_with(u"import ");
}

}  // namespace

JavaExtractor::ImportTable JavaExtractor::importSites(const Node& tree) {
  ImportTable table;
  auto* unit = dynamic_cast<JavaParser::CompilationUnitContext*>(tree.get());
  if (!unit) return table;
  for (auto* declaration : unit->importDeclaration()) {
    std::string name = declaration->qualifiedName() ? ParserUtils::text(declaration->qualifiedName()) : "";
    if (name.empty()) continue;
    table.importNames.push_back(name);
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= 1) table.importedPackages.insert(name.substr(0, dot));
    bool onDemand = declaration->MUL() != nullptr;
    if (declaration->STATIC()) {
      (onDemand ? table.staticWildcardRoots : table.staticSingleNames).insert(name);
    } else if (onDemand) {
      // "import org.bson.*;" brings in the types of org.bson itself, not only of its parent.
      table.importedPackages.insert(name);
    }
  }
  return table;
}

const std::string& JavaExtractor::strippedImports(const std::string& path, const std::string& text) {
  auto& cache = strippedCache();
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  std::string stripped;
  for (const std::string& line : platform::splitLiteral(text, "\n")) {
    if (isImportLine(line)) continue;
    stripped += line;
    stripped += '\n';
  }
  return cache.emplace(path, std::move(stripped)).first->second;
}

bool JavaExtractor::importCoversPackage(const std::string& imported, const std::string& rulePackage) {
  if (imported.empty() || rulePackage.empty()) return imported == rulePackage;
  if (imported == rulePackage) return true;
  if (imported.starts_with(rulePackage + ".")) return true;
  // An ancestor covers only from two segments on: "com" or "org" covers nothing.
  if (rulePackage.starts_with(imported + ".")) return hasDotFromSecond(imported);
  return false;
}

bool JavaExtractor::importGatePasses(const std::string& path, const ImportTable& table, const std::string& text,
                                     const std::string& packageName, const std::string& type,
                                     const Text& importGate, const TextGrams* grams) {
  bool covered = false;
  for (const std::string& imported : table.importedPackages) {
    if (importCoversPackage(imported, packageName)) {
      covered = true;
      break;
    }
  }
  // The stripped text's lines are the text's: a type of one line the text lacks is not
  // there either.
  if (!covered) {
    bool oneLine = type.find('\n') == std::string::npos;
    if (oneLine && !containsPart(text, type, grams)) return false;
    if (!containsPart(strippedImports(path, text), type)) return false;
  }
  if (!importGate || importGate->empty()) return true;
  for (const std::string& rawPiece : platform::splitLiteral(*importGate, ",")) {
    std::string piece = platform::strip(rawPiece);
    if (piece.empty()) continue;
    for (const std::string& name : table.importNames) {
      if (name == piece || name.starts_with(piece + ".")) return true;
    }
  }
  return false;
}

}  // namespace tolvane::check::extractors::java
