// Routing (which kinds are rewritten, refused or passed through) and the
// impl-block and module rewriters: refusals and their spans, item order,
// pass-through, and the `for_target_feature` selection of module copies.
#include "src/rewrite_items.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "src/refusals.h"
#include "src/rewrite_fn.h"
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

// Checks how items are routed by kind and how impl blocks and modules are rewritten, by running
// snippets through process_impl, process_mod and process_item. Each snippet becomes a Source, is
// parsed into an arena that lives as long as the nodes are used, and is rewritten with one feature
// literal, mostly the one below. Results are compared as printed tokens, as spans or as both. An
// error takes eight tokens at the front of a stream, so the tests read what follows it from index
// 8.
const Literal kFeature("\"avx2\"", Span::call_site());

// The snippet's item as a node of kind T in `arena`, or null (and a failure).
template <class T>
const T* parse_as(const Source& s, Arena& arena) {
  // The node returned below lives in `arena`, so the caller has to keep the arena alive for as
  // long as it uses the pointer.
  auto r = parse_item(s.tokens, Span::call_site(), arena);
  if (!r.ok()) {
    // ASSERT macros need a function that returns void, so the failure is recorded here and null
    // tells the caller to stop.
    ADD_FAILURE() << "parse error: " << r.error().message;
    return nullptr;
  }
  const T* node = tfwrap::test::node_of<T>(r.value());
  if (!node) ADD_FAILURE() << "unexpected item kind";
  return node;
}

TokenStream rewrite_impl(const Source& s) {
  Arena arena;
  const ItemImpl* impl = parse_as<ItemImpl>(s, arena);
  // A failed parse gives an empty stream; parse_as has already recorded the failure. The clippy
  // allows are removed so that the expected texts need not spell them out.
  return impl ? test::without_clippy_allows(process_impl(kFeature, *impl)) : TokenStream();
}

TokenStream rewrite_mod(const Source& s, Features features = std::nullopt) {
  Arena arena;
  const ItemMod* module = parse_as<ItemMod>(s, arena);
  // With `features` left at nullopt, the marks on the module's items are neither read nor removed.
  // A list turns the selection on, as for a module copy built for those features.
  return module ? test::without_clippy_allows(process_mod(kFeature, *module, std::move(features)))
                : TokenStream();
}

// ---- impl blocks -----------------------------------------------------------

TEST(ProcessImpl, RefusesDefaultAndUnsafeBlocksAndDefaultFns) {
  struct Case {
    const char* text;
    const char* marker;      // where the error points
    const char* underlined;  // to the end of the block or function
    const char* why;
    const char* after;  // what follows the error
  };
  // `default` is reported ahead of `unsafe` when a block has both. A `default fn` refuses its
  // whole block: nothing follows the error, not even `fn a`. In the last case `const fn a` comes
  // first and would be refused by itself, yet the error is the one for `default fn b`, so default
  // functions are looked for before any function is rewritten.
  const Case cases[] = {
      {"default impl<T> Tr for T {}", "default", "default impl<T> Tr for T {}", why::kDefault, ""},
      // An `unsafe impl` stays as written, for the code that relies on it.
      {"unsafe impl Send for S {}", "unsafe", "unsafe impl Send for S {}", why::kUnsafeImpl,
       "unsafe impl Send for S {}"},
      {"default unsafe impl Send for S {}", "default", "default unsafe impl Send for S {}",
       why::kDefault, ""},
      {"#[cfg(x)] unsafe impl Send for S {}", "unsafe", "unsafe impl Send for S {}",
       why::kUnsafeImpl, "#[cfg(x)] unsafe impl Send for S {}"},
      {"impl S { fn a() {} default fn b() {} }", "default", "default fn b() {}", why::kDefault, ""},
      {"impl S { default fn a() {} default fn b() {} }", "default fn a", "default fn a() {}",
       why::kDefault, ""},
      {"impl S { const fn a() {} type T = u8; default fn b() {} }", "default", "default fn b() {}",
       why::kDefault, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source s(c.text);
    TokenStream out = rewrite_impl(s);
    EXPECT_EQ(tfwrap::test::refusal_at(s, out), std::string(kUnsupported) + "\n" + c.why + " @ " +
                                                    at(c.text, c.marker) + " `" + c.underlined +
                                                    "`");
    TokenStream after;
    // Tokens 0 to 6 are `::core::compile_error!` and token 7 is its brace group, so the item that
    // was kept, if there is one, starts at 8.
    for (size_t i = 8; i < out.size(); ++i) after.push_back(out[i]);
    EXPECT_EQ(after.to_string(), tfwrap::test::display(c.after));
  }
}

TEST(ProcessImpl, BlocksWithoutFunctionsPrintBackUnchanged) {
  // `default` is accepted on a const or a type, in contrast to a block or a function. Macro calls,
  // negative impls and inner attributes must come through untouched as well.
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
    // Both sides are printed from tokens by the same printer, so the line break and spacing of the
    // snippet play no part in the comparison.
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
  // The pieces are written in the printer's spacing, with `< T : Copy >` for `<T: Copy>`, because
  // they are searched for in printed output. The const and the type stand between the function
  // pieces to show that other members keep their places too.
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
    ASSERT_NE(i, std::string::npos) << "missing or out of order: " << piece << "\nin: " << out;
    // The next search starts one character after the beginning of this match, not after its end.
    // Pieces may therefore overlap, but one that occurs only earlier in the output is reported as
    // missing.
    from = i + 1;
  }
}

