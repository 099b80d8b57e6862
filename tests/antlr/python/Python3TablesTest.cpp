/*
 * Pins the generated Python 3 lexer and parser to fixed numbers: token types, rule names and
 * order, literal names, predicates, lexer actions and precedence levels. The name lists below are
 * the reference, and their positions double as the rule indices that the automaton tests quote as
 * bare numbers. Each test builds a stream, lexer and, where needed, a token stream and parser over
 * a tiny input, then inspects tables or calls the predicate dispatch directly; no grammar rule is
 * run. A grammar change that shifts numbering therefore shows up here in several places at once.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PyTestSupport.h"

namespace tolvane::check::antlr::python {
namespace {

using P = Python3Parser;

// Order matters, because the position is the lexer rule index. The first 100 entries, STRING to
// UNKNOWN_CHAR, have token type index + 3: NEWLINE is entry 41 and type 44. The helper rules from
// SHORT_STRING to ID_CONTINUE have no token type, and COLONEQUAL at the end breaks the formula
// with type 103.
const std::vector<std::string> kLexerRules = {
    "STRING", "NUMBER", "INTEGER", "AND", "AS", "ASSERT", "ASYNC", "AWAIT", "BREAK", "CASE", "CLASS", "CONTINUE",
    "DEF", "DEL", "ELIF", "ELSE", "EXCEPT", "FALSE", "FINALLY", "FOR", "FROM", "GLOBAL", "IF", "IMPORT", "IN", "IS",
    "LAMBDA", "MATCH", "NONE", "NONLOCAL", "NOT", "OR", "PASS", "RAISE", "RETURN", "TRUE", "TRY", "UNDERSCORE",
    "WHILE", "WITH", "YIELD", "NEWLINE", "NAME", "STRING_LITERAL", "BYTES_LITERAL", "DECIMAL_INTEGER", "OCT_INTEGER",
    "HEX_INTEGER", "BIN_INTEGER", "FLOAT_NUMBER", "IMAG_NUMBER", "DOT", "ELLIPSIS", "STAR", "OPEN_PAREN",
    "CLOSE_PAREN", "COMMA", "COLON", "SEMI_COLON", "POWER", "ASSIGN", "OPEN_BRACK", "CLOSE_BRACK", "OR_OP", "XOR",
    "AND_OP", "LEFT_SHIFT", "RIGHT_SHIFT", "ADD", "MINUS", "DIV", "MOD", "IDIV", "NOT_OP", "OPEN_BRACE",
    "CLOSE_BRACE", "LESS_THAN", "GREATER_THAN", "EQUALS", "GT_EQ", "LT_EQ", "NOT_EQ_1", "NOT_EQ_2", "AT", "ARROW",
    "ADD_ASSIGN", "SUB_ASSIGN", "MULT_ASSIGN", "AT_ASSIGN", "DIV_ASSIGN", "MOD_ASSIGN", "AND_ASSIGN", "OR_ASSIGN",
    "XOR_ASSIGN", "LEFT_SHIFT_ASSIGN", "RIGHT_SHIFT_ASSIGN", "POWER_ASSIGN", "IDIV_ASSIGN", "SKIP_", "UNKNOWN_CHAR",
    "SHORT_STRING", "LONG_STRING", "LONG_STRING_ITEM", "LONG_STRING_CHAR", "STRING_ESCAPE_SEQ", "NON_ZERO_DIGIT",
    "DIGIT", "OCT_DIGIT", "HEX_DIGIT", "BIN_DIGIT", "POINT_FLOAT", "EXPONENT_FLOAT", "INT_PART", "FRACTION",
    "EXPONENT", "SHORT_BYTES", "LONG_BYTES", "LONG_BYTES_ITEM", "SHORT_BYTES_CHAR_NO_SINGLE_QUOTE",
    "SHORT_BYTES_CHAR_NO_DOUBLE_QUOTE", "LONG_BYTES_CHAR", "BYTES_ESCAPE_SEQ", "SPACES", "COMMENT", "LINE_JOINING",
    "UNICODE_OIDS", "UNICODE_OIDC", "ID_START", "ID_CONTINUE", "COLONEQUAL"};

// The position is the parser rule index. The predicate test relies on 60 literal_pattern, 61
// literal_expr, 68 pattern_capture_target, 70 value_pattern and 97 expr, so inserting a rule early
// in the list moves those numbers too.
const std::vector<std::string> kParserRules = {
    "single_input", "file_input", "eval_input", "decorator", "decorators", "decorated", "async_funcdef", "funcdef",
    "parameters", "typedargslist", "tfpdef", "varargslist", "vfpdef", "stmt", "simple_stmts", "simple_stmt",
    "expr_stmt", "annassign", "testlist_star_expr", "augassign", "del_stmt", "pass_stmt", "flow_stmt", "break_stmt",
    "continue_stmt", "return_stmt", "yield_stmt", "raise_stmt", "import_stmt", "import_name", "import_from",
    "import_as_name", "dotted_as_name", "import_as_names", "dotted_as_names", "dotted_name", "global_stmt",
    "nonlocal_stmt", "assert_stmt", "compound_stmt", "async_stmt", "if_stmt", "while_stmt", "for_stmt", "try_stmt",
    "with_stmt", "with_item", "except_clause", "block", "match_stmt", "subject_expr", "star_named_expressions",
    "star_named_expression", "case_block", "guard", "patterns", "pattern", "as_pattern", "or_pattern",
    "closed_pattern", "literal_pattern", "literal_expr", "complex_number", "signed_number", "signed_real_number",
    "real_number", "imaginary_number", "capture_pattern", "pattern_capture_target", "wildcard_pattern",
    "value_pattern", "attr", "name_or_attr", "group_pattern", "sequence_pattern", "open_sequence_pattern",
    "maybe_sequence_pattern", "maybe_star_pattern", "star_pattern", "mapping_pattern", "items_pattern",
    "key_value_pattern", "double_star_pattern", "class_pattern", "positional_patterns", "keyword_patterns",
    "keyword_pattern", "test", "test_nocond", "lambdef", "lambdef_nocond", "or_test", "and_test", "not_test",
    "comparison", "comp_op", "star_expr", "expr", "atom_expr", "atom", "name", "testlist_comp", "trailer",
    "subscriptlist", "subscript_", "sliceop", "exprlist", "testlist", "dictorsetmaker", "classdef", "arglist",
    "argument", "comp_iter", "comp_for", "comp_if", "encoding_decl", "yield_expr", "yield_arg", "strings",
    "type_alias", "type_params", "type_param"};

TEST(Python3Tables, TokenNumbersAndNames) {
  // The numbers the extractor and the lexer base compare.
  EXPECT_EQ(P::INDENT, 1u);
  EXPECT_EQ(P::DEDENT, 2u);
  EXPECT_EQ(P::STRING, 3u);
  EXPECT_EQ(P::NEWLINE, 44u);
  EXPECT_EQ(P::STRING_LITERAL, 46u);
  EXPECT_EQ(P::BYTES_LITERAL, 47u);
  EXPECT_EQ(P::DOT, 54u);
  EXPECT_EQ(P::OPEN_PAREN, 57u);
  EXPECT_EQ(P::ASSIGN, 63u);
  EXPECT_EQ(P::UNKNOWN_CHAR, 102u);
  // Added later, after every earlier token.
  EXPECT_EQ(P::COLONEQUAL, 103u);

  // Each object keeps a pointer to the one before it, so the declaration order matters:
  // destruction runs in reverse and no object outlives what it points to.
  Utf16CharStream input("x\n");
  Python3Lexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  P parser(&tokens);
  const auto& vocabulary = parser.getVocabulary();
  // 104 symbolic names (types 0 to 103), literal names for types 0 to 100 and 103.
  EXPECT_EQ(vocabulary.getMaxTokenType(), 103u);
  EXPECT_EQ(vocabulary.getSymbolicName(0), "");
  EXPECT_EQ(vocabulary.getSymbolicName(1), "INDENT");
  EXPECT_EQ(vocabulary.getSymbolicName(2), "DEDENT");
  // The offset of 3 skips type 0, which has no name, and INDENT and DEDENT, which have no lexer
  // rule of their own. The last pass compares type 102 with entry 99, UNKNOWN_CHAR.
  for (std::size_t rule = 0; rule < 100; ++rule) {
    EXPECT_EQ(vocabulary.getSymbolicName(rule + 3), kLexerRules[rule]) << rule;
  }
  EXPECT_EQ(vocabulary.getSymbolicName(103), "COLONEQUAL");
  for (std::size_t type = 0; type <= 103; ++type) {
    // Types with one fixed spelling: the keywords AND to YIELD (6 to 43), the punctuation and
    // operators DOT to IDIV_ASSIGN (54 to 100), and COLONEQUAL. Tokens such as NAME (45) or SKIP_
    // (101) must have an empty literal name.
    bool single = (type >= 6 && type <= 43) || (type >= 54 && type <= 100) || type == 103;
    EXPECT_EQ(vocabulary.getLiteralName(type).empty(), !single) << type;
    // The lexer assigns the types and the parser interprets them, so both vocabularies have to
    // agree for every type.
    EXPECT_EQ(lexer.getVocabulary().getSymbolicName(type), vocabulary.getSymbolicName(type)) << type;
    EXPECT_EQ(lexer.getVocabulary().getLiteralName(type), vocabulary.getLiteralName(type)) << type;
  }
  EXPECT_EQ(vocabulary.getLiteralName(6), "'and'");
  EXPECT_EQ(vocabulary.getLiteralName(55), "'...'");
  EXPECT_EQ(vocabulary.getLiteralName(99), "'**='");
  EXPECT_EQ(vocabulary.getLiteralName(100), "'//='");
  EXPECT_EQ(vocabulary.getLiteralName(103), "':='");
  // NAME has no literal, so the display name falls back to the symbolic one.
  EXPECT_EQ(vocabulary.getDisplayName(45), "NAME");
  const auto& tokenNames = parser.getTokenNames();
  // A fatal check, since the lines after it index into the vector.
  ASSERT_EQ(tokenNames.size(), 104u);
  EXPECT_EQ(tokenNames[0], "<INVALID>");
  EXPECT_EQ(tokenNames[3], "STRING");
  // This older table prefers the literal to the symbolic name, so type 57 reads as a quoted
  // parenthesis and not as OPEN_PAREN.
  EXPECT_EQ(tokenNames[57], "'('");

  EXPECT_EQ(lexer.getRuleNames(), kLexerRules);
  EXPECT_EQ(parser.getRuleNames(), kParserRules);
  EXPECT_EQ(lexer.getChannelNames(), (std::vector<std::string>{"DEFAULT_TOKEN_CHANNEL", "HIDDEN"}));
  EXPECT_EQ(lexer.getModeNames(), (std::vector<std::string>{"DEFAULT_MODE"}));
}

// Every predicate transition of a network as (rule, predicate index).
std::set<std::pair<std::size_t, std::size_t>> predicatesOf(const antlr4::atn::ATN& atn) {
  // A set, so a predicate that sits on several transitions is reported once.
  std::set<std::pair<std::size_t, std::size_t>> out;
  for (auto* state : atn.states) {
    // The runtime can leave null entries in the state list, and these must be skipped before the
    // dereference.
    if (!state) continue;
    for (std::size_t i = 0; i < state->transitions.size(); ++i) {
      // Precedence predicates are a separate transition class and fail this cast, which is why
      // those of expr are missing from the result and are collected separately in the parser test.
      if (auto* predicate = dynamic_cast<antlr4::atn::PredicateTransition*>(state->transitions[i])) {
        out.insert({predicate->ruleIndex, predicate->predIndex});
      }
    }
  }
  return out;
}

TEST(Python3Tables, LexerHooksFromTheAutomaton) {
  Utf16CharStream input("x\n");
  Python3Lexer lexer(&input);
  const auto& atn = lexer.getATN();
  // Rule 41 is NEWLINE, the one lexer rule guarded by a predicate.
  EXPECT_EQ(predicatesOf(atn), (std::set<std::pair<std::size_t, std::size_t>>{{41, 0}}));
  std::vector<std::pair<std::size_t, std::size_t>> custom;
  std::size_t skips = 0;
  for (const auto& action : atn.lexerActions) {
    if (auto c = std::dynamic_pointer_cast<antlr4::atn::LexerCustomAction>(action)) {
      custom.push_back({c->getRuleIndex(), c->getActionIndex()});
    } else if (action->getActionType() == antlr4::atn::LexerActionType::SKIP) {
      ++skips;
    }
  }
  // The comparison is order sensitive. The pairs are NEWLINE with action 0, then the opening and
  // closing parenthesis, bracket and brace with actions 1 to 6.
  EXPECT_EQ(custom, (std::vector<std::pair<std::size_t, std::size_t>>{
                        {41, 0}, {54, 1}, {55, 2}, {61, 3}, {62, 4}, {74, 5}, {75, 6}}));
  EXPECT_EQ(skips, 1u);
  // Seven custom actions plus one skip make eight, so this also rules out any other kind of lexer
  // action.
  EXPECT_EQ(atn.lexerActions.size(), 8u);
}

TEST(Python3Tables, ParserPredicates) {
  Utf16CharStream input("x\n");
  Python3Lexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  P parser(&tokens);
  const auto& atn = parser.getATN();
  EXPECT_EQ(predicatesOf(atn), (std::set<std::pair<std::size_t, std::size_t>>{{60, 0}, {61, 1}, {68, 2}, {70, 3}}));
  // A vector rather than a set, so a level that occurred on two transitions would fail the
  // comparison.
  std::vector<int> levels;
  for (auto* state : atn.states) {
    if (!state) continue;
    for (std::size_t i = 0; i < state->transitions.size(); ++i) {
      if (auto* p = dynamic_cast<antlr4::atn::PrecedencePredicateTransition*>(state->transitions[i])) {
        EXPECT_EQ(state->ruleIndex, 97u);
        levels.push_back(p->precedence);
      }
    }
  }
  // States are visited in automaton order, not by level, so sort before comparing. No transition
  // carries level 7.
  std::sort(levels.begin(), levels.end());
  EXPECT_EQ(levels, (std::vector<int>{1, 2, 3, 4, 5, 6, 8}));
  std::size_t precedenceDecisions = 0;
  // The flag is set when the simulator's DFAs are built from the automaton, so it can be read
  // without parsing anything.
  for (auto& dfa : parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->decisionToDFA) {
    if (dfa.isPrecedenceDfa()) {
      ++precedenceDecisions;
      EXPECT_EQ(dfa.atnStartState->ruleIndex, 97u);
    }
  }
  EXPECT_EQ(precedenceDecisions, 1u);

  // Through the dispatch: the pattern predicates hold, and predicates 4 to 10 of expr test
  // levels 8, 6, 5, 4, 3, 2, 1 against the level the current expr was entered with.
  for (std::size_t index = 0; index < 4; ++index) {
    // The inner vector maps a predicate index to the rule that owns it, for example index 2 to
    // rule 68. These predicates are called with a null context.
    EXPECT_TRUE(parser.sempred(nullptr, std::vector<std::size_t>{60, 61, 68, 70}[index], index)) << index;
  }
  const int kLevels[] = {8, 6, 5, 4, 3, 2, 1};
  // Entered at 0 or 1, all seven predicates hold; at 4, those for levels 8, 6, 5 and 4; at 7, only
  // level 8; at 9, none.
  for (int entered : {0, 1, 4, 7, 9}) {
    auto* context = new P::ExprContext(nullptr, 0);
    // Pushes the entered level on the parser's precedence stack, whose top is what the expr
    // predicates compare against.
    parser.enterRecursionRule(context, 0, P::RuleExpr, entered);
    for (std::size_t index = 4; index <= 10; ++index) {
      EXPECT_EQ(parser.sempred(context, P::RuleExpr, index), kLevels[index - 4] >= entered)
          << "predicate " << index << " entered at " << entered;
    }
    // An index or a rule without a predicate falls through the dispatch to true.
    EXPECT_TRUE(parser.sempred(context, P::RuleExpr, 11));
    EXPECT_TRUE(parser.sempred(context, P::RuleAtom, 0));
    // Pops the level pushed above, so the next pass starts clean. It still works on the context,
    // so it has to run before the delete; with a null parent, nothing else takes ownership.
    parser.unrollRecursionContexts(nullptr);
    delete context;
  }
}

}  // namespace
}  // namespace tolvane::check::antlr::python
