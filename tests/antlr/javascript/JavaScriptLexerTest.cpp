/*
 * Checks which tokens JavaScriptLexer makes of short texts, written as strings such as
 * "Identifier:a", and compares the characters it takes in names with the sets in the grammar file.
 * The tables of cases go through allTokens, which marks each token by its channel, either directly
 * or by way of tokens, which drops the marked ones. The single tests cover what those strings
 * cannot show: lines and columns, rule numbers, and predicates and actions called by index. Each
 * text gets a new lexer, so strict mode and the last token seen never carry over from one text to
 * the next.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "JsTestSupport.h"
#include "TestNames.h"
#include "check/platform/Utf.h"

namespace tolvane::check::antlr::javascript {
namespace {

// Every token of the text, as "Name:text", with "~" before hidden-channel tokens and
// "!" before error-channel tokens; the end-of-file token is left out.
std::vector<std::string> allTokens(const std::string& text) {
  // The stream, the lexer and the token list each point at the one before, so they are declared in
  // this order and live until the end of the function. The result holds copied strings, not
  // tokens, and so outlives them.
  Utf16CharStream input(text);
  JavaScriptLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  // CommonTokenStream fetches tokens on demand. Without fill() the list below would hold none of
  // them, as no parser is here to ask for any.
  tokens.fill();
  std::vector<std::string> out;
  for (auto* token : tokens.getTokens()) {
    if (token->getType() == antlr4::Token::EOF) continue;
    // Channel 1 is HIDDEN and channel 2 is ERROR, the order that NameTablesAndDispatch pins. A
    // token on another channel gets no prefix and counts as a default-channel token.
    std::string prefix = token->getChannel() == 1 ? "~" : token->getChannel() == 2 ? "!" : "";
    out.push_back(prefix + lexer.getVocabulary().getSymbolicName(token->getType()) + ":" + token->getText());
  }
  return out;
}

// The default-channel tokens only.
std::vector<std::string> tokens(const std::string& text) {
  std::vector<std::string> out;
  for (auto& token : allTokens(text)) {
    // The first character is enough to tell the channels apart, because an unmarked entry starts
    // with the symbolic name of its type, which is a letter. "~WhiteSpaces: " is dropped, while
    // "Not:!" stays, as its '!' comes after the name.
    if (token[0] != '~' && token[0] != '!') out.push_back(token);
  }
  return out;
}

using Tokens = std::vector<std::string>;

// One text and the entries it must give, in order and without gaps. Whether hidden or error tokens
// belong in the list depends on the fixture that runs the case.
struct LexCase {
  const char* text;
  Tokens expected;
};

// GoogleTest finds this overload by the namespace of LexCase and prints a failing parameter with
// it. Without it the parameter would be shown as raw bytes.
void PrintTo(const LexCase& c, std::ostream* out) { *out << testnames::literal(c.text); }

std::string describe(const LexCase& c) { return c.text; }

using testnames::namedAfter;

// Several tables share this fixture. Each INSTANTIATE_TEST_SUITE_P below adds its cases under a
// prefix of its own, so a new table needs a new prefix but no new test body.
class LexerTokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexerTokens, DefaultChannel) { EXPECT_EQ(tokens(GetParam().text), GetParam().expected) << GetParam().text; }

// The lexer takes the longest text a rule allows and starts again from there. In "1e" the exponent
// has no digits, so the number ends after 1 and e becomes a name; in "0x_FF" a separator cannot
// follow the x, which leaves 0 and the name x_FF. The octal form 017 is one token only outside
// strict mode; after the directive the same text gives 0 and 17.
const LexCase kNumbers[] = {
    LexCase{"017", {"OctalIntegerLiteral:017"}},
    LexCase{"'use strict'; 017", {"StringLiteral:'use strict'", "SemiColon:;", "DecimalLiteral:0", "DecimalLiteral:17"}},
    LexCase{"08", {"DecimalLiteral:0", "DecimalLiteral:8"}},
    LexCase{"1_000", {"DecimalLiteral:1_000"}},
    LexCase{"5.", {"DecimalLiteral:5", "Dot:."}},
    LexCase{".5e-3", {"DecimalLiteral:.5e-3"}},
    LexCase{"1e", {"DecimalLiteral:1", "Identifier:e"}},
    LexCase{"10n 0n", {"BigDecimalIntegerLiteral:10n", "BigDecimalIntegerLiteral:0n"}},
    LexCase{"0x1Fn", {"BigHexIntegerLiteral:0x1Fn"}},
    LexCase{"1.5n", {"DecimalLiteral:1.5", "Identifier:n"}},
    LexCase{"0x_FF", {"DecimalLiteral:0", "Identifier:x_FF"}},
    LexCase{"0_1", {"DecimalLiteral:0", "Identifier:_1"}},
    LexCase{"0o17 0b101 0X1f", {"OctalIntegerLiteral2:0o17", "BinaryIntegerLiteral:0b101", "HexIntegerLiteral:0X1f"}}};
INSTANTIATE_TEST_SUITE_P(Numbers, LexerTokens, ::testing::ValuesIn(kNumbers), namedAfter(kNumbers, describe));

// Outside strict mode yield and static come out as Identifier tokens, and the directive turns them
// into keywords of their own. The word let is Let even without the directive, as the first case
// shows. Number tokens serve as a second probe of the mode: 017 is one octal token when the code
// is not strict and two decimal tokens when it is.
const LexCase kStrictWords[] = {
    LexCase{"yield static let", {"Identifier:yield", "Identifier:static", "Let:let"}},
    LexCase{"\"use strict\"\nyield static implements",
            {"StringLiteral:\"use strict\"", "Yield:yield", "Static:static", "Implements:implements"}},
    // The words only count as the file's or a scope's first token, exactly spelt.
    LexCase{"#!/bin/node\n'use strict'; static", {"HashBangLine:#!/bin/node", "StringLiteral:'use strict'", "SemiColon:;", "Identifier:static"}},
    LexCase{"'use asm'; 'use strict'; static", {"StringLiteral:'use asm'", "SemiColon:;", "StringLiteral:'use strict'", "SemiColon:;", "Identifier:static"}},
    LexCase{"`use strict`; static", {"TemplateStringLiteral:`use strict`", "SemiColon:;", "Identifier:static"}},
    LexCase{"'use strict '; static", {"StringLiteral:'use strict '", "SemiColon:;", "Identifier:static"}},
    LexCase{"'USE STRICT'; static", {"StringLiteral:'USE STRICT'", "SemiColon:;", "Identifier:static"}},
    LexCase{"/* c */\n\n'use strict'; static", {"StringLiteral:'use strict'", "SemiColon:;", "Static:static"}},
    LexCase{"\xEF\xBB\xBF'use strict'; static", {"StringLiteral:'use strict'", "SemiColon:;", "Static:static"}},
    // A strict function body leaves the code after it strict until the next brace.
    LexCase{"function f(){'use strict'} 017 static {017}",
            {"Function:function", "Identifier:f", "OpenParen:(", "CloseParen:)", "OpenBrace:{",
             "StringLiteral:'use strict'", "CloseBrace:}", "DecimalLiteral:0", "DecimalLiteral:17", "Static:static",
             "OpenBrace:{", "OctalIntegerLiteral:017", "CloseBrace:}"}},
    LexCase{"x = {'use strict': 1}; 017",
            {"Identifier:x", "Assign:=", "OpenBrace:{", "StringLiteral:'use strict'", "Colon::", "DecimalLiteral:1",
             "CloseBrace:}", "SemiColon:;", "DecimalLiteral:0", "DecimalLiteral:17"}},
    // A surplus '}' first removes the file's directive entry, then falls back to the default.
    LexCase{"'use strict' } 017 } 017",
            {"StringLiteral:'use strict'", "CloseBrace:}", "DecimalLiteral:0", "DecimalLiteral:17", "CloseBrace:}",
             "OctalIntegerLiteral:017"}}};
