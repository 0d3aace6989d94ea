// The two attribute macros' entries and the compile-error output.
// The bridge (rustc) and tfwrap-expand both call these; they never throw.
#pragma once

#include <optional>
#include <string>

#include "syntax/error.h"
#include "syntax/tokens.h"

namespace tfwrap {

// `#[unsafe_target_feature("features")]`: `attr` holds the tokens between the
// attribute's parentheses, `item` the annotated item.
syntax::TokenStream unsafe_target_feature(const syntax::TokenStream& attr,
                                          const syntax::TokenStream& item);

// `#[unsafe_target_feature_specialize(arg, …)]` on a module.
syntax::TokenStream unsafe_target_feature_specialize(const syntax::TokenStream& attr,
                                                     const syntax::TokenStream& item);

// `::core::compile_error!{"message"}`: the path tokens at the error's start
// span, the braces and the message at its end span.
syntax::TokenStream to_compile_error(const syntax::Error& err);
void append_compile_error(const syntax::Error& err, syntax::TokenStream& out);

// A compile error read back from tokens (for the tools and the tests): its
// message and the span of its first token.
struct CompileError {
  std::string message;
  syntax::Span span;
};
// The compile error whose tokens start at `ts[i]`, if they have the shape
// that `append_compile_error` writes.
std::optional<CompileError> compile_error_at(const syntax::TokenStream& ts, size_t i);

// The library's own refusal messages.
inline constexpr const char* kUnsupported = "unsupported by #[unsafe_target_feature(...)]";
inline constexpr const char* kUnsupportedReceiver =
    "unsupported by #[unsafe_target_feature(...)]; put the attribute on the outer `impl`";

}  // namespace tfwrap
