// Tree helpers shared by the JavaScript extractor's files: node kinds, node texts read
// through a per-tree token table, breadth-first walks.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "JavaScriptParser.h"
#include "check/extractors/javascript/JavaScriptExtractor.h"

namespace tolvane::check::extractors::javascript::tree {

using JsParser = antlr::javascript::JavaScriptParser;

template <class T>
T* as(antlr4::tree::ParseTree* node) {
  return dynamic_cast<T*>(node);
}
template <class T>
bool is(const antlr4::tree::ParseTree* node) {
  return dynamic_cast<const T*>(node) != nullptr;
}

// Records the tokens of a freshly parsed tree, in order, so that node texts can be read
// and compared without walking the node's subtree.
void indexTokens(Ctx* root);

// The node's text: its tokens joined, without white space or comments.
std::string text(const antlr4::tree::ParseTree* node);
// Whether the node's text is exactly the given one; stops at the first token that differs.
bool textIs(const antlr4::tree::ParseTree* node, std::string_view expected);
// Whether the node's text contains the word; reads the node's tokens once.
bool textContains(const antlr4::tree::ParseTree* node, std::string_view word);
std::string tokenText(antlr4::tree::TerminalNode* terminal);

// Every rule node under and including the root, breadth first, children in order.
void forEachBreadthFirst(Ctx* root, const std::function<void(Ctx*)>& visit);
std::vector<Ctx*> breadthFirst(Ctx* root);

// The nearest proper ancestor that passes the test, or null.
Ctx* findParent(Ctx* node, const std::function<bool(Ctx*)>& test);

// The character index of the node's first character, -1 without one.
long startIndex(const Ctx* node);

inline Node nodeIn(const Node& owner, Ctx* node) { return nodeOf(owner, node); }

}  // namespace tolvane::check::extractors::javascript::tree