INSTANTIATE_TEST_SUITE_P(StrictWords, LexerTokens, ::testing::ValuesIn(kStrictWords),
                         namedAfter(kStrictWords, describe));

// Whether a slash divides or opens an expression depends on the token before it. After a name, "/
// b /" stays three tokens; after '}' or a binary number, "/ 2 /" becomes one literal, although a
// reader may see two divisions. In the last case the line feed changes nothing, since the name a
// is still the last token that counts.
const LexCase kRegularExpressions[] = {
    LexCase{"a / b / c", {"Identifier:a", "Divide:/", "Identifier:b", "Divide:/", "Identifier:c"}},
    LexCase{"x = /ab+c/gi", {"Identifier:x", "Assign:=", "RegularExpressionLiteral:/ab+c/gi"}},
    LexCase{"/ab/", {"RegularExpressionLiteral:/ab/"}},
    LexCase{"} / 2 / 3", {"CloseBrace:}", "RegularExpressionLiteral:/ 2 /", "DecimalLiteral:3"}},
    LexCase{"0b1 / 2 / 3", {"BinaryIntegerLiteral:0b1", "RegularExpressionLiteral:/ 2 /", "DecimalLiteral:3"}},
    LexCase{"x = /=x/", {"Identifier:x", "Assign:=", "RegularExpressionLiteral:/=x/"}},
    LexCase{"x /= 2", {"Identifier:x", "DivideAssign:/=", "DecimalLiteral:2"}},
    LexCase{"x = /[/]\\//", {"Identifier:x", "Assign:=", "RegularExpressionLiteral:/[/]\\//"}},
    LexCase{"x = a\n/b", {"Identifier:x", "Assign:=", "Identifier:a", "Divide:/", "Identifier:b"}}};
