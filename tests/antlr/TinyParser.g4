parser grammar TinyParser;

options { tokenVocab = TinyLexer; }

file  : call* EOF ;
call  : NAME LPAREN (arg (COMMA arg)*)? RPAREN ;
arg   : call | NAME | STRING ;