// A method's expansion printed inside its block: tests/expand/methods.rs.

TEST(ProcessImpl, HandsTheTraitToTheMethodExpansion) {
  // The helper trait extends the implemented trait, which `Self::Output` needs.
  Source s("impl Add for V { type Output = V; fn add(self, rhs: Self) -> Self::Output { rhs } }");
  std::string out = rewrite_impl(s).to_string();
  EXPECT_NE(out.find("trait __Impl_add__ : :: core :: marker :: Sized + Add {"), std::string::npos)
      << out;
}

TEST(ProcessImpl, RefusedFunctionLeavesItsErrorInTheBlock) {
  const char* text = "impl S { const fn a() {} fn b(&self) {} }";
  Source s(text);
  TokenStream out = rewrite_impl(s);
  // The three tokens are `impl`, `S` and the brace group, so the error has to be inside the block
  // and not beside it.
  ASSERT_EQ(out.size(), 3u) << out.to_string();
  const Group* body = out[2].group();
  ASSERT_TRUE(body);
  // The error is expected at the very start of the body, where `fn a` stood.
  EXPECT_EQ(tfwrap::test::refusal_at(s, body->stream()),
            std::string(kUnsupported) + "\n" + why::kConstFn + why::kInMethod + " @ " +
                at(text, "const") + " `const fn a()`");
  // The refused function follows as written, so the block lacks nothing.
  const std::string rest = body->stream().to_string();
  EXPECT_NE(rest.find(tfwrap::test::display("const fn a() {}")), std::string::npos) << rest;
  // One refused function does not stop the rewriting of those after it.
  EXPECT_NE(rest.find("__Impl_b__"), std::string::npos);
}

TEST(ProcessImpl, KeepsTheSpansOfTheBraces) {
  const char* text = "impl S { fn f() {} }";
  Source s(text);
  TokenStream out = rewrite_impl(s);
  ASSERT_FALSE(out.empty());
  const Group* body = out[out.size() - 1].group();
  ASSERT_TRUE(body);
  EXPECT_EQ(body->delimiter(), Delimiter::Brace);
  EXPECT_EQ(s.pos(body->span_open()), at(text, "{ fn"));
  // The text is 20 characters long and columns count from 1. The position is written out because
  // `}` also occurs earlier, as the end of the body of `f`.
  EXPECT_EQ(s.pos(body->span_close()), "1:20");
  // New content: the group must not be mistaken for the input's own.
  EXPECT_FALSE(body->original());
}

// ---- modules ---------------------------------------------------------------

TEST(ProcessMod, PassesOtherItemsThroughAndKeepsModulesWithoutBody) {
  // `fn f() {}` inside the trait is not an item of the module, so it is not rewritten. In the last
  // case `for_target_feature(1)` would be an error under a feature list, since 1 is not a string
  // literal; without a list it is never looked at.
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
  // A module without a body has no items to select from, so a feature list must make no
  // difference.
  for (const char* text : {"mod m;", "pub mod m;"}) {
    Source s(text);
    EXPECT_EQ(rewrite_mod(s, std::vector<std::string>{"avx2"}).to_string(), s.tokens.to_string());
  }
}