INSTANTIATE_TEST_SUITE_P(RegularExpressions, LexerTokens, ::testing::ValuesIn(kRegularExpressions),
                         namedAfter(kRegularExpressions, describe));

// The backslash in "?\?=" is for the C++ compiler: two question marks followed by '=' can be read
// as a trigraph. In "a ?.5 : b" the dot belongs to the number, so the text before it is a plain
// '?', and in "a?.b" the '?' and the '.' stay two tokens. The '@' of a decorator leaves no
// default-channel token.
const LexCase kPunctuation[] = {
    LexCase{"a?.b", {"Identifier:a", "QuestionMark:?", "Dot:.", "Identifier:b"}},
    LexCase{"a ?\?= b &&= c ||= d",
            {"Identifier:a", "NullCoalesceAssign:?\?=", "Identifier:b", "AndAssign:&&=", "Identifier:c",
             "OrAssign:||=", "Identifier:d"}},
    LexCase{"a ?? = b", {"Identifier:a", "NullCoalesce:??", "Assign:=", "Identifier:b"}},
    // An optional call or index is the call's '(' or the index's '[' to the parser.
    LexCase{"a?.(x)?.[0]", {"Identifier:a", "OpenParen:?.(", "Identifier:x", "CloseParen:)", "OpenBracket:?.[",
                            "DecimalLiteral:0", "CloseBracket:]"}},
    LexCase{"a ?.5 : b", {"Identifier:a", "QuestionMark:?", "DecimalLiteral:.5", "Colon::", "Identifier:b"}},
    LexCase{"@dec x", {"Identifier:dec", "Identifier:x"}},
    LexCase{"a >>>= b === c", {"Identifier:a", "RightShiftLogicalAssign:>>>=", "Identifier:b", "IdentityEquals:===", "Identifier:c"}}};
INSTANTIATE_TEST_SUITE_P(Punctuation, LexerTokens, ::testing::ValuesIn(kPunctuation),
                         namedAfter(kPunctuation, describe));

// The line is recognised as long as no default-channel token came before it. Blanks, comments, a
// byte order mark and even a stray '@' do not count, so the line need not be the first of the
// text. After the name x the same characters fall apart into '#', '!' and a name.
const LexCase kHashBang[] = {
    LexCase{"#!/usr/bin/env node\nx", {"HashBangLine:#!/usr/bin/env node", "Identifier:x"}},
    LexCase{"  /* c */\n#!/usr/bin/env node\n", {"HashBangLine:#!/usr/bin/env node"}},
    LexCase{"@#!x\n", {"HashBangLine:#!x"}},
    LexCase{"\xEF\xBB\xBF#!x\n", {"HashBangLine:#!x"}},
    LexCase{"x #!y", {"Identifier:x", "Hashtag:#", "Not:!", "Identifier:y"}}};
