#pragma once

#include <tree_sitter/api.h>

// The TypeScript grammar (library tolvane_ts_typescript).
extern "C" const TSLanguage* tree_sitter_typescript();
