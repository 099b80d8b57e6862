#pragma once

#include <string>
#include <string_view>

namespace tolvane::platform::detail {

// A Java regular expression rewritten for PCRE2 (compiled with UTF, DOTALL and
// NEVER_UCP): '.', '^', '$' and '\Z' become explicit classes and assertions with
// Java's line terminators, the comments flag and \Q..\E are resolved here, Java's
// nested and intersected classes become lookaheads, and syntax that Java rejects
// is rejected. Case-insensitive matching is spelled out per character (Java folds
// ASCII letters only unless the u flag is given).
//
// Where PCRE2 cannot follow Java:
// - case-insensitive back references and the u flag fold by PCRE2's Unicode rules;
// - \p{..} uses PCRE2's Unicode tables, not Java 17's;
// - these compile in Java but are rejected here: look-behind of variable length,
//   counted repetition above 65535, \N{name}, \b{g}, (?U), (?c), Unicode blocks
//   (\p{InGreek}) and the java* properties (\p{javaLowerCase}).
struct TranslatedRegex {
  std::string pcre2;
  int groupCount = 0;
};

// Throws a Failure of kind "PatternSyntaxException" for a pattern Java would not
// compile (or that cannot be expressed for PCRE2).
TranslatedRegex translateJavaRegex(std::string_view javaRegex, unsigned flags);

}  // namespace tolvane::platform::detail
