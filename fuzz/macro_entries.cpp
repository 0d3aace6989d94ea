// Fuzz target: both macro entries on arbitrary source. The input is split at
// its first NUL byte into the attribute's tokens and the item's; inputs that
// do not lex are skipped. Each entry returns items (an expansion or a compile
// error) that print as text which lexes back to them, invents no spans, and
// returns original tokens unchanged; only specialization over an empty
// argument list may return nothing. Output grows linearly: a bounded number
// of tokens per input token and per method for its impl's header, for each
// module copy.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "src/lib.h"
#include "src/specialize.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"

using namespace tfwrap::syntax;

namespace {

// Deepest group nesting, counted without recursion.
size_t depth(const TokenStream& ts) {
  std::vector<std::pair<const TokenStream*, size_t>> work{{&ts, 0}};
  size_t deepest = 0;
  while (!work.empty()) {
    auto [s, d] = work.back();
    work.pop_back();
    deepest = std::max(deepest, d);
    for (const TokenTree& tt : *s)
      if (auto* g = tt.group()) work.emplace_back(&g->stream(), d + 1);
  }
  return deepest;
}

// rustc's own parser overflows its stack on about a thousand nested modules,
// so deeper input never reaches the macros from source; the rewriters'
// sanitizer frames do not fit 8 MiB at the lexer's limit, while optimised
// ones do (tests/unit/fuzz_regressions_test.cpp holds that).
constexpr size_t kDeepestChecked = 1000;

// The generous bound on growth: a function becomes a wrapper and an inner
// function, a method also a helper trait's declaration and impl; a method
// with an `impl Trait` result has both twice (one form per edition) and a
// local macro that picks one, so a tiny one grows about twentyfold.
constexpr size_t kGrowth = 32;
constexpr size_t kOverhead = 64;
// What `dispatch` adds whatever the input: the detection macros, the table
// struct with its accessors, `table()` and `tables()` (about 740 trees for an
// empty module; each copy and each function then costs a bounded amount more).
constexpr size_t kDispatchOverhead = 1024;

// Each method of an impl carries the impl's header (its generics, self type
// and trait) into a helper of its own, so an impl costs its header once per
// method besides its own size: the sum, over brace groups, of the trees
// written before the group (since the last item) times the `fn`s in it.
size_t header_copies(const TokenStream& ts) {
  std::vector<const TokenStream*> work{&ts};
  size_t n = 0;
  while (!work.empty()) {
    const TokenStream* s = work.back();
    work.pop_back();
    size_t header = 0;
    for (const TokenTree& tt : *s) {
      const Group* g = tt.group();
      if (!g) {
        header = tt.is_punct(';') ? 0 : header + 1;
        continue;
      }
      work.push_back(&g->stream());
      if (g->delimiter() != Delimiter::Brace) {
        header += tfwrap::fuzz::count_trees(g->stream()) + 1;
        continue;
      }
      size_t fns = 0;
      for (const TokenTree& inner : g->stream()) fns += inner.is_ident("fn");
      n += header * fns;
      header = 0;
    }
  }
  return n;
}

// Spacing as text can show it: a joint punctuation mark (but a lifetime's
// `'`) not followed by another one reads back as alone. (An input `;` written against the `#` of
// an item that a copy leaves out keeps its spacing, which rustc ignores.)
TokenStream as_text_spaces(const TokenStream& ts) {
  TokenStream out;
  out.reserve(ts.size());
  for (size_t i = 0; i < ts.size(); ++i) {
    TokenTree tt = ts[i];
    if (auto* g = tt.group()) g->set_stream(as_text_spaces(g->stream()));
    auto* p = tt.punct();
    // A lifetime's `'` is joint with its name.
    if (p && p->spacing() == Spacing::Joint && p->ch() != '\'' &&
        (i + 1 == ts.size() || !ts[i + 1].punct()))
      p->set_spacing(Spacing::Alone);
    out.push_back(std::move(tt));
  }
  return out;
}

// The expansion reads back as a list of items of bounded size.
void check_items(const TokenStream& out, size_t input_trees, size_t copies, size_t fixed = 0) {
  Arena arena;
  if (!parse_file(out, Span::call_site(), arena))
    tfwrap::fuzz::fail("expansion is not a list of items");
  if (tfwrap::fuzz::count_trees(out) > copies * (kGrowth * input_trees + kOverhead) + fixed)
    tfwrap::fuzz::fail("expansion grows faster than its input");
  if (tfwrap::fuzz::has_cr_in_literal(out)) return;
  SourceMap map;
  auto again = lex(out.to_string(), map, "out.rs");
  if (!again || !same_tokens(*again, as_text_spaces(out)))
    tfwrap::fuzz::fail("expansion text lexes differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // This input's token text, freed with it, as rustc's call frees its own.
  tfwrap::syntax::TokenArena texts;
  tfwrap::syntax::TokenArena::Scope text_scope(texts);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t nul = text.find('\0');
  std::string_view attr_text = text.substr(0, nul);
  std::string_view item_text = nul == std::string_view::npos ? "" : text.substr(nul + 1);

  SourceMap map;
  auto attr = lex(attr_text, map, "attr.rs");
  if (!attr) return 0;
  auto item = lex(item_text, map, "item.rs");
  if (!item || depth(*item) > kDeepestChecked) return 0;
  tfwrap::fuzz::InputIndex in;
  in.add(*attr);
  in.add(*item);

  const size_t input_trees =
      tfwrap::fuzz::count_trees(*attr) + tfwrap::fuzz::count_trees(*item) + header_copies(*item);

  TokenStream plain = tfwrap::unsafe_target_feature(*attr, *item);
  if (plain.empty()) tfwrap::fuzz::fail("unsafe_target_feature returned nothing");
  tfwrap::fuzz::check_expansion(plain, in);
  check_items(plain, input_trees, 1);

  TokenStream copies = tfwrap::unsafe_target_feature_specialize(*attr, *item);
  auto args = tfwrap::parse_specialize_args(*attr, Span::call_site());
  if (copies.empty() && (!args || !args->args.empty()))
    tfwrap::fuzz::fail("unsafe_target_feature_specialize returned nothing for arguments");
  tfwrap::fuzz::check_expansion(copies, in);
  // A dispatching module costs about what one more copy may: a choice of
  // fixed size per function, with a branch per copy; its tables and macros
  // a fixed amount more.
  const bool dispatch = args && args->dispatch;
  const size_t modules = args ? args->args.size() + (dispatch ? 1 : 0) : 1;
  check_items(copies, input_trees, std::max<size_t>(modules, 1), dispatch ? kDispatchOverhead : 0);
  return 0;
}
