/*
 * Checks how the registry finds a language extractor by name, and how the JavaScript extractor
 * tells root types from other names. Lookups ignore case and accept aliases, and the tests compare
 * addresses to prove that the names of one language lead to one shared object.
 */
#include <gtest/gtest.h>

#include "check/extractors/javascript/JavaScriptExtractor.h"
#include "check/extractors/typescript/TypeScriptExtractor.h"
#include "check/platform/Failure.h"
#include "check/rules/ComponentRegistry.h"

namespace tolvane::check::rules {
namespace {

// Returns the failure text, or "(found)" if the lookup succeeds, so an unexpected success shows up
// as a readable mismatch.
std::string failureOf(const platform::Text& language) {
  try {
    ComponentRegistry::getLanguageExtractor(language);
  } catch (...) {
    return platform::describeCause(std::current_exception());
  }
  return "(found)";
}

TEST(Registry, KeysAndAliasesShareOneObject) {
  const std::vector<std::vector<std::string>> groups = {
      {"java", "JAVA"}, {"javascript", "JS", "Js", "js"}, {"typescript", "ts", "TypeScript"},
      {"python", "py"}, {"go", "golang", "GoLang"},        {"dotnet", "CS", "csharp", "cs"}};
  for (const auto& group : groups) {
    auto& first = ComponentRegistry::getLanguageExtractor(group[0]);
    EXPECT_EQ(first.language(), group[0]);
    for (const auto& key : group) EXPECT_EQ(&ComponentRegistry::getLanguageExtractor(key), &first) << key;
  }
  const auto& keys = ComponentRegistry::getRegisteredLanguages();
  // The set holds the lower-case names and aliases: one for Java, three for dotnet and two for
  // each of the other four languages, 12 in all. Spellings such as "JavaScript" work in lookups
  // but are not listed.
  EXPECT_EQ(keys.size(), 12u);
  EXPECT_TRUE(keys.count("js") && keys.count("golang"));
  EXPECT_FALSE(keys.count("JavaScript"));
}

TEST(Registry, UnknownLanguages) {
  EXPECT_EQ(failureOf(std::nullopt), "IllegalArgumentException: Language cannot be null");
  EXPECT_EQ(failureOf("C#"), "IllegalArgumentException: Unsupported language 'C#'");
  EXPECT_EQ(failureOf(""), "IllegalArgumentException: Unsupported language ''");
  EXPECT_EQ(failureOf(" java"), "IllegalArgumentException: Unsupported language ' java'");
}

TEST(Registry, RootTypes) {
  // The one-argument form; the extractor also answers for a type and its package.
  using OneArgument = bool (*)(const std::string&);
  // The cast selects one overload, since the address of an overloaded function is ambiguous
  // without a target type.
  for (auto isRoot : {static_cast<OneArgument>(&extractors::javascript::JavaScriptExtractor::isRootType)}) {
    EXPECT_TRUE(isRoot("mongodb.MongoClient"));
    EXPECT_TRUE(isRoot("MongoCollection"));
    EXPECT_FALSE(isRoot("object"));
    EXPECT_FALSE(isRoot("src/x.js"));
    EXPECT_FALSE(isRoot("chain#mongodb_MongoClient$db"));
  }
}

}  // namespace
}  // namespace tolvane::check::rules
