// What the free-function, method and dispatcher expansions share: an impl
// block as a method sees it, and the pieces a safe wrapper is written from.
#pragma once

#include <optional>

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
// The name a wrapper gives the parameter at `index` when its pattern has none.
syntax::Ident wildcard_param_name(size_t index, syntax::Span at);

// `unsafe { … }` with the keyword and both braces at `at`, a span of the
// user's own tokens. rustc's `unsafe_code` lint passes over blocks spanned
// inside another crate's macro: with the user's span, a crate under
// `#![forbid(unsafe_code)]` sees the attribute's `unsafe` as its own.
template <class F>
void emit_unsafe_block(syntax::Quote& q, syntax::Span at, F&& fill) {
  syntax::TokenStream inner;
  syntax::Quote body(inner);
  fill(body);
  q.append(syntax::Ident("unsafe", at));
  q.append(syntax::Group(syntax::Delimiter::Brace, std::move(inner), at));
}

}  // namespace tfwrap
