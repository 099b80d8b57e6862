#pragma once

#include <optional>
#include <string>

#include "check/extractors/BindingTable.h"
#include "check/extractors/ParserUtils.h"

namespace tolvane::check::extractors {

// The file's text read afresh, or nothing after the warn-once "cannot read" line.
std::optional<std::string> readOrSkip(const std::string& path);

// The file's tree from the cache, parsed on first need. A failed parse leaves a null
// entry and rethrows, for the caller's containment to warn once; the file then gives
// nothing on every later road.
std::optional<Node> parseOnce(ParseCache& cache, const std::string& path, const std::string& text,
                              const ParserFunction& parserFunction);

// Binds the name to every stored type one of whose matches in this file has its text in
// the expression; every qualifying match binds again, so the last one visited wins.
void bindFromStoredMatches(BindingTable& bindings, const CaptureStore& store, const std::string& path,
                           const std::string& name, const std::string& expression);

// What each file gives, file after file, lazily; a file's whole list is made at its first
// pull. A failure ends that file alone, with one "extraction failed in" line.
template <class T>
platform::Seq<T> perFile(platform::Seq<std::string> files, std::function<std::vector<T>(const std::string&)> ofFile) {
  return files.flatMap([ofFile](const std::string& path) {
    return ParserUtils::containedPerFile(
        platform::Seq<T>::defer([ofFile, path]() { return platform::Seq<T>::of(ofFile(path)); }), path);
  });
}

}  // namespace tolvane::check::extractors
