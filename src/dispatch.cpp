// Item dispatch: functions, impl blocks and modules to their rewriters; other
// kinds refused or passed through.
#include "src/dispatch.h"

#include "src/container.h"
#include "src/function.h"
#include "src/refusals.h"
#include "syntax/print.h"

namespace tfwrap {

using syntax::TokenStream;

TokenStream process_item(const syntax::Literal& feature, syntax::Item item, bool strict) {
  // Written out rather than through `visit`: modules nest through here, and
  // its frames would be paid at every level.
  if (item.fn) return process_function(feature, *item.fn, std::nullopt);
  if (item.impl) return process_impl(feature, *item.impl);
  if (item.mod) return process_mod(feature, *item.mod, std::nullopt);
  if (strict) {
    // As written beside the error, so that its uses report nothing more.
    TokenStream out = to_compile_error(refusal(
        kUnsupported, why::kItemKind, syntax::node_span(item), syntax::node_end_span(item)));
    syntax::to_tokens(item, out);
    return out;
  }
  return syntax::to_stream(item);
}

}  // namespace tfwrap
