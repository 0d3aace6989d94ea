// Run-time dispatch for a specialized module: a module under the original
// name whose functions call the best copy that the running CPU can execute,
// and a table of each copy's functions, which that module hands out.
#pragma once

#include "src/dispatch_rules.h"
#include "syntax/tokens.h"

namespace tfwrap {

// The `pub static TABLE` item that `copy` gets, or nothing when the plan
// makes no tables.
syntax::TokenStream copy_table(const DispatchPlan& plan, const DispatchCopy& copy);

// The dispatching module of the plan, or one compile error.
syntax::TokenStream dispatcher_module(const DispatchPlan& plan);

}  // namespace tfwrap