INSTANTIATE_TEST_SUITE_P(HashBang, LexerTokens, ::testing::ValuesIn(kHashBang), namedAfter(kHashBang, describe));

// Some texts are split into two C++ literals, as in "\x8C" "b". A hexadecimal escape takes as many
// hex digits as follow it, so without the split the b would become part of the escape.
const LexCase kStringsNamesTemplates[] = {
    LexCase{"\\u0061bc", {"Identifier:\\u0061bc"}},
    LexCase{"a\\u{62}", {"Identifier:a\\u{62}"}},
    LexCase{"'\\u{6}'", {"StringLiteral:'\\u{6}'"}},
    LexCase{"a\xE2\x80\x8C" "b", {"Identifier:a\xE2\x80\x8C" "b"}},
    LexCase{"\"a\\\nb\"", {"StringLiteral:\"a\\\nb\""}},
    LexCase{"\"a\\\rb\"", {"StringLiteral:\"a\\\rb\""}},
    // CR LF after the backslash: the LF cannot stand in the string, which falls apart.
    LexCase{"\"a\\\r\nb\"", {"Identifier:a", "Identifier:b"}},
    LexCase{"`a\\`b`", {"TemplateStringLiteral:`a\\`b`"}},
    LexCase{"'\xF0\x9D\x92\x9C' /*\xF0\x9D\x92\x9C*/ x", {"StringLiteral:'\xF0\x9D\x92\x9C'", "Identifier:x"}},
    LexCase{"classes instanceofX class", {"Identifier:classes", "Identifier:instanceofX", "Class:class"}}};
INSTANTIATE_TEST_SUITE_P(StringsNamesTemplates, LexerTokens, ::testing::ValuesIn(kStringsNamesTemplates),
                         namedAfter(kStringsNamesTemplates, describe));

// A template in a substitution of another is part of the outer literal's one token; the
// code of a substitution may hold strings, comments and regular expressions with braces
// and backticks of their own.
const LexCase kTemplates[] = {
    LexCase{"`a${`b`}c`", {"TemplateStringLiteral:`a${`b`}c`"}},
    LexCase{"`a ${ x ? `b ${ `c${d}` }` : '}' } e` + f",
            {"TemplateStringLiteral:`a ${ x ? `b ${ `c${d}` }` : '}' } e`", "Plus:+", "Identifier:f"}},
    LexCase{"`${ f({ a: `x` }) }` y", {"TemplateStringLiteral:`${ f({ a: `x` }) }`", "Identifier:y"}},
    LexCase{"`${ \"`\" + `}` }` y", {"TemplateStringLiteral:`${ \"`\" + `}` }`", "Identifier:y"}},
    LexCase{"`${ /`/.test(s) ? `a` : b /* ` */ }` y",
            {"TemplateStringLiteral:`${ /`/.test(s) ? `a` : b /* ` */ }`", "Identifier:y"}},
    LexCase{"`${ a / b / `c` }`", {"TemplateStringLiteral:`${ a / b / `c` }`"}},
    LexCase{"`${`a`}\n${`b`}`", {"TemplateStringLiteral:`${`a`}\n${`b`}`"}},
    // Templates that end where the rule ends them stay as they are, braces in strings included.
    LexCase{"`${ '{' }` + `x`", {"TemplateStringLiteral:`${ '{' }`", "Plus:+", "TemplateStringLiteral:`x`"}},
    LexCase{"`\\${` + `x`", {"TemplateStringLiteral:`\\${`", "Plus:+", "TemplateStringLiteral:`x`"}},
    // A substitution that never closes leaves the rule's token.
    LexCase{"`${ `a` + b", {"TemplateStringLiteral:`${ `", "Identifier:a", "!UnexpectedCharacter:`", "Plus:+", "Identifier:b"}}};

