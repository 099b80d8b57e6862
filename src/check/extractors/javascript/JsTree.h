// Tree helpers shared by the JavaScript extractor's files: node kinds, node texts read
// through a per-tree token table, breadth-first walks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "JavaScriptParser.h"
#include "check/extractors/javascript/JavaScriptExtractor.h"

namespace tolvane::check::extractors::javascript::tree {

using JsParser = antlr::javascript::JavaScriptParser;

// The node as the given node type. The walks ask this of every node many times over, so the
// leaf node types are told by their type identity (one image holds the grammar); the two base
// types asked for take the general cast.
template <class T>
T* as(antlr4::tree::ParseTree* node) {
  if constexpr (std::is_same_v<T, JsParser::PropertyAssignmentContext> || std::is_same_v<T, Ctx>) {
    return dynamic_cast<T*>(node);
  } else {
    return node && &typeid(*node) == &typeid(T) ? static_cast<T*>(node) : nullptr;
  }
}
template <class T>
bool is(const antlr4::tree::ParseTree* node) {
  return as<T>(const_cast<antlr4::tree::ParseTree*>(node)) != nullptr;
}

// Records the tokens of a parsed tree, in order, so that node texts can be read and compared
// without walking the node's subtree. Done at the first text read of the tree; scan thread only.
void indexTokens(Ctx* root);

// The node's text: its tokens joined, without white space or comments.
std::string text(const antlr4::tree::ParseTree* node);
// The node's text exactly as ParserUtils::text gives it (the leaves error recovery made
// included), read from the token table where the parse needed no recovery.
std::string plainText(const antlr4::tree::ParseTree* node);
// plainText, a text made by walking the node kept as long as its tree: for texts read
// again and again.
std::string keptPlainText(const antlr4::tree::ParseTree* node);
// plainText where it is a piece of the token table, which lives as long as the tree; none
// where the text is made by walking the node.
std::optional<std::string_view> plainTextView(const antlr4::tree::ParseTree* node);
// Whether the node's text is exactly the given one; stops at the first token that differs.
bool textIs(const antlr4::tree::ParseTree* node, std::string_view expected);
// Whether the node's text contains the word; reads the node's tokens once.
bool textContains(const antlr4::tree::ParseTree* node, std::string_view word);
// The node's text with the tokens of each of the given nodes (under it, apart from each
// other, in token order) read as `standIn`.
std::string textBlanking(const antlr4::tree::ParseTree* node, const std::vector<const Ctx*>& blanked,
                         std::string_view standIn);
std::string tokenText(antlr4::tree::TerminalNode* terminal);

// The rule nodes under and including the root whose text is exactly the given one, breadth
// first: the nodes forEachBreadthFirst visits that textIs accepts.
std::vector<Ctx*> spelledAs(Ctx* root, std::string_view text);

// Whether the root's parse needed no error recovery: its node texts are read from the token
// table alone.
bool plainTree(Ctx* root);

// Sorts nodes of one tree into the order forEachBreadthFirst visits them in from the root.
void sortInWalkOrder(std::vector<Ctx*>& nodes);

// Every rule node under and including the root, breadth first, children in order.
void forEachBreadthFirst(Ctx* root, const std::function<void(Ctx*)>& visit);
std::vector<Ctx*> breadthFirst(Ctx* root);

// The nearest proper ancestor that passes the test, or null.
Ctx* findParent(Ctx* node, const std::function<bool(Ctx*)>& test);

// The nodes among `spelled` (in walk order) that are the root or lie under it. For many roots
// of one tree this costs a range test per spelled node instead of a walk per root.
std::vector<Ctx*> spelledUnder(const std::vector<Ctx*>& spelled, Ctx* root);

// Lets go of what was kept for the tree of the root, which is going: its addresses may
// come back in another tree.
void forgetTree(const Ctx* root);

// The character index of the node's first character, -1 without one.
long startIndex(const Ctx* node);

inline Node nodeIn(const Node& owner, Ctx* node) { return nodeOf(owner, node); }

}  // namespace tolvane::check::extractors::javascript::tree
