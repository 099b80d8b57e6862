/*
 * Finds the usage extractor for a language name, ignoring case. One process-wide registry is built
 * on first use with the built-in extractors and their short aliases; lookups and later
 * registrations then work on that same object. It owns its extractors and hands out plain
 * references to them.
 */
#include "check/rules/ComponentRegistry.h"

#include <map>
#include <mutex>

#include "check/extractors/dotnet/DotNetExtractor.h"
#include "check/extractors/go/GoExtractor.h"
#include "check/extractors/java/JavaExtractor.h"
#include "check/extractors/javascript/JavaScriptExtractor.h"
#include "check/extractors/python/PythonExtractor.h"
#include "check/extractors/typescript/TypeScriptExtractor.h"
#include "check/managers/ProjectManagers.h"
#include "check/platform/Failure.h"
#include "check/platform/JavaText.h"

namespace tolvane::check::rules {

namespace {

using extractors::TypeUsageExtractor;

struct Registry {
  std::map<std::string, TypeUsageExtractor*> byKey;
  std::set<std::string> keys;
  // Every object ever registered lives as long as the process.
  std::vector<std::shared_ptr<TypeUsageExtractor>> owned;

  // Putting an existing key replaces its extractor. The key set is kept in step with the map so
  // that it can be returned by reference.
  void put(const std::string& key, TypeUsageExtractor* extractor) {
    byKey[key] = extractor;
    keys.insert(key);
  }
};

Registry& registry();

void setUp(Registry& r) {
  std::vector<std::shared_ptr<TypeUsageExtractor>> made = {
      std::make_shared<extractors::java::JavaExtractor>(),   std::make_shared<extractors::javascript::JavaScriptExtractor>(),
      std::make_shared<extractors::typescript::TypeScriptExtractor>(), std::make_shared<extractors::python::PythonExtractor>(),
      std::make_shared<extractors::go::GoExtractor>(),     std::make_shared<extractors::dotnet::DotNetExtractor>(),
  };
  for (auto& extractor : made) {
    r.owned.push_back(extractor);
    r.put(platform::toLowerRoot(extractor->language()), extractor.get());
  }
  const std::pair<const char*, const char*> aliases[] = {
      {"js", "javascript"}, {"ts", "typescript"}, {"py", "python"},
      {"golang", "go"},     {"csharp", "dotnet"}, {"cs", "dotnet"},
  };
  // Runs after the loop because at() throws if the full name is not registered yet. An alias
  // stores the extractor's pointer, not the other key, so replacing "javascript" later leaves "js"
  // on the earlier object.
  for (const auto& [alias, key] : aliases) r.put(alias, r.byKey.at(key));
}

Registry& registry() {
  // A static local is initialized once, even with concurrent first calls. setUp gets the local
  // object, as calling registry() from inside this initializer would re-enter it.
  static Registry r = [] {
    Registry made;
    setUp(made);
    return made;
  }();
  return r;
}

}  // namespace

TypeUsageExtractor& ComponentRegistry::getLanguageExtractor(const platform::Text& language) {
  if (!language) throw platform::illegalArgument("Language cannot be null");
  auto& r = registry();
  auto it = r.byKey.find(platform::toLowerRoot(*language));
  if (it == r.byKey.end()) throw platform::illegalArgument("Unsupported language '" + *language + "'");
  return *it->second;
}

// The set includes aliases, and later registrations show up through the same reference.
const std::set<std::string>& ComponentRegistry::getRegisteredLanguages() { return registry().keys; }

void ComponentRegistry::registerExtractor(std::shared_ptr<TypeUsageExtractor> extractor) {
  auto& r = registry();
  // The extractor must not be null. One that it replaces stays in owned, so references handed out
  // earlier remain valid.
  r.owned.push_back(extractor);
  r.put(platform::toLowerRoot(extractor->language()), extractor.get());
}

std::vector<extractors::ManagerPtr> ComponentRegistry::getProjectManagers() {
  return managers::ProjectManagers::detect("");
}

}  // namespace tolvane::check::rules
