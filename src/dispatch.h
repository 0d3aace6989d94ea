// Item dispatch by kind, and the attribute-path matcher.
#pragma once

#include <string_view>

#include "syntax/ast.h"
#include "syntax/tokens.h"

namespace tfwrap {

// Rewrites one item for the feature literal: functions, impl blocks and
// modules go to their rewriters; any other kind is an error when `strict`,
// and passes through unchanged otherwise.
syntax::TokenStream process_item(const syntax::Literal& feature, syntax::Item item, bool strict);

// Whether `path` names the `::`-separated `text` (identifier text only; no
// segment may carry generic arguments; a leading `::` is ignored).
bool is_path_eq(const syntax::Path& path, std::string_view text);

}  // namespace tfwrap
