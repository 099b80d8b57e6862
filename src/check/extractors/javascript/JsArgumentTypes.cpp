// The argument-type filter: a member use counts only where its call passes a stored value.
#include <algorithm>

#include "check/extractors/javascript/JsKeptNode.h"
#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"

namespace tolvane::check::extractors::javascript {

using namespace tree;
using JS = JavaScriptExtractor;

namespace {

// The list's loose matches, caught up with those added since it was last read.
JsState::StoredPlaces& placesOf(const std::shared_ptr<MatchList>& list) {
  JsState::StoredPlaces& places = state().storedPlaces[list.get()];
  if (!places.list) places.list = list;
  if (list->size() < places.indexed) {
    // Not a list that only grew: index it afresh.
    places.indexed = 0;
    places.loose.clear();
  }
  for (; places.indexed < list->size(); ++places.indexed) {
    const IdentifierUsageInfo& match = (*list)[places.indexed].match;
    const auto* kept = KeptJsNode::of(match.context().get());
    if (!kept || !match.sourceFile() || kept->file() != *match.sourceFile()) places.loose.push_back(places.indexed);
  }
  return places;
}

}  // namespace

bool JS::argumentTypeMatches(const TolvaneCheck& rule, const CaptureStore& store, const IdentifierUsageInfo& usage) {
  const Text& argumentType = rule.matchArgumentType();
  if (!argumentType) return true;
  auto stored = store.get(*argumentType);
  if (!stored) return false;
  Ctx* call = findParent(usage.context().get(), [](Ctx* node) { return is<JsParser::ArgumentsExpressionContext>(node); });
  if (!call) return false;
  auto* arguments = as<JsParser::ArgumentsExpressionContext>(call)->arguments();
  if (!arguments) return false;
  return matchesStoredArgument(nodeIn(usage.context(), arguments), usage, stored, store);
}

bool JS::matchesStoredArgument(const Node& arguments, const IdentifierUsageInfo& usage,
                               const std::shared_ptr<MatchList>& stored, const CaptureStore& store) {
  const std::vector<Ctx*> nodes = breadthFirst(arguments.get());
  const Ctx* root = arguments.get();
  while (root && root->parent) root = static_cast<const Ctx*>(root->parent);
  // The stored node is one of the arguments, or the stored name of the same file is spelled there.
  auto meets = [&](const IdentifierUsageInfo& s) {
    const Ctx* context = storedNodeIn(s.context(), root);
    if (context && context == arguments.get()) return true;
    for (Ctx* node : nodes) {
      if (context && node == context) return true;
    }
    if (usage.sourceFile() && usage.sourceFile() == s.sourceFile() && s.identifier() && s.identifier()->identifier()) {
      const std::string& name = *s.identifier()->identifier();
      for (Ctx* node : nodes) {
        if (textIs(node, name)) return true;
      }
    }
    return false;
  };
  const Text& file = usage.sourceFile();
  if (file && isCachedTree(*file, root)) {
    // Only the file's own matches and the loose ones can meet the arguments: a kept node of
    // another file resolves into that file's trees alone. Every use asks the list, so
    // reading all of it for each would grow with the square of the project.
    const JsState::StoredPlaces& places = placesOf(stored);
    const MatchList& list = *stored;
    for (std::size_t at : store.byFile(stored).of(*file)) {
      if (meets(list[at].match)) return true;
    }
    for (std::size_t at : places.loose) {
      if (meets(list[at].match)) return true;
    }
  } else {
    for (const CheckMatch& match : *stored) {
      if (meets(match.match)) return true;
    }
  }
  // The arguments import a file that holds stored matches.
  if (!file) return false;
  const std::vector<std::string> imported = importedBy(nodes, *file);
  if (imported.empty()) return false;
  for (const std::string& storedFile : store.byFile(stored).files()) {
    if (std::find(imported.begin(), imported.end(), canonicalModulePath(storedFile)) != imported.end()) return true;
  }
  return false;
}

std::vector<std::string> JS::importedBy(const std::vector<Ctx*>& nodes, const std::string& currentFile) {
  std::vector<std::string> imported;
  for (Ctx* node : nodes) {
    std::string module;
    if (auto* call = as<JsParser::ArgumentsExpressionContext>(node)) {
      if (!textIs(call->singleExpression(), "require") || !call->arguments() ||
          call->arguments()->argument().size() != 1 || !isStaticModuleArgument(call->arguments()->argument(0))) {
        continue;
      }
      module = clearStringLiteral(text(call->arguments()->argument(0)));
    } else if (auto* block = as<JsParser::ImportFromBlockContext>(node)) {
      antlr4::tree::TerminalNode* literal =
          block->importFrom() && block->importFrom()->StringLiteral() ? block->importFrom()->StringLiteral()
                                                                       : block->StringLiteral();
      if (!literal) continue;
      module = clearStringLiteral(literal->getText());
    } else {
      continue;
    }
    imported.push_back(canonicalModulePath(normalizeImport(currentFile, module)));
  }
  return imported;
}

}  // namespace tolvane::check::extractors::javascript