// A module that holds gated tests, at any depth, allows what they alone
// used where they are gated off; every module on the way down does, since
// their helpers may live there. Other modules are left as they were.
TEST(ProcessMod, ModulesOfGatedTestsAllowWhatTheTestsLeaveUnused) {
  struct Case {
    const char* text;
    Features features;
    std::vector<std::string> allowing;  // the modules that gain the attribute
  };
  const std::vector<std::string> none;
  // The expected names go from the outermost module inward, in the order in which the search below
  // meets them in the output. A module without a gated test, such as `other` or `c`, must not be
  // listed.
  const Case cases[] = {
      {"mod m { fn f() {} }", std::nullopt, none},
      {"mod m { #[test] fn t() {} }", std::nullopt, {"m"}},
      {"mod m { fn f() {} #[cfg(test)] mod tests { use super::*; fn helper() {} #[test] fn t() {} }"
       " mod other { fn g() {} } }",
       std::nullopt,
       {"m", "tests"}},
      {"mod m { mod a { mod b { #[test] fn t() {} } } mod c {} }", std::nullopt, {"m", "a", "b"}},
      // Not gated: an `unsafe fn` only gains the feature.
      {"mod m { #[test] unsafe fn t() {} }", std::nullopt, none},
      // In a copy: only the tests it keeps.
      {"mod m { #[for_target_feature(\"sse2\")] mod tests { #[test] fn t() {} } }",
       std::vector<std::string>{"avx2"}, none},
      {"mod m { #[for_target_feature(\"avx2\")] #[test] fn t() {} }",
       std::vector<std::string>{"avx2"},
       {"m"}},
  };
  // The condition is the negated gate of the tests, narrowed to test builds. With avx2 enabled the
  // tests are compiled and use their helpers, so the lints stay on; without it the helpers and
  // imports would be reported as unused.
  const std::string allow = test::display(
      "#[cfg_attr(all(test, not(target_feature = \"avx2\")), allow(dead_code, unused_imports, "
      "unused_macros))]");
  // `$&` in the replacement stands for the matched character, so each special character gets a
  // backslash in front. Left as they are, the brackets and parentheses of the attribute would be
  // read as regex syntax.
  const std::string escaped =
      std::regex_replace(allow, std::regex(R"([\[\]\(\)\.\*\+\?\^\$\\\|\{\}])"), R"(\$&)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Source s(c.text);
    const std::string out = rewrite_mod(s, c.features).to_string();
    std::vector<std::string> allowing;
    // Group 1 takes further attributes between the allow and `mod`, such as `#[cfg(test)]`, and
    // group 2 is the module's name. Nothing else may stand between them, so a new case with `pub
    // mod`, or with a `]` inside such an attribute, would need a wider pattern.
    const std::regex attributed(escaped + R"(((?:\s*# \[[^\]]*\])*)\s*mod (\w+))");
    for (std::sregex_iterator it(out.begin(), out.end(), attributed), end; it != end; ++it)
      allowing.push_back((*it)[2]);
    // Comparing whole lists catches a module that gained the attribute wrongly as well as one that
    // lacks it.
    EXPECT_EQ(allowing, c.allowing) << out;
  }
}

// Several features: the gate is the tests' own, all of them enabled.
TEST(ProcessMod, AllowUnderTheNegatedGateOfSeveralFeatures) {
  const Literal two("\"avx2,fma\"", Span::call_site());
  Source s("mod m { #[test] fn t() {} }");
  // rewrite_mod is tied to kFeature, so this test parses and calls process_mod itself. Its output
  // still holds the clippy allows, hence the searches for pieces instead of a full comparison.
  Arena arena;
  const ItemMod* module = parse_as<ItemMod>(s, arena);
  ASSERT_NE(module, nullptr);
  const std::string out = process_mod(two, *module, std::nullopt).to_string();
  // rfind from position 0 can match only at position 0, so this asks whether the output starts
  // with the attribute, directly followed by `mod m`.
  EXPECT_EQ(out.rfind(test::display("#[cfg_attr(all(test, not(all(target_feature = \"avx2\", "
                                    "target_feature = \"fma\"))), allow(dead_code, "
                                    "unused_imports, unused_macros))] mod m"),
                      0),
            0u)
      << out;
  // The same `all(...)` must appear here without the negation. If the two conditions drifted
  // apart, some builds would drop the tests and still lint their helpers.
  EXPECT_NE(
      out.find(test::display("#[cfg(all(target_feature = \"avx2\", target_feature = \"fma\"))]")),
      std::string::npos)
      << out;
}

