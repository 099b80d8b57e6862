#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "antlr4-runtime.h"
#include "check/platform/Failure.h"

namespace tolvane::check::extractors {

// Pre-order over every node, tokens included, on an explicit stack: depth comes from the input.
template <class Visit>
void preOrder(antlr4::tree::ParseTree* root, Visit visit) {
  std::vector<antlr4::tree::ParseTree*> stack{root};
  while (!stack.empty()) {
    antlr4::tree::ParseTree* current = stack.back();
    stack.pop_back();
    visit(current);
    for (auto it = current->children.rbegin(); it != current->children.rend(); ++it) stack.push_back(*it);
  }
}

// The node as a context of the grammar rule, or null. Tokens have no children, so a node
// with children is a rule context: one index test in place of a dynamic_cast per handler,
// which the walks of every rule over every node would pay. A rule context without children
// gives null too, which no handler needs.
template <class Context>
Context* ruleNode(antlr4::tree::ParseTree* node, std::size_t ruleIndex) {
  if (node->children.empty()) return nullptr;
  auto* rule = static_cast<antlr4::ParserRuleContext*>(node);
  return rule->getRuleIndex() == ruleIndex ? static_cast<Context*>(rule) : nullptr;
}

// A child that error recovery left out is reported, never dereferenced.
template <class T>
T* required(T* child, const char* what) {
  if (!child) throw platform::illegalState(std::string("the tree lacks ") + what);
  return child;
}

// The line (from 1) and column (from 0) of the node's first token.
inline std::pair<std::int32_t, std::int32_t> positionOf(antlr4::ParserRuleContext* node) {
  antlr4::Token* first = required(node->getStart(), "a first token");
  return {static_cast<std::int32_t>(first->getLine()), static_cast<std::int32_t>(first->getCharPositionInLine())};
}

// The text up to its first line feed.
inline std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

}  // namespace tolvane::check::extractors
