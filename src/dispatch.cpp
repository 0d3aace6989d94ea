// Item dispatch: functions, impl blocks and modules to their rewriters; other
// kinds refused or passed through.
#include "src/dispatch.h"

#include "src/container.h"
#include "src/function.h"
#include "src/lib.h"
#include "syntax/ast.h"
#include "syntax/print.h"

namespace tfwrap {

using syntax::TokenStream;

TokenStream process_item(const syntax::Literal& feature, syntax::Item item, bool strict) {
  return syntax::visit(
      item, [&](const syntax::ItemFn& fn) { return process_function(feature, fn, std::nullopt); },
      [&](const syntax::ItemImpl& impl) { return process_impl(feature, impl); },
      [&](const syntax::ItemMod& mod) { return process_mod(feature, mod, std::nullopt); },
      [&](const syntax::ItemOther&) {
        if (!strict) return syntax::to_stream(item);
        // As written beside the error, so that its uses report nothing more.
        TokenStream out = to_compile_error(refusal(
            kUnsupported, why::kItemKind, syntax::node_span(item), syntax::node_end_span(item)));
        syntax::to_tokens(item, out);
        return out;
      });
}

}  // namespace tfwrap
