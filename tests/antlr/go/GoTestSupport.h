// Helpers for the Go grammar tests: lexing a text into readable token lists, a parse that
// keeps everything its tree points into with the errors it reported, and iterative tree
// printing and searches.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GoLexer.h"
#include "GoParser.h"
#include "antlr/GrammarTestSupport.h"
#include "antlr4-runtime.h"
#include "check/antlr/Utf16CharStream.h"

namespace tolvane::check::antlr::go::test {

using antlr::testing::all;
using antlr::testing::first;
using antlr::testing::RecordingListener;
using antlr::testing::typeName;

inline std::string symbolicName(std::size_t type) {
  if (type == antlr4::Token::EOF) return "EOF";
  return GoLexer(nullptr).getVocabulary().getSymbolicName(type);
}

// The tokens of a text, "NAME" or "NAME:text"; hidden tokens marked with a leading '~'.
struct Lexed {
  std::vector<std::string> tokens;
  std::vector<std::string> errors;
};

inline Lexed lex(const std::string& text, bool withText, bool withHidden = true) {
  Utf16CharStream input(text);
  GoLexer lexer(&input);
  RecordingListener listener;
  lexer.removeErrorListeners();
  lexer.addErrorListener(&listener);
  Lexed out;
  for (auto token = lexer.nextToken(); token->getType() != antlr4::Token::EOF; token = lexer.nextToken()) {
    bool hidden = token->getChannel() != antlr4::Token::DEFAULT_CHANNEL;
    if (hidden && !withHidden) continue;
    std::string item = (hidden ? "~" : "") + symbolicName(token->getType());
    if (withText) item += ":" + token->getText();
    out.tokens.push_back(item);
  }
  out.errors = listener.errors;
  return out;
}

inline std::string joined(const std::vector<std::string>& items, const std::string& separator = " ") {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : separator) + item;
  return out;
}

// One text's lexer, tokens and parser, kept together; the DFA is cleared after the parse as
// the reference road clears it.
struct Parse {
  explicit Parse(const std::string& text) : input(text), lexer(&input), tokens(&lexer), parser(&tokens) {
    lexer.removeErrorListeners();
    lexer.addErrorListener(&listener);
    parser.removeErrorListeners();
    parser.addErrorListener(&listener);
  }
  GoParser::SourceFileContext* sourceFile() {
    auto* root = parser.sourceFile();
    parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->clearDFA();
    return root;
  }
  const std::vector<std::string>& errors() const { return listener.errors; }

  Utf16CharStream input;
  GoLexer lexer;
  antlr4::CommonTokenStream tokens;
  GoParser parser;
  RecordingListener listener;
};

// A subtree as Name(child child ...), tokens as their text in quotes ("'('"), EOS tokens as
// EOS, written without recursion: trees are as deep as the input nests.
inline std::string shape(antlr4::tree::ParseTree* root) {
  std::string out;
  struct Frame {
    antlr4::tree::ParseTree* node;
    std::size_t next;
  };
  std::vector<Frame> stack{{root, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(top.node)) {
      auto* token = terminal->getSymbol();
      out += token->getType() == GoLexer::EOS ? "EOS" : "'" + token->getText() + "'";
      stack.pop_back();
      if (!stack.empty() && stack.back().next < stack.back().node->children.size()) out += " ";
      continue;
    }
    if (top.next == 0) out += typeName(top.node) + (top.node->children.empty() ? "" : "(");
    if (top.next < top.node->children.size()) {
      antlr4::tree::ParseTree* child = top.node->children[top.next++];
      stack.push_back({child, 0});
      continue;
    }
    if (!top.node->children.empty()) out += ")";
    stack.pop_back();
    if (!stack.empty() && stack.back().next < stack.back().node->children.size()) out += " ";
  }
  return out;
}

}  // namespace tolvane::check::antlr::go::test
