parser grammar JavaScriptParser;

options {
    tokenVocab = JavaScriptLexer;
    superClass = JavaScriptBaseParser;
}

// Token types the lexer never makes: the base parser gives them to words whose
// neighbours decide what they are before the parse starts (see prepareTokens).
tokens { ContextualName, FieldName }

@header {
#include "check/antlr/javascript/JavaScriptBaseParser.h"
}

// The order of the rules fixes their indexes, and the order of the alternatives
// decides between alternatives that match the same input: both are relied on.
// Later constructs come as alternatives, optional parts and tokens of a set that no input
// read before takes, so that such input keeps its tree.
// Each hand-written predicate carries its failure text in the "{...}?" form that
// the parse warnings print.

program
    : {prepareTokens();} HashBangLine? sourceElements? EOF
    ;

sourceElement
    : statement
    ;

statement
    : block
    | variableStatement
    | importStatement
    | exportStatement
    | emptyStatement
    | classDeclaration
    | expressionStatement
    | ifStatement
    | iterationStatement
    | continueStatement
    | breakStatement
    | returnStatement
    | yieldStatement
    | withStatement
    | labelledStatement
    | switchStatement
    | throwStatement
    | tryStatement
    | debuggerStatement
    | functionDeclaration
    ;

block
    : '{' statementList? '}'
    ;

statementList
    : statement+
    ;

importStatement
    : Import importFromBlock
    ;

importFromBlock
    : importDefault? (importNamespace | moduleItems) importFrom eos
    | aliasName importFrom eos
    | StringLiteral (With objectLiteral)? eos
    ;

moduleItems
    : '{' (aliasName ',')* (aliasName ','?)? '}'
    ;

importDefault
    : aliasName ','
    ;

importNamespace
    : '*' (As identifierName)?
    ;

// 'with' and an object give the import's attributes.
importFrom
    : From StringLiteral (With objectLiteral)?
    ;

aliasName
    : identifierName (As identifierName)?
    ;

exportStatement
    : Export (exportFromBlock | declaration) eos    # ExportDeclaration
    | Export Default singleExpression eos           # ExportDefaultDeclaration
    ;

exportFromBlock
    : importNamespace importFrom eos
    | moduleItems importFrom? eos
    ;

declaration
    : variableStatement
    | classDeclaration
    | functionDeclaration
    ;

variableStatement
    : varModifier variableDeclarationList eos
    ;

variableDeclarationList
    : variableDeclaration (',' variableDeclaration)*
    ;

variableDeclaration
    : assignable ('=' singleExpression)?
    ;

emptyStatement
    : SemiColon
    ;

expressionStatement
    : {notOpenBraceAndNotFunction()}?<fail={"failed predicate: {this.notOpenBraceAndNotFunction()}?"}> expressionSequence eos
    ;

ifStatement
    : If '(' expressionSequence ')' statement (Else statement)?
    ;

iterationStatement
    : Do statement While '(' expressionSequence ')' eos                                                                  # DoStatement
    | While '(' expressionSequence ')' statement                                                                         # WhileStatement
    | For '(' (expressionSequence | varModifier variableDeclarationList)? ';' expressionSequence? ';' expressionSequence? ')' statement   # ForStatement
    | For '(' (singleExpression | varModifier variableDeclarationList) In expressionSequence ')' statement               # ForInStatement
    | For Await? '(' (singleExpression | varModifier variableDeclarationList) Identifier {p("of")}?<fail={"failed predicate: {this.p(\"of\")}?"}> expressionSequence ')' statement  # ForOfStatement
    ;

varModifier
    : Var
    | Let
    | Const
    ;

continueStatement
    : Continue ({notLineTerminator()}?<fail={"failed predicate: {this.notLineTerminator()}?"}> Identifier)? eos
    ;

breakStatement
    : Break ({notLineTerminator()}?<fail={"failed predicate: {this.notLineTerminator()}?"}> Identifier)? eos
    ;

