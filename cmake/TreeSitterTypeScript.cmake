# The TypeScript grammar for tree-sitter, built from the C sources that
# scripts/install-deps.sh fetches. Generated code: no warnings of ours.
set(TOLVANE_TS_TYPESCRIPT_DIR ${PROJECT_SOURCE_DIR}/third_party/tree-sitter-typescript)
if(EXISTS ${TOLVANE_TS_TYPESCRIPT_DIR}/typescript/src/parser.c)
  add_library(tolvane_ts_typescript STATIC
    ${TOLVANE_TS_TYPESCRIPT_DIR}/typescript/src/parser.c
    ${TOLVANE_TS_TYPESCRIPT_DIR}/typescript/src/scanner.c)
  set_target_properties(tolvane_ts_typescript PROPERTIES C_STANDARD 11 LINKER_LANGUAGE C)
  target_compile_options(tolvane_ts_typescript PRIVATE -O2 -w)
  target_include_directories(tolvane_ts_typescript PRIVATE ${TOLVANE_TS_TYPESCRIPT_DIR}/typescript/src)
  target_link_libraries(tolvane_ts_typescript PUBLIC tolvane_tree_sitter)
else()
  message(WARNING "tree-sitter-typescript sources missing under ${TOLVANE_TS_TYPESCRIPT_DIR}: "
                  "run scripts/install-deps.sh; TypeScript parsing is left out of this build")
endif()
