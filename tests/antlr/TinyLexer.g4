lexer grammar TinyLexer;

LPAREN : '(' ;
RPAREN : ')' ;
COMMA  : ',' ;
// The input is UTF-16 units: a character above U+FFFF arrives as a surrogate pair.
NAME   : Letter (Letter | [\p{Nd}])* ;
STRING : '"' ~["\n]* '"' ;
WS     : [ \t\r\n\uFEFF]+ -> channel(HIDDEN) ;

fragment Letter : [\p{L}_] | [\uD800-\uDBFF] [\uDC00-\uDFFF] ;
