// The method expansion: a function of an impl block, reached through a local
// helper trait (see HACKING.md, "The method expansion's rules").
#pragma once

#include "src/wrapper.h"
#include "syntax/ast.h"
#include "syntax/tokens.h"

namespace tfwrap {

// The wrapper and helper trait of `fn`, whose checks and attribute routing
// the function rewriter has done: `params` and `routing` are its views,
// `inner_name` the inner function's name.
syntax::TokenStream method_expansion(const syntax::Literal& feature, const syntax::ItemFn& fn,
                                     const syntax::Ident& inner_name, const Params& params,
                                     const Routing& routing, const ImplContext& impl);

}  // namespace tfwrap
