parser grammar Python3Parser;

options {
    tokenVocab = Python3Lexer;
    superClass = Python3ParserBase;
}

@header {
#include "check/antlr/python/Python3ParserBase.h"
}

// The order of the rules fixes their indexes (classdef and encoding_decl stand where
// their indexes put them), and the order of the alternatives decides between
// alternatives that fit the same tokens: both are relied on. What the grammar came to read
// later (the syntax of Python 3.8 to 3.14) is added without moving either: new rules stand
// at the end, and a new alternative or optional part only takes tokens that no earlier
// alternative could, or loses to it where both fit, so every input read before gives the
// same tree.

single_input
    : NEWLINE
    | simple_stmts
    | compound_stmt NEWLINE
    ;

file_input
    : (NEWLINE | stmt)* EOF
    ;

eval_input
    : testlist NEWLINE* EOF
    ;

// Any expression since 3.9; where the first alternative fits as well, it wins.
decorator
    : AT dotted_name (OPEN_PAREN arglist? CLOSE_PAREN)? NEWLINE
    | AT test NEWLINE
    ;

decorators
    : decorator+
    ;

decorated
    : decorators (classdef | funcdef | async_funcdef)
    ;

async_funcdef
    : ASYNC funcdef
    ;

funcdef
    : DEF name type_params? parameters (ARROW test)? COLON block
    ;

parameters
    : OPEN_PAREN typedargslist? CLOSE_PAREN
    ;

// DIV is the positional-only marker; where it may stand is not checked.
typedargslist
    : ( tfpdef (ASSIGN test)? (COMMA (tfpdef (ASSIGN test)? | DIV))*
        ( COMMA ( STAR tfpdef? (COMMA tfpdef (ASSIGN test)?)* (COMMA (POWER tfpdef COMMA?)?)?
                | POWER tfpdef COMMA?
                )?
        )?
      | STAR tfpdef? (COMMA tfpdef (ASSIGN test)?)* (COMMA (POWER tfpdef COMMA?)?)?
      | POWER tfpdef COMMA?
      )
    ;

// A starred annotation belongs to *args (3.11); it is not checked to stand there.
tfpdef
    : name (COLON (test | star_expr))?
    ;

varargslist
    : ( vfpdef (ASSIGN test)? (COMMA (vfpdef (ASSIGN test)? | DIV))*
        ( COMMA ( STAR vfpdef? (COMMA vfpdef (ASSIGN test)?)* (COMMA (POWER vfpdef COMMA?)?)?
                | POWER vfpdef COMMA?
                )?
        )?
      | STAR vfpdef? (COMMA vfpdef (ASSIGN test)?)* (COMMA (POWER vfpdef COMMA?)?)?
      | POWER vfpdef COMMA?
      )
    ;

vfpdef
    : name
    ;

stmt
    : simple_stmts
    | compound_stmt
    ;

simple_stmts
    : simple_stmt (SEMI_COLON simple_stmt)* SEMI_COLON? NEWLINE
    ;

simple_stmt
    : ( expr_stmt
      | del_stmt
      | pass_stmt
      | flow_stmt
      | import_stmt
      | global_stmt
      | nonlocal_stmt
      | assert_stmt
      )
    ;

expr_stmt
    : testlist_star_expr
      ( annassign
      | augassign (yield_expr | testlist)
      | (ASSIGN (yield_expr | testlist_star_expr))*
      | type_alias
      )
    ;

// The value may be a tuple, starred items among it, or a yield expression (3.8).
annassign
    : COLON test (ASSIGN ((test | star_expr) (COMMA (test | star_expr))* COMMA? | yield_expr))?
    ;

testlist_star_expr
    : (test | star_expr) (COMMA (test | star_expr))* COMMA?
    ;

