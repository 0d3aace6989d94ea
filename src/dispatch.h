// Item dispatch by kind: each item to its rewriter.
#pragma once

#include "syntax/ast.h"
#include "syntax/tokens.h"

namespace tfwrap {

// Rewrites one item for the feature literal: functions, impl blocks and
// modules go to their rewriters; any other kind is an error when `strict`,
// and passes through unchanged otherwise.
syntax::TokenStream process_item(const syntax::Literal& feature, syntax::Item item, bool strict);

}  // namespace tfwrap
