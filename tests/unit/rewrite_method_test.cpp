// The method expansion: the cases a golden file cannot hold (spans, inputs
// Rust refuses); the other expansions are pinned in tests/expand/methods.rs
// and helper_trait.rs. Methods reach it through the function rewriter.
#include "src/rewrite_method.h"

#include <string>
#include <vector>

#include "src/rewrite_fn.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "tests/unit/support.h"

namespace {

using tfwrap::syntax::Literal;
using tfwrap::syntax::Span;
using tfwrap::syntax::TokenStream;
using tfwrap::syntax::TokenTree;

const Literal kAvx2("\"avx2\"", Span::call_site());

// Rewrites the first function of the impl block `src`, with that block as
// context, without the clippy allows (which lints_test.cpp pins).
TokenStream rewrite(const tfwrap::test::Source& src) {
  tfwrap::syntax::Arena arena;
  auto parsed = tfwrap::syntax::parse_item(src.tokens, Span::call_site(), arena);
  if (!parsed.ok()) {
    ADD_FAILURE() << "parse error: " << parsed.error().message;
    return {};
  }
  const auto& impl = tfwrap::test::get(parsed.value().impl);
  tfwrap::ImplContext ctx{impl.generics, impl.self_ty, std::nullopt};
  if (impl.trait_) ctx.trait_path = impl.trait_->path;
  for (const auto& member : impl.items) {
    if (const tfwrap::syntax::ImplItemFn* m = member.fn) {
      tfwrap::syntax::ItemFn fn{m->attrs, m->vis, m->sig, m->block};
      return tfwrap::test::without_clippy_allows(
          tfwrap::process_function(kAvx2, fn, std::move(ctx)));
    }
  }
  ADD_FAILURE() << "no function in the impl block";
  return {};
}

struct ExpansionCase {
  const char* item;
  std::string expected;
};

void check_expansions(const std::vector<ExpansionCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    EXPECT_EQ(rewrite(src).to_string(), tfwrap::test::display(c.expected.c_str()));
  }
}

// The method expansions are golden files (tests/expand/methods.rs); here
// what Rust refuses to compile (`#[test]` on a method).
TEST(MethodExpansion, TestAttributeAndInlineAlways) {
  check_expansions({
      // No test gate on methods; `#[inline]` goes to the implementation only.
      {"impl S { #[test] #[inline(always)] /// D\n fn f() {} }",
       "#[inline(always)] #[test] #[doc = \" D\"] fn f() { #[allow(non_camel_case_types)]"
       " trait __Impl_f__ { #[allow(non_snake_case)] unsafe fn _impl_f(); }"
       " impl __Impl_f__ for S { #[target_feature(enable = \"avx2\")] #[inline] "
       "#[allow(unused_unsafe, non_snake_case)] unsafe fn _impl_f() {} }"
       " unsafe { <Self as __Impl_f__> ::_impl_f() } }"},
  });
}

// Where the literal helper trait would not compile for code that compiles
// without the attribute: the cases are golden files
// (tests/expand/helper_trait.rs); here the one whose input needs an unstable
// feature (an inherent associated type).
TEST(MethodExpansion, HelperTraitKeepsTheSignatureValid) {
  check_expansions({
      // In an inherent impl every `Self` of the declaration is the self type.
      {"impl S { fn f(self) -> Result<Self::X, Self> {} }",
       "#[inline(always)] fn f(self) -> Result<Self::X, Self> { #[allow(non_camel_case_types)]"
       " trait __Impl_f__ { #[allow(non_snake_case)] unsafe fn _impl_f(self) -> Result< <S> ::X, "
       "S> ; }"
       " impl __Impl_f__ for S { #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, "
       "non_snake_case)]"
       " unsafe fn _impl_f(self) -> Result<Self::X, Self> {} }"
       " unsafe { <Self as __Impl_f__> ::_impl_f(self) } }"},
  });
}

// How the helper trait's declaration divides the impl's bounds between the
// trait and the method: tests/expand/helper_trait.rs.

// The self type behind the PhantomData argument's `fn() ->` and `&'r`: bounds
// joined by `+` at its top level need parentheses there, a `+` inside
// generic arguments or after `Fn() ->` does not.
TEST(MethodExpansion, PhantomSelfTypeIsParenthesizedWhereItsPlusWouldBeAmbiguous) {
  struct Case {
    const char* self_ty;
    const char* phantom;
  } cases[] = {
      {"dyn A + Send + 'a", "fn() -> (dyn A + Send + 'a)"},
      {"dyn A + '_", "fn() -> (dyn A + '__elided_0)"},
      {"A + 'a", "fn() -> (A + 'a)"},
      {"dyn A + 'a", "fn() -> &'r (dyn A + 'a)"},
      {"W<'a, dyn A + Send>", "fn() -> W<'a, dyn A + Send>"},
      {"Box<dyn Fn() -> u8 + Send + 'a>", "fn() -> Box<dyn Fn() -> u8 + Send + 'a>"},
      {"&'a (dyn A + Send)", "fn() -> &'a (dyn A + Send)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.self_ty);
    const std::string phantom = c.phantom;
    const bool named = phantom.find("'r") != std::string::npos;
    const std::string item = std::string("impl<'a> Tr for ") + c.self_ty + " { fn f(" +
                             (named ? "&'r self" : "&self") + ") {} }";
    tfwrap::test::Source src(item);
    const std::string out = rewrite(src).to_string();
    const std::string want = tfwrap::test::display(("PhantomData<" + phantom + ">").c_str());
    EXPECT_NE(out.find(want.substr(0, want.size() - 1)), std::string::npos) << out;
  }
}

// A relative trait path in the `use` resolves as in this crate's edition
// (mixed-site), at the user's place; an anchored one keeps its spans.
TEST(MethodExpansion, TraitUseResolvesInAnyEdition) {
  for (const char* item : {"impl fmt::Display for S { fn fmt(&self) {} }",
                           "impl ::std::fmt::Display for S { fn fmt(&self) {} }"}) {
    SCOPED_TRACE(item);
    tfwrap::test::Source src(item);
    TokenStream out = rewrite(src);
    const TokenStream& body = out[out.size() - 1].group()->stream();
    size_t i = 0;
    while (i < body.size() && !body[i].is_ident("use")) ++i;
    ASSERT_LT(i + 2, body.size());
    const bool relative = body[i + 1].is_ident();
    const TokenTree& first = relative ? body[i + 1] : body[i + 3];
    EXPECT_EQ(first.span().is_mixed_site(), relative);
    EXPECT_EQ(src.pos(first.span().location()), relative ? "1:6" : "1:8");
  }
}

}  // namespace
