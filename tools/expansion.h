// tfwrap-expand's expansion mode: expand every use of tfwrap's attributes in
// a source file, as rustc would, and print the resulting source.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "syntax/source_map.h"
#include "syntax/tokens.h"

namespace tfwrap::tools {

struct Diagnostic {
  std::string message;
  syntax::Span span;
};

struct Expansion {
  syntax::TokenStream tokens;           // the whole file, expanded
  std::vector<Diagnostic> diagnostics;  // the compile errors the expansion holds
};

// Expands the file's tokens: each item carrying `#[unsafe_target_feature(…)]`
// or `#[unsafe_target_feature_specialize(…)]` (also with a `tfwrap::` path),
// at any depth of inline modules, is replaced by the macro's output. A file
// that does not parse yields one diagnostic.
Expansion expand_file(const syntax::TokenStream& file);

// Source text for a token stream, laid out one item or statement per line.
std::string format_source(const syntax::TokenStream& tokens);
// The same text, written to `out` as it is made.
void format_source(const syntax::TokenStream& tokens, FILE* out);

// rustc's style: `error: MESSAGE`, ` --> FILE:LINE:COL`, the source line and a caret.
std::string render_diagnostic(const Diagnostic& d, const syntax::SourceMap& map);

}  // namespace tfwrap::tools
