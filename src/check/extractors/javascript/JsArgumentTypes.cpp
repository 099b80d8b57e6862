// The argument-type filter: a member use counts only where its call passes a stored value.
#include "check/extractors/javascript/JsState.h"
#include "check/extractors/javascript/JsTree.h"

namespace tolvane::check::extractors::javascript {

using namespace tree;
using JS = JavaScriptExtractor;

bool JS::argumentTypeMatches(const TolvaneCheck& rule, const CaptureStore& store, const IdentifierUsageInfo& usage) {
  const Text& argumentType = rule.matchArgumentType();
  if (!argumentType) return true;
  auto stored = store.get(*argumentType);
  if (!stored) return false;
  const MatchList copy = *stored;
  Ctx* call = findParent(usage.context().get(), [](Ctx* node) { return is<JsParser::ArgumentsExpressionContext>(node); });
  if (!call) return false;
  auto* arguments = as<JsParser::ArgumentsExpressionContext>(call)->arguments();
  if (!arguments) return false;
  return matchesStoredArgument(nodeIn(usage.context(), arguments), usage, copy);
}

bool JS::matchesStoredArgument(const Node& arguments, const IdentifierUsageInfo& usage, const MatchList& stored) {
  const std::vector<Ctx*> nodes = breadthFirst(arguments.get());
  const Ctx* root = arguments.get();
  while (root && root->parent) root = static_cast<const Ctx*>(root->parent);
  for (const CheckMatch& match : stored) {
    const IdentifierUsageInfo& s = match.match;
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
    if (argumentBindsImportOfStoredFile(arguments, s.sourceFile(), usage.sourceFile())) return true;
  }
  return false;
}

bool JS::argumentBindsImportOfStoredFile(const Node& arguments, const Text& storedFile, const Text& currentFile) {
  if (!storedFile || !currentFile) return false;
  const std::string target = canonicalModulePath(*storedFile);
  for (Ctx* node : breadthFirst(arguments.get())) {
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
    if (canonicalModulePath(normalizeImport(*currentFile, module)) == target) return true;
  }
  return false;
}

}  // namespace tolvane::check::extractors::javascript
