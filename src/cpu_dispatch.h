// Run-time dispatch for a specialized module: a module under the original
// name whose functions call the best copy that the running CPU can execute,
// and a table of each copy's functions, which that module hands out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "syntax/ast.h"
#include "syntax/error.h"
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

// What `dispatch` makes of a module, decided once before the copies are
// emitted, since each copy carries its own table.
struct DispatchPlan {
  const Dispatch* options = nullptr;
  const syntax::ItemMod* module = nullptr;
  // The copies whose item selection succeeds, in argument order (the last
  // one that can run wins); an empty list means no dispatching module.
  std::vector<DispatchCopy> copies;
  // The dispatched functions, in order, as the first copy has them.
  std::vector<const syntax::ItemFn*> functions;
  // Set: the whole dispatching module is this error, and no copy has a table.
  std::optional<syntax::Error> error;
  // False when the module already uses a name the tables would take: the
  // module then compiles as before, with its dispatchers and no tables.
  bool tables = true;
};

DispatchPlan plan_dispatch(const Dispatch& options, const syntax::ItemMod& module,
                           const std::vector<DispatchCopy>& copies);

// The `pub static TABLE` item that `copy` gets, or nothing when the plan
// makes no tables.
syntax::TokenStream copy_table(const DispatchPlan& plan, const DispatchCopy& copy);

// The dispatching module of the plan, or one compile error.
syntax::TokenStream dispatcher_module(const DispatchPlan& plan);

}  // namespace tfwrap
