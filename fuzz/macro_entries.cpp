// Fuzz target: both macro entries on arbitrary source. The input is split at
// its first NUL byte into the attribute's tokens and the item's; inputs that
// do not lex are skipped. Each entry returns an expansion or a compile error,
// invents no spans, and returns original tokens unchanged; only
// specialization over an empty argument list may return nothing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "src/lib.h"
#include "src/specialize.h"
#include "syntax/lexer.h"

using namespace tfwrap::syntax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t nul = text.find('\0');
  std::string_view attr_text = text.substr(0, nul);
  std::string_view item_text = nul == std::string_view::npos ? "" : text.substr(nul + 1);

  SourceMap map;
  auto attr = lex(attr_text, map, "attr.rs");
  if (!attr) return 0;
  auto item = lex(item_text, map, "item.rs");
  if (!item) return 0;
  tfwrap::fuzz::InputIndex in;
  in.add(*attr);
  in.add(*item);

  TokenStream plain = tfwrap::unsafe_target_feature(*attr, *item);
  if (plain.empty()) tfwrap::fuzz::fail("unsafe_target_feature returned nothing");
  tfwrap::fuzz::check_expansion(plain, in);

  TokenStream copies = tfwrap::unsafe_target_feature_specialize(*attr, *item);
  if (copies.empty()) {
    auto args = tfwrap::parse_specialize_args(*attr, Span::call_site());
    if (!args || !args->args.empty())
      tfwrap::fuzz::fail("unsafe_target_feature_specialize returned nothing for arguments");
  }
  tfwrap::fuzz::check_expansion(copies, in);
  return 0;
}
