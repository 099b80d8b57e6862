// Helpers that the tests of every ANTLR grammar share: the syntax errors a parse reported,
// node type names, and tree searches that do not recurse (trees are as deep as the input nests).
#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <string>
#include <typeinfo>
#include <vector>

#include "antlr4-runtime.h"

namespace tolvane::check::antlr::testing {

// Every syntax error as "line:column message".
class RecordingListener : public antlr4::BaseErrorListener {
 public:
  void syntaxError(antlr4::Recognizer*, antlr4::Token*, size_t line, size_t column, const std::string& msg,
                   std::exception_ptr) override {
    errors.push_back(std::to_string(line) + ":" + std::to_string(column) + " " + msg);
  }
  std::vector<std::string> errors;
};

// The node type's own name without "Context" ("PrimaryExpr").
inline std::string typeName(const antlr4::tree::ParseTree* node) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(*node).name(), nullptr, nullptr, &status);
  std::string name = status == 0 ? demangled : typeid(*node).name();
  std::free(demangled);
  auto colon = name.rfind("::");
  if (colon != std::string::npos) name = name.substr(colon + 2);
  if (name.size() > 7 && name.ends_with("Context")) name.resize(name.size() - 7);
  return name;
}

// Nodes of class T below and including the root, in document order.
template <class T>
std::vector<T*> all(antlr4::tree::ParseTree* root) {
  std::vector<T*> found;
  std::vector<antlr4::tree::ParseTree*> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    antlr4::tree::ParseTree* node = stack.back();
    stack.pop_back();
    if (auto* match = dynamic_cast<T*>(node)) found.push_back(match);
    for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) stack.push_back(*child);
  }
  return found;
}

template <class T>
T* first(antlr4::tree::ParseTree* root) {
  auto found = all<T>(root);
  return found.empty() ? nullptr : found.front();
}

}  // namespace tolvane::check::antlr::testing
