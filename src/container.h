// The impl-block and module rewriters, with feature selection of module items.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "syntax/ast.h"
#include "syntax/tokens.h"

namespace tfwrap {

syntax::TokenStream process_impl(const syntax::Literal& feature, syntax::ItemImpl impl);

// `features`: the feature list of a specialized copy, or nothing.
syntax::TokenStream process_mod(const syntax::Literal& feature, syntax::ItemMod module,
                                std::optional<std::vector<std::string>> features);

}  // namespace tfwrap
