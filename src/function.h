// The function rewriter: checks, the already-unsafe form, attribute routing,
// and the free-function and method expansions.
#pragma once

#include <optional>

#include "syntax/ast.h"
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

syntax::TokenStream process_function(const syntax::Literal& feature, syntax::ItemFn fn,
                                     std::optional<ImplContext> impl_context);

}  // namespace tfwrap
