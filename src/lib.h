// The two attribute macros' entries, the top of the core.
// The bridge (rustc) and tfwrap-expand both call these; they never throw.
#pragma once

#include "syntax/tokens.h"

namespace tfwrap {

// `#[unsafe_target_feature("features")]`: `attr` holds the tokens between the
// attribute's parentheses, `item` the annotated item.
syntax::TokenStream unsafe_target_feature(const syntax::TokenStream& attr,
                                          const syntax::TokenStream& item);

// `#[unsafe_target_feature_specialize(arg, …)]` on a module.
syntax::TokenStream unsafe_target_feature_specialize(const syntax::TokenStream& attr,
                                                     const syntax::TokenStream& item);

}  // namespace tfwrap
