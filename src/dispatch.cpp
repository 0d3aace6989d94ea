// Item dispatch (functions, impl blocks and modules to their rewriters; other
// kinds refused or passed through) and the attribute-path matcher.
#include "src/dispatch.h"

#include "src/container.h"
#include "src/function.h"
#include "src/lib.h"
#include "syntax/print.h"

namespace tfwrap {

using syntax::TokenStream;

TokenStream process_item(const syntax::Literal& feature, syntax::Item item, bool strict) {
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

bool is_path_eq(const syntax::Path& path, std::string_view text) {
  size_t segment = 0;
  size_t start = 0;
  for (;;) {
    size_t sep = text.find("::", start);
    std::string_view piece =
        text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    if (segment >= path.segments.size()) return false;
    const syntax::PathSegment& seg = path.segments[segment];
    if (seg.args_kind != syntax::PathArgsKind::None || seg.ident->text != piece) return false;
    ++segment;
    if (sep == std::string_view::npos) break;
    start = sep + 2;
  }
  return segment == path.segments.size();
}

}  // namespace tfwrap