// A fixture apart from LexerTokens, because here the error channel matters: when a substitution
// never closes, the stray backtick shows up only as an error token, which tokens would drop.
class TemplateTokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(TemplateTokens, NestedTemplatesAreOneToken) {
  std::vector<std::string> lexed;
  for (auto& token : allTokens(GetParam().text)) {
    // Only the hidden channel is left out, so "!UnexpectedCharacter:`" stays in the list and can
    // be expected by a case.
    if (token[0] != '~') lexed.push_back(token);
  }
  EXPECT_EQ(lexed, GetParam().expected) << GetParam().text;
}
INSTANTIATE_TEST_SUITE_P(Nesting, TemplateTokens, ::testing::ValuesIn(kTemplates), namedAfter(kTemplates, describe));

TEST(JavaScriptLexer, NestedTemplateKeepsLinesAndColumns) {
  Utf16CharStream input("x = `a ${ `b\n` }\nc`; y\nz");
  JavaScriptLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  tokens.fill();
  std::vector<std::string> positions;
  for (auto* token : tokens.getTokens()) {
    if (token->getChannel() != 0 || token->getType() == antlr4::Token::EOF) continue;
    positions.push_back(token->getText() + "@" + std::to_string(token->getLine()) + ":" +
                        std::to_string(token->getCharPositionInLine()));
  }
  EXPECT_EQ(positions, (std::vector<std::string>{"x@1:0", "=@1:2", "`a ${ `b\n` }\nc`@1:4", ";@3:2", "y@3:4", "z@4:0"}));
}

TEST(JavaScriptLexer, HiddenAndErrorChannels) {
  // CR and LF are two tokens, not one pair, and U+2028 is a line terminator as well.
  EXPECT_EQ(allTokens("a\r\nb\xE2\x80\xA8" "c\xC2\xA0" "d"),
            (Tokens{"Identifier:a", "~LineTerminator:\r", "~LineTerminator:\n", "Identifier:b",
                    "~LineTerminator:\xE2\x80\xA8", "Identifier:c", "~WhiteSpaces:\xC2\xA0", "Identifier:d"}));
  EXPECT_EQ(allTokens("\xEF\xBB\xBFx // c\n<!-- h -->"),
            (Tokens{"!UnexpectedCharacter:\xEF\xBB\xBF", "Identifier:x", "~WhiteSpaces: ", "~SingleLineComment:// c",
                    "~LineTerminator:\n", "~HtmlComment:<!-- h -->"}));
  // Outside the Basic Multilingual Plane each surrogate unit is a character of its own.
  EXPECT_EQ(allTokens("\xF0\x9D\x92\x9C"), (Tokens{"!UnexpectedCharacter:\xEF\xBF\xBD", "!UnexpectedCharacter:\xEF\xBF\xBD"}));
  // An unclosed comment gives no comment token.
  EXPECT_EQ(tokens("x /* y"), (Tokens{"Identifier:x", "Divide:/", "Multiply:*", "Identifier:y"}));
  // In a name the braced escape with one digit is not taken, so the name ends at a. Between quotes
  // the same escape passes, as the strings table has it.
  EXPECT_EQ(allTokens("a\\u{6}").front(), "Identifier:a");
}

TEST(JavaScriptLexer, RegularExpressionStartDependsOnLastDefaultChannelToken) {
  struct Case {
    const char* before;
    bool regex;
  };
  for (auto [before, regex] : {Case{"", true}, Case{"}", true}, Case{"return", true}, Case{"super", true},
                               Case{"(", true}, Case{",", true}, Case{"`t`", true}, Case{"0n", true},
                               Case{")", false}, Case{"]", false}, Case{"x", false}, Case{"this", false},
                               Case{"'s'", false}, Case{"1.5", false}, Case{"0xF", false}, Case{"017", false},
                               Case{"null", false}, Case{"true", false}, Case{"false", false}, Case{"x++", false},
                               Case{"x--", false}, Case{"x /* c */\n", false}}) {
    auto lexed = tokens(std::string(before) + " /a/g");
    bool found = false;
    // rfind with position 0 only tries the very start of the string, so this is a test for the
    // prefix. Comparing the type name with its colon avoids a hit inside a token's text.
    for (auto& token : lexed) found = found || token.rfind("RegularExpressionLiteral:", 0) == 0;
    EXPECT_EQ(found, regex) << before;
  }
}

