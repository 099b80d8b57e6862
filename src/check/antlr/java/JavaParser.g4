// The Java parser. Rule order fixes the rule indexes and alternative order decides where
// input fits more than one reading: keep both as they are.
parser grammar JavaParser;

options {
    tokenVocab = JavaLexer;
    superClass = JavaParserBase;
}

@parser::header {
#include "JavaParserBase.h"
}

compilationUnit
    : packageDeclaration? (importDeclaration | ';')* (typeDeclaration | ';')* EOF
    | modularCompulationUnit EOF
    ;

modularCompulationUnit
    : importDeclaration* moduleDeclaration
    ;

packageDeclaration
    : annotation* 'package' qualifiedName ';'
    ;

importDeclaration
    : 'import' 'static'? qualifiedName ('.' '*')? ';'
    ;

typeDeclaration
    : classOrInterfaceModifier*
      (classDeclaration | enumDeclaration | interfaceDeclaration | annotationTypeDeclaration | recordDeclaration)
    ;

modifier
    : classOrInterfaceModifier
    | 'native'
    | 'synchronized'
    | 'transient'
    | 'volatile'
    ;

classOrInterfaceModifier
    : annotation
    | 'public'
    | 'protected'
    | 'private'
    | 'static'
    | 'abstract'
    | 'final'
    | 'strictfp'
    | 'sealed'
    | 'non-sealed'
    ;

variableModifier
    : 'final'
    | annotation
    ;

classDeclaration
    : 'class' identifier typeParameters? ('extends' typeType)? ('implements' typeList)? ('permits' typeList)?
      classBody
    ;

typeParameters
    : '<' typeParameter (',' typeParameter)* '>'
    ;

typeParameter
    : annotation* identifier ('extends' annotation* typeBound)?
    ;

typeBound
    : typeType ('&' typeType)*
    ;

enumDeclaration
    : 'enum' identifier ('implements' typeList)? '{' enumConstants? ','? enumBodyDeclarations? '}'
    ;

enumConstants
    : enumConstant (',' enumConstant)*
    ;

enumConstant
    : annotation* identifier arguments? classBody?
    ;

enumBodyDeclarations
    : ';' classBodyDeclaration*
    ;

interfaceDeclaration
    : 'interface' identifier typeParameters? ('extends' typeList)? ('permits' typeList)? interfaceBody
    ;

classBody
    : '{' classBodyDeclaration* '}'
    ;

interfaceBody
    : '{' interfaceBodyDeclaration* '}'
    ;

classBodyDeclaration
    : ';'
    | 'static'? block
    | modifier* memberDeclaration
    ;

memberDeclaration
    : recordDeclaration
    | methodDeclaration
    | genericMethodDeclaration
    | fieldDeclaration
    | constructorDeclaration
    | genericConstructorDeclaration
    | interfaceDeclaration
    | annotationTypeDeclaration
    | classDeclaration
    | enumDeclaration
    ;

methodDeclaration
    : typeTypeOrVoid identifier formalParameters ('[' ']')* ('throws' qualifiedNameList)? methodBody
    ;

methodBody
    : block
    | ';'
    ;

typeTypeOrVoid
    : typeType
    | 'void'
    ;

genericMethodDeclaration
    : typeParameters methodDeclaration
    ;

genericConstructorDeclaration
    : typeParameters constructorDeclaration
    ;

constructorDeclaration
    : identifier formalParameters ('throws' qualifiedNameList)? constructorBody=block
    ;

compactConstructorDeclaration
    : modifier* identifier constructorBody=block
    ;

fieldDeclaration
    : typeType variableDeclarators ';'
    ;

interfaceBodyDeclaration
    : modifier* interfaceMemberDeclaration
    | ';'
    ;

interfaceMemberDeclaration
    : recordDeclaration
    | constDeclaration
    | interfaceMethodDeclaration
    | genericInterfaceMethodDeclaration
    | interfaceDeclaration
    | annotationTypeDeclaration
    | classDeclaration
    | enumDeclaration
    ;

constDeclaration
    : typeType constantDeclarator (',' constantDeclarator)* ';'
    ;

constantDeclarator
    : identifier ('[' ']')* '=' variableInitializer
    ;

interfaceMethodDeclaration
    : interfaceMethodModifier* interfaceCommonBodyDeclaration
    ;

interfaceMethodModifier
    : annotation
    | 'public'
    | 'abstract'
    | 'default'
    | 'static'
    | 'strictfp'
    ;

