// What the free-function, method and dispatcher expansions share: an impl
// block as a method sees it, the parameter and attribute views the function
// rewriter hands the method expansion, and the pieces a safe wrapper is
// written from.
#pragma once

#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/ast.h"
#include "syntax/quote.h"
#include "syntax/tokens.h"

namespace tfwrap {

// What a function inside an impl block needs of the block: views into the
// block's syntax tree, which must outlive the context.
struct ImplContext {
  syntax::Generics generics;  // parameters and where clause of the block
  syntax::Type self_ty;
  // The trait of a trait impl (`impl Tr for T`), used only to write
  // `Self::X` in signatures as `<T as Tr>::X`.
  std::optional<syntax::Path> trait_path;
};

// `name: Type`: the parameter's own `:` and type with a plain pattern, as a
// wrapper declares it (shared with the dispatcher).
syntax::TokenStream plain_param(const syntax::PatType& p, const syntax::Ident& name);
// `prefix`, the decimal digits of `n`, then `suffix`, written into `buf`: the
// numbered names and literals of an expansion (`__arg_0__`, `__Arg1`, `2`).
// Each of `prefix` and `suffix` is cut at 20 bytes.
std::string_view numbered_text(char (&buf)[64], std::string_view prefix, size_t n,
                               std::string_view suffix = {});
// The name a wrapper gives the parameter at `index` when its pattern has none.
syntax::Ident wildcard_param_name(size_t index, syntax::Span at);

// `unsafe { … }` with the keyword and both braces at `at`, a span of the
// user's own tokens. rustc's `unsafe_code` lint passes over blocks spanned
// inside another crate's macro: with the user's span, a crate under
// `#![forbid(unsafe_code)]` sees the attribute's `unsafe` as its own.
// `append_unsafe_block` takes the block's content already written.
inline void append_unsafe_block(syntax::Quote& q, syntax::Span at, syntax::TokenStream&& inner) {
  q.append(syntax::Ident("unsafe", at));
  q.append(syntax::Group(syntax::Delimiter::Brace, std::move(inner), at));
}
template <class F>
void emit_unsafe_block(syntax::Quote& q, syntax::Span at, F&& fill) {
  syntax::TokenStream inner;
  syntax::Quote body(inner);
  fill(body);
  append_unsafe_block(q, at, std::move(inner));
}

// The three views of the parameter list: the wrapper's (every parameter a
// plain name it can pass on), the inner function's (the user's patterns, which
// bind again there) and the call's arguments.
struct Params {
  std::vector<syntax::TokenStream> wrapper;
  std::vector<syntax::TokenStream> inner;
  std::vector<syntax::Ident> call;
  // The two lists are the same tokens (no parameter is `mut`, `ref`, `_`
  // or has a subpattern), so one group may stand in both places.
  bool same = true;
};

// What the attribute pass decides: attributes as `#[…]` tokens, in source order.
struct Routing {
  std::vector<syntax::TokenStream> wrapper_attrs;  // what callers see
  std::vector<syntax::TokenStream> inner_attrs;    // the inner function's (`#[inline]`, `#[cold]`)
  bool test_gate = false;                          // `#[cfg(target_feature = …)]` on the wrapper
};

// The wrapper's body: new content between the braces of the user's body, so
// that the wrapper spans the user's function as written. rustc lints dead
// code only in items whose span is the user's own.
// `append_wrapper_body` takes the content already written.
inline void append_wrapper_body(syntax::Quote& q, const syntax::Block& block,
                                syntax::TokenStream&& body) {
  const syntax::Group& g = *block.brace;
  q.append(syntax::Group(syntax::Delimiter::Brace, std::move(body), g.span(), g.span_open(),
                         g.span_close()));
}
template <class F>
void wrapper_body(syntax::Quote& q, const syntax::Block& block, F&& fill) {
  syntax::TokenStream body;
  syntax::Quote b(body);
  fill(b);
  append_wrapper_body(q, block, std::move(body));
}

// `#[inline(always)]`; `#[target_feature(enable = "…")]`, or the error for a
// feature list with a space; the routed inner attributes; `(a, b)` of
// entries or of call arguments; `#[allow(…)]`.
void emit_inline_always(syntax::Quote& q);
void emit_target_feature(syntax::Quote& q, const syntax::Literal& feature);
void emit_inner_attrs(syntax::Quote& q, const Routing& routing);
void emit_list(syntax::Quote& q, const std::vector<syntax::TokenStream>& entries);
void emit_call_args(syntax::Quote& q, const std::vector<syntax::Ident>& args);
void emit_allow(syntax::Quote& q, std::initializer_list<const char*> lints);

// Name for generated items: `r#match` gives `match`, so that `_impl_match`
// is a valid identifier.
syntax::Ident generated_name(const char* prefix, const syntax::Ident& name, const char* suffix);

// The parts of the signature that both expansions print, in printed form.
struct SignatureParts {
  syntax::TokenStream header_generics;
  syntax::TokenStream turbofish;  // lifetimes left to inference (late-bound ones cannot be named)
  syntax::TokenStream output;
  syntax::TokenStream where_clause;
};

SignatureParts signature_parts(const syntax::Signature& sig);

// The signature's receiver, or null.
const syntax::Receiver* receiver_of(const syntax::Signature& sig);

}  // namespace tfwrap
