#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::check::rules {

// An openable locator of one rule file. Its text form is the `sourceFile` of every rule
// loaded from it.
class Location {
 public:
  virtual ~Location() = default;
  virtual const std::string& text() const = 0;
  // The whole content as bytes; throws an I/O Failure when it cannot be read.
  virtual std::string read() const = 0;
};

// No location is the null pointer.
using LocationPtr = std::shared_ptr<const Location>;
// Rule-file name (a language key, or a gate rule's includeRules text) to its location.
using FileFunction = std::function<LocationPtr(const std::string& name)>;
// Language key to the file function of that language.
using RuleSource = std::function<FileFunction(const std::string& language)>;

// The built-in resource of that relative path, if the program holds one.
LocationPtr builtinLocation(const std::string& relativePath);

// A location text parsed as a URL. Only the file scheme can be opened: a text without a
// scheme, or with another scheme, throws a Failure of kind "MalformedURLException".
LocationPtr parseLocation(const std::string& text);

// Whether the include name starts with a registered language name ("javascript/mongodb/sdk").
bool isCrossLanguageInclude(const std::string& name);

// Where the rule file `name` of `language` lies below the top of a rule set.
std::string relativeRulePath(const std::string& language, const std::string& name);

// The rule packs compiled into the program.
RuleSource builtinRuleSource();
// The rule set below one rules URL.
RuleSource singleRuleSource(std::string url);
// Several rules URLs merged file by file, in the order given: a file is the files of
// that name under every URL that has one, joined by "---" lines.
RuleSource mergedRuleSource(std::vector<std::string> urls);

}  // namespace tolvane::check::rules