augassign
    : ADD_ASSIGN
    | SUB_ASSIGN
    | MULT_ASSIGN
    | AT_ASSIGN
    | DIV_ASSIGN
    | MOD_ASSIGN
    | AND_ASSIGN
    | OR_ASSIGN
    | XOR_ASSIGN
    | LEFT_SHIFT_ASSIGN
    | RIGHT_SHIFT_ASSIGN
    | POWER_ASSIGN
    | IDIV_ASSIGN
    ;

del_stmt
    : DEL exprlist
    ;

pass_stmt
    : PASS
    ;

flow_stmt
    : break_stmt
    | continue_stmt
    | return_stmt
    | raise_stmt
    | yield_stmt
    ;

break_stmt
    : BREAK
    ;

continue_stmt
    : CONTINUE
    ;

return_stmt
    : RETURN testlist?
    ;

yield_stmt
    : yield_expr
    ;

raise_stmt
    : RAISE (test (FROM test)?)?
    ;

import_stmt
    : import_name
    | import_from
    ;

import_name
    : IMPORT dotted_as_names
    ;

import_from
    : FROM ((DOT | ELLIPSIS)* dotted_name | (DOT | ELLIPSIS)+)
      IMPORT (STAR | OPEN_PAREN import_as_names CLOSE_PAREN | import_as_names)
    ;

import_as_name
    : name (AS name)?
    ;

dotted_as_name
    : dotted_name (AS name)?
    ;

import_as_names
    : import_as_name (COMMA import_as_name)* COMMA?
    ;

dotted_as_names
    : dotted_as_name (COMMA dotted_as_name)*
    ;

dotted_name
    : name (DOT name)*
    ;

global_stmt
    : GLOBAL name (COMMA name)*
    ;

nonlocal_stmt
    : NONLOCAL name (COMMA name)*
    ;

assert_stmt
    : ASSERT test (COMMA test)?
    ;

compound_stmt
    : if_stmt
    | while_stmt
    | for_stmt
    | try_stmt
    | with_stmt
    | funcdef
    | classdef
    | decorated
    | async_stmt
    | match_stmt
    ;

async_stmt
    : ASYNC (funcdef | with_stmt | for_stmt)
    ;

if_stmt
    : IF test COLON block (ELIF test COLON block)* (ELSE COLON block)?
    ;

while_stmt
    : WHILE test COLON block (ELSE COLON block)?
    ;

for_stmt
    : FOR exprlist IN testlist COLON block (ELSE COLON block)?
    ;

try_stmt
    : TRY COLON block
      ( (except_clause COLON block)+ (ELSE COLON block)? (FINALLY COLON block)?
      | FINALLY COLON block
      )
    ;

// The parenthesised items of 3.10 read as one parenthesised expression where they can.
with_stmt
    : WITH ( with_item (COMMA with_item)*
           | OPEN_PAREN with_item (COMMA with_item)* COMMA? CLOSE_PAREN
           ) COLON block
    ;

with_item
    : test (AS expr)?
    ;

// except* (3.11), and a list of exception types without parentheses (3.14).
except_clause
    : EXCEPT (test (AS name)?)?
    | EXCEPT STAR test (AS name)?
    | EXCEPT STAR? test COMMA (test (COMMA test)* COMMA?)?
    ;

block
    : simple_stmts
    | NEWLINE INDENT stmt+ DEDENT
    ;

match_stmt
    : MATCH subject_expr COLON NEWLINE INDENT case_block+ DEDENT
    ;

subject_expr
    : star_named_expression COMMA star_named_expressions?
    | test
    ;

star_named_expressions
    : star_named_expression (COMMA star_named_expression)* COMMA?
    ;

star_named_expression
    : STAR expr
    | test
    ;

case_block
    : CASE patterns guard? COLON block
    ;

guard
    : IF test
    ;

patterns
    : open_sequence_pattern
    | pattern
    ;

pattern
    : as_pattern
    | or_pattern
    ;

as_pattern
    : or_pattern AS pattern_capture_target
    ;

or_pattern
    : closed_pattern (OR_OP closed_pattern)*
    ;

