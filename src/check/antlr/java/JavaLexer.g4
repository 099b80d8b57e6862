// Java source as UTF-16 code units: a character above U+FFFF arrives as a surrogate pair.
// Token types follow rule order (rule N makes type N + 1): keep the order of the rules.
lexer grammar JavaLexer;

// Keywords; the contextual ones are keywords too, and the parser takes them back as names.
ABSTRACT      : 'abstract';
ASSERT        : 'assert';
BOOLEAN       : 'boolean';
BREAK         : 'break';
BYTE          : 'byte';
CASE          : 'case';
CATCH         : 'catch';
CHAR          : 'char';
CLASS         : 'class';
CONST         : 'const';
CONTINUE      : 'continue';
DEFAULT       : 'default';
DO            : 'do';
DOUBLE        : 'double';
ELSE          : 'else';
ENUM          : 'enum';
EXPORTS       : 'exports';
EXTENDS       : 'extends';
FINAL         : 'final';
FINALLY       : 'finally';
FLOAT         : 'float';
FOR           : 'for';
GOTO          : 'goto';
IF            : 'if';
IMPLEMENTS    : 'implements';
IMPORT        : 'import';
INSTANCEOF    : 'instanceof';
INT           : 'int';
INTERFACE     : 'interface';
LONG          : 'long';
MODULE        : 'module';
NATIVE        : 'native';
NEW           : 'new';
NON_SEALED    : 'non-sealed';
OPEN          : 'open';
OPENS         : 'opens';
PACKAGE       : 'package';
PERMITS       : 'permits';
PRIVATE       : 'private';
PROTECTED     : 'protected';
PROVIDES      : 'provides';
PUBLIC        : 'public';
RECORD        : 'record';
REQUIRES      : 'requires';
RETURN        : 'return';
SEALED        : 'sealed';
SHORT         : 'short';
STATIC        : 'static';
STRICTFP      : 'strictfp';
SUPER         : 'super';
SWITCH        : 'switch';
SYNCHRONIZED  : 'synchronized';
THIS          : 'this';
THROW         : 'throw';
THROWS        : 'throws';
TO            : 'to';
TRANSIENT     : 'transient';
TRANSITIVE    : 'transitive';
TRY           : 'try';
USES          : 'uses';
VAR           : 'var';
VOID          : 'void';
VOLATILE      : 'volatile';
WHEN          : 'when';
WHILE         : 'while';
WITH          : 'with';
YIELD         : 'yield';

// Literals

DECIMAL_LITERAL   : ('0' | [1-9] (Digits? | '_'+ Digits)) [lL]?;
HEX_LITERAL       : '0' [xX] [0-9a-fA-F] ([0-9a-fA-F_]* [0-9a-fA-F])? [lL]?;
OCT_LITERAL       : '0' '_'* [0-7] ([0-7_]* [0-7])? [lL]?;
BINARY_LITERAL    : '0' [bB] [01] ([01_]* [01])? [lL]?;

FLOAT_LITERAL     : (Digits '.' Digits? | '.' Digits) ExponentPart? [fFdD]?
                  | Digits (ExponentPart [fFdD]? | [fFdD])
                  ;

HEX_FLOAT_LITERAL : '0' [xX] (HexDigits '.'? | HexDigits? '.' HexDigits) [pP] [+-]? Digits [fFdD]?;

BOOL_LITERAL      : 'true'
                  | 'false'
                  ;

CHAR_LITERAL      : '\'' (~['\\\r\n] | EscapeSequence) '\'';

STRING_LITERAL    : '"' (~["\\\r\n] | EscapeSequence)* '"';

TEXT_BLOCK        : '"""' [ \t]* [\r\n] (. | EscapeSequence)*? '"""';

NULL_LITERAL      : 'null';

// Separators and operators. There is no shift token: '<<', '>>' and '>>>' are two or three
// tokens, so that nested type arguments close one '>' at a time.

LPAREN         : '(';
RPAREN         : ')';
LBRACE         : '{';
RBRACE         : '}';
LBRACK         : '[';
RBRACK         : ']';
SEMI           : ';';
COMMA          : ',';
DOT            : '.';
ASSIGN         : '=';
GT             : '>';
LT             : '<';
BANG           : '!';
TILDE          : '~';
QUESTION       : '?';
COLON          : ':';
EQUAL          : '==';
LE             : '<=';
GE             : '>=';
NOTEQUAL       : '!=';
AND            : '&&';
OR             : '||';
INC            : '++';
DEC            : '--';
ADD            : '+';
SUB            : '-';
MUL            : '*';
DIV            : '/';
BITAND         : '&';
BITOR          : '|';
CARET          : '^';
MOD            : '%';
ADD_ASSIGN     : '+=';
SUB_ASSIGN     : '-=';
MUL_ASSIGN     : '*=';
DIV_ASSIGN     : '/=';
AND_ASSIGN     : '&=';
OR_ASSIGN      : '|=';
XOR_ASSIGN     : '^=';
MOD_ASSIGN     : '%=';
LSHIFT_ASSIGN  : '<<=';
RSHIFT_ASSIGN  : '>>=';
URSHIFT_ASSIGN : '>>>=';
ARROW          : '->';
COLONCOLON     : '::';
AT             : '@';
ELLIPSIS       : '...';

// White space and comments

// A byte-order mark at the very start of a file is white space; anywhere else it is a
// letter. The predicate stands after the mark so that the start state stays cacheable.
WS                : ([ \t\r\n\u000C] | '\uFEFF' { _input->index() == 1 }?)+ -> channel(HIDDEN);
COMMENT           : '/*' .*? '*/'    -> channel(HIDDEN);
LINE_COMMENT      : '//' ~[\r\n]*    -> channel(HIDDEN);

// Identifiers

IDENTIFIER        : Letter LetterOrDigit*;

// Fragment rules

fragment ExponentPart
    : [eE] [+-]? Digits
    ;

fragment EscapeSequence
    : '\\' 'u005c'? [btnfrs"'\\]
    | '\\' 'u005c'? ([0-3]? [0-7])? [0-7]
    | '\\' 'u'+ HexDigit HexDigit HexDigit HexDigit
    ;

fragment HexDigits
    : HexDigit ((HexDigit | '_')* HexDigit)?
    ;

fragment HexDigit
    : [0-9a-fA-F]
    ;

fragment Digits
    : [0-9] ([0-9_]* [0-9])?
    ;

fragment LetterOrDigit
    : Letter
    | [0-9]
    ;

// Every code unit above U+007F is a letter but a high surrogate, which must pair with a
// low one. The byte-order mark at index 0 is the exception (see WS).
fragment Letter
    : [a-zA-Z$_]
    | ~[\u0000-\u007F\uD800-\uDBFF\uFEFF]
    | '\uFEFF' { _input->index() != 1 }?
    | [\uD800-\uDBFF] [\uDC00-\uDFFF]
    ;
