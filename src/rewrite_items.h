// Routing and the container rewriters: each item to its rewriter by kind, the
// impl-block and module rewriters, and the feature selection of module items.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "syntax/ast.h"
#include "syntax/error.h"
#include "syntax/tokens.h"

namespace tfwrap {

// Rewrites one item for the feature literal: functions, impl blocks and
// modules go to their rewriters; any other kind is an error when `strict`,
// and passes through unchanged otherwise.
syntax::TokenStream process_item(const syntax::Literal& feature, syntax::Item item, bool strict);

syntax::TokenStream process_impl(const syntax::Literal& feature, syntax::ItemImpl impl);

// `features`: the feature list of a specialized copy, or nothing.
syntax::TokenStream process_mod(const syntax::Literal& feature, syntax::ItemMod module,
                                std::optional<std::vector<std::string>> features);

// Feature selection, shared with the dispatcher, which must know what each
// copy keeps. An item stays in a copy when every `for_target_feature` mark
// names one of the copy's features; the marks are read in order, so a mark
// after one that names none is never parsed. A malformed mark is an error.
bool is_selection_mark(const syntax::Attribute& a);
syntax::Result<bool> kept_by_features(syntax::List<syntax::Attribute> attrs,
                                      const std::vector<std::string>& features);
// Raw tokens carry no attributes we could read: a copy cannot know whether
// such an item belongs to it.
bool is_verbatim(const syntax::Item& item);

// A module copy as the selection marks see it: its name and features.
struct MarkedCopy {
  std::string name;
  std::vector<std::string> features;
};
// A warning at each mark of the module's items that names a feature no copy
// has, so that the item is in no copy: stable Rust gives a proc macro no
// warning of its own, but rustc warns where a `#[deprecated]` constant is used.
syntax::TokenStream unmatched_mark_warnings(const syntax::ItemMod& module,
                                            const std::vector<MarkedCopy>& copies);

}  // namespace tfwrap
