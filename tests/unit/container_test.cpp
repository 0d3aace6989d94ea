// The impl-block and module rewriters: refusals and their spans, item order,
// pass-through, and the `for_target_feature` selection of module copies.
#include "src/container.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "src/function.h"
#include "src/lib.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "tests/unit/support.h"

namespace {

using namespace tfwrap;
using namespace tfwrap::syntax;
using tfwrap::test::at;
using tfwrap::test::error_of;
using tfwrap::test::Source;
using Features = std::optional<std::vector<std::string>>;

// The text keeps its quotes because a literal holds its source spelling. This is the feature that
// both rewriters get in the tests below, apart from the optional list used to select module items.
const Literal kFeature("\"avx2\"", Span::call_site());

// The snippet's item as a node of kind T in `arena`, or null (and a failure).
template <class T>
const T* parse_as(const Source& s, Arena& arena) {
  // The node lives in the caller's arena, so that arena has to stay in scope for as long as the
  // result is used.
  auto r = parse_item(s.tokens, Span::call_site(), arena);
  if (!r.ok()) {
    ADD_FAILURE() << "parse error: " << r.error().message;
    return nullptr;
  }
  // ADD_FAILURE does not stop the test, so callers still receive the null and have to check it
  // before dereferencing.
  const T* node = tfwrap::test::node_of<T>(r.value());
  if (!node) ADD_FAILURE() << "unexpected item kind";
  return node;
}

// The arena dies on return, so only the finished token stream leaves the function. A snippet that
// fails to parse gives an empty stream, with the failure already recorded by `parse_as`.
TokenStream rewrite_impl(const Source& s) {
  Arena arena;
  const ItemImpl* impl = parse_as<ItemImpl>(s, arena);
  return impl ? test::without_clippy_allows(process_impl(kFeature, *impl)) : TokenStream();
}

// `std::nullopt` switches selection by marks off, while a list switches it on. The tests rely on
// the difference: without a list, even a malformed mark such as `#[for_target_feature(1)]` is
// printed back untouched.
TokenStream rewrite_mod(const Source& s, Features features = std::nullopt) {
  Arena arena;
  const ItemMod* module = parse_as<ItemMod>(s, arena);
  return module ? test::without_clippy_allows(process_mod(kFeature, *module, std::move(features)))
                : TokenStream();
}

// ---- impl blocks -----------------------------------------------------------

TEST(ProcessImpl, RefusesDefaultAndUnsafeBlocksAndDefaultFns) {
  struct Case {
    const char* text;
    const char* marker;  // where the error points
  };
  // The expected marker settles which refusal wins. With `default unsafe impl` it is `default`,
  // and with two `default fn` items it is the first. An attribute in front does not attract the
  // span: `#[cfg(x)] unsafe impl` is reported at `unsafe`.
  const Case cases[] = {
      {"default impl<T> Tr for T {}", "default"},
      {"unsafe impl Send for S {}", "unsafe"},
      {"default unsafe impl Send for S {}", "default"},
      {"#[cfg(x)] unsafe impl Send for S {}", "unsafe"},
      {"impl S { fn a() {} default fn b() {} }", "default"},
      {"impl S { default fn a() {} default fn b() {} }", "default fn a"},
      {"impl S { const fn a() {} type T = u8; default fn b() {} }", "default"},
  };
  for (const Case& c : cases) {
    Source s(c.text);
    // The entire output is handed to `error_of`, so the error has to take the place of the block.
    // A refused `const fn` is different: it leaves its error inside a block that otherwise
    // survives.
    EXPECT_EQ(error_of(s, rewrite_impl(s)),
              std::string(kUnsupported) + " @ " + at(c.text, c.marker))
        << c.text;
  }
}

TEST(ProcessImpl, BlocksWithoutFunctionsPrintBackUnchanged) {
  // `default` on a const or a type is accepted here, although the same word on a function or on
  // the block is refused above. Negative impls, macro calls and inner attributes pass through as
  // well.
  const char* cases[] = {
      "impl S {}",
      "impl S { const C: u8 = 0; type T = u8; m!(); n! { x } }",
      "impl !Send for S {}",
      "impl<T> ::core::fmt::Debug for S<T> {}",
      "impl Tr for S { default const X: u8 = 0; default type T = u8; }",
      ("#[cfg(x)] /// doc\nimpl<'a, T: Copy, const N: usize> Tr<'a> for S<'a, T, N> "
       "where T: Default { #![allow(dead_code)] const C: u8 = 0; }"),
  };
  for (const char* text : cases) {
    Source s(text);
    EXPECT_EQ(rewrite_impl(s).to_string(), s.tokens.to_string()) << text;
  }
}

TEST(ProcessImpl, RewritesEachFunctionInItsPlace) {
  // The method expansion repeats the block's generics, self type and where
  // clause on its helper trait impl, which shows that each call got them.
  Source s(
      "impl<T: Copy> S<T> where T: Default { const A: u8 = 0; fn f(&self) {} type B = u8; "
      "fn g() {} }");
  std::string out = rewrite_impl(s).to_string();
  const char* in_order[] = {
      "impl < T : Copy > S < T > where T : Default {",
      "const A : u8 = 0 ;",
      "fn f (& self)",
      "impl < T : Copy > __Impl_f__ < T > for S < T > where T : Default",
      "type B = u8 ;",
      "fn g ()",
      "impl < T : Copy > __Impl_g__ < T > for S < T > where T : Default",
  };
  size_t from = 0;
  for (const char* piece : in_order) {
    size_t i = out.find(piece, from);
    // Has to be an ASSERT: on a miss `i` is `npos`, and `npos + 1` wraps to 0, so the next search
    // would start over from the beginning and the order would no longer be checked.
    ASSERT_NE(i, std::string::npos) << "missing or out of order: " << piece << "\nin: " << out;
    // Each search starts just past the start of the previous match. An item printed too late is
    // still found itself, but the piece that should follow it is then missing.
    from = i + 1;
  }
}

TEST(ProcessImpl, PrintsMethodExpansionInsideTheBlock) {
  Source s("impl S { fn f(&self) {} }");
  // Shows the full shape of a method's expansion. The visible `fn f` keeps its signature and only
  // forwards, while the body moves to an unsafe method of a helper trait, the one that carries
  // `target_feature`. Trait and impl sit inside the function body, so their names stay local to
  // it. `test::display` brings the expected text to the printer's spacing, for instance `fn f (&
  // self)`.
  EXPECT_EQ(rewrite_impl(s).to_string(),
            test::display("impl S { #[inline(always)] fn f(&self) { "
                          "#[allow(non_camel_case_types)] trait __Impl_f__ { "
                          "#[allow(non_snake_case)] unsafe fn _impl_f(&self); } "
                          "impl __Impl_f__ for S { #[target_feature(enable = \"avx2\")] "
                          "#[allow(unused_unsafe, non_snake_case)] unsafe fn _impl_f(&self) {} } "
                          "unsafe { <Self as __Impl_f__> ::_impl_f(self) } } }"));
}

TEST(ProcessImpl, HandsTheTraitToTheMethodExpansion) {
  // The helper trait extends the implemented trait, which `Self::Output` needs.
  Source s("impl Add for V { type Output = V; fn add(self, rhs: Self) -> Self::Output { rhs } }");
  std::string out = rewrite_impl(s).to_string();
  // The closing ` {` is part of the search, so the bounds must end with `Add` and nothing may
  // follow it.
  EXPECT_NE(out.find("trait __Impl_add__ : :: core :: marker :: Sized + Add {"), std::string::npos)
      << out;
}

TEST(ProcessImpl, RefusedFunctionLeavesItsErrorInTheBlock) {
  const char* text = "impl S { const fn a() {} fn b(&self) {} }";
  Source s(text);
  TokenStream out = rewrite_impl(s);
  // The three trees are `impl`, `S` and the brace group, which is why the body is at index 2.
  ASSERT_EQ(out.size(), 3u) << out.to_string();
  const Group* body = out[2].group();
  ASSERT_TRUE(body);
  TokenStream first8;
  // The error fills the first eight tokens of the body, as the refused function came first. The
  // size check keeps a shorter body from being read past its end; the comparison below then fails
  // instead.
  for (size_t i = 0; i < 8 && i < body->stream.size(); ++i) first8.push_back(body->stream[i]);
  EXPECT_EQ(error_of(s, first8), std::string(kUnsupported) + " @ " + at(text, "const"));
  // A refused function does not stop the others: `b`, which follows it, is still expanded.
  EXPECT_NE(body->stream.to_string().find("__Impl_b__"), std::string::npos);
}

TEST(ProcessImpl, KeepsTheSpansOfTheBraces) {
  const char* text = "impl S { fn f() {} }";
  Source s(text);
  TokenStream out = rewrite_impl(s);
  // Without this check an empty stream would make `out.size() - 1` wrap around to a huge index.
  ASSERT_FALSE(out.empty());
  const Group* body = out[out.size() - 1].group();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->delimiter, Delimiter::Brace);
  EXPECT_EQ(s.pos(body->span_open), at(text, "{ fn"));
  // Written as a number because the text has two closing braces: the first, at column 18, ends the
  // body of `f`, and the block's own is at column 20.
  EXPECT_EQ(s.pos(body->span_close), "1:20");
  // New content: the group must not be mistaken for the input's own.
  EXPECT_FALSE(body->original);
}

