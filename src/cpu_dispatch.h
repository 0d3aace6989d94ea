// Run-time dispatch for a specialized module: a module under the original
// name whose functions call the best copy that the running CPU can execute.
#pragma once

#include <string>
#include <vector>

#include "syntax/ast.h"
#include "syntax/tokens.h"

namespace tfwrap {

// `dispatch`, `dispatch(static)`, `dispatch(dot, sum)` among the arguments of
// `unsafe_target_feature_specialize`.
struct Dispatch {
  syntax::Span span;          // the `dispatch` keyword
  bool compile_time = false;  // `static`: choose by `cfg!(target_feature)` alone
  // The functions asked for by name; empty: every function that can be dispatched.
  std::vector<syntax::Ident> names;
};

// One copy of the module, as the dispatcher calls it.
struct DispatchCopy {
  syntax::Ident name;                 // `kernels_avx2_fma`
  std::vector<std::string> features;  // its feature list
  syntax::Span lit_span;              // its feature literal
  // Its `conditional` cfg, or null; points into the parsed arguments.
  const syntax::TokenStream* condition = nullptr;
};

// The dispatching module for `copies` (in argument order: the last one that
// can run wins), or one compile error.
syntax::TokenStream dispatcher_module(const Dispatch& options, const syntax::ItemMod& module,
                                      const std::vector<DispatchCopy>& copies);

}  // namespace tfwrap
