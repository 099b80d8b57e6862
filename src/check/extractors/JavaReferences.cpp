// The places where a tracked Java identifier is used.
#include <map>
#include <tuple>

#include "JavaParser.h"
#include "check/extractors/JavaExtractor.h"
#include "check/extractors/JavaTreeIndex.h"

namespace tolvane::check::extractors {

using antlr::java::JavaParser;

namespace {

// A use of a tracked name: the node reported and the member it names.
using Sites = std::vector<std::pair<antlr4::ParserRuleContext*, std::string>>;

Sites findSites(const JavaTreeIndex& index, const Text& name, const Node& definition) {
  Sites sites;
  const auto& entries = index.entries();
  const auto& children = index.children();
  auto* definitionNode = static_cast<antlr4::tree::ParseTree*>(definition.get());
  std::vector<std::uint32_t> stack{0};
  auto pushChildren = [&](const JavaTreeIndex::Entry& entry) {
    for (std::uint32_t i = 0; i < entry.childCount; ++i) stack.push_back(children[entry.firstChild + i]);
  };
  while (!stack.empty()) {
    const JavaTreeIndex::Entry& entry = entries[stack.back()];
    stack.pop_back();
    switch (entry.kind) {
      case JavaTreeIndex::Kind::MemberReference: {
        const auto& reference = index.reference(entry);
        auto* node = static_cast<antlr4::ParserRuleContext*>(entry.node);
        if (name && reference.bareReceiver && *reference.bareReceiver == *name) {
          if (reference.fieldFirst) sites.emplace_back(node, *reference.fieldFirst);
        } else if (reference.receiver && reference.receiver == definitionNode && reference.receiverIsReference) {
          // A call chained right onto a stored call expression.
          if (reference.calledName) sites.emplace_back(node, *reference.calledName);
        }
        pushChildren(entry);
        break;
      }
      case JavaTreeIndex::Kind::LocalVariable: {
        // Only the initialisers are searched, and not that of a declarator redeclaring the name.
        const auto& local = index.localVariable(entry);
        for (const auto& [declared, expression] : local.initialisers) {
          if (name && declared == *name) continue;
          stack.push_back(expression);
        }
        if (local.expression != JavaTreeIndex::kNone) stack.push_back(local.expression);
        break;
      }
      case JavaTreeIndex::Kind::ObjectCreation: {
        const auto& creation = index.creation(entry);
        if (creation.createdName && name && *creation.createdName == *name) sites.emplace_back(creation.creator, *name);
        pushChildren(entry);
        break;
      }
      default:
        pushChildren(entry);
    }
  }
  return sites;
}

// Rules of the same type follow the same identifiers through the same trees: the sites
// are found once. An entry keeps the definition alive, so no later node takes its address.
const Sites& sitesOf(const JavaTreeIndex& index, const Text& name, const Node& definition) {
  using Key = std::tuple<const JavaTreeIndex*, Text, const antlr4::ParserRuleContext*>;
  static std::map<Key, std::pair<Node, Sites>> cache;
  Key key{&index, name, definition.get()};
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, std::make_pair(definition, findSites(index, name, definition))).first;
  return it->second.second;
}

}  // namespace

std::vector<IdentifierUsageInfo> JavaExtractor::extractReferences(const Node& tree, const Identifier& identifier,
                                                                  const std::string& scannedFile) {
  std::vector<IdentifierUsageInfo> found;
  const Node& definition = identifier.definition();
  // The search root, and the file its sites lie in.
  Node root;
  Text siteFile = scannedFile;
  if (identifier.getScope() == IdentifierScope::LOCAL) {
    if (dynamic_cast<JavaParser::LocalVariableDeclarationContext*>(definition.get())) {
      auto block = ParserUtils::findParent(definition, {ParserUtils::isA<JavaParser::BlockContext>()});
      if (!block) return found;
      root = *block;
    } else {
      auto* parent = dynamic_cast<antlr4::ParserRuleContext*>(definition->parent);
      if (!parent) return found;
      root = nodeOf(definition, parent);
    }
    siteFile = identifier.sourceFile();
  } else {
    root = tree;
  }
  if (!root) return found;

  const JavaTreeIndex& index = JavaTreeIndex::of(root);
  for (const auto& [context, member] : sitesOf(index, identifier.identifier(), definition)) {
    found.emplace_back(siteFile, identifier, member, nodeOf(root, context));
  }
  return found;
}

}  // namespace tolvane::check::extractors
