# cmake -DFILE=<generated Name.cpp> -P AntlrLazyInit.cmake
#
# The generated lexers and parsers build their ATN and DFA tables in a static initializer,
# so every grammar linked in pays its tables at start, about half a megabyte each, whichever
# language the project holds. This moves that work into the first constructor of the class:
# a scan builds the tables of the languages it parses and no others.
get_filename_component(name ${FILE} NAME_WE)
file(READ ${FILE} text)

set(eager "${name}::Initializer ${name}::_init;")
string(FIND "${text}" "${eager}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${FILE}: no static initializer '${eager}' to make lazy")
endif()
string(REPLACE "${eager}" "" text "${text}")

# The constructor: Name::Name(TokenStream *input) : Base(input) {
set(opening "\n${name}::${name}\\((TokenStream|CharStream) \\*input\\) : [A-Za-z0-9_:]+\\(input\\) {\n")
string(REGEX MATCH "${opening}" found "${text}")
if(NOT found)
  message(FATAL_ERROR "${FILE}: no constructor of ${name} to build the tables in")
endif()
string(REPLACE "${found}" "${found}  static Initializer tables;  // once, on the first thread to get here\n" text "${text}")
file(WRITE ${FILE} "${text}")
