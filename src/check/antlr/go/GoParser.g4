parser grammar GoParser;

options {
    tokenVocab = GoLexer;
    superClass = GoParserBase;
}

@header {
#include "check/antlr/go/GoParserBase.h"
}

// The order of the rules fixes their indexes, and the order of the alternatives decides
// between alternatives that match the same input: both are relied on. Each predicate
// carries its failure text in the "{...}?" form that the parse warnings print.

sourceFile
    : packageClause eos (importDecl eos)* ((functionDecl | methodDecl | declaration) eos)* EOF
    ;

packageClause
    : 'package' packageName {myreset();}
    ;

packageName
    : identifier
    ;

identifier
    : IDENTIFIER
    ;

importDecl
    : 'import' (importSpec | '(' (importSpec eos)* ')')
    ;

importSpec
    : ('.' | packageName)? importPath {addImportSpec();}
    ;

importPath
    : string_
    ;

declaration
    : constDecl
    | typeDecl
    | varDecl
    ;

constDecl
    : 'const' (constSpec | '(' (constSpec eos)* ')')
    ;

constSpec
    : identifierList (type_? '=' expressionList)?
    ;

identifierList
    : IDENTIFIER (',' IDENTIFIER)*
    ;

expressionList
    : expression (',' expression)*
    ;

typeDecl
    : 'type' (typeSpec | '(' (typeSpec eos)* ')')
    ;

typeSpec
    : aliasDecl
    | typeDef
    ;

aliasDecl
    : IDENTIFIER typeParameters? '=' type_
    ;

typeDef
    : IDENTIFIER typeParameters? type_
    ;

typeParameters
    : '[' typeParameterDecl (',' typeParameterDecl)* ','? ']'
    ;

typeParameterDecl
    : identifierList typeElement
    ;

typeElement
    : typeTerm ('|' typeTerm)*
    ;

typeTerm
    : '~'? type_
    ;

functionDecl
    : 'func' IDENTIFIER typeParameters? signature block?
    ;

methodDecl
    : 'func' receiver IDENTIFIER signature block?
    ;

receiver
    : parameters
    ;

varDecl
    : 'var' (varSpec | '(' (varSpec eos)* ')')
    ;

varSpec
    : identifierList (type_ ('=' expressionList)? | '=' expressionList)
    // nil is a predeclared name, not a keyword: it can be declared again (`var nil Type`).
    | 'nil' (type_ ('=' expressionList)? | '=' expressionList)
    ;

block
    : '{' statementList '}'
    ;

statementList
    : ((';' | EOS)? statement eos)*
    ;

statement
    : declaration
    | labeledStmt
    | simpleStmt
    | goStmt
    | returnStmt
    | breakStmt
    | continueStmt
    | gotoStmt
    | fallthroughStmt
    | block
    | ifStmt
    | switchStmt
    | selectStmt
    | forStmt
    | deferStmt
    ;

simpleStmt
    : sendStmt
    | incDecStmt
    | assignment
    | expressionStmt
    | shortVarDecl
    ;

expressionStmt
    : expression
    ;

sendStmt
    : channel=expression '<-' expression
    ;

incDecStmt
    : expression ('++' | '--')
    ;

assignment
    : expressionList assign_op expressionList
    ;

assign_op
    : ('|' | '/' | '%' | '<<' | '>>' | '&^' | '+' | '-' | '^' | '*' | '&')? '='
    ;

shortVarDecl
    : identifierList ':=' expressionList
    ;

labeledStmt
    : IDENTIFIER ':' statement?
    ;

returnStmt
    : 'return' expressionList?
    ;

breakStmt
    : 'break' IDENTIFIER?
    ;

continueStmt
    : 'continue' IDENTIFIER?
    ;

gotoStmt
    : 'goto' IDENTIFIER
    ;

fallthroughStmt
    : 'fallthrough'
    ;

deferStmt
    : 'defer' expression
    ;

ifStmt
    : 'if' (expression | (';' | EOS) expression | simpleStmt (';' | EOS) expression) block ('else' (ifStmt | block))?
    ;

switchStmt
    : exprSwitchStmt
    | typeSwitchStmt
    ;

exprSwitchStmt
    : 'switch' (expression? | simpleStmt? eos expression?) '{' exprCaseClause* '}'
    ;

exprCaseClause
    : exprSwitchCase ':' statementList
    ;

exprSwitchCase
    : 'case' expressionList
    | 'default'
    ;

typeSwitchStmt
    : 'switch' (typeSwitchGuard | eos typeSwitchGuard | simpleStmt eos typeSwitchGuard) '{' typeCaseClause* '}'
    ;

typeSwitchGuard
    : (IDENTIFIER ':=')? primaryExpr '.' '(' 'type' ')'
    ;

typeCaseClause
    : typeSwitchCase ':' statementList
    ;

typeSwitchCase
    : 'case' typeList
    | 'default'
    ;

typeList
    : (type_ | 'nil') (',' (type_ | 'nil'))*
    ;

selectStmt
    : 'select' '{' commClause* '}'
    ;

commClause
    : commCase ':' statementList
    ;

