// The function rewriter: checks, the already-unsafe form, attribute routing,
// the free-function expansion; methods go on to src/rewrite_method.
#pragma once

#include <optional>

#include "src/wrapper.h"
#include "syntax/ast.h"
#include "syntax/tokens.h"

namespace tfwrap {

// Whether the rewriter gates `fn` on the features as a test: a safe
// function with `#[test]`.
bool is_gated_test(const syntax::ItemFn& fn);

// For a module that holds gated tests: where the tests are gated off, the
// imports, helpers and macros only they used must not warn, and nowhere
// else may anything change: `#[cfg_attr(all(test, not(GATE)),
// allow(dead_code, unused_imports, unused_macros))]`.
syntax::TokenStream allow_unused_without_tests(const syntax::Literal& feature);

syntax::TokenStream process_function(const syntax::Literal& feature, syntax::ItemFn fn,
                                     std::optional<ImplContext> impl_context);

}  // namespace tfwrap
