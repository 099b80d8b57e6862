// Typed locals, fields and methods of a rule's type in one Java file.
#include <deque>

#include "JavaParser.h"
#include "check/extractors/JavaExtractor.h"

namespace tolvane::check::extractors {

namespace {

using antlr::java::JavaParser;

// One Identifier per named declarator of a matching declaration; all share the declaration.
template <class Declaration>
void addDeclarators(std::vector<Identifier>& found, const std::string& sourceFile, const Node& owner,
                    Declaration* declaration, const std::string& type, const std::string& shortName) {
  auto* declaredType = declaration->typeType();
  // Without a written type there is no text to match, so such a declaration gives nothing.
  if (!declaredType || !declaration->variableDeclarators()) return;
  if (!JavaExtractor::isTypeMatch(ParserUtils::text(declaredType), type, shortName)) return;
  for (auto* declarator : declaration->variableDeclarators()->variableDeclarator()) {
    auto* id = declarator->variableDeclaratorId();
    if (!id || !id->identifier()) continue;
    // `Foo a, b;` gives two identifiers with one definition node, so getScope() answers the same
    // for both.
    found.emplace_back(sourceFile, type, ParserUtils::text(id->identifier()), nodeOf(owner, declaration));
  }
}

}  // namespace

// The substring test lets wrapped types through: `List<Foo>` and `Foo[]` match `Foo`, and so does
// `FooBar`. An empty shortName would match every text.
bool JavaExtractor::isTypeMatch(const std::string& typeText, const std::string& type, const std::string& shortName) {
  return typeText == type || typeText == shortName || typeText.ends_with("." + shortName) ||
         typeText.find(shortName) != std::string::npos;
}

// Walks breadth-first with its own queue, so deep nesting costs queue entries and not call stack.
// An empty tree gives an empty result.
std::vector<Identifier> JavaExtractor::extractIdentifiers(const std::string& sourceFile, const Node& tree,
                                                          const std::string& type, const std::string& shortName) {
  std::vector<Identifier> found;
  std::deque<antlr4::ParserRuleContext*> queue;
  if (tree) queue.push_back(tree.get());
  auto queueChildren = [&queue](antlr4::tree::ParseTree* node) {
    for (auto* child : node->children) {
      // Terminals are no rule contexts and drop out here, so the queue holds no null.
      if (auto* rule = dynamic_cast<antlr4::ParserRuleContext*>(child)) queue.push_back(rule);
    }
  };
  while (!queue.empty()) {
    antlr4::ParserRuleContext* node = queue.front();
    queue.pop_front();
    if (auto* field = dynamic_cast<JavaParser::FieldDeclarationContext*>(node)) {
      // Initialisers are not searched for further declarations.
      addDeclarators(found, sourceFile, tree, field, type, shortName);
    } else if (auto* local = dynamic_cast<JavaParser::LocalVariableDeclarationContext*>(node)) {
      // The initialiser of a local is not queued either: a variable declared in a lambda assigned
      // to it is not found.
      addDeclarators(found, sourceFile, tree, local, type, shortName);
    } else if (auto* method = dynamic_cast<JavaParser::MethodDeclarationContext*>(node)) {
      auto* returned = method->typeTypeOrVoid();
      // A method is tracked by its own name when its return type matches. A void method adds
      // nothing, but its body is still queued below.
      if (returned && !returned->VOID() && returned->typeType() && method->identifier() &&
          isTypeMatch(ParserUtils::text(returned->typeType()), type, shortName)) {
        found.emplace_back(sourceFile, type, ParserUtils::text(method->identifier()), nodeOf(tree, method));
      }
      // Parameters never count; the body is searched.
      if (method->methodBody()) queue.push_back(method->methodBody());
    } else {
      queueChildren(node);
    }
  }
  return found;
}

}  // namespace tolvane::check::extractors
