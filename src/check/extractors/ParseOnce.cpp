/*
 * Reads files, keeps one parse result per path in the caller's cache, and binds names to the keys
 * of stored matches whose text occurs in an expression.
 */
#include "check/extractors/ParseOnce.h"

#include "check/platform/Failure.h"

namespace tolvane::check::extractors {

std::optional<std::string> readOrSkip(const std::string& path) {
  try {
    return ParserUtils::readLenient(path);
  } catch (const platform::Failure&) {
    // The result is dropped: this second read is made only for what it reports.
    ParserUtils::readOrWarn(path);
    return std::nullopt;
  }
}

std::optional<Node> parseOnce(ParseCache& cache, const std::string& path, const std::string& text,
                              const ParserFunction& parserFunction) {
  auto cached = cache.find(path);
  if (cached != cache.end()) {
    // A null node marks a parse that failed before: that call threw, later ones get none without
    // parsing again.
    if (!cached->second) return std::nullopt;
    return cached->second;
  }
  try {
    Node tree = ParserUtils::parseOrTake(path, text, parserFunction);
    cache[path] = tree;
    return tree;
  } catch (...) {
    if (!platform::isFatal(std::current_exception())) cache[path] = Node();
    throw;
  }
}

void bindFromStoredMatches(BindingTable& bindings, const CaptureStore& store, const std::string& path,
                           const std::string& name, const std::string& expression) {
  for (const Text& key : store.keys()) {
    auto list = store.get(key);
    if (!list || !key) continue;
    for (const CheckMatch& match : MatchList(*list)) {
      const IdentifierUsageInfo& usage = match.match;
      if (usage.sourceFile() != path || !usage.context()) continue;
      const std::string stored = ParserUtils::text(usage.context());
      // Empty text would be found in every expression. The test is plain containment: a stored
      // "db" matches "db.users" and "mydb" alike.
      if (!stored.empty() && expression.find(stored) != std::string::npos) bindings.bind(name, *key);
    }
  }
}

}  // namespace tolvane::check::extractors