TEST(JavaScriptLexer, NameTablesAndDispatch) {
  Utf16CharStream input("");
  JavaScriptLexer lexer(&input);
  EXPECT_EQ(lexer.getChannelNames(), (std::vector<std::string>{"DEFAULT_TOKEN_CHANNEL", "HIDDEN", "ERROR"}));
  EXPECT_EQ(lexer.getModeNames(), (std::vector<std::string>{"DEFAULT_MODE"}));
  // An assertion and not an expectation, since the lines below index this vector up to 151, the
  // last of its 152 entries.
  ASSERT_EQ(lexer.getRuleNames().size(), 152u);
  EXPECT_EQ(lexer.getRuleNames()[0], "HashBangLine");
  EXPECT_EQ(lexer.getRuleNames()[122], "UnexpectedCharacter");
  EXPECT_EQ(lexer.getRuleNames()[123], "NullCoalesceAssign");
  EXPECT_EQ(lexer.getRuleNames()[127], "OptionalIndexBracket");
  EXPECT_EQ(lexer.getRuleNames()[128], "DoubleStringCharacter");
  EXPECT_EQ(lexer.getRuleNames()[151], "RegularExpressionBackslashSequence");
  EXPECT_EQ(static_cast<int>(JavaScriptLexer::ERROR), 2);
  // Channel 1, the four custom actions, channel 2, the types of '?.(' and '?.['.
  EXPECT_EQ(lexer.getATN().lexerActions.size(), 8u);

  // Predicates by index, on a fresh lexer: nothing read yet, not strict.
  EXPECT_TRUE(lexer.sempred(nullptr, 0, 0));     // IsStartOfFile
  EXPECT_TRUE(lexer.sempred(nullptr, 3, 1));     // IsRegexPossible
  EXPECT_TRUE(lexer.sempred(nullptr, 62, 2));    // not IsStrictMode
  // Predicates are numbered through the whole grammar, not per rule, so the two counters drift
  // apart. Rule 106 has predicate 3, rule 107 is skipped without using up a number, rule 108 has
  // predicate 4 and rule 114 ends with predicate 10. They answer false here because the lexer is
  // not in strict mode.
  for (size_t rule = 106, index = 3; rule <= 114; ++rule) {
    if (rule == 107) continue;  // Let has no predicate
    EXPECT_FALSE(lexer.sempred(nullptr, rule, index++)) << rule;
  }
  EXPECT_TRUE(lexer.sempred(nullptr, 5, 0));
  // The '{' action takes the default mode; a '}' with an empty stack does too.
  lexer.action(nullptr, 8, 0);
  // One '{' is followed by two '}': the first takes back the entry of the '{', and the second runs
  // with nothing left to take.
  lexer.action(nullptr, 9, 1);
  lexer.action(nullptr, 9, 1);
  lexer.action(nullptr, 40, 0);
  EXPECT_FALSE(lexer.IsStrictMode());
}

// The four Unicode 3.2.0 sets as the grammar file writes them.
std::map<std::string, std::vector<std::pair<unsigned, unsigned>>> grammarSets() {
  std::ifstream in(std::string(TOLVANE_JS_GRAMMAR_DIR) + "/JavaScriptLexer.g4");
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string grammar = buffer.str();
  std::map<std::string, std::vector<std::pair<unsigned, unsigned>>> sets;
  for (const char* name : {"UnicodeLetter", "UnicodeCombiningMark", "UnicodeDigit", "UnicodeConnectorPunctuation"}) {
    // The line feed belongs to the search text, so a fragment whose name merely begins with this
    // one is not found in its place.
    std::string begin = std::string("fragment ") + name + "\n";
    auto from = grammar.find(begin);
    auto to = grammar.find("\n    ;", from);
    EXPECT_NE(from, std::string::npos) << name;
    std::string body = grammar.substr(from + begin.size(), to - from - begin.size());
    auto& ranges = sets[name];
    for (std::size_t at = body.find("\\u"); at != std::string::npos; at = body.find("\\u", at)) {
      unsigned first = std::stoul(body.substr(at + 2, 4), nullptr, 16);
      unsigned last = first;
      at += 6;
      if (body.compare(at, 3, "-\\u") == 0) {
        last = std::stoul(body.substr(at + 3, 4), nullptr, 16);
        at += 7;
      }
      ranges.emplace_back(first, last);
    }
  }
  return sets;
}

