/*
 * Checks how a language and a rule name lead to a rule file, how that file is read and how its
 * place is shown to the user. A source is called first with the language, which gives a file
 * function, and then with a rule name, which gives a location. The location's text() is its
 * address and read() its content. Whole loads pass a location to ComponentRegistry::getChecks, and
 * many tests compare exact failure texts, so a changed wording breaks them.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "check/platform/Failure.h"
#include "check/rules/ComponentRegistry.h"
#include "check/rules/RuleSources.h"
#include "check/run/Main.h"

namespace tolvane::check::rules {
namespace {

using run::Main;

using testing::TempDir;

// Turns whatever the action throws into the text of describeCause. An action that returns normally
// gives "(no failure)", so a comparison with an expected message also catches a failure that never
// came.
std::string failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (...) {
    return platform::describeCause(std::current_exception());
  }
  return "(no failure)";
}

TEST(RuleSources, RelativePaths) {
  // A first segment that names a language replaces the asking language, whatever its case, and
  // keeps its spelling: "go" asking for "JAVA/x" gets JAVA/x.yaml. Other names go below the asking
  // language, and the empty segment of "/x" gives go//x.yaml. A bare name is the language's own
  // file only when it matches exactly, so "Java" under "java" becomes java/Java.yaml.
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"javascript", "javascript", "javascript.yaml"},
      {"javascript", "mongodb/sdk", "javascript/mongodb/sdk.yaml"},
      {"typescript", "javascript/mongodb/sdk", "javascript/mongodb/sdk.yaml"},
      {"go", "JAVA/x", "JAVA/x.yaml"},
      {"go", "js/mongodb/sdk", "js/mongodb/sdk.yaml"},
      {"go", "/x", "go//x.yaml"},
      {"java", "Java", "java/Java.yaml"},
      {"java", "spring", "java/spring.yaml"},
  };
  for (const auto& [language, name, path] : cases) EXPECT_EQ(relativeRulePath(language, name), path) << name;
  EXPECT_TRUE(Main::isCrossLanguageInclude("Py/x"));
  EXPECT_FALSE(Main::isCrossLanguageInclude("mongodb/sdk"));
  // Without a slash a name is never a cross-language include, even when it is a language.
  EXPECT_FALSE(Main::isCrossLanguageInclude("java"));
}

TEST(RuleSources, BuiltinSource) {
  auto files = builtinRuleSource()("javascript");
  auto gate = files("javascript");
  ASSERT_TRUE(gate);
  EXPECT_EQ(gate->text(), "builtin:/javascript.yaml");
  EXPECT_EQ(files("mongodb/sdk")->text(), "builtin:/javascript/mongodb/sdk.yaml");
  EXPECT_EQ(builtinRuleSource()("typescript")("javascript/mongodb/sdk")->text(),
            "builtin:/javascript/mongodb/sdk.yaml");
  // The built-in source answers null for a file it lacks, so callers must expect null here. The
  // single source instead gives a location that fails when read.
  EXPECT_EQ(builtinRuleSource()("go")("mongodb/sdk"), nullptr);
  // Finding the text at position 0 makes this a prefix test, so the cause after "null: " may vary.
  EXPECT_EQ(failureOf([] { ComponentRegistry::getChecks(builtinRuleSource()("go")("mongodb/sdk")); })
                .rfind("RuntimeException: Failed to load checks from null: ", 0),
            0u);
}

TEST(RuleSources, SingleSource) {
  EXPECT_EQ(singleRuleSource("file:/rules")("python")("python")->text(), "file:/rules/python.yaml");
  EXPECT_EQ(singleRuleSource("file:/rules")("java")("mongodb/spring")->text(), "file:/rules/java/mongodb/spring.yaml");
  // The join adds its own slash even when the URL ends in one, and the double slash stays in the
  // address.
  EXPECT_EQ(singleRuleSource("file:/rules/")("python")("python")->text(), "file:/rules//python.yaml");
  // A text without a scheme, or with one that cannot be opened, fails at once.
  EXPECT_EQ(failureOf([] { singleRuleSource("rules")("python")("python"); }),
            "MalformedURLException: no protocol: rules/python.yaml");
  EXPECT_EQ(failureOf([] { singleRuleSource("http://host/rules")("python")("python"); }),
            "MalformedURLException: unknown protocol: http");

  TempDir dir;
  dir.write("python.yaml", "id: p\nmessage: m");
  std::string url = "file:" + dir.path().string() + "/";
  auto rules = ComponentRegistry::getChecks(singleRuleSource(url)("python")("python")).toVector();
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(*rules[0].sourceFile(), url + "/python.yaml");
  // A missing file shows only when the location is loaded. The search looks for the inner cause,
  // so the text around it may vary.
  EXPECT_NE(failureOf([&] { ComponentRegistry::getChecks(singleRuleSource(url)("go")("go")); })
                .find("FileNotFoundException: " + dir.path().string() + "//go.yaml (No such file or directory)"),
            std::string::npos);
  EXPECT_EQ(ComponentRegistry::getChecks(parseLocation("file://localhost" + dir.path().string() + "/python.yaml"))
                .toVector()
                .size(),
            1u);
}

// Each test gets its own temporary directory, with one subdirectory per rules URL.
class MergedSource : public ::testing::Test {
 protected:
  // Creates the directory as well, because a URL whose directory is missing would be skipped with
  // a message.
  std::string url(const std::string& name) {
    std::filesystem::create_directories(dir.path() / name);
    return "file:" + (dir.path() / name).string();
  }
  // Loads the file named after the language itself. Every call builds a new merged source, so
  // nothing kept inside one source carries over to the next load.
  std::vector<violations::TolvaneCheck> load(const std::vector<std::string>& urls, const std::string& language) {
    return ComponentRegistry::getChecks(mergedRuleSource(urls)(language)(language)).toVector();
  }
  TempDir dir;
};

TEST_F(MergedSource, JoinsTheFilesOfEveryUrlInOrder) {
  std::string a = url("a"), b = url("b");
  dir.write("a/javascript.yaml", "id: one\nmessage: from a\n---\nid: two\nmessage: from a");
  dir.write("b/javascript.yaml", "id: one\nmessage: from b");
  auto location = mergedRuleSource({a, b})("javascript")("javascript");
  EXPECT_EQ(location->text(), "tolvane-merged:" + a + "|" + b + "|javascript.yaml");
  // The separator line keeps the last rule of one file and the first of the next in different YAML
  // documents.
  EXPECT_EQ(location->read(), "id: one\nmessage: from a\n---\nid: two\nmessage: from a\n---\nid: one\nmessage: from b");
  auto rules = load({a, b}, "javascript");
  // Three documents give two rules: "one" from b replaces "one" from a and takes the later place,
  // so "two" comes first.
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(*rules[0].id(), "two");
  EXPECT_EQ(*rules[1].message(), "from b");
  // The number is 1 although the rule's document is the third in the joined text.
  EXPECT_EQ(rules[1].ruleNumber(), 1);
  EXPECT_EQ(Main::shortenRuleFile(*rules[0].sourceFile()), "javascript.yaml");
}

TEST_F(MergedSource, FileUnderOneUrlAloneIsUsedUnchanged) {
  std::string a = url("a"), b = url("b");
  dir.write("b/python.yaml", "id: p\nmessage: m");
  EXPECT_EQ(mergedRuleSource({a, b})("python")("python")->read(), "id: p\nmessage: m");
  // An empty file under the first URL adds no rule and does not stop the rule under the second
  // from loading.
  dir.write("a/go.yaml", "");
  dir.write("b/go.yaml", "id: g\nmessage: m");
  EXPECT_EQ(load({a, b}, "go").size(), 1u);
}

TEST_F(MergedSource, EmptyDocumentsAtTheJoinFail) {
  std::string a = url("a"), b = url("b");
  // The join puts its own separator before the "---" that opens b's file, which leaves an empty
  // document between the two, and an empty document fails the load.
  dir.write("a/go.yaml", "id: g\nmessage: m\n");
  dir.write("b/go.yaml", "---\nid: h\nmessage: m");
  EXPECT_THROW(load({a, b}, "go"), platform::Failure);
  // Alone, a text of comments holds no documents and loads as nothing. After a separator it
  // becomes an empty document and fails.
  dir.write("b/go.yaml", "# comments only");
  EXPECT_THROW(load({a, b}, "go"), platform::Failure);
}

TEST_F(MergedSource, FileUnderNoUrlFails) {
  std::string a = url("a"), b = url("b");
  // Building the location succeeds although no URL has the file. The failure comes on loading and
  // lists every URL tried.
  auto location = mergedRuleSource({a, b})("javascript")("mongodb/sdk");
  std::string failure = failureOf([&] { ComponentRegistry::getChecks(location); });
  EXPECT_EQ(failure, "RuntimeException: Failed to load checks from tolvane-merged:" + a + "|" + b +
                         "|javascript/mongodb/sdk.yaml: FileNotFoundException: rule file "
                         "'javascript/mongodb/sdk.yaml' not found under any rules URL: [" +
                         a + ", " + b + "]");
}

TEST_F(MergedSource, UnusableUrlsAndUnreadableFilesAreToldOnce) {
  std::string a = url("a");
  std::string missing = "file:" + (dir.path() / "missing").string();
  dir.write("a/python.yaml", "id: p\nmessage: m");
  dir.write("a/go.yaml", "id: g\nmessage: m");
  std::filesystem::create_directories(dir.path() / "c" / "python.yaml");  // exists, cannot be read as a file
  std::string c = "file:" + (dir.path() / "c").string();
  std::vector<std::string> urls = {a, "no-scheme", missing, c};

  ::testing::internal::CaptureStderr();
  // Three loads through three separate sources must give three messages in all, so what was
  // already told outlives a single source. The "go" load adds none, as c simply has no go.yaml.
  EXPECT_EQ(load(urls, "python").size(), 1u);
  EXPECT_EQ(load(urls, "go").size(), 1u);
  EXPECT_EQ(load(urls, "python").size(), 1u);
  std::string err = ::testing::internal::GetCapturedStderr();

  std::vector<std::string> lines;
  std::istringstream in(err);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Stops the test here on a wrong count, since the checks below index the lines.
  ASSERT_EQ(lines.size(), 3u) << err;
  EXPECT_EQ(lines[0],
            "rules URL no-scheme cannot be used — it is skipped (MalformedURLException: no protocol: no-scheme)");
  EXPECT_EQ(lines[1], "rules URL " + missing + " cannot be used — it is skipped (no directory " +
                          (dir.path() / "missing").string() + ")");
  EXPECT_EQ(lines[2], "cannot read rule file " + c + "/python.yaml — it is skipped (FileNotFoundException: " +
                          (dir.path() / "c").string() + "/python.yaml (Is a directory))");
  // A file that reads but does not parse still stops the load.
  dir.write("a/python.yaml", "id: [broken");
  EXPECT_THROW(load(urls, "python"), platform::Failure);
}

TEST(RuleFileName, Shortening) {
  // The last path segment that names a language starts the short name, so
  // java/mongodb/cs/extra.yaml shows as cs/extra.yaml. The match is case-sensitive, unlike that
  // for includes, and a location without a match is shown whole. For a merged address only the
  // part after the last bar counts, so a "go" directory inside a URL has no effect. Backslashes do
  // not separate segments.
  const std::pair<const char*, const char*> cases[] = {
      {"builtin:/java.yaml", "java.yaml"},
      {"builtin:/javascript/mongoose/sdk.yaml", "javascript/mongoose/sdk.yaml"},
      {"file:/home/u/rules/java/mongodb/sdk.yaml", "java/mongodb/sdk.yaml"},
      {"file:/home/u/rules/typescript.yaml", "typescript.yaml"},
      {"file:/home/u/go/rules/java/mongodb/sdk.yaml", "java/mongodb/sdk.yaml"},
      {"file:/home/u/rules/java/mongodb/cs/extra.yaml", "cs/extra.yaml"},
      {"file:/home/u/rules/custom.yaml", "file:/home/u/rules/custom.yaml"},
      {"file:/home/u/Java/x.yaml", "file:/home/u/Java/x.yaml"},
      {"tolvane-merged:file:/a|file:/b|javascript/mongodb/sdk.yaml", "javascript/mongodb/sdk.yaml"},
      {"tolvane-merged:file:/x/go/a|file:/b|java.yaml", "java.yaml"},
      {"tolvane-merged:file:/r/python.yaml", "python.yaml"},
      {"C:\\rules\\java.yaml", "C:\\rules\\java.yaml"},
  };
  for (const auto& [location, shown] : cases) EXPECT_EQ(Main::shortenRuleFile(location), shown) << location;
}

}  // namespace
}  // namespace tolvane::check::rules