returnStatement
    : Return ({notLineTerminator()}?<fail={"failed predicate: {this.notLineTerminator()}?"}> expressionSequence)? eos
    ;

yieldStatement
    : Yield ({notLineTerminator()}?<fail={"failed predicate: {this.notLineTerminator()}?"}> '*'? expressionSequence)? eos
    ;

withStatement
    : With '(' expressionSequence ')' statement
    ;

switchStatement
    : Switch '(' expressionSequence ')' caseBlock
    ;

caseBlock
    : '{' caseClauses? (defaultClause caseClauses?)? '}'
    ;

caseClauses
    : caseClause+
    ;

caseClause
    : Case expressionSequence ':' statementList?
    ;

defaultClause
    : Default ':' statementList?
    ;

labelledStatement
    : Identifier ':' statement
    ;

throwStatement
    : Throw {notLineTerminator()}?<fail={"failed predicate: {this.notLineTerminator()}?"}> expressionSequence eos
    ;

tryStatement
    : Try block (catchProduction finallyProduction? | finallyProduction)
    ;

catchProduction
    : Catch ('(' assignable? ')')? block
    ;

finallyProduction
    : Finally block
    ;

debuggerStatement
    : Debugger eos
    ;

functionDeclaration
    : Async? Function '*'? Identifier '(' formalParameterList? ')' '{' functionBody '}'
    ;

classDeclaration
    : Class Identifier classTail
    ;

classTail
    : (Extends singleExpression)? '{' classElement* '}'
    ;

// Fields and static blocks. A private field without an initialiser (the first
// alternative) may end where a statement ends, a line break included; it stands first to
// win over the getter shape ('#' Identifier propertyName '(' ...) that a method on the
// next line gives the older alternatives, and its test holds only where none of them can
// read the element. A public one named by a plain word that ends without ';' is not read
// by an alternative of its own: a method after 'get', 'static' or 'async' would read as a
// field and a method up to the end of its body, and prediction would look that far for
// every such method. The base parser marks such a name as FieldName from the tokens
// around it instead, and only the last alternative reads that type. 'static' before a
// field widens the older field alternative.
classElement
    : {fieldWithoutInitializer()}?<fail={"failed predicate: {this.fieldWithoutInitializer()}?"}> (Static | Identifier)? '#' Identifier SemiColon?
    | (Static | {n("static")}?<fail={"failed predicate: {this.n(\"static\")}?"}> Identifier | Async)* methodDefinition
    | emptyStatement
    | (Static | {n("static")}?<fail={"failed predicate: {this.n(\"static\")}?"}> Identifier)? '#'? propertyName '=' singleExpression
    | (Static | {n("static")}?<fail={"failed predicate: {this.n(\"static\")}?"}> Identifier)? Identifier SemiColon
    | (Static | {n("static")}?<fail={"failed predicate: {this.n(\"static\")}?"}> Identifier) block
    // A field without an initialiser named otherwise than by a plain word, ended as a
    // statement ends (no older alternative reads such a name before anything but '=' or
    // '('), or named by a plain word that a line break or '}' ends, marked before the parse.
    | (Static | {n("static")}?<fail={"failed predicate: {this.n(\"static\")}?"}> Identifier)? ((ContextualName | StringLiteral | numericLiteral | '[' singleExpression ']') eos | FieldName)
    ;

methodDefinition
    : '*'? '#'? propertyName '(' formalParameterList? ')' '{' functionBody '}'
    | '*'? '#'? getter '(' ')' '{' functionBody '}'
    | '*'? '#'? setter '(' formalParameterList? ')' '{' functionBody '}'
    ;

// A comma may end the parameters, unless the last is a rest parameter.
formalParameterList
    : formalParameterArg (',' formalParameterArg)* (',' lastFormalParameterArg | ',')?
    | lastFormalParameterArg
    ;

formalParameterArg
    : assignable ('=' singleExpression)?
    ;

lastFormalParameterArg
    : Ellipsis singleExpression
    ;

functionBody
    : sourceElements?
    ;

