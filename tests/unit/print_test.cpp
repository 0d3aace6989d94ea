// The printer: nodes print back to exactly their tokens and spans, rewritten
// parts print as rewritten inside groups that keep their spans, and the
// generics forms.
#include "syntax/print.h"

#include <gtest/gtest.h>

#include <string>

#include "syntax/parse.h"
#include "tests/unit/support.h"

namespace {

using namespace tfwrap::syntax;
using tfwrap::test::display;
using tfwrap::test::Source;

// Same tokens, spacing and delimiters, and every span (group delimiters included) equal.
bool same_with_spans(const TokenStream& a, const TokenStream& b) { return !first_difference(a, b); }

using tfwrap::test::get;
using tfwrap::test::parse_ok;

TEST(Print, EveryItemPrintsBackItsTokensAndSpans) {
  // The inputs lean on forms where tokens are easily lost: empty macro groups, inner attributes,
  // `...`, a trailing `where` clause. In `Vec<Vec<T>>where` two generic lists close with adjacent
  // `>` and no space follows, so the spacing has to come from the parsed tokens and not from a
  // fixed layout.
  const char* cases[] = {
      "#[inline] pub(crate) const unsafe extern \"C\" fn f<'a, T: Copy + 'a, const N: usize>(&'a "
      "mut self, mut x: [T; N], (a, b): (u8, u8), _: &'a T, ...) -> impl Iterator<Item = T> + 'a "
      "where T: Default, { #![allow(unused)] body }",
      "fn f<T>() -> Vec<Vec<T>>where T:Clone{}",
      "#[cfg(x)] unsafe impl<'a, T: ?Sized> !Send for S<'a, T> where T: 'a { #![a] }",
      "impl<T> ::core::fmt::Debug for S<T> { type X = u8; const C: u8 = 0; m!{} m!(); default fn "
      "f(&self) {} fn g(); }",
      "pub mod m { #![doc = \"d\"] use a::{b, c::*}; mod n; struct S<T>(T) where T: Copy; enum E "
      "{ A } macro_rules! m { () => {} } }",
      "unsafe mod m {}",
      "pub static X: &str = \"x\";",
      "trait Tr: for<'a> Fn(&'a u8) -> &'a u8 + Send {}",
      "type T<U> where U: Copy = fn(U) -> U;",
      "extern \"C\" { fn g(x: i32, ...) -> i32; }",
      "/// Doc\n#[derive(Debug)]\npub union U { a: u8 }",
  };
  for (const char* text : cases) {
    Source s(text);
    Arena arena;
    Item item = parse_ok(s, arena);
    // The whole input stream is the expected value. Comparing printed text would still pass if a
    // span had changed, so the trees themselves are compared.
    EXPECT_TRUE(same_with_spans(to_stream(item), s.tokens)) << text;
  }
}

TEST(Print, FileWithInnerAttributes) {
  Source s("#![no_std]\n#![allow(x)]\nuse core::mem;\nfn f() {}\n");
  Arena arena;
  auto f = parse_file(s.tokens, Span::call_site(), arena);
  ASSERT_TRUE(f.ok()) << f.error().message;
  EXPECT_EQ(f->attrs.size(), 2u);
  EXPECT_EQ(f->items.size(), 2u);
  // The two inner attributes are held apart from the items, so this also checks that they print
  // ahead of `use` and `fn`, in source order.
  EXPECT_TRUE(same_with_spans(to_stream(f.value()), s.tokens));
}

TEST(Print, UntouchedGroupsStayTheGroupsReceived) {
  Source s("impl S { fn f(&self, x: u8) {} } ");
  Arena arena;
  const auto& im = get(parse_ok(s, arena).impl);
  TokenStream out = to_stream(im);
  const Group& brace = *out[out.size() - 1].group();
  // Sharing storage is a stronger check than equal tokens: it shows that the printer handed on the
  // received group's stream and did not rebuild it from the parsed items.
  EXPECT_TRUE(brace.stream().same_storage(im.brace->stream()));
  const auto& f = get(im.items[0].fn);
  TokenStream sig = to_stream(f.sig);
  // Without generics the signature prints as `fn`, `f`, then the parameter group, hence index 2.
  EXPECT_TRUE(sig[2].group()->stream().same_storage(f.sig.paren->stream()));
}

// A joint `>` (as rustc sends it before `=` or `!`) is printed alone after
// the header's generics: the copy is then a new token, which the bridge
// sends as printed, not as the input `>` that joined what follows it.
TEST(Print, AnEditedInputTokenIsNoLongerOriginal) {
  // The tokens are built by hand because the test needs a `>` that is Joint although a group
  // follows it. The distinct span numbers let the checks below tell which input token a printed
  // one came from.
  TokenStream in;
  in.push_back(Ident::received("fn", Span(1)));
  in.push_back(Ident::received("f", Span(2)));
  in.push_back(Punct::received('<', Spacing::Alone, Span(3)));
  in.push_back(Ident::received("T", Span(4)));
  in.push_back(Punct::received('>', Spacing::Joint, Span(5)));
  in.push_back(Group::received(Delimiter::Parenthesis, TokenStream(), Span(6), Span(7), Span(8)));
  in.push_back(Group::received(Delimiter::Brace, TokenStream(), Span(9), Span(10), Span(11)));
  Arena arena;
  auto item = parse_item(in, Span(), arena);
  ASSERT_TRUE(item.ok()) << item.error().message;
  TokenStream out;
  header_generics(get(item->fn).sig.generics, out);
  ASSERT_EQ(out.to_string(), "< T >");
  EXPECT_TRUE(out[0].original());
  EXPECT_TRUE(out[1].original());
  // The closing `>` came in as Joint and goes out as Alone. It keeps span 5, but the changed
  // spacing means that it no longer counts as original, while `<` and `T` pass through unchanged.
  EXPECT_EQ(out[2].punct()->spacing(), Spacing::Alone);
  EXPECT_EQ(out[2].span(), Span(5));
  EXPECT_FALSE(out[2].original());
}

TEST(Print, RewrittenContentsKeepTheSpansOfTheirGroup) {
  Source s("mod m { #![a] fn f() {} struct S; fn g() {} }");
  Arena arena;
  ItemMod m = get(parse_ok(s, arena).mod);
  // Lists are never edited: the rewritten one is built anew.
  ASSERT_EQ(m.items.size(), 3u);
  // Items 0 and 2 are the two functions, so `struct S;` is dropped from the middle of the body.
  const Item kept[] = {m.items[0], m.items[2]};
  m.items = arena.list(kept, 2);
  TokenStream out = to_stream(m);
  EXPECT_EQ(out.to_string(), display("mod m { #![a] fn f() {} fn g() {} }"));
  const Group& g = *out[2].group();
  // The body is now a new group, yet its open, close and whole spans must still equal those of the
  // parsed brace.
  EXPECT_FALSE(g.original());
  EXPECT_EQ(g.span_open(), m.brace->span_open());
  EXPECT_EQ(g.span_close(), m.brace->span_close());
  EXPECT_EQ(g.span(), m.brace->span());

  // A rewritten attribute list prints as rewritten; inner attributes of a body stay in it.
  Source f("#[a] #[b] fn f() { #![c] }");
  ItemFn fn = get(parse_ok(f, arena).fn);
  // Outer and inner attributes share one list: `#[a]`, `#[b]`, then `#![c]`. Skipping the first
  // entry below leaves two, and the printer still has to place `#![c]` inside the braces.
  ASSERT_EQ(fn.attrs.size(), 3u);
  fn.attrs = List<Attribute>(fn.attrs.begin() + 1, fn.attrs.size() - 1);
  EXPECT_EQ(to_stream(fn).to_string(), display("#[b] fn f() { #![c] }"));

  // Parameters taken out of a signature.
  Source p("fn f(a: u8, b: u16) {}");
  ItemFn pf = get(parse_ok(p, arena).fn);
  ASSERT_EQ(pf.sig.inputs.size(), 2u);
  // The comma list runs parallel to the parameters, with an entry even for `b`, which no comma
  // follows. Shortening one list means shortening the other to match.
  ASSERT_EQ(pf.sig.input_commas.size(), 2u);
  pf.sig.inputs = List<FnArg>(pf.sig.inputs.begin(), 1);
  const Punct* no_comma = nullptr;
  // The null entry stands for a parameter without a comma after it. This is what makes the result
  // `(a: u8)` and not `(a: u8,)`.
  pf.sig.input_commas = arena.list(&no_comma, 1);
  EXPECT_EQ(to_stream(pf).to_string(), display("fn f(a: u8) {}"));
}

struct GenericsForms {
  std::string header, args, where, turbofish_types;
};

// Parses one `impl` and renders its generics four ways. The results are returned as strings, so
// nothing in them depends on the local source or arena.
GenericsForms forms_of(const char* impl) {
  Source s(impl);
  Arena arena;
  auto item = parse_ok(s, arena);
  const Generics& g = get(item.impl).generics;
  TokenStream h, a, w, tl;
  header_generics(g, h);
  argument_generics(g, a);
  where_clause(g, w);
  turbofish_without_lifetimes(g, tl);
  return {h.to_string(), a.to_string(), w.to_string(), tl.to_string()};
}

// Across the cases, defaults such as `= u8` and `= 3` and the empty bound in `T:` vanish from the
// header, while real bounds and attributes stay. Arguments are reduced to bare names. The
// turbofish also drops lifetimes, so `<'a>` alone gives an empty string, not `:: < >`. A `where`
// without predicates is still printed.
TEST(Print, GenericsForms) {
  struct Case {
    const char* impl;
    GenericsForms expected;
  } cases[] = {
      {"impl S {}", {"", "", "", ""}},
      {"impl<> S {}", {"", "", "", ""}},
      {"impl<'a, 'b: 'a, T: Clone + 'a = u8, #[cfg(x)] U, const N: usize = 3> S<'a, 'b, T, U, N> "
       "where T: Default {}",
       {"< 'a , 'b : 'a , T : Clone + 'a , # [cfg (x)] U , const N : usize >",
        "< 'a , 'b , T , U , N >", "where T : Default", ":: < T , U , N >"}},
      {"impl<'a> S<'a> {}", {"< 'a >", "< 'a >", "", ""}},
      {"impl<T: Iterator<Item = Vec<u8>>> S<T> {}",
       {"< T : Iterator < Item = Vec < u8 >>>", "< T >", "", ":: < T >"}},
      {"impl<T:> S<T> where {}", {"< T >", "< T >", "where", ":: < T >"}},
  };
  for (const Case& c : cases) {
    GenericsForms got = forms_of(c.impl);
    EXPECT_EQ(got.header, c.expected.header) << c.impl;
    EXPECT_EQ(got.args, c.expected.args) << c.impl;
    EXPECT_EQ(got.where, c.expected.where) << c.impl;
    EXPECT_EQ(got.turbofish_types, c.expected.turbofish_types) << c.impl;
  }
}

TEST(Print, NodeSpanIsTheFirstPrintedTree) {
  Source s("fn f(#[a] x: u8, (a, b): (u8, u8), &y: &u8, mut self) {}");
  Arena arena;
  const auto& f = get(parse_ok(s, arena).fn);
  // An attribute counts as part of its parameter, so the first one starts at `#` in column 6 and
  // not at `x` in column 11.
  EXPECT_EQ(s.pos(node_span(f.sig.inputs[0])), "1:6");
  // A group: its whole span.
  EXPECT_EQ(node_span(f.sig.inputs[1]), s.tokens[2].group()->stream()[6].span());
  EXPECT_EQ(s.pos(node_span(f.sig.inputs[2])), "1:36");
  EXPECT_EQ(s.pos(node_span(f.sig.inputs[3])), "1:45");
  // The function has no visibility, so there is no printed tree to take a span from and the call
  // site is the fallback.
  EXPECT_TRUE(node_span(f.vis).is_call_site());
}

}  // namespace
