// The x86-64 levels (`x86-64-v2`, `-v3`, `-v4`) that a feature literal may
// name: each stands for the target features rustc gives that level, as far
// as the compiler the output is for accepts them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/error.h"
#include "syntax/tokens.h"

namespace tfwrap {

// When `piece` names a level: its features under Rust 1.`minor`, in
// rustc's order, or, where that compiler accepts none of what the level
// adds to the one below, an error at `at` that names the version needed.
std::optional<syntax::Result<std::vector<std::string>>> x86_level(std::string_view piece, int minor,
                                                                  syntax::Span at);

}  // namespace tfwrap