// ---- modules ---------------------------------------------------------------

TEST(ProcessMod, PassesOtherItemsThroughAndKeepsModulesWithoutBody) {
  // Only functions that are items of the module itself, of an impl block or of a nested module are
  // rewritten. The `fn f() {}` inside `trait T` therefore has to come back unchanged.
  const char* cases[] = {
      "mod m;",
      "pub(crate) mod m;",
      "mod m {}",
      ("#[cfg(x)] pub mod m { #![allow(dead_code)] struct S; use a::b; const C: u8 = 0; "
       "static X: u8 = 0; enum E { A } trait T { fn f() {} } m!(); macro_rules! n { () => {} } }"),
      // Without a feature list nothing is selected or stripped.
      "mod m { #[for_target_feature(\"avx2\")] struct S; #[for_target_feature(1)] struct T; }",
  };
  for (const char* text : cases) {
    Source s(text);
    EXPECT_EQ(rewrite_mod(s).to_string(), s.tokens.to_string()) << text;
  }
  // A module without a body has no items to select from, so a feature list must not change it
  // either.
  for (const char* text : {"mod m;", "pub mod m;"}) {
    Source s(text);
    EXPECT_EQ(rewrite_mod(s, std::vector<std::string>{"avx2"}).to_string(), s.tokens.to_string());
  }
}