genericInterfaceMethodDeclaration
    : interfaceMethodModifier* typeParameters interfaceCommonBodyDeclaration
    ;

interfaceCommonBodyDeclaration
    : annotation* typeTypeOrVoid identifier formalParameters ('[' ']')* ('throws' qualifiedNameList)? methodBody
    ;

variableDeclarators
    : variableDeclarator (',' variableDeclarator)*
    ;

variableDeclarator
    : variableDeclaratorId ('=' variableInitializer)?
    ;

variableDeclaratorId
    : identifier ('[' ']')*
    ;

variableInitializer
    : arrayInitializer
    | expression
    ;

arrayInitializer
    : '{' (variableInitializer (',' variableInitializer)* ','?)? '}'
    ;

// The first group is taken once: repeated, it read 'A B' as one type and never let
// 'o instanceof String s' bind a pattern.
classType
    : (packageName '.' annotation*)? typeIdentifier typeArguments? ('.' annotation* typeIdentifier typeArguments?)*
    ;

packageName
    : identifier ('.' identifier)*
    ;

typeArgument
    : typeType
    | annotation* '?' (('extends' | 'super') typeType)?
    ;

qualifiedNameList
    : qualifiedName (',' qualifiedName)*
    ;

formalParameters
    : '(' ((receiverParameter | formalParameter) (',' formalParameterList)*)? ')'
    ;

receiverParameter
    : typeType (identifier '.')* 'this'
    ;

formalParameterList
    : formalParameter (',' formalParameter)*
    ;

formalParameter
    : variableModifier* typeType (annotation* '...')? variableDeclaratorId
    ;

lambdaLVTIList
    : lambdaLVTIParameter (',' lambdaLVTIParameter)*
    ;

lambdaLVTIParameter
    : variableModifier* 'var' identifier
    ;

qualifiedName
    : identifier ('.' identifier)*
    ;

literal
    : integerLiteral
    | floatLiteral
    | CHAR_LITERAL
    | STRING_LITERAL
    | BOOL_LITERAL
    | 'null'
    | TEXT_BLOCK
    ;

integerLiteral
    : (DECIMAL_LITERAL | HEX_LITERAL | OCT_LITERAL | BINARY_LITERAL)
    ;

floatLiteral
    : (FLOAT_LITERAL | HEX_FLOAT_LITERAL)
    ;

// Not referenced; it keeps its place in the rule table.
altAnnotationQualifiedName
    : (identifier '.')* '@' identifier
    ;

annotation
    : '@' qualifiedName annotationFieldValues?
    ;

annotationFieldValues
    : '(' (annotationFieldValue (',' annotationFieldValue)*)? ')'
    ;

// The failure messages read as the reference grammar words them.
annotationFieldValue
    : { IsNotIdentifierAssign() }?<fail={"failed predicate: { this.IsNotIdentifierAssign() }?"}> annotationValue
    | identifier '=' annotationValue
    ;

annotationValue
    : expression
    | annotation
    | '{' (annotationValue (',' annotationValue)*)? ','? '}'
    ;

elementValue
    : expression
    | annotation
    | elementValueArrayInitializer
    ;

elementValueArrayInitializer
    : '{' (elementValue (',' elementValue)*)? ','? '}'
    ;

annotationTypeDeclaration
    : '@' 'interface' identifier annotationTypeBody
    ;

annotationTypeBody
    : '{' annotationTypeElementDeclaration* '}'
    ;

annotationTypeElementDeclaration
    : modifier* annotationTypeElementRest
    | ';'
    ;

annotationTypeElementRest
    : typeType annotationMethodOrConstantRest ';'
    | classDeclaration ';'?
    | interfaceDeclaration ';'?
    | enumDeclaration ';'?
    | annotationTypeDeclaration ';'?
    | recordDeclaration ';'?
    ;

annotationMethodOrConstantRest
    : annotationMethodRest
    | annotationConstantRest
    ;

annotationMethodRest
    : identifier '(' ')' defaultValue?
    ;

annotationConstantRest
    : variableDeclarators
    ;

defaultValue
    : 'default' elementValue
    ;

moduleDeclaration
    : annotation* 'open'? 'module' qualifiedName '{' moduleDirective* '}'
    ;

moduleDirective
    : 'requires' requiresModifier* qualifiedName ';'
    | 'exports' qualifiedName ('to' qualifiedName (',' qualifiedName)*)? ';'
    | 'opens' qualifiedName ('to' qualifiedName (',' qualifiedName)*)? ';'
    | 'uses' qualifiedName ';'
    | 'provides' qualifiedName 'with' qualifiedName (',' qualifiedName)* ';'
    ;