std::size_t characters(const std::vector<std::pair<unsigned, unsigned>>& ranges) {
  std::size_t count = 0;
  // Both ends belong to the range, hence the 1: from 0x41 to 0x5A are 26 characters. A character
  // in two ranges would be counted twice, so the totals would also show an overlap.
  for (auto [first, last] : ranges) count += last - first + 1;
  return count;
}

TEST(JavaScriptLexer, UnicodeSetsHoldTheUnicode32Counts) {
  auto sets = grammarSets();
  EXPECT_EQ(characters(sets["UnicodeLetter"]), 34427u);
  EXPECT_EQ(sets["UnicodeLetter"].size(), 255u);
  EXPECT_EQ(characters(sets["UnicodeCombiningMark"]), 566u);
  EXPECT_EQ(sets["UnicodeCombiningMark"].size(), 100u);
  EXPECT_EQ(characters(sets["UnicodeDigit"]), 198u);
  EXPECT_EQ(characters(sets["UnicodeConnectorPunctuation"]), 11u);

  // The lexer agrees with the file, character by character: a letter starts an
  // identifier, and each set continues one.
  std::set<unsigned> start{'$', '_'};
  for (auto [first, last] : sets["UnicodeLetter"]) {
    for (unsigned c = first; c <= last; ++c) start.insert(c);
  }
  std::set<unsigned> part = start;
  // The zero-width non-joiner and joiner may continue a name but not start one, so they go into
  // this set only.
  part.insert({0x200C, 0x200D});
  for (const char* name : {"UnicodeCombiningMark", "UnicodeDigit", "UnicodeConnectorPunctuation"}) {
    for (auto [first, last] : sets[name]) {
      for (unsigned c = first; c <= last; ++c) part.insert(c);
    }
  }
  std::size_t startMismatches = 0;
  std::size_t partMismatches = 0;
  // Counting starts at 1, which leaves out NUL, and the surrogates are skipped because they are
  // not characters alone. That leaves 63,487 characters, each lexed twice, once alone and once
  // after a '$'.
  for (unsigned c = 1; c <= 0xFFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::string unit = platform::toUtf8(std::u16string(1, static_cast<char16_t>(c)));
    auto alone = allTokens(unit);
    bool isStart = alone.size() == 1 && alone[0] == "Identifier:" + unit;
    // The '$' is a valid start, so the result is a single token exactly when the character can
    // continue a name. Otherwise the name ends after '$' and a second token or more follows.
    auto after = allTokens("$" + unit);
    bool isPart = after.size() == 1 && after[0] == "Identifier:$" + unit;
    // The counter goes up only on a mismatch, because && stops before it otherwise. The first four
    // are reported one by one; the rest only count towards the total checked below, so a wrong
    // table does not flood the output.
    if (isStart != (start.count(c) > 0) && ++startMismatches < 5) ADD_FAILURE() << "start " << std::hex << c;
    if (isPart != (part.count(c) > 0) && ++partMismatches < 5) ADD_FAILURE() << "part " << std::hex << c;
  }
  EXPECT_EQ(startMismatches, 0u);
  EXPECT_EQ(partMismatches, 0u);
  // Spot checks from the data: Hangul keeps only its first and last syllable.
  EXPECT_EQ(start.count(0xAC00) + start.count(0xD7A3), 2u);
  EXPECT_EQ(start.count(0xAC01) + start.count(0x0220) + start.count(0x0B83), 0u);
  EXPECT_EQ(start.count(0x4DB6) + start.count(0x9FFF), 2u);
  // U+0B83 was just shown to be missing from the start set, so it must have come in through one of
  // the three sets that only continue a name.
  EXPECT_EQ(part.count(0x0B83) + part.count(0x09BD), 2u);
}

}  // namespace
}  // namespace tolvane::check::antlr::javascript