TEST(ProcessMod, RewritesFunctionsImplsAndNestedModules) {
  Source s(
      "mod a { #![allow(x)] struct S; fn f() {} impl S { fn g(&self) {} } "
      "mod b { fn h() {} #[for_target_feature(\"sse2\")] struct T; } }");
  // Had the list been handed down to `b`, `struct T` would be gone, since the list holds avx2 and
  // the mark asks for sse2.
  std::string out = rewrite_mod(s, std::vector<std::string>{"avx2"}).to_string();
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
  // The tokens are `mod`, `m` and the brace group. No allow attribute comes first, because this
  // module holds no tests.
  ASSERT_EQ(out.size(), 3u) << out.to_string();
  const Group* body = out[2].group();
  ASSERT_TRUE(body) << out.to_string();
  EXPECT_EQ(tfwrap::test::refusal_at(s, body->stream()),
            std::string(kUnsupported) + "\n" + why::kConstFn + why::kInFunction + " @ " +
                at(text, "const") + " `const fn f()`");
  // The function as written, then the rest of the module.
  TokenStream rest;
  // Skips the eight tokens of the error inside the body.
  for (size_t i = 8; i < body->stream().size(); ++i) rest.push_back(body->stream()[i]);
  EXPECT_EQ(rest.to_string(), tfwrap::test::display("const fn f() {} struct S;"));
}

TEST(ProcessMod, SelectsItemsByTheirMarks) {
  struct Case {
    std::vector<std::string> features;
    const char* item;
    const char* expected;  // "" when the item is dropped
  };
  // An item stays only if every mark on it names a feature in the list, and its marks are then
  // removed. In the third case the avx2 mark matches but the sse2 mark does not, so the struct is
  // dropped; with both features listed it stays. A repeated mark does no harm. In `"av\x782"` the
  // escape takes exactly two digits, so `\x78` is `x` and the value is `avx2`.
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
       "#[target_feature(enable = \"avx2\")] #[allow(unused_unsafe)] unsafe fn f() { "
       "#![for_target_feature(\"sse2\")] }"},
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
       "#[target_feature(enable = \"avx2\")] #[allow(unused_unsafe)] unsafe fn f() {}"},
  };
  for (const Case& c : cases) {
    std::string text = std::string("mod m { ") + c.item + " }";
    Source s(text);
    // A dropped item leaves the module in place with an empty body. The two spaces that an empty
    // `expected` puts between the braces do not matter, since display lexes the text and prints it
    // again.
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
  // The list in this test is sse2. An empty mark is reported at its closing delimiter, as it has
  // no token to point at. A mark that matches does not end the reading: after `"sse2"` the mark
  // with 42 is still read and fails, whereas a mark that drops the item would have kept 42 from
  // being reached. A trailing comma is refused too, at the comma.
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
    // These messages are a single line with a position, not the two lines of a refusal, so
    // error_of is used and no underlined text is compared.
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
    // The parsed node is const, so the items are replaced in a copy. The copy still refers to
    // nodes in `arena`, which therefore has to outlive both process_mod calls.
    ItemMod module = *parsed;
    ASSERT_EQ(module.items.size(), 2u);
    // Raw tokens in the middle, as the parser keeps syntax it does not model.
    TokenStream raw;
    raw.push_back(Ident("verbatim", Span::call_site()));
    // Only `other` is set, with nothing but raw tokens in it, so the item has no attributes in
    // which marks could be looked for.
    Item verbatim;
    ItemOther raw_item;
    raw_item.rest = arena.keep(raw);
    verbatim.other = arena.make(raw_item);
    // The raw item stands between two functions so that the plain run can show both neighbours
    // rewritten around it.
    const Item items[] = {module.items[0], verbatim, module.items[1]};
    module.items = arena.list(items, 3);

    std::string plain = process_mod(kFeature, module, std::nullopt).to_string();
    // `}` ends the expansion of `a` and `#` begins that of `b`, so the raw token was passed
    // through in its place.
    EXPECT_NE(plain.find("} verbatim #"), std::string::npos) << plain;

    TokenStream out = process_mod(kFeature, module, std::vector<std::string>{"avx2"});
    // Eight tokens are the error and nothing more: the module does not follow it, as a refused
    // function in a module would.
    ASSERT_EQ(out.size(), 8u) << out.to_string();
    // The underlined text runs from the marker to the end of the snippet, so the span has to cover
    // the whole module, with its visibility and outer attributes.
    EXPECT_EQ(tfwrap::test::refusal_at(s, out),
              std::string(kUnsupported) + "\n" + why::kUnreadItem + " @ " + at(c.text, c.marker) +
                  " `" + std::string(c.text).substr(std::string(c.text).find(c.marker)) + "`");
  }
}

// ---- routing -------------------------------------------------------------