requiresModifier
    : ('static' | 'transitive')
    ;

recordDeclaration
    : 'record' identifier typeParameters? recordHeader ('implements' typeList)? recordBody
    ;

recordHeader
    : '(' recordComponentList? ')'
    ;

recordComponentList
    : recordComponent (',' recordComponent)*
      { DoLastRecordComponent() }?<fail={"failed predicate: { this.DoLastRecordComponent() }?"}>
    ;

recordComponent
    : annotation* typeType (annotation* '...')? identifier
    ;

recordBody
    : '{' (classBodyDeclaration | compactConstructorDeclaration)* '}'
    ;

block
    : '{' blockStatement* '}'
    ;

blockStatement
    : localVariableDeclaration ';'
    | localTypeDeclaration
    | statement
    ;

localVariableDeclaration
    : variableModifier* ('var' identifier '=' expression | typeType variableDeclarators)
    ;

identifier
    : ('exports' | 'module' | 'open' | 'opens' | 'permits' | 'provides' | 'record' | 'requires' | 'sealed'
      | 'to' | 'transitive' | 'uses' | 'var' | 'when' | 'with' | 'yield' | IDENTIFIER)
    ;

typeIdentifier
    : ('exports' | 'module' | 'open' | 'opens' | 'provides' | 'requires' | 'sealed' | 'to' | 'transitive'
      | 'uses' | 'with' | IDENTIFIER)
    ;

localTypeDeclaration
    : classOrInterfaceModifier* (classDeclaration | interfaceDeclaration | recordDeclaration | enumDeclaration)
    ;

statement
    : blockLabel=block
    | 'assert' expression (':' expression)? ';'
    | 'if' '(' expression ')' statement ('else' statement)?
    | 'for' '(' forControl ')' statement
    | 'while' '(' expression ')' statement
    | 'do' statement 'while' '(' expression ')' ';'
    | 'try' block (catchClause+ finallyBlock? | finallyBlock)
    | 'try' resourceSpecification block catchClause* finallyBlock?
    | 'switch' '(' expression ')' '{' switchBlockStatementGroup* switchLabel* '}'
    | 'synchronized' '(' expression ')' block
    | 'return' expression? ';'
    | 'throw' expression ';'
    | 'break' identifier? ';'
    | 'continue' identifier? ';'
    | 'yield' expression ';'
    | ';'
    | statementExpression=expression ';'
    | switchExpression ';'?
    | identifierLabel=identifier ':' statement
    ;

catchClause
    : 'catch' '(' variableModifier* catchType identifier ')' block
    ;

catchType
    : qualifiedName ('|' qualifiedName)*
    ;

finallyBlock
    : 'finally' block
    ;

resourceSpecification
    : '(' resources ';'? ')'
    ;

resources
    : resource (';' resource)*
    ;

resource
    : variableModifier* (classOrInterfaceType variableDeclaratorId | 'var' identifier) '=' expression
    | qualifiedName
    ;

switchBlockStatementGroup
    : (switchLabel ':')+ blockStatement+
    ;

switchLabel
    : 'case' (constantExpression=expression | enumConstantName=IDENTIFIER | typeType varName=identifier)
    | 'default'
    ;

forControl
    : enhancedForControl
    | forInit? ';' expression? ';' forUpdate=expressionList?
    ;

forInit
    : localVariableDeclaration
    | expressionList
    ;

enhancedForControl
    : variableModifier* (typeType | 'var') variableDeclaratorId ':' expression
    ;

expressionList
    : expression (',' expression)*
    ;

methodCall
    : (identifier | 'this' | 'super') arguments
    ;

