// The x86-64 levels (`x86-64-v2`, `-v3`, `-v4`) that a feature literal may
// name: each stands for the target features rustc gives that level, as far
// as the compiler the output is for accepts them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/tokens.h"

namespace tfwrap {

// Whether `piece` names a level; when it does, its features under Rust
// 1.`minor` are appended to `features`, in rustc's order, or, where that
// compiler accepts none of what the level adds to the one below, the result
// is an error at `at` that names the version needed (and nothing is appended).
syntax::Result<bool> x86_level(std::string_view piece, int minor, syntax::Span at,
                               std::vector<std::string>& features);

}  // namespace tfwrap
