#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Python3Lexer.h"
#include "Python3Parser.h"
#include "check/antlr/Utf16CharStream.h"

namespace tolvane::check::antlr::python::testing {

// Collects syntax errors as "line L:C message", the console listener's form.
class CollectingListener : public antlr4::BaseErrorListener {
 public:
  void syntaxError(antlr4::Recognizer*, antlr4::Token*, size_t line, size_t column, const std::string& msg,
                   std::exception_ptr) override {
    messages.push_back("line " + std::to_string(line) + ":" + std::to_string(column) + " " + msg);
  }
  std::vector<std::string> messages;
};

// One text's lexer, tokens and parser, kept together as the parse services keep them;
// the decision caches are emptied after the parse, as the reference road does.
struct Parse {
  explicit Parse(const std::string& text) : input(text), lexer(&input), tokens(&lexer), parser(&tokens) {
    parser.removeErrorListeners();
    parser.addErrorListener(&errors);
  }
  Python3Parser::File_inputContext* fileInput() {
    auto* root = parser.file_input();
    parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->clearDFA();
    return root;
  }

  Utf16CharStream input;
  Python3Lexer lexer;
  antlr4::CommonTokenStream tokens;
  Python3Parser parser;
  CollectingListener errors;
};

// A token's symbolic name, "EOF" for the end of input.
inline std::string symbolOf(const antlr4::Recognizer& recognizer, const antlr4::Token* token) {
  if (token->getType() == antlr4::Token::EOF) return "EOF";
  return std::string(recognizer.getVocabulary().getSymbolicName(token->getType()));
}

// A tree as (rule child ...). Tokens stand as their text, NEWLINE, INDENT, DEDENT and EOF
// by name, error leaves as !text. With `brief`, a rule node of one child stands as that
// child, so that only the nodes that join or hold tokens show.
inline std::string render(const std::vector<std::string>& ruleNames, antlr4::tree::ParseTree* node, bool brief) {
  if (auto* leaf = dynamic_cast<antlr4::tree::TerminalNode*>(node)) {
    auto* token = leaf->getSymbol();
    std::string text;
    switch (token->getType()) {
      case Python3Parser::NEWLINE:
      case Python3Parser::INDENT:
      case Python3Parser::DEDENT:
      case antlr4::Token::EOF:
        text = token->getType() == Python3Parser::NEWLINE  ? "NEWLINE"
               : token->getType() == Python3Parser::INDENT ? "INDENT"
               : token->getType() == Python3Parser::DEDENT ? "DEDENT"
                                                           : "EOF";
        break;
      default:
        text = token->getText();
    }
    return dynamic_cast<antlr4::tree::ErrorNode*>(node) ? "!" + text : text;
  }
  if (brief && node->children.size() == 1) return render(ruleNames, node->children[0], brief);
  auto* rule = static_cast<antlr4::ParserRuleContext*>(node);
  std::string out = "(" + ruleNames[rule->getRuleIndex()];
  for (auto* child : node->children) out += " " + render(ruleNames, child, brief);
  return out + ")";
}

// The first node of the rule in preorder, or null.
inline antlr4::ParserRuleContext* firstOf(antlr4::tree::ParseTree* node, std::size_t ruleIndex) {
  if (auto* rule = dynamic_cast<antlr4::ParserRuleContext*>(node)) {
    if (rule->getRuleIndex() == ruleIndex) return rule;
    for (auto* child : rule->children) {
      if (auto* found = firstOf(child, ruleIndex)) return found;
    }
  }
  return nullptr;
}

}  // namespace tolvane::check::antlr::python::testing