closed_pattern
    : literal_pattern
    | capture_pattern
    | wildcard_pattern
    | value_pattern
    | group_pattern
    | sequence_pattern
    | mapping_pattern
    | class_pattern
    ;

// The four predicates always hold: they stand after a matched token, so prediction never
// meets them, and the look-ahead alone settles what their names describe.
literal_pattern
    : signed_number {CannotBePlusMinus()}?
    | complex_number
    | strings
    | NONE
    | TRUE
    | FALSE
    ;

literal_expr
    : signed_number {CannotBePlusMinus()}?
    | complex_number
    | strings
    | NONE
    | TRUE
    | FALSE
    ;

complex_number
    : signed_real_number ADD imaginary_number
    | signed_real_number MINUS imaginary_number
    ;

signed_number
    : NUMBER
    | MINUS NUMBER
    ;

signed_real_number
    : real_number
    | MINUS real_number
    ;

real_number
    : NUMBER
    ;

imaginary_number
    : NUMBER
    ;

capture_pattern
    : pattern_capture_target
    ;

pattern_capture_target
    : name {CannotBeDotLpEq()}?
    ;

wildcard_pattern
    : UNDERSCORE
    ;

value_pattern
    : attr {CannotBeDotLpEq()}?
    ;

attr
    : name (DOT name)+
    ;

name_or_attr
    : attr
    | name
    ;

group_pattern
    : OPEN_PAREN pattern CLOSE_PAREN
    ;

sequence_pattern
    : OPEN_BRACK maybe_sequence_pattern? CLOSE_BRACK
    | OPEN_PAREN open_sequence_pattern? CLOSE_PAREN
    ;

open_sequence_pattern
    : maybe_star_pattern COMMA maybe_sequence_pattern?
    ;

maybe_sequence_pattern
    : maybe_star_pattern (COMMA maybe_star_pattern)* COMMA?
    ;

maybe_star_pattern
    : star_pattern
    | pattern
    ;

star_pattern
    : STAR pattern_capture_target
    | STAR wildcard_pattern
    ;

mapping_pattern
    : OPEN_BRACE CLOSE_BRACE
    | OPEN_BRACE double_star_pattern COMMA? CLOSE_BRACE
    | OPEN_BRACE items_pattern COMMA double_star_pattern COMMA? CLOSE_BRACE
    | OPEN_BRACE items_pattern COMMA? CLOSE_BRACE
    ;

items_pattern
    : key_value_pattern (COMMA key_value_pattern)*
    ;

key_value_pattern
    : (literal_expr | attr) COLON pattern
    ;

double_star_pattern
    : POWER pattern_capture_target
    ;

class_pattern
    : name_or_attr OPEN_PAREN CLOSE_PAREN
    | name_or_attr OPEN_PAREN positional_patterns COMMA? CLOSE_PAREN
    | name_or_attr OPEN_PAREN keyword_patterns COMMA? CLOSE_PAREN
    | name_or_attr OPEN_PAREN positional_patterns COMMA keyword_patterns COMMA? CLOSE_PAREN
    ;

positional_patterns
    : pattern (COMMA pattern)*
    ;

keyword_patterns
    : keyword_pattern (COMMA keyword_pattern)*
    ;

keyword_pattern
    : name ASSIGN pattern
    ;

// An assignment expression (3.8) is not checked to assign to a plain name.
test
    : or_test (IF or_test ELSE test | COLONEQUAL test)?
    | lambdef
    ;

test_nocond
    : or_test
    | lambdef_nocond
    ;

lambdef
    : LAMBDA varargslist? COLON test
    ;

lambdef_nocond
    : LAMBDA varargslist? COLON test_nocond
    ;

or_test
    : and_test (OR and_test)*
    ;

and_test
    : not_test (AND not_test)*
    ;

not_test
    : NOT not_test
    | comparison
    ;

