# tolvane_add_grammar(<target> NAMESPACE <c++ namespace> GRAMMARS <file.g4>...
#                     [SOURCES <hand-written base .cpp>...] [DEPS <target>...])
#
# Generates C++ from the grammars into the build tree at build time and builds one
# static library from the generated files and the hand-written bases beside them.
# A file named *Lexer.g4 or *Parser.g4 is one half of a split grammar (the parser
# imports the lexer's vocabulary through tokenVocab); any other name is a combined
# grammar that yields <Name>Lexer and <Name>Parser.
find_program(ANTLR4_TOOL antlr4 REQUIRED)
set(TOLVANE_ANTLR_LAZY_INIT ${CMAKE_CURRENT_LIST_DIR}/AntlrLazyInit.cmake)

function(tolvane_add_grammar target)
  cmake_parse_arguments(G "" "NAMESPACE" "GRAMMARS;SOURCES;DEPS" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated)
  set(grammars)
  set(generated)
  foreach(g4 ${G_GRAMMARS})
    get_filename_component(abs ${g4} ABSOLUTE)
    list(APPEND grammars ${abs})
    get_filename_component(name ${g4} NAME_WE)
    if(name MATCHES "(Lexer|Parser)$")
      set(units ${name})
    else()
      set(units ${name}Lexer ${name}Parser)
    endif()
    foreach(unit ${units})
      list(APPEND generated ${out}/${unit}.cpp ${out}/${unit}.h)
    endforeach()
  endforeach()

  set(gen_cpp ${generated})
  list(FILTER gen_cpp INCLUDE REGEX "\\.cpp$")
  set(lazy)
  foreach(cpp ${gen_cpp})
    list(APPEND lazy COMMAND ${CMAKE_COMMAND} -DFILE=${cpp} -P ${TOLVANE_ANTLR_LAZY_INIT})
  endforeach()

  # One tool run for all halves: the tool orders them by token vocabulary itself.
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${ANTLR4_TOOL} -Dlanguage=Cpp -Xexact-output-dir -no-listener -no-visitor
            -package ${G_NAMESPACE} -o ${out} -lib ${out} ${grammars}
    ${lazy}
    DEPENDS ${grammars} ${TOLVANE_ANTLR_LAZY_INIT}
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
    COMMENT "ANTLR ${target}"
    VERBATIM)

  # Generated code: u8 literals need -fno-char8_t under C++20, and none of our warnings.
  set_source_files_properties(${gen_cpp} PROPERTIES COMPILE_OPTIONS "-fno-char8_t;-w")

  add_library(${target} STATIC ${gen_cpp} ${G_SOURCES})
  target_include_directories(${target} PUBLIC ${out} ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC tolvane_antlr_runtime ${G_DEPS})
  if(G_SOURCES)
    set_source_files_properties(${G_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-fno-char8_t")
  endif()
endfunction()