TEST(ProcessMod, RewritesFunctionsImplsAndNestedModules) {
  Source s(
      "mod a { #![allow(x)] struct S; fn f() {} impl S { fn g(&self) {} } "
      "mod b { fn h() {} #[for_target_feature(\"sse2\")] struct T; } }");
  std::string out = rewrite_mod(s, std::vector<std::string>{"avx2"}).to_string();
  // The pieces are looked for independently, so their order is not checked. The free functions `f`
  // and `h` show up through `_impl_` names, the method `g` through its helper trait. Rewriting
  // thus reaches into `mod b`, although selection leaves the mark on `T` there.
  for (const char* piece :
       {"mod a { #! [allow (x)] struct S ;", "_impl_f", "__Impl_g__", "mod b {", "_impl_h",
        // selection does not reach into nested modules
        "# [for_target_feature (\"sse2\")] struct T ;"}) {
    EXPECT_NE(out.find(piece), std::string::npos) << piece << "\nin: " << out;
  }
}

TEST(ProcessMod, RefusedFunctionLeavesItsErrorInTheModule) {
  const char* text = "mod m { const fn f() {} struct S; }";
  Source s(text);
  TokenStream out = rewrite_mod(s);
  ASSERT_EQ(out.size(), 3u) << out.to_string();
  const Group* body = out[2].group();
  // Eleven tokens are the eight of the error plus `struct`, `S` and `;`. The exact count also
  // makes the fixed indices below valid.
  ASSERT_TRUE(body && body->stream.size() == 11u) << out.to_string();
  TokenStream first8;
  for (size_t i = 0; i < 8; ++i) first8.push_back(body->stream[i]);
  EXPECT_EQ(error_of(s, first8), std::string(kUnsupported) + " @ " + at(text, "const"));
  EXPECT_TRUE(body->stream[8].is_ident("struct"));
}