expression
    : primary                                                       #PrimaryExpression
    | expression '[' expression ']'                                 #SquareBracketExpression
    | expression bop='.'
      ( identifier
      | methodCall
      | 'this'
      | 'new' nonWildcardTypeArguments? innerCreator
      | 'super' superSuffix
      | explicitGenericInvocation
      )                                                             #MemberReferenceExpression
    | methodCall                                                    #MethodCallExpression
    | expression '::' typeArguments? identifier                     #MethodReferenceExpression
    | typeType '::' (typeArguments? identifier | 'new')             #MethodReferenceExpression
    | classType '::' typeArguments? 'new'                           #MethodReferenceExpression
    | switchExpression                                              #ExpressionSwitch
    | expression postfix=('++' | '--')                              #PostIncrementDecrementOperatorExpression
    | prefix=('+' | '-' | '++' | '--' | '~' | '!') expression       #UnaryOperatorExpression
    | '(' annotation* typeType ('&' typeType)* ')' expression       #CastExpression
    | 'new' creator                                                 #ObjectCreationExpression
    | expression bop=('*' | '/' | '%') expression                   #BinaryOperatorExpression
    | expression bop=('+' | '-') expression                         #BinaryOperatorExpression
    | expression ('<' '<' | '>' '>' '>' | '>' '>') expression       #BinaryOperatorExpression
    | expression bop=('<=' | '>=' | '>' | '<') expression           #BinaryOperatorExpression
    | expression bop='instanceof' (typeType | pattern)              #InstanceOfOperatorExpression
    | expression bop=('==' | '!=') expression                       #BinaryOperatorExpression
    | expression bop='&' expression                                 #BinaryOperatorExpression
    | expression bop='^' expression                                 #BinaryOperatorExpression
    | expression bop='|' expression                                 #BinaryOperatorExpression
    | expression bop='&&' expression                                #BinaryOperatorExpression
    | expression bop='||' expression                                #BinaryOperatorExpression
    | <assoc=right> expression bop='?' expression ':' expression    #TernaryExpression
    | <assoc=right> expression
      bop=('=' | '+=' | '-=' | '*=' | '/=' | '&=' | '|=' | '^=' | '%=' | '<<=' | '>>=' | '>>>=')
      expression                                                    #BinaryOperatorExpression
    | lambdaExpression                                              #ExpressionLambda
    ;

pattern
    : variableModifier* typeType annotation* variableDeclarators
    | typeType '(' componentPatternList? ')'
    ;

componentPatternList
    : componentPattern (',' componentPattern)*
    ;

componentPattern
    : pattern
    | variableModifier* 'var' identifier
    ;

lambdaExpression
    : lambdaParameters '->' lambdaBody
    ;

lambdaParameters
    : identifier
    | '(' formalParameterList? ')'
    | '(' identifier (',' identifier)* ')'
    | '(' lambdaLVTIList? ')'
    ;

lambdaBody
    : expression
    | block
    ;

primary
    : '(' expression ')'
    | 'this'
    | 'super'
    | literal
    | identifier
    | typeTypeOrVoid '.' 'class'
    | nonWildcardTypeArguments (explicitGenericInvocationSuffix | 'this' arguments)
    ;

switchExpression
    : 'switch' '(' expression ')' '{' switchLabeledRule* '}'
    ;

switchLabeledRule
    : 'case' (expressionList | 'null' (',' 'default')? | casePattern (',' casePattern)* guard?) (':' | '->')
      switchRuleOutcome
    | 'default' (':' | '->') switchRuleOutcome
    ;

guard
    : 'when' expression
    ;

casePattern
    : pattern
    ;

switchRuleOutcome
    : block
    | blockStatement*
    ;

classOrInterfaceType
    : classType
    ;

creator
    : nonWildcardTypeArguments? createdName classCreatorRest
    | createdName arrayCreatorRest
    ;

createdName
    : identifier typeArgumentsOrDiamond? ('.' identifier typeArgumentsOrDiamond?)*
    | primitiveType
    ;

innerCreator
    : identifier nonWildcardTypeArgumentsOrDiamond? classCreatorRest
    ;

arrayCreatorRest
    : ('[' ']')+ arrayInitializer
    | ('[' expression ']')+ ('[' ']')*
    ;

classCreatorRest
    : arguments classBody?
    ;

explicitGenericInvocation
    : nonWildcardTypeArguments explicitGenericInvocationSuffix
    ;

typeArgumentsOrDiamond
    : '<' '>'
    | typeArguments
    ;

nonWildcardTypeArgumentsOrDiamond
    : '<' '>'
    | nonWildcardTypeArguments
    ;

nonWildcardTypeArguments
    : '<' typeList '>'
    ;

typeList
    : typeType (',' typeType)*
    ;

typeType
    : annotation* (classOrInterfaceType | primitiveType) (annotation* '[' ']')*
    ;

primitiveType
    : ('boolean' | 'byte' | 'char' | 'double' | 'float' | 'int' | 'long' | 'short')
    ;

typeArguments
    : '<' typeArgument (',' typeArgument)* '>'
    ;

superSuffix
    : arguments
    | '.' typeArguments? identifier arguments?
    ;

explicitGenericInvocationSuffix
    : 'super' superSuffix
    | identifier arguments
    ;

arguments
    : '(' expressionList? ')'
    ;