commCase
    : 'case' (sendStmt | recvStmt)
    | 'default'
    ;

recvStmt
    : (expressionList '=' | identifierList ':=')? recvExpr=expression
    ;

forStmt
    : 'for' (condition | forClause | rangeClause)? block
    ;

condition
    : expression
    ;

forClause
    : initStmt=simpleStmt? eos expression? eos postStmt=simpleStmt?
    ;

rangeClause
    : (expressionList '=' | identifierList ':=')? 'range' expression
    ;

goStmt
    : 'go' expression
    ;

type_
    : typeName typeArgs?
    | typeLit
    | '(' type_ ')'
    ;

typeArgs
    : '[' typeList ','? ']'
    ;

typeName
    : qualifiedIdent
    | IDENTIFIER
    ;

typeLit
    : arrayType
    | structType
    | pointerType
    | functionType
    | interfaceType
    | sliceType
    | mapType
    | channelType
    ;

arrayType
    : '[' arrayLength ']' elementType
    ;

arrayLength
    : expression
    ;

elementType
    : type_
    ;

pointerType
    : '*' type_
    ;

interfaceType
    : 'interface' '{' ((methodSpec | typeElement) eos)* '}'
    ;

sliceType
    : '[' ']' elementType
    ;

mapType
    : 'map' '[' type_ ']' elementType
    ;

channelType
    : ( {isNotReceive()}?<fail={"failed predicate: {this.isNotReceive()}?"}> 'chan'
      | 'chan' '<-'
      | '<-' 'chan'
      ) elementType
    ;

methodSpec
    : IDENTIFIER parameters result
    | IDENTIFIER parameters
    ;

functionType
    : 'func' signature
    ;

signature
    : parameters result?
    ;

result
    : parameters
    | type_
    ;

parameters
    : '(' (parameterDecl (',' parameterDecl)* ','?)? ')'
    ;

parameterDecl
    : identifierList? '...'? type_
    ;

expression
    : primaryExpr
    | unary_op=('!' | '+' | '-' | '^' | '*' | '&' | '<-') expression
    | expression mul_op=('/' | '%' | '<<' | '>>' | '&^' | '*' | '&') expression
    | expression add_op=('|' | '+' | '-' | '^') expression
    | expression rel_op=('==' | '!=' | '<' | '<=' | '>' | '>=') expression
    | expression '&&' expression
    | expression '||' expression
    ;

primaryExpr
    : ( {isOperand()}?<fail={"failed predicate: {this.isOperand()}?"}> operand
      | {isConversion()}?<fail={"failed predicate: {this.isConversion()}?"}> conversion
      | {isMethodExpr()}?<fail={"failed predicate: {this.isMethodExpr()}?"}> methodExpr
      ) ('.' IDENTIFIER | index | slice_ | typeAssertion | arguments)*
    ;

conversion
    : type_ '(' expression ','? ')'
    ;

operand
    : literal
    | operandName typeArgs?
    | '(' expression ')'
    ;

literal
    : basicLit
    | compositeLit
    | functionLit
    ;

basicLit
    : 'nil'
    | integer
    | string_
    | FLOAT_LIT
    ;

integer
    : DECIMAL_LIT
    | BINARY_LIT
    | OCTAL_LIT
    | HEX_LIT
    | IMAGINARY_LIT
    | RUNE_LIT
    ;

operandName
    : IDENTIFIER
    | qualifiedIdent
    ;

qualifiedIdent
    : IDENTIFIER '.' IDENTIFIER
    ;

compositeLit
    : literalType literalValue
    ;

literalType
    : structType
    | arrayType
    | '[' '...' ']' elementType
    | sliceType
    | mapType
    | typeName typeArgs?
    ;

literalValue
    : '{' (elementList ','?)? '}'
    ;

elementList
    : keyedElement (',' keyedElement)*
    ;

keyedElement
    : (key ':')? element
    ;

key
    : expression
    | literalValue
    ;

element
    : expression
    | literalValue
    ;

structType
    : 'struct' '{' (fieldDecl eos)* '}'
    ;

fieldDecl
    : (identifierList type_ | embeddedField) tag=string_?
    ;

string_
    : RAW_STRING_LIT
    | INTERPRETED_STRING_LIT
    ;

embeddedField
    : '*'? typeName typeArgs?
    ;

functionLit
    : 'func' signature block
    ;

index
    : '[' expression ']'
    ;

slice_
    : '[' (expression? ':' expression? | expression? ':' expression ':' expression) ']'
    ;

typeAssertion
    : '.' '(' type_ ')'
    ;

arguments
    : '('
      ( ( {isTypeArgument()}?<fail={"failed predicate: {this.isTypeArgument()}?"}> type_ (',' expressionList)?
        | {isExpressionArgument()}?<fail={"failed predicate: {this.isExpressionArgument()}?"}> expressionList
        ) '...'? ','?
      )?
      ')'
    ;

methodExpr
    : type_ '.' IDENTIFIER
    ;

eos
    : ';'
    | EOS
    | {closingBracket()}?<fail={"failed predicate: {this.closingBracket()}?"}>
    ;