comparison
    : expr (comp_op expr)*
    ;

comp_op
    : LESS_THAN
    | GREATER_THAN
    | EQUALS
    | GT_EQ
    | LT_EQ
    | NOT_EQ_1
    | NOT_EQ_2
    | IN
    | NOT IN
    | IS
    | IS NOT
    ;

star_expr
    : STAR expr
    ;

// Alternative i gets precedence level 10 - i. No alternative is right-associative, so
// POWER groups from the left like the others.
expr
    : atom_expr
    | expr POWER expr
    | (ADD | MINUS | NOT_OP)+ expr
    | expr (STAR | DIV | MOD | IDIV | AT) expr
    | expr (ADD | MINUS) expr
    | expr (LEFT_SHIFT | RIGHT_SHIFT) expr
    | expr AND_OP expr
    | expr XOR expr
    | expr OR_OP expr
    ;

atom_expr
    : AWAIT? atom trailer*
    ;

atom
    : OPEN_PAREN (yield_expr | testlist_comp)? CLOSE_PAREN
    | OPEN_BRACK testlist_comp? CLOSE_BRACK
    | OPEN_BRACE dictorsetmaker? CLOSE_BRACE
    | name
    | NUMBER
    | STRING+
    | ELLIPSIS
    | NONE
    | TRUE
    | FALSE
    ;

// The soft keywords: 'type' is a NAME token.
name
    : MATCH
    | UNDERSCORE
    | NAME
    | CASE
    ;

testlist_comp
    : (test | star_expr) (comp_for | (COMMA (test | star_expr))* COMMA?)
    ;

trailer
    : OPEN_PAREN arglist? CLOSE_PAREN
    | OPEN_BRACK subscriptlist CLOSE_BRACK
    | DOT name
    ;

subscriptlist
    : subscript_ (COMMA subscript_)* COMMA?
    ;

subscript_
    : test
    | test? COLON test? sliceop?
    | star_expr
    ;

sliceop
    : COLON test?
    ;

exprlist
    : (expr | star_expr) (COMMA (expr | star_expr))* COMMA?
    ;

// Starred items in return, yield, for and augmented assignment values (3.8, 3.9).
testlist
    : (test | star_expr) (COMMA (test | star_expr))* COMMA?
    ;

dictorsetmaker
    : ( (test COLON test | POWER expr) (comp_for | (COMMA (test COLON test | POWER expr))* COMMA?)
      | (test | star_expr) (comp_for | (COMMA (test | star_expr))* COMMA?)
      )
    ;

classdef
    : CLASS name type_params? (OPEN_PAREN arglist? CLOSE_PAREN)? COLON block
    ;

arglist
    : argument (COMMA argument)* COMMA?
    ;

argument
    : ( test comp_for?
      | test ASSIGN test
      | POWER test
      | STAR test
      )
    ;

comp_iter
    : comp_for
    | comp_if
    ;

comp_for
    : ASYNC? FOR exprlist IN or_test comp_iter?
    ;

comp_if
    : IF test_nocond comp_iter?
    ;

encoding_decl
    : name
    ;

yield_expr
    : YIELD yield_arg?
    ;

yield_arg
    : FROM test
    | testlist
    ;

strings
    : STRING+
    ;

// The type statement (3.12) after its soft keyword, which the expression statement
// has read as its expression: a name after an expression begins nothing else, so the
// next token alone chooses this rule, and no statement needs more look-ahead than before.
// That expression is tested to be the one word once the rule is chosen.
type_alias
    : {SoftKeywordBefore("type");} name type_params? ASSIGN test
    ;

// Type parameters (3.12) with their defaults (3.13).
type_params
    : OPEN_BRACK type_param (COMMA type_param)* COMMA? CLOSE_BRACK
    ;

type_param
    : name (COLON test)? (ASSIGN test)?
    | STAR name (ASSIGN (test | star_expr))?
    | POWER name (ASSIGN test)?
    ;