TokenStream routed(const tfwrap::test::Source& src, bool strict) {
  tfwrap::syntax::Arena arena;
  auto item = tfwrap::syntax::parse_item(src.tokens, Span::call_site(), arena);
  if (!item.ok()) {
    ADD_FAILURE() << "parse error: " << item.error().message;
    return {};
  }
  // `strict` matters for the kinds without a rewriter: they are refused when it is true and passed
  // through when it is false. The clippy allows stay in this output, so callers search it for
  // names instead of comparing whole expansions.
  return tfwrap::process_item(kFeature, item.value(), strict);
}

struct KindCase {
  const char* item;
  const char* at;  // first token of the item
};

// Every kind that no rewriter handles, some indented so that the first
// token's position is not trivially 1:1.
const KindCase kOtherKinds[] = {
    {"struct S;", "1:1"},
    {"  pub static X: u8 = 0;", "1:3"},
    {"#[repr(C)] struct S;", "1:1"},
    {"    trait T { fn f() {} }", "1:5"},
    {"extern \"C\" { fn g(); }", "1:1"},
    {"  use a::b;", "1:3"},
    {"const C: u8 = 0;", "1:1"},
    {"   macro_rules! m { () => {} }", "1:4"},
    {"  m!();", "1:3"},
    {"enum E { A }", "1:1"},
    {"union U { a: u8 }", "1:1"},
    {"pub(crate) type T = u8;", "1:1"},
    {"extern crate core;", "1:1"},
    {" trait A = B;", "1:2"},
};

TEST(ProcessItem, StrictRefusesOtherKindsAtTheirFirstToken) {
  for (const auto& c : kOtherKinds) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    TokenStream out = routed(src, /*strict=*/true);
    const std::string text(c.item);
    // The span goes from the first token to the last, so the underlined text is the snippet
    // without its indent: `  use a::b;` is reported at 1:3 as `use a::b;`.
    EXPECT_EQ(tfwrap::test::refusal_at(src, out),
              std::string(tfwrap::kUnsupported) + "\n" + tfwrap::why::kItemKind + " @ " + c.at +
                  " `" + text.substr(text.find_first_not_of(' ')) + "`");
    // The item follows as written, so that its uses report nothing more.
    TokenStream after;
    // The refusal takes eight tokens here too, and the item after it is compared with the input
    // token by token.
    for (size_t i = 8; i < out.size(); ++i) after.push_back(out[i]);
    EXPECT_TRUE(tfwrap::syntax::same_tokens(after, src.tokens)) << out.to_string();
  }
}

TEST(ProcessItem, LenientPassesOtherKindsThroughWithTheirSpans) {
  for (const auto& c : kOtherKinds) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    TokenStream out = routed(src, /*strict=*/false);
    EXPECT_TRUE(tfwrap::syntax::same_tokens(out, src.tokens)) << out.to_string();
    // The loop below indexes both streams, so a difference in length has to end the test first.
    ASSERT_EQ(out.size(), src.tokens.size());
    // Equal tokens are not enough: an item rebuilt from its text would pass the check above and
    // still lose the positions that later diagnostics point to.
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].span(), src.tokens[i].span()) << i;
  }
}

TEST(ProcessItem, FunctionsGoToTheFunctionRewriterInEitherMode) {
  for (bool strict : {true, false}) {
    tfwrap::test::Source accepted("fn f() {}");
    EXPECT_NE(routed(accepted, strict).to_string().find("_impl_f"), std::string::npos);
    // Qualifiers are the function rewriter's concern, not a pass-through.
    tfwrap::test::Source refused("  const fn f() {}");
    // `const fn` is refused even when `strict` is false, because a function always goes to its
    // rewriter and the flag does not soften what that refuses.
    TokenStream out = routed(refused, strict);
    ASSERT_TRUE(tfwrap::compile_error_at(out, 0)) << out.to_string();
    // Two spaces come before `const`, so the error starts in column 3.
    EXPECT_EQ(refused.pos(out[0].span()), "1:3");
  }
}

TEST(ProcessItem, ImplBlocksAndModulesAreRewritten) {
  tfwrap::test::Source impl("impl S { fn f(&self) {} }");
  EXPECT_NE(routed(impl, true).to_string().find("__Impl_f__"), std::string::npos);
  // Inside a module, other kinds pass through while functions are rewritten.
  tfwrap::test::Source module("mod m { struct S; fn f() {} }");
  // `strict` applies to the item handed to process_item, not to what a module contains: `struct
  // S;` is refused by itself in this mode but kept here.
  std::string out = routed(module, true).to_string();
  EXPECT_NE(out.find(tfwrap::test::display("struct S;")), std::string::npos) << out;
  EXPECT_NE(out.find("_impl_f"), std::string::npos) << out;
}

}  // namespace