// An item stays only if the string of each of its marks is in the feature list, and the marks are
// then removed. With the list `avx2`, an item marked `sse2` and `avx2` is dropped; with `sse2,
// avx2` it is kept and loses both marks.
TEST(ProcessMod, SelectsItemsByTheirMarks) {
  struct Case {
    std::vector<std::string> features;
    const char* item;
    const char* expected;  // "" when the item is dropped
  };
  // Marks are compared after unescaping: in `"av\x782"` the escape takes two hex digits, `\x78` is
  // `x`, and the remaining `2` completes `avx2`. The kept `unsafe fn` shows that selected
  // functions are still rewritten, here by putting `target_feature` directly on them.
  const Case cases[] = {
      {{"sse2", "avx2"},
       "#[for_target_feature(\"avx2\")] pub const C: u32 = 2;",
       "pub const C: u32 = 2;"},
      {{"sse2", "avx2"}, "#[for_target_feature(\"avx512ifma\")] pub const C: u32 = 3;", ""},
      {{"avx2"}, "#[for_target_feature(\"sse2\")] #[for_target_feature(\"avx2\")] struct S;", ""},
      {{"sse2", "avx2"},
       "#[for_target_feature(\"sse2\")] #[for_target_feature(\"avx2\")] struct S;",
       "struct S;"},
      {{"avx2"},
       "#[for_target_feature(\"avx2\")] #[for_target_feature(\"avx2\")] struct S;",
       "struct S;"},
      // Whole-string comparison: no splitting, no trimming.
      {{"avx2", "fma"}, "#[for_target_feature(\"avx2,fma\")] struct S;", ""},
      {{"avx2"}, "#[for_target_feature(\" avx2\")] struct S;", ""},
      {{"avx2"}, "#[for_target_feature(\"\")] struct S;", ""},
      {{"avx2", ""}, "#[for_target_feature(\"\")] struct S;", "struct S;"},
      // The value counts, not the spelling.
      {{"avx2"}, "#[for_target_feature(r\"avx2\")] struct S;", "struct S;"},
      {{"avx2"}, "#[for_target_feature(r#\"avx2\"#)] struct S;", "struct S;"},
      {{"avx2"}, "#[for_target_feature(\"av\\x782\")] struct S;", "struct S;"},
      {{"avx2"}, "#[for_target_feature[\"avx2\"]] struct S;", "struct S;"},
      {{"avx2"}, "#[for_target_feature{\"sse2\"}] struct S;", ""},
      // Other attributes stay, in order.
      {{"avx2"},
       "#[derive(Clone)] #[for_target_feature(\"avx2\")] #[repr(C)] struct S;",
       "#[derive(Clone)] #[repr(C)] struct S;"},
      {{"avx2"}, "/// doc\n#[for_target_feature(\"avx2\")] struct S;", "/// doc\nstruct S;"},
      // Forms that are not marks stay on the item.
      {{"avx2"}, "#[for_target_feature] struct S;", "#[for_target_feature] struct S;"},
      {{"avx2"},
       "#[for_target_feature = \"sse2\"] struct S;",
       "#[for_target_feature = \"sse2\"] struct S;"},
      {{"avx2"},
       "#[simd::for_target_feature(\"sse2\")] struct S;",
       "#[simd::for_target_feature(\"sse2\")] struct S;"},
      {{"avx2"},
       "unsafe fn f() { #![for_target_feature(\"sse2\")] }",
       "#[target_feature(enable = \"avx2\")] unsafe fn f() { #![for_target_feature(\"sse2\")] }"},
      // A dropped item's later marks are never read.
      {{"avx2"}, "#[for_target_feature(\"sse2\")] #[for_target_feature(42)] struct S;", ""},
      // Every kind of item carries marks.
      {{"avx2"}, "#[for_target_feature(\"sse2\")] fn f() {}", ""},
      {{"avx2"}, "#[for_target_feature(\"sse2\")] impl S {}", ""},
      {{"avx2"}, "#[for_target_feature(\"sse2\")] mod n {}", ""},
      {{"avx2"}, "#[for_target_feature(\"sse2\")] m!();", ""},
      {{"avx2"}, "#[for_target_feature(\"sse2\")] use a::b;", ""},
      {{"avx2"}, "#[for_target_feature(\"avx2\")] impl S {}", "impl S {}"},
      {{"avx2"}, "#[for_target_feature(\"avx2\")] mod n;", "mod n;"},
      {{"avx2"},
       "#[for_target_feature(\"avx2\")] unsafe fn f() {}",
       "#[target_feature(enable = \"avx2\")] unsafe fn f() {}"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("mod m { ") + c.item + " }";
    Source s(text);
    // For a dropped item `expected` is empty, so the comparison is with a module that has an empty
    // body; the module itself is not removed.
    EXPECT_EQ(rewrite_mod(s, c.features).to_string(),
              test::display(std::string("mod m { ") + c.expected + " }"))
        << c.item;
  }
}

TEST(ProcessMod, SelectionErrorsReplaceTheModule) {
  struct Case {
    const char* items;
    const char* message;
    const char* marker;
  };
  const char* kExpected = "expected string literal";
  // With nothing inside the delimiters the error points at the closing one, hence the markers `)]`
  // and `]]`. The list used is `sse2`, so in the case with two marks the first one matches and the
  // second, `42`, gets read. When the first does not match, the item is dropped before that, as in
  // SelectsItemsByTheirMarks.
  const Case cases[] = {
      {"#[for_target_feature( )] struct S;", "unexpected end of input, expected string literal",
       ")]"},
      {"#[for_target_feature[]] struct S;", "unexpected end of input, expected string literal",
       "]]"},
      {"#[for_target_feature(avx2)] struct S;", kExpected, "avx2"},
      {"#[for_target_feature(b\"sse2\")] struct S;", kExpected, "b\"sse2\""},
      {"#[for_target_feature('s')] struct S;", kExpected, "'s'"},
      {"#[for_target_feature(true)] struct S;", kExpected, "true"},
      {"#[for_target_feature(-1)] struct S;", kExpected, "-1"},
      {"#[for_target_feature((\"sse2\"))] struct S;", kExpected, "(\"sse2\"))"},
      {"#[for_target_feature(\"sse2\")] #[for_target_feature(42)] struct S;", kExpected, "42"},
      {"#[for_target_feature(\"sse2\", )] struct S;", "unexpected token", ", )"},
      {"#[for_target_feature(\"sse2\" \"avx2\")] struct S;", "unexpected token", "\"avx2\""},
      {"#[for_target_feature(\"sse2\" (x))] struct S;", "unexpected token", "(x)"},
      // The first failing item decides; earlier output is discarded.
      {"fn f() {} #[for_target_feature(x)] const A: u8 = 0; #[for_target_feature(y)] struct S;",
       kExpected, "x)"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("mod m { ") + c.items + " }";
    Source s(text);
    // `error_of` gets the whole output, so the expansion of an earlier `fn f` must not be left in
    // front of the error.
    EXPECT_EQ(error_of(s, rewrite_mod(s, std::vector<std::string>{"sse2"})),
              std::string(c.message) + " @ " + at(text, c.marker))
        << c.items;
  }
}

TEST(ProcessMod, VerbatimItemFailsOnlyUnderAFeatureList) {
  struct Case {
    const char* text;
    const char* marker;  // the module's first token
  };
  const Case cases[] = {
      {"pub mod m { fn a() {} fn b() {} }", "pub"},
      {"#[doc = \"x\"] mod m { fn a() {} fn b() {} }", "#"},
      {"mod m { fn a() {} fn b() {} }", "mod"},
  };
  for (const Case& c : cases) {
    Source s(c.text);
    Arena arena;
    const ItemMod* parsed = parse_as<ItemMod>(s, arena);
    ASSERT_NE(parsed, nullptr);
    // The parsed node is const, so the test changes a copy of it. The items taken over still point
    // into `arena`, which lives until the end of the iteration.
    ItemMod module = *parsed;
    ASSERT_EQ(module.items.size(), 2u);
    // Raw tokens in the middle, as the parser keeps syntax it does not model.
    TokenStream raw;
    raw.push_back(Ident("verbatim", Span::call_site()));
    Item verbatim;
    // The raw tokens are kept in the arena because the item has to stay valid through both calls
    // of `process_mod` below.
    verbatim.other = arena.make(ItemOther{ItemKind::Verbatim, {}, arena.keep(raw)});
    const Item items[] = {module.items[0], verbatim, module.items[1]};
    module.items = arena.list(items, 3);

    std::string plain = process_mod(kFeature, module, std::nullopt).to_string();
    // The brace ends the expansion of `a` and the `#` starts that of `b`, so the match proves that
    // the raw token was printed unchanged and in its place between the two.
    EXPECT_NE(plain.find("} verbatim #"), std::string::npos) << plain;

    TokenStream out = process_mod(kFeature, module, std::vector<std::string>{"avx2"});
    // With a list the whole module turns into one error, placed at its first token. That is the
    // `#` of an attribute if there is one, otherwise `pub` or `mod`, and not the raw item itself.
    EXPECT_EQ(error_of(s, out), std::string(kUnsupported) + " @ " + at(c.text, c.marker));
  }
}

}  // namespace
