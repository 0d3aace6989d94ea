// The lexer: Rust source text to token trees, as rustc hands them to a
// procedural macro, with every span recorded in a source map.
#pragma once

#include <string>
#include <string_view>

#include "syntax/error.h"
#include "syntax/source_map.h"
#include "syntax/tokens.h"

namespace tfwrap::syntax {

// Lexes `source` (registered in `map` under `file_name`). Tokens' spans are
// handles into `map`. Errors (unterminated literal or comment, unbalanced or
// mismatched delimiter, stray character, nesting too deep) carry a span into
// `map` too. A leading shebang line and a UTF-8 BOM are skipped, as rustc does.
Result<TokenStream> lex(std::string_view source, SourceMap& map, std::string file_name = "<input>");

}  // namespace tfwrap::syntax
