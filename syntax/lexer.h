// The lexer: Rust source text to token trees, as rustc hands them to a
// procedural macro, with every span recorded in a source map.
#pragma once

#include <string>
#include <string_view>

#include "syntax/error.h"
#include "syntax/source_map.h"
#include "syntax/tokens.h"

namespace tfwrap::syntax {

// The editions whose tokens differ: 2021 reserves prefixes (`k#x`, `f"…"`)
// and adds C strings and raw lifetimes; 2024 also reserves `#"…"#` and `##`.
enum class Edition : uint8_t { E2015, E2018, E2021, E2024 };

struct LexOptions {
  Edition edition = Edition::E2021;
};

// Lexes `source` (registered in `map` under `file_name`). Tokens' spans are
// handles into `map`. Errors (unterminated literal or comment, unbalanced or
// mismatched delimiter, stray character, nesting too deep) carry a span into
// `map` too. A leading shebang line and a UTF-8 BOM are skipped, as rustc does.
// `options.edition` is the lexing rules' edition, as rustc's `--edition`.
Result<TokenStream> lex(std::string_view source, SourceMap& map, std::string file_name = "<input>",
                        LexOptions options = {});

}  // namespace tfwrap::syntax
