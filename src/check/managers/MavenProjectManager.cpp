/*
 * Finds the modules a directory's "pom.xml" declares by matching <module> entries in its text,
 * without building an XML tree. mavenModules reads the bytes, decodePom turns them into UTF-8 or
 * sets a cause, and comments are removed before the entries are matched, so a commented-out module
 * is not found. A failed read or decode ends in the skipped-modules warning and an empty list.
 * Names are resolved against the pom's own directory; the project root plays no part.
 */
#include "check/managers/MavenProjectManager.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string_view>

#include "check/managers/FileSystem.h"
#include "check/platform/JavaText.h"
#include "check/platform/Regex.h"
#include "check/platform/Utf.h"

namespace tolvane::check::managers {

namespace {

struct ModulePatterns {
  platform::Pattern comment = platform::Pattern::compile(R"((?s)<!--.*?-->)");
  platform::Pattern moduleEntry = platform::Pattern::compile(R"(<module>([^<]+)</module>)");
};

const ModulePatterns& patterns() {
  static const ModulePatterns compiled;
  return compiled;
}

std::string upper(std::string text) {
  // The cast to unsigned char is required: toupper is undefined for negative values, which bytes
  // above 0x7F can be as plain char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The encoding an XML declaration at the very start names, when it names one.
std::optional<std::string> declaredEncoding(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return std::nullopt;
  std::size_t end = bytes.find("?>");
  // Without a closing "?>", end is npos and the rest of the text is searched as the declaration.
  std::string_view declaration = bytes.substr(0, end);
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return std::nullopt;
  std::size_t i = at + 8;
  auto blanks = [&] {
    while (i < declaration.size() && (declaration[i] == ' ' || declaration[i] == '\t' || declaration[i] == '\r' ||
                                      declaration[i] == '\n')) {
      ++i;
    }
  };
  blanks();
  if (i >= declaration.size() || declaration[i] != '=') return std::nullopt;
  ++i;
  blanks();
  if (i >= declaration.size() || (declaration[i] != '"' && declaration[i] != '\'')) return std::nullopt;
  // The value must end with the quote it began with, so the other kind of quote does not close it.
  char quote = declaration[i++];
  std::size_t close = declaration.find(quote, i);
  if (close == std::string_view::npos) return std::nullopt;
  return std::string(declaration.substr(i, close - i));
}

std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndian, std::string& cause) {
  if (bytes.size() % 2 != 0) {
    cause = "MalformedInputException: odd number of bytes for UTF-16";
    return std::nullopt;
  }
  platform::DecodedText decoded = platform::decodeUtf16Lenient(bytes, bigEndian);
  // The decoder carries on past bad input and only flags it; the flag becomes a failure here, so
  // damaged text is never searched for modules.
  if (decoded.malformed) {
    cause = "MalformedInputException: unpaired surrogate in UTF-16";
    return std::nullopt;
  }
  return std::move(decoded.text);
}

}  // namespace

std::optional<std::string> MavenProjectManager::decodePom(std::string_view bytes, std::string& cause) {
  // A UTF-8 mark is only dropped, because declaredEncoding expects the declaration at the first
  // byte. A UTF-16 mark settles the encoding by itself, and any declaration is ignored.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  else if (bytes.starts_with("\xFE\xFF")) return decodeUtf16(bytes.substr(2), true, cause);
  else if (bytes.starts_with("\xFF\xFE")) return decodeUtf16(bytes.substr(2), false, cause);
  std::string encoding = upper(declaredEncoding(bytes).value_or("UTF-8"));
  if (encoding == "UTF-8" || encoding == "UTF8") {
    if (platform::isValidUtf8(bytes)) return std::string(bytes);
    cause = "MalformedInputException: not valid UTF-8";
    return std::nullopt;
  }
  if (encoding == "ISO-8859-1" || encoding == "ISO8859-1" || encoding == "ISO_8859-1" || encoding == "LATIN1" ||
      encoding == "LATIN-1" || encoding == "L1") {
    std::string text;
    text.reserve(bytes.size());
    // In ISO-8859-1 a byte's value is its code point: 0xE9 is U+00E9 and is written as the two
    // bytes C3 A9. Decoding therefore cannot fail.
    for (char c : bytes) platform::appendUtf8(text, static_cast<unsigned char>(c));
    return text;
  }
  if (encoding == "US-ASCII" || encoding == "ASCII") {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      return std::string(bytes);
    }
    cause = "MalformedInputException: not valid US-ASCII";
    return std::nullopt;
  }
  // The declaration was legible byte by byte to get here, so the text is not in two-byte units,
  // and no mark gives a byte order.
  if (encoding == "UTF-16") {
    cause = "MalformedInputException: UTF-16 without a byte-order mark";
    return std::nullopt;
  }
  // The dereference holds because a pom that names no encoding counts as UTF-8 and has returned
  // above. Asking again gives the name as the pom spells it, not upper-cased.
  cause = "UnsupportedEncodingException: " + *declaredEncoding(bytes);
  return std::nullopt;
}

std::vector<std::string> MavenProjectManager::mavenModules(const std::string& directory) {
  std::string pom = fs::join(directory, "pom.xml");
  if (!fs::isRegularFile(pom)) return {};
  fs::BuildFileRead read = fs::readBuildFile(pom);
  std::string cause = read.cause;
  std::optional<std::string> content;
  if (read.bytes) content = decodePom(*read.bytes, cause);
  if (!content) {
    fs::warnModulesSkipped(pom, cause);
    return {};
  }
  const auto& p = patterns();
  platform::Matcher comments(p.comment, *content);
  std::string text = comments.replaceAll("");
  std::vector<std::string> modules;
  std::set<std::string> seen;
  platform::Matcher entries(p.moduleEntry, text);
  while (entries.find()) {
    std::string name = platform::trim(*entries.group(1));
    // Names are compared after trimming, so " core " and "core" give one module, at the place of
    // the first.
    if (!seen.insert(name).second || !ModuleSourceRoots::isModuleName(name)) continue;
    modules.push_back(fs::join(directory, name));
  }
  return modules;
}

std::vector<std::string> MavenProjectManager::modules(const std::string& directory, const std::string&) {
  return mavenModules(directory);
}

}  // namespace tolvane::check::managers
