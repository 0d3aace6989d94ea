// The two macro entries: argument and item parses, then the rewriters.
#include "src/lib.h"

#include "src/refusals.h"
#include "src/rewrite_items.h"
#include "src/specialize.h"
#include "syntax/parse.h"

namespace tfwrap {

using syntax::Span;
using syntax::TokenStream;

TokenStream unsafe_target_feature(const TokenStream& attr, const TokenStream& item) {
  // The argument is parsed first so that a bad argument is the one error
  // reported, whatever the item looks like.
  auto feature = syntax::parse_string_literal_arg(attr, Span::call_site());
  if (!feature) return to_compile_error(feature.error());
  // Owns the item's syntax tree until the output is built.
  syntax::Arena arena;
  auto parsed = syntax::parse_item(item, Span::call_site(), arena);
  if (!parsed) return to_compile_error(parsed.error());
  return process_item(feature.value(), parsed.value(), /*strict=*/true);
}

TokenStream unsafe_target_feature_specialize(const TokenStream& attr, const TokenStream& item) {
  return name_macro_in_refusals(specialize(attr, item), "#[unsafe_target_feature_specialize(...)]");
}

}  // namespace tfwrap
