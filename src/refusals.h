// The library's refusals and the compile-error output: the messages, the
// second lines that say why (`why`), and the `::core::compile_error!{"…"}`
// tokens every rewriter writes an error as.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "syntax/error.h"
#include "syntax/tokens.h"

namespace tfwrap {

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

// The messages here are built of pieces by the toolkit's one joiner.
using syntax::concat;

// The library's own refusal messages.
inline constexpr const char* kUnsupported = "unsupported by #[unsafe_target_feature(...)]";
inline constexpr const char* kUnsupportedReceiver =
    "unsupported by #[unsafe_target_feature(...)]; put the attribute on the outer `impl`";

// How the second line of a refusal names the macro. Module copies are
// rewritten by the same code, so `unsafe_target_feature_specialize` names
// itself there instead (`name_macro_in_refusals`).
inline constexpr std::string_view kMacroName = "#[unsafe_target_feature(...)]";

// A refusal: `first_line` (one of the two messages above) and, on the next
// line, why the construct is refused and what to write instead; it spans the
// whole construct, from `start` to `end`.
syntax::Error refusal(const char* first_line, std::string_view why, syntax::Span start,
                      syntax::Span end);

// Why each construct is refused and what to write instead: the second lines.
// Those that end in "; " take the advice for where the function stands.
namespace why {
inline constexpr const char* kConstFn =
    "a `const fn` cannot call the `#[target_feature]` function that "
    "#[unsafe_target_feature(...)] writes; ";
inline constexpr const char* kAsyncFn =
    "#[unsafe_target_feature(...)] would enable the features while the future is made, not "
    "while it runs; write the SIMD work in a plain `fn` with the attribute and call it from "
    "the `async fn`";
inline constexpr const char* kForeignAbi =
    "code outside Rust calls a function of a foreign ABI directly, past any safe wrapper "
    "#[unsafe_target_feature(...)] could write; write it `unsafe extern \"C\" fn`, to which "
    "the attribute adds only the features";
inline constexpr const char* kVariadic =
    "#[unsafe_target_feature(...)] passes each argument on by name, and `...` has none; take "
    "the values as a slice";
inline constexpr const char* kParamAttr =
    "#[unsafe_target_feature(...)] writes each parameter twice, on the safe wrapper and on the "
    "inner function, and cannot tell where an attribute on one belongs; remove it";
inline constexpr const char* kTypedReceiver =
    "#[unsafe_target_feature(...)] supports the receivers `self`, `&self` and `&mut self`; "
    "write one of those, or keep this method in a second `impl` block without the attribute";
inline constexpr const char* kFreeReceiver =
    "#[unsafe_target_feature(...)] on a method cannot see the self type and generics of its "
    "`impl`, which the safe wrapper needs";
inline constexpr const char* kPattern =
    "#[unsafe_target_feature(...)] passes each parameter on by name; bind it to a name "
    "(`point: Point`) and destructure it in the body";
inline constexpr const char* kInlineNever =
    "the safe wrapper that #[unsafe_target_feature(...)] writes is `#[inline(always)]`, which "
    "this contradicts; write `#[inline]`, which goes on the inner function, or nothing";
inline constexpr const char* kTargetFeature =
    "#[unsafe_target_feature(...)] writes the `#[target_feature]` itself; list every feature "
    "in its string (`\"avx2,fma\"`)";
inline constexpr const char* kExported =
    "foreign code would call the safe wrapper that #[unsafe_target_feature(...)] writes without "
    "knowing the CPU has the features; export an `unsafe extern \"C\" fn`, to which the "
    "attribute adds only the features";
inline constexpr const char* kUnknownAttr =
    "#[unsafe_target_feature(...)] cannot tell whether this attribute belongs on the safe "
    "wrapper or on the inner `#[target_feature]` function; ";
inline constexpr const char* kDefault =
    "#[unsafe_target_feature(...)] does not rewrite what another impl may specialize "
    "(`default`); keep it in a second `impl` block without the attribute";
inline constexpr const char* kUnsafeImpl =
    "an `unsafe impl` has no functions for #[unsafe_target_feature(...)] to make safe; put the "
    "attribute on an `impl` block of functions";
inline constexpr const char* kUnreadItem =
    "a copy of #[unsafe_target_feature(...)] keeps an item by its marks, and this module holds "
    "one it cannot read them from (a `macro` item, a function without a body); move that item "
    "out of the module";
inline constexpr const char* kItemKind =
    "#[unsafe_target_feature(...)] goes on a function, an `impl` block or a module; put it on "
    "the functions that use the features";
inline constexpr const char* kMisplacedMark =
    "a `#[for_target_feature(...)]` mark selects the items written directly in a module under "
    "#[unsafe_target_feature_specialize(...)]; ";
inline constexpr const char* kMarkInMethod =
    "mark the whole `impl` block, or move the function to a marked `impl` block of its own";
inline constexpr const char* kMarkInFunction =
    "write the function in such a module, or drop the mark";
// The advice for kConstFn and kUnknownAttr.
inline constexpr const char* kInMethod = "keep it in a second `impl` block without the attribute";
inline constexpr const char* kInFunction = "keep the function without the attribute";
}  // namespace why

// The error for a feature list with a space in it (`"avx2, fma"`), at the
// literal: rustc takes the space as part of a feature's name and refuses it,
// so this stands where a `#[target_feature]` with it would.
std::optional<syntax::Error> spaced_feature_list(const syntax::Literal& feature);

// `out` with `kMacroName` in the second lines of its refusals written
// `written` (`#[unsafe_target_feature_specialize(...)]`).
syntax::TokenStream name_macro_in_refusals(const syntax::TokenStream& out,
                                           std::string_view written);

}  // namespace tfwrap
