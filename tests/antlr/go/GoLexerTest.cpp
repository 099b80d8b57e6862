// The Go vocabulary and lexer: token numbers and name tables, modes and channels, the
// statement ends the two modes make, and the edge cases of numbers, strings, runes,
// comments, Unicode and stray characters.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GoTestSupport.h"
#include "TestNames.h"

namespace tolvane::check::antlr::go::test {
namespace {

using testnames::literal;

// Pins the numbers and names of the Go tokens, then lexes short inputs and compares the outcome
// with text written out in full. The helper lex turns a source into a list of token names, with
// '~' before hidden ones; its second argument adds each token's text and its third, when false,
// drops the hidden tokens. What runs through the tests is the pair of lexer modes: a token that
// can end a statement switches to NLSEMI, where a line end becomes a visible EOS, and an empty
// OTHER token leads back to DEFAULT_MODE. Tests that look at offsets or positions drive a GoLexer
// by hand instead.
TEST(GoVocabulary, TokenNumbersAndNames) {
  EXPECT_EQ(static_cast<std::size_t>(GoLexer::IDENTIFIER), 27u);
  EXPECT_EQ(static_cast<std::size_t>(GoLexer::ASSIGN), 34u);
  EXPECT_EQ(static_cast<std::size_t>(GoLexer::DOT), 38u);
  EXPECT_EQ(static_cast<std::size_t>(GoParser::IDENTIFIER), 27u);
  EXPECT_EQ(static_cast<std::size_t>(GoParser::RECEIVE), 64u);
  EXPECT_EQ(static_cast<std::size_t>(GoParser::EOS), 88u);
  EXPECT_EQ(static_cast<std::size_t>(GoParser::OTHER), 89u);

  // The input can be empty, since the test only reads vocabularies. The parser still needs a token
  // stream and the stream a lexer, and each holds a pointer to the one before, so the order of
  // declaration also keeps them alive long enough.
  Utf16CharStream input("");
  GoLexer lexer(&input);
  antlr4::CommonTokenStream tokens(&lexer);
  GoParser parser(&tokens);
  const auto& lexerVocabulary = lexer.getVocabulary();
  const auto& parserVocabulary = parser.getVocabulary();
  EXPECT_EQ(lexerVocabulary.getMaxTokenType(), 89u);
  // The position in this list is the token type, so BREAK is 1, IDENTIFIER 27 and OTHER 89. The
  // empty first entry stands for type 0, which no rule produces. A name added in the middle moves
  // the number of every later one.
  const std::vector<std::string> symbolic{
      "",
      "BREAK", "CASE", "CHAN", "CONST", "CONTINUE", "DEFAULT", "DEFER", "ELSE", "FALLTHROUGH", "FOR", "FUNC", "GO",
      "GOTO", "IF", "IMPORT", "INTERFACE", "MAP", "NIL_LIT", "PACKAGE", "RANGE", "RETURN", "SELECT", "STRUCT",
      "SWITCH", "TYPE", "VAR", "IDENTIFIER", "L_PAREN", "R_PAREN", "L_CURLY", "R_CURLY", "L_BRACKET", "R_BRACKET",
      "ASSIGN", "COMMA", "SEMI", "COLON", "DOT", "PLUS_PLUS", "MINUS_MINUS", "DECLARE_ASSIGN", "ELLIPSIS",
      "LOGICAL_OR", "LOGICAL_AND", "EQUALS", "NOT_EQUALS", "LESS", "LESS_OR_EQUALS", "GREATER", "GREATER_OR_EQUALS",
      "OR", "DIV", "MOD", "LSHIFT", "RSHIFT", "BIT_CLEAR", "UNDERLYING", "EXCLAMATION", "PLUS", "MINUS", "CARET",
      "STAR", "AMPERSAND", "RECEIVE", "DECIMAL_LIT", "BINARY_LIT", "OCTAL_LIT", "HEX_LIT", "FLOAT_LIT",
      "DECIMAL_FLOAT_LIT", "HEX_FLOAT_LIT", "IMAGINARY_LIT", "RUNE_LIT", "BYTE_VALUE", "OCTAL_BYTE_VALUE",
      "HEX_BYTE_VALUE", "LITTLE_U_VALUE", "BIG_U_VALUE", "RAW_STRING_LIT", "INTERPRETED_STRING_LIT", "WS", "COMMENT",
      "TERMINATOR", "LINE_COMMENT", "WS_NLSEMI", "COMMENT_NLSEMI", "LINE_COMMENT_NLSEMI", "EOS", "OTHER"};
  // Also indexed by token type, but it ends at 64, the '<-' of RECEIVE, because the later types
  // have no fixed spelling. Entry 27 is empty for the same reason: an identifier can be spelt in
  // many ways.
  const std::vector<std::string> literals{
      "",      "'break'", "'case'", "'chan'", "'const'", "'continue'", "'default'", "'defer'", "'else'",
      "'fallthrough'", "'for'", "'func'", "'go'", "'goto'", "'if'", "'import'", "'interface'", "'map'", "'nil'",
      "'package'", "'range'", "'return'", "'select'", "'struct'", "'switch'", "'type'", "'var'", "",
      "'('", "')'", "'{'", "'}'", "'['", "']'", "'='", "','", "';'", "':'", "'.'", "'++'", "'--'", "':='", "'...'",
      "'||'", "'&&'", "'=='", "'!='", "'<'", "'<='", "'>'", "'>='", "'|'", "'/'", "'%'", "'<<'", "'>>'", "'&^'",
      "'~'", "'!'", "'+'", "'-'", "'^'", "'*'", "'&'", "'<-'"};
  // The sizes are asserted, not just expected, because the loop below indexes symbolic up to 89
  // and a shorter list would be read past its end.
  ASSERT_EQ(symbolic.size(), 90u);
  ASSERT_EQ(literals.size(), 65u);
  for (std::size_t type = 0; type < 90; ++type) {
    EXPECT_EQ(lexerVocabulary.getSymbolicName(type), symbolic[type]) << type;
    EXPECT_EQ(parserVocabulary.getSymbolicName(type), symbolic[type]) << type;
    // Types 65 to 89 lie past the end of the literal list and count as having no literal name,
    // which the vocabulary reports as an empty string.
    std::string literalName = type < literals.size() ? literals[type] : "";
    EXPECT_EQ(lexerVocabulary.getLiteralName(type), literalName) << type;
    EXPECT_EQ(parserVocabulary.getLiteralName(type), literalName) << type;
    // The older name table holds one name for each type: the quoted literal where there is one,
    // otherwise the symbolic name. Type 34 gives "'='", type 27 gives "IDENTIFIER", and type 0 has
    // a marker of its own.
    std::string tokenName = type == 0 ? "<INVALID>" : literalName.empty() ? symbolic[type] : literalName;
    EXPECT_EQ(lexer.getTokenNames()[type], tokenName) << type;
    EXPECT_EQ(parser.getTokenNames()[type], tokenName) << type;
  }
  EXPECT_EQ(lexer.getTokenNames().size(), 90u);
  EXPECT_EQ(parserVocabulary.getDisplayName(27), "IDENTIFIER");
  EXPECT_EQ(parserVocabulary.getDisplayName(34), "'='");
}

TEST(GoVocabulary, LexerRulesModesAndChannels) {
  // A null input is enough here, as the test reads only the static name tables and never asks for
  // a token.
  GoLexer lexer(nullptr);
  std::vector<std::string> rules = lexer.getRuleNames();
  // There are 89 token types but 102 rules, because the 13 fragments, such as HEX_MANTISSA and
  // LETTER, are rules without a type. Rule indexes start at 0 and types at 1, so IDENTIFIER is
  // rule 26 and type 27.
  ASSERT_EQ(rules.size(), 102u);
  EXPECT_EQ(rules[0], "BREAK");
  EXPECT_EQ(rules[26], "IDENTIFIER");
  EXPECT_EQ(rules[63], "RECEIVE");
  // The fragments where the grammar places them.
  const std::vector<std::string> tail{
      "FLOAT_LIT", "DECIMAL_FLOAT_LIT", "HEX_FLOAT_LIT", "HEX_MANTISSA", "HEX_EXPONENT", "IMAGINARY_LIT", "RUNE",
      "RUNE_LIT", "BYTE_VALUE", "OCTAL_BYTE_VALUE", "HEX_BYTE_VALUE", "LITTLE_U_VALUE", "BIG_U_VALUE",
      "RAW_STRING_LIT", "INTERPRETED_STRING_LIT", "WS", "COMMENT", "TERMINATOR", "LINE_COMMENT", "UNICODE_VALUE",
      "ESCAPED_VALUE", "DECIMALS", "OCTAL_DIGIT", "HEX_DIGIT", "BIN_DIGIT", "EXPONENT", "LETTER", "UNICODE_DIGIT",
      "UNICODE_LETTER", "WS_NLSEMI", "COMMENT_NLSEMI", "LINE_COMMENT_NLSEMI", "EOS", "OTHER"};
  // Comparing the whole rest of the list catches a rule that is missing, added or moved. Up to
  // HEX_FLOAT_LIT a rule index is its type less one; after the first fragments that no longer
  // holds, and IMAGINARY_LIT is rule 73 but type 72.
  EXPECT_EQ(std::vector<std::string>(rules.begin() + 68, rules.end()), tail);
  EXPECT_EQ(lexer.getChannelNames(), (std::vector<std::string>{"DEFAULT_TOKEN_CHANNEL", "HIDDEN"}));
  EXPECT_EQ(lexer.getModeNames(), (std::vector<std::string>{"DEFAULT_MODE", "NLSEMI"}));
}

// Each type's text as a whole input: the next mode shows in whether a line feed after it
// becomes EOS, the channel in whether the token is hidden.
TEST(GoVocabulary, TheTwentyTypesThatSwitchToNlsemi) {
  // One sample for each type that can end a statement. Each text has to lex as exactly the named
  // type: "nil" must not come out as an identifier, nor "07" as a decimal.
  const std::vector<std::pair<std::string, std::string>> samples{
      {"break", "BREAK"}, {"continue", "CONTINUE"}, {"fallthrough", "FALLTHROUGH"}, {"nil", "NIL_LIT"},
      {"return", "RETURN"}, {"x", "IDENTIFIER"}, {")", "R_PAREN"}, {"}", "R_CURLY"}, {"]", "R_BRACKET"},
      {"++", "PLUS_PLUS"}, {"--", "MINUS_MINUS"}, {"1", "DECIMAL_LIT"}, {"0b1", "BINARY_LIT"}, {"07", "OCTAL_LIT"},
      {"0x1", "HEX_LIT"}, {"1.5", "FLOAT_LIT"}, {"1i", "IMAGINARY_LIT"}, {"'a'", "RUNE_LIT"},
      {"`r`", "RAW_STRING_LIT"}, {"\"s\"", "INTERPRETED_STRING_LIT"}};
  std::set<std::string> switching;
  for (const auto& [text, name] : samples) {
    // A visible EOS straight after the token proves the switch to NLSEMI. In DEFAULT_MODE the same
    // line feed would be a hidden TERMINATOR.
    EXPECT_EQ(joined(lex(text + "\n", false).tokens), name + " EOS") << text;
    switching.insert(name);
  }
  // Every other producible type stays in DEFAULT_MODE: its line end is hidden.
  std::set<std::string> staying;
  // These 56 samples and the 20 above make up the 76 types that remain of the 89 once the 13
  // unlisted ones are taken out. The last three are escapes standing outside a literal, which have
  // token types of their own.
  for (const char* text : {"case", "chan", "const", "default", "defer", "else", "for", "func", "go", "goto", "if",
                           "import", "interface", "map", "package", "range", "select", "struct", "switch", "type",
                           "var", "(", "{", "[", "=", ",", ";", ":", ".", ":=", "...", "||", "&&", "==", "!=", "<",
                           "<=", ">", ">=", "|", "/", "%", "<<", ">>", "&^", "~", "!", "+", "-", "^", "*", "&", "<-",
                           "\\101", "\\u0041", "\\U0001F600"}) {
    Lexed lexed = lex(std::string(text) + "\n", false);
    // Exactly two tokens means the sample was read as one piece, with only its line end after it.
    // The assertion also protects the index 1 on the next line.
    ASSERT_EQ(lexed.tokens.size(), 2u) << text;
    EXPECT_EQ(lexed.tokens[1], "~TERMINATOR") << text;
    staying.insert(lexed.tokens[0]);
  }
  // The two tables cover every type a token can have but blanks, comments, statement ends
  // and stray characters, and the four that an earlier rule always takes first (FLOAT_LIT,
  // BYTE_VALUE): a type missing from both would go untested.
  GoLexer lexer(nullptr);
  // ANTLR takes the longest match and gives a tie to the rule listed first, so a rule whose texts
  // are all matched by an earlier one never yields a token. OCTAL_BYTE_VALUE is an example:
  // "\\101" comes out as BYTE_VALUE.
  const std::set<std::string> unlisted{"WS",           "COMMENT",          "TERMINATOR",        "LINE_COMMENT",
                                       "WS_NLSEMI",    "COMMENT_NLSEMI",   "LINE_COMMENT_NLSEMI", "EOS",
                                       "OTHER",        "DECIMAL_FLOAT_LIT", "HEX_FLOAT_LIT",     "OCTAL_BYTE_VALUE",
                                       "HEX_BYTE_VALUE"};
  std::set<std::string> expected;
  // Runs from 1, because type 0 is invalid, up to and including the highest type, which is itself
  // a real token.
  for (std::size_t type = 1; type <= lexer.getVocabulary().getMaxTokenType(); ++type) {
    const std::string name = lexer.getVocabulary().getSymbolicName(type);
    if (!unlisted.count(name)) expected.insert(name);
  }
  std::set<std::string> covered = switching;
  covered.insert(staying.begin(), staying.end());
  std::string missing;
  std::string extra;
  // The differences are gathered as names, so a failure prints which types are missing or extra. A
  // sample that came out hidden would also show up as extra, since its name would carry the '~'.
  for (const std::string& name : expected) missing += covered.count(name) ? "" : name + " ";
  for (const std::string& name : covered) extra += expected.count(name) ? "" : name + " ";
  EXPECT_EQ(missing, "");
  EXPECT_EQ(extra, "");
  // A type found in both sets would have been seen to switch the mode in one sample and to keep it
  // in another.
  for (const std::string& name : switching) EXPECT_FALSE(staying.count(name)) << name;
}

TEST(GoLexer, StatementEndsOfTheExample) {
  // After x the lexer is in NLSEMI, so the blank is WS_NLSEMI; ':=' cannot continue there, and an
  // empty OTHER returns to DEFAULT_MODE, where the next blank is a plain WS. After ')' the line
  // feed comes at once and becomes EOS with no OTHER between.
  EXPECT_EQ(joined(lex("x := f(a)\nreturn nil\n", false).tokens),
            "IDENTIFIER ~WS_NLSEMI ~OTHER DECLARE_ASSIGN ~WS IDENTIFIER ~OTHER L_PAREN IDENTIFIER ~OTHER R_PAREN EOS "
            "RETURN ~WS_NLSEMI ~OTHER NIL_LIT EOS");
  // The semicolons of the for clause follow 0 and n, which both switch to NLSEMI, so they arrive
  // as EOS with the text ";" and not as SEMI. The line feed after '{' is hidden and ends nothing.
  EXPECT_EQ(joined(lex("for i := 0; i < n; i++ {\n", true, false).tokens),
            "FOR:for IDENTIFIER:i DECLARE_ASSIGN::= DECIMAL_LIT:0 EOS:; IDENTIFIER:i LESS:< IDENTIFIER:n EOS:; "
            "IDENTIFIER:i PLUS_PLUS:++ L_CURLY:{");
}

// An OTHER token is empty: it stops one before it starts.
TEST(GoLexer, OtherTokensAreEmpty) {
  Utf16CharStream input("a.b\n");
  GoLexer lexer(&input);
  lexer.nextToken();
  auto other = lexer.nextToken();
  EXPECT_EQ(other->getType(), GoLexer::OTHER);
  EXPECT_EQ(other->getChannel(), antlr4::Token::HIDDEN_CHANNEL);
  // OTHER starts at offset 1, where the '.' stands, and takes no characters, so its stop is 0 and
  // its text empty. Code that works out a length from these offsets has to add one: 0 - 1 + 1 = 0.
  EXPECT_EQ(other->getStartIndex(), 1u);
  EXPECT_EQ(other->getStopIndex(), 0u);
  EXPECT_EQ(other->getText(), "");
  // The '.' was not used up by OTHER and is lexed again, this time in DEFAULT_MODE.
  EXPECT_EQ(lexer.nextToken()->getType(), GoLexer::DOT);
}

struct LexCase {
  const char* name;
  std::string text;
  std::string tokens;  // default-channel tokens with their texts, hidden ones left out
  // Messages in the order they are reported, each beginning with line and column. A row that
  // leaves this out expects no error at all, since the test compares the list either way.
  std::vector<std::string> errors = {};
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the
// namespace of LexCase. It replaces the default print of a parameter in failure messages.
void PrintTo(const LexCase& c, std::ostream* os) { *os << c.name << ": " << literal(c.text); }

class GoLexerCases : public ::testing::TestWithParam<LexCase> {};

TEST_P(GoLexerCases, Tokens) {
  const LexCase& c = GetParam();
  // Tokens and errors come from the same run, so each row fixes both what is rejected and where
  // lexing picks up again.
  Lexed lexed = lex(c.text, true, false);
  EXPECT_EQ(joined(lexed.tokens), c.tokens);
  EXPECT_EQ(lexed.errors, c.errors);
}

// Where no longer match exists the lexer falls back to the longest complete one: "1__0" gives the
// number 1 and the identifier __0, and "0x1p" gives 0x1 and p. A failed string loses what was read
// so far: in "a\qb" the error swallows everything up to the q, b becomes an identifier, and the
// closing quote opens a string that never ends. Columns count UTF-16 units, so in the rune with
// two characters beyond U+FFFF the second pair fills columns 3 and 4 and the last quote stands at
// 5. Half a pair prints as U+FFFD.
const LexCase kLexCases[] = {
    // Keywords against identifiers.
    {"keywords", "go goto gopher go_ nil true iota make any", "GO:go GOTO:goto IDENTIFIER:gopher IDENTIFIER:go_ "
     "NIL_LIT:nil IDENTIFIER:true IDENTIFIER:iota IDENTIFIER:make IDENTIFIER:any"},
    // '<-' against '<', compound assignments as two tokens.
    {"receive without blanks", "x<-1", "IDENTIFIER:x RECEIVE:<- DECIMAL_LIT:1"},
    {"receive with blanks", "x <- 1", "IDENTIFIER:x RECEIVE:<- DECIMAL_LIT:1"},
    {"less then minus", "x < -1", "IDENTIFIER:x LESS:< MINUS:- DECIMAL_LIT:1"},
    {"compound assignments", "+= <<= &^= <=", "PLUS:+ ASSIGN:= LSHIFT:<< ASSIGN:= BIT_CLEAR:&^ ASSIGN:= "
     "LESS_OR_EQUALS:<="},
    // '...' against '.'.
    {"dots", "... .. .5 a.b", "ELLIPSIS:... DOT:. DOT:. FLOAT_LIT:.5 IDENTIFIER:a DOT:. IDENTIFIER:b"},
    // Numbers.
    {"decimals", "1_000 0", "DECIMAL_LIT:1_000 DECIMAL_LIT:0"},
    {"octals", "0777 0o777 0_7", "OCTAL_LIT:0777 OCTAL_LIT:0o777 OCTAL_LIT:0_7"},
    {"eight after zero", "08", "DECIMAL_LIT:0 DECIMAL_LIT:8"},
    {"binaries and hex", "0b1010 0B_1 0x1F 0x_1F", "BINARY_LIT:0b1010 BINARY_LIT:0B_1 HEX_LIT:0x1F HEX_LIT:0x_1F"},
    {"floats", "1. 1.5 1e3 .5e-3 0x1p-2 0x1.8p1 012.5", "FLOAT_LIT:1. FLOAT_LIT:1.5 FLOAT_LIT:1e3 FLOAT_LIT:.5e-3 "
     "FLOAT_LIT:0x1p-2 FLOAT_LIT:0x1.8p1 FLOAT_LIT:012.5"},
    {"imaginaries", "3i 1.5i 0x1p2i 0b1i", "IMAGINARY_LIT:3i IMAGINARY_LIT:1.5i IMAGINARY_LIT:0x1p2i IMAGINARY_LIT:0b1i"},
    {"double underscore", "1__0", "DECIMAL_LIT:1 IDENTIFIER:__0"},
    {"trailing underscore", "1_", "DECIMAL_LIT:1 IDENTIFIER:_"},
    {"hex without digits", "0x", "DECIMAL_LIT:0 IDENTIFIER:x"},
    {"hex float without exponent digits", "0x1p", "HEX_LIT:0x1 IDENTIFIER:p"},
    // Strings and runes.
    {"raw string over lines", "`a\nb` x", "RAW_STRING_LIT:`a\nb` IDENTIFIER:x"},
    {"unterminated raw string", "x `abc\ndef", "IDENTIFIER:x", {"1:2 token recognition error at: '`abc\\ndef'"}},
    {"interpreted string over a line feed", "\"a\nb\" x", "INTERPRETED_STRING_LIT:\"a\nb\" IDENTIFIER:x"},
    {"escaped quote", "\"a\\\"b\"", "INTERPRETED_STRING_LIT:\"a\\\"b\""},
    {"unterminated string", "\"abc\n", "", {"1:0 token recognition error at: '\"abc\\n'"}},
    {"bad escape", "\"a\\qb\" c", "IDENTIFIER:b", {"1:0 token recognition error at: '\"a\\q'",
                                                  "1:5 token recognition error at: '\" c'"}},
    {"escaped apostrophe rune", "'\\''", "RUNE_LIT:'\\''"},
    {"two characters in a rune", "'ab'", "", {"1:0 token recognition error at: ''ab'",
                                            "1:3 token recognition error at: '''"}},
    {"rune escapes", "'\\x41' '\\101' '\\u00e9' '\\n'", "RUNE_LIT:'\\x41' RUNE_LIT:'\\101' RUNE_LIT:'\\u00e9' "
     "RUNE_LIT:'\\n'"},
    // Comments and line ends.
    {"line comment at the end without a line feed", "x // c", "IDENTIFIER:x"},
    {"line comment at the end with a line feed", "x // c\n", "IDENTIFIER:x EOS:\n"},
    {"end of input after an identifier", "x", "IDENTIFIER:x"},
    {"end of input after spaces", "x  ", "IDENTIFIER:x"},
    {"block comment over lines ends a statement", "x /* a\nb */ y", "IDENTIFIER:x EOS:/* a\nb */ IDENTIFIER:y"},
    {"block comment over lines after an operator", "x + /* a\nb */ y", "IDENTIFIER:x PLUS:+ IDENTIFIER:y"},
    {"block comment on one line", "x /* c */ y", "IDENTIFIER:x IDENTIFIER:y"},
    {"unterminated block comment", "/* x", "DIV:/ STAR:* IDENTIFIER:x"},
    {"blank lines", "x\n\n\ny", "IDENTIFIER:x EOS:\n\n\n IDENTIFIER:y"},
    {"blank lines holding spaces", "x\n \n y", "IDENTIFIER:x EOS:\n IDENTIFIER:y"},
    {"lone carriage return", "x\ry", "IDENTIFIER:x EOS:\r IDENTIFIER:y"},
    {"carriage return and line feed", "x\r\ny", "IDENTIFIER:x EOS:\r\n IDENTIFIER:y"},
    {"operator at the line end", "x +\ny", "IDENTIFIER:x PLUS:+ IDENTIFIER:y"},
    {"semicolon after a keyword", "package ;", "PACKAGE:package SEMI:;"},
    // Unicode.
    {"letters and digits", "caf\xC3\xA9 \xCF\x80 x\xD9\xA3", "IDENTIFIER:caf\xC3\xA9 IDENTIFIER:\xCF\x80 "
     "IDENTIFIER:x\xD9\xA3"},
    {"letters of Unicode 13 only", "a\xCB\x86 \xC2\xAA\xC2\xB5", "IDENTIFIER:a\xCB\x86 IDENTIFIER:\xC2\xAA\xC2\xB5"},
    {"a modifier symbol is no letter", "a\xCB\x82", "IDENTIFIER:a", {"1:1 token recognition error at: '\xCB\x82'"}},
    {"combining mark", "e\xCC\x81x", "IDENTIFIER:e IDENTIFIER:x", {"1:1 token recognition error at: '\xCC\x81'"}},
    {"letter beyond U+FFFF", "a\xF0\x90\x90\x80", "IDENTIFIER:a", {"1:1 token recognition error at: '\xEF\xBF\xBD'",
                                                            "1:2 token recognition error at: '\xEF\xBF\xBD'"}},
    {"letter of a later Unicode", "x\xF0\x90\x95\xB0", "IDENTIFIER:x",
     {"1:1 token recognition error at: '\xEF\xBF\xBD'", "1:2 token recognition error at: '\xEF\xBF\xBD'"}},
    {"characters beyond U+FFFF in strings and comments", "\"\xF0\x9F\x98\x80\" // \xF0\x9F\x98\x80\nx",
     "INTERPRETED_STRING_LIT:\"\xF0\x9F\x98\x80\" EOS:\n IDENTIFIER:x"},
    // A character beyond U+FFFF arrives as a surrogate pair, which a rune takes as one.
    {"rune beyond U+FFFF", "'\xF0\x9F\x98\x80' x", "RUNE_LIT:'\xF0\x9F\x98\x80' IDENTIFIER:x"},
    {"runes beyond U+FFFF in a list", "{'\xF0\x9D\x93\x90', '\xF4\x8F\xBF\xBF'}",
     "L_CURLY:{ RUNE_LIT:'\xF0\x9D\x93\x90' COMMA:, RUNE_LIT:'\xF4\x8F\xBF\xBF' R_CURLY:}"},
    {"two characters beyond U+FFFF in a rune", "'\xF0\x9F\x98\x80\xF0\x9F\x98\x80'", "",
     {"1:0 token recognition error at: ''\xF0\x9F\x98\x80\xEF\xBF\xBD'",
      "1:4 token recognition error at: '\xEF\xBF\xBD'", "1:5 token recognition error at: '''"}},
    // Stray characters.
    {"stray characters", "a @ $ ? # \f b", "IDENTIFIER:a IDENTIFIER:b",
     {"1:2 token recognition error at: '@'", "1:4 token recognition error at: '$'",
      "1:6 token recognition error at: '?'", "1:8 token recognition error at: '#'",
      "1:10 token recognition error at: '\f'"}},
    {"byte-order mark", "\xEF\xBB\xBFpackage", "PACKAGE:package", {"1:0 token recognition error at: '\xEF\xBB\xBF'"}},
    // Escapes outside literals.
    {"escapes outside literals", "\\x41 \\101 \\u0041 \\U0001F600", "BYTE_VALUE:\\x41 BYTE_VALUE:\\101 "
     "LITTLE_U_VALUE:\\u0041 BIG_U_VALUE:\\U0001F600"},
};
INSTANTIATE_TEST_SUITE_P(EdgeCases, GoLexerCases, ::testing::ValuesIn(kLexCases),
                         testnames::namedAfter(kLexCases, [](const LexCase& c) { return std::string(c.name); }));

// Hidden tokens where the edge cases name them.
TEST(GoLexer, HiddenTokensOfTheEdgeCases) {
  EXPECT_EQ(joined(lex("a.b", false).tokens), "IDENTIFIER ~OTHER DOT IDENTIFIER");
  // An octal number cannot hold an 8, so the 0 stands alone as a complete decimal. That switches
  // to NLSEMI, and OTHER has to lead back before the 8 can be read.
  EXPECT_EQ(joined(lex("08", false).tokens), "DECIMAL_LIT ~OTHER DECIMAL_LIT");
  EXPECT_EQ(joined(lex("x // c", false).tokens), "IDENTIFIER ~WS_NLSEMI ~LINE_COMMENT_NLSEMI");
  EXPECT_EQ(joined(lex("x  ", false).tokens), "IDENTIFIER ~WS_NLSEMI");
  // Blanks and one-line comments have their own NLSEMI rules and do not leave that mode. Only
  // OTHER, just before y, does, so a line feed after the comment would still have ended the
  // statement.
  EXPECT_EQ(joined(lex("x /* c */ y", false).tokens), "IDENTIFIER ~WS_NLSEMI ~COMMENT_NLSEMI ~WS_NLSEMI ~OTHER IDENTIFIER");
  // After '{' the lexer stays in DEFAULT_MODE, where even a comment that spans lines is hidden.
  // After an identifier the same comment would be an EOS.
  EXPECT_EQ(joined(lex("{ /* a\nb */ }", false).tokens), "L_CURLY ~WS ~COMMENT ~WS R_CURLY");
  // The first line feed is the EOS and returns to DEFAULT_MODE, so the second is a hidden
  // TERMINATOR and the statement is not ended twice.
  EXPECT_EQ(joined(lex("x\n \n y", false).tokens), "IDENTIFIER EOS ~WS ~TERMINATOR ~WS IDENTIFIER");
  EXPECT_EQ(joined(lex("(\n)", false).tokens), "L_PAREN ~TERMINATOR R_PAREN");
}

// A raw string over several lines keeps the line of its backquote; the line number counts
// line feeds only.
TEST(GoLexer, LinesAndColumns) {
  Utf16CharStream input("x := `a\nb`\ry\n\xF0\x9F\x98\x80z");
  GoLexer lexer(&input);
  // The character beyond U+FFFF near the end is not accepted as a letter. Without its listeners
  // the lexer skips it silently and does not print to the console.
  lexer.removeErrorListeners();
  std::vector<std::string> positions;
  for (auto token = lexer.nextToken(); token->getType() != antlr4::Token::EOF; token = lexer.nextToken()) {
    if (token->getChannel() != antlr4::Token::DEFAULT_CHANNEL) continue;
    positions.push_back(std::to_string(token->getLine()) + ":" + std::to_string(token->getCharPositionInLine()));
  }
  EXPECT_EQ(joined(positions), "1:0 1:2 1:5 2:2 2:3 2:4 3:2");
}

}  // namespace
}  // namespace tolvane::check::antlr::go::test