sourceElements
    : sourceElement+
    ;

arrayLiteral
    : '[' elementList ']'
    ;

elementList
    : ','* arrayElement? (','+ arrayElement)* ','*
    ;

arrayElement
    : Ellipsis? singleExpression
    ;

objectLiteral
    : '{' (propertyAssignment (',' propertyAssignment)*)? ','? '}'
    ;

propertyAssignment
    : propertyName ':' singleExpression                                         # PropertyExpressionAssignment
    | '[' singleExpression ']' ':' singleExpression                             # ComputedPropertyExpressionAssignment
    | Async? '*'? propertyName '(' formalParameterList? ')' '{' functionBody '}' # FunctionProperty
    | getter '(' ')' '{' functionBody '}'                                       # PropertyGetter
    | setter '(' formalParameterArg ')' '{' functionBody '}'                    # PropertySetter
    | Ellipsis? singleExpression                                                # PropertyShorthand
    ;

propertyName
    : identifierName
    | StringLiteral
    | numericLiteral
    | '[' singleExpression ']'
    ;

arguments
    : '(' (argument (',' argument)* ','?)? ')'
    ;

argument
    : Ellipsis? (singleExpression | Identifier)
    ;

expressionSequence
    : singleExpression (',' singleExpression)*
    ;

singleExpression
    : anoymousFunction                                                          # FunctionExpression
    | Class Identifier? classTail                                               # ClassExpression
    | singleExpression '[' expressionSequence ']'                               # MemberIndexExpression
    | singleExpression '?'? '.' '#'? identifierName                             # MemberDotExpression
    | singleExpression arguments                                                # ArgumentsExpression
    | New singleExpression arguments?                                           # NewExpression
    | (New | Import) '.' Identifier                                             # MetaExpression
    | singleExpression {notLineTerminator()}?<fail={"failed predicate: {this.notLineTerminator()}?"}> '++'  # PostIncrementExpression
    | singleExpression {notLineTerminator()}?<fail={"failed predicate: {this.notLineTerminator()}?"}> '--'  # PostDecreaseExpression
    | Delete singleExpression                                                   # DeleteExpression
    | Void singleExpression                                                     # VoidExpression
    | Typeof singleExpression                                                   # TypeofExpression
    | '++' singleExpression                                                     # PreIncrementExpression
    | '--' singleExpression                                                     # PreDecreaseExpression
    | '+' singleExpression                                                      # UnaryPlusExpression
    | '-' singleExpression                                                      # UnaryMinusExpression
    | '~' singleExpression                                                      # BitNotExpression
    | '!' singleExpression                                                      # NotExpression
    | Await singleExpression                                                    # AwaitExpression
    | <assoc=right> singleExpression '**' singleExpression                      # PowerExpression
    | singleExpression ('*' | '/' | '%') singleExpression                       # MultiplicativeExpression
    | singleExpression ('+' | '-') singleExpression                             # AdditiveExpression
    | singleExpression '??' singleExpression                                    # CoalesceExpression
    | singleExpression ('<<' | '>>' | '>>>') singleExpression                   # BitShiftExpression
    | singleExpression ('<' | '>' | '<=' | '>=') singleExpression               # RelationalExpression
    | singleExpression Instanceof singleExpression                              # InstanceofExpression
    | singleExpression In singleExpression                                      # InExpression
    | singleExpression ('==' | '!=' | '===' | '!==') singleExpression           # EqualityExpression
    | singleExpression '&' singleExpression                                     # BitAndExpression
    | singleExpression '^' singleExpression                                     # BitXOrExpression
    | singleExpression '|' singleExpression                                     # BitOrExpression
    | singleExpression '&&' singleExpression                                    # LogicalAndExpression
    | singleExpression '||' singleExpression                                    # LogicalOrExpression
    | singleExpression '?' singleExpression ':' singleExpression                # TernaryExpression
    | <assoc=right> singleExpression '=' singleExpression                       # AssignmentExpression
    | <assoc=right> singleExpression assignmentOperator singleExpression        # AssignmentOperatorExpression
    | Import '(' singleExpression (',' singleExpression)? ','? ')'              # ImportExpression
    | singleExpression TemplateStringLiteral                                    # TemplateStringExpression
    | yieldStatement                                                            # YieldExpression
    | This                                                                      # ThisExpression
    // 'as' and 'from' are words only where a module is imported or exported.
    | (Identifier | As | From | ContextualName)                                 # IdentifierExpression
    | Super                                                                     # SuperExpression
    | literal                                                                   # LiteralExpression
    | arrayLiteral                                                              # ArrayLiteralExpression
    | objectLiteral                                                             # ObjectLiteralExpression
    | '(' expressionSequence ')'                                                # ParenthesizedExpression
    // A private name stands alone only before 'in'.
    | '#' Identifier                                                            # PrivateNameExpression
    ;

