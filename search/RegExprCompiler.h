#pragma once
// Compiles a regular expression into the node program the matcher runs.
#include <string_view>

#include "search/RegExprProgram.h"

// Compiles the pattern up to its first zero byte. Throws RegExprFailure with
// the compile message ("unmatched ()", "Invalid [] range", ...) on an error.
// With a fold table (256 entries), every literal byte and set member is
// mapped through it, so the program matches subjects mapped the same way:
// a lower-case table makes a case-insensitive program. Escapes and the
// classes \d \w keep their meaning.
RegExprProgram compileRegExpr(std::string_view pattern, const unsigned char* fold = nullptr);