assignable
    : (Identifier | As | From | ContextualName)
    | arrayLiteral
    | objectLiteral
    ;

anoymousFunction
    : functionDeclaration                                                       # FunctionDecl
    | Async? Function '*'? '(' formalParameterList? ')' '{' functionBody '}'    # AnoymousFunctionDecl
    | Async? arrowFunctionParameters '=>' arrowFunctionBody                     # ArrowFunction
    ;

arrowFunctionParameters
    : (Identifier | ContextualName)
    | '(' formalParameterList? ')'
    ;

arrowFunctionBody
    : singleExpression
    | '{' functionBody '}'
    ;

assignmentOperator
    : '*='
    | '/='
    | '%='
    | '+='
    | '-='
    | '<<='
    | '>>='
    | '>>>='
    | '&='
    | '^='
    | '|='
    | '**='
    | '??='
    | '&&='
    | '||='
    ;

literal
    : NullLiteral
    | BooleanLiteral
    | StringLiteral
    | TemplateStringLiteral
    | RegularExpressionLiteral
    | numericLiteral
    | bigintLiteral
    ;

numericLiteral
    : DecimalLiteral
    | HexIntegerLiteral
    | OctalIntegerLiteral
    | OctalIntegerLiteral2
    | BinaryIntegerLiteral
    ;

bigintLiteral
    : BigDecimalIntegerLiteral
    | BigHexIntegerLiteral
    | BigOctalIntegerLiteral
    | BigBinaryIntegerLiteral
    ;

identifierName
    : Identifier
    | reservedWord
    ;

reservedWord
    : keyword
    | NullLiteral
    | BooleanLiteral
    ;

keyword
    : Break
    | Do
    | Instanceof
    | Typeof
    | Case
    | Else
    | New
    | Var
    | Catch
    | Finally
    | Return
    | Void
    | Continue
    | For
    | Switch
    | While
    | Debugger
    | Function
    | This
    | With
    | Default
    | If
    | Throw
    | Delete
    | In
    | Try
    | As
    | From
    | Class
    | Enum
    | Extends
    | Super
    | Const
    | Export
    | Import
    | Async
    | Await
    | Implements
    | Let
    | Private
    | Public
    | Interface
    | Package
    | Protected
    | Static
    | Yield
    | ContextualName
    ;

// '#' makes a private accessor.
getter
    : Identifier {p("get")}?<fail={"failed predicate: {this.p(\"get\")}?"}> '#'? propertyName
    ;

setter
    : Identifier {p("set")}?<fail={"failed predicate: {this.p(\"set\")}?"}> '#'? propertyName
    ;

// A yield read as an expression ends with an eos of its own, which takes the ';' of the
// statement around it: that statement then ends right after the ';' (lineTerminatorAhead
// holds there; an alternative of its own would cost every prediction that ends a statement).
eos
    : SemiColon
    | EOF
    | {lineTerminatorAhead()}?<fail={"failed predicate: {this.lineTerminatorAhead()}?"}>
    | {closeBrace()}?<fail={"failed predicate: {this.closeBrace()}?"}>
    ;
