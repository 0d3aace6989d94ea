// The function rewriter: refusals with their spans, the already-unsafe form,
// attribute routing, and the free-function and method expansions token for
// token.
#include "src/function.h"

#include <string>
#include <vector>

#include "src/lib.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "tests/unit/support.h"

namespace {

using tfwrap::syntax::Ident;
using tfwrap::syntax::Literal;
using tfwrap::syntax::Span;
using tfwrap::syntax::TokenStream;
using tfwrap::syntax::TokenTree;
using tfwrap::test::error_of;

const Literal kAvx2("\"avx2\"", Span::call_site());

// Rewrites `src`: a function on its own, or the first function of an impl
// block with that block as context.
TokenStream rewrite_with_lints(const tfwrap::test::Source& src) {
  tfwrap::syntax::Arena arena;
  auto parsed = tfwrap::syntax::parse_item(src.tokens, Span::call_site(), arena);
  if (!parsed.ok()) {
    ADD_FAILURE() << "parse error: " << parsed.error().message;
    return {};
  }
  const tfwrap::syntax::Item& item = parsed.value();
  if (const tfwrap::syntax::ItemFn* fn = item.fn)
    return tfwrap::process_function(kAvx2, *fn, std::nullopt);
  const auto& impl = tfwrap::test::get(item.impl);
  tfwrap::ImplContext ctx{impl.generics, impl.self_ty, std::nullopt};
  if (impl.trait_) ctx.trait_path = impl.trait_->path;
  for (const auto& member : impl.items) {
    if (const tfwrap::syntax::ImplItemFn* m = member.fn) {
      tfwrap::syntax::ItemFn fn{m->attrs, m->vis, m->sig, m->block};
      return tfwrap::process_function(kAvx2, fn, std::move(ctx));
    }
  }
  ADD_FAILURE() << "no function in the impl block";
  return {};
}

// The same without the clippy allows, which lints_test.cpp pins.
TokenStream rewrite(const tfwrap::test::Source& src) {
  return tfwrap::test::without_clippy_allows(rewrite_with_lints(src));
}

// Positions of every identifier `text` in `ts`, depth first.
void positions_of(const tfwrap::test::Source& src, const TokenStream& ts, std::string_view text,
                  std::vector<std::string>& out) {
  for (const TokenTree& tt : ts) {
    if (tt.group()) positions_of(src, tt.group()->stream, text, out);
    if (tt.is_ident(text)) out.push_back(src.pos(tt.span()));
  }
}

std::vector<std::string> positions_of(const tfwrap::test::Source& src, const TokenStream& ts,
                                      std::string_view text) {
  std::vector<std::string> out;
  positions_of(src, ts, text, out);
  return out;
}

struct ErrorCase {
  const char* item;
  const char* message;
  const char* at;
};

const char* const M1 = tfwrap::kUnsupported;
const char* const M2 = tfwrap::kUnsupportedReceiver;

TEST(ProcessFunction, RefusalsPointAtTheOffendingToken) {
  const ErrorCase cases[] = {
      // Qualifiers, in the order they are examined.
      {"pub const fn f() {}", M1, "1:5"},
      {"const async fn f() {}", M1, "1:1"},
      {"pub async fn f() {}", M1, "1:5"},
      {"pub extern \"C\" fn f() {}", M1, "1:5"},
      {"extern fn f() {}", M1, "1:1"},
      {"fn f(x: u8, ...) {}", M1, "1:13"},
      {"fn f(x: u8, args: ...) {}", M1, "1:13"},
      {"fn f(x: u8, #[a] args: ...) {}", M1, "1:13"},
      // Receivers: attributes, then an explicit type, then the missing impl.
      {"fn f(&self) {}", M2, "1:6"},
      {"fn f(&'a mut self) {}", M2, "1:6"},
      {"fn f(x: u8, mut self) {}", M2, "1:13"},
      {"fn f(self) {}", M2, "1:6"},
      {"fn f(self: Box<Self>) {}", M1, "1:10"},
      {"fn f(mut self: Box<Self>) {}", M1, "1:14"},
      {"fn f(#[a] self: Box<Self>) {}", M1, "1:6"},
      {"impl S { fn f(self: Rc<Self>) {} }", M1, "1:19"},
      {"impl S { fn f(#[a] &self) {} }", M1, "1:15"},
      // Patterns other than identifiers and `_`.
      {"fn f((a, b): (u32, u32)) {}", M1, "1:6"},
      {"fn f(&x: &u32) {}", M1, "1:6"},
      {"fn f(Point { x, y }: Point) {}", M1, "1:6"},
      {"fn f(Wrap(x): Wrap) {}", M1, "1:6"},
      {"fn f([a, b]: [u8; 2]) {}", M1, "1:6"},
      {"fn f(a: u8, #[attr] x: u32) {}", M1, "1:13"},
      {"fn f(#[attr] _: u32) {}", M1, "1:6"},
      // The first bad parameter wins, and parameters come before attributes.
      {"fn f(a: u8, (b, c): (u8, u8), &d: &u8) {}", M1, "1:13"},
      {"#[cold] fn f((a, b): (u8, u8)) {}", M1, "1:14"},
      {"#[cold] fn f(&self) {}", M2, "1:14"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    EXPECT_EQ(error_of(src, rewrite(src)), std::string(c.message) + " @ " + c.at);
  }
}

TEST(ProcessFunction, RefusedAttributesPointAtTheirPound) {
  const ErrorCase cases[] = {
      {"#[doc(hidden)] fn f() {}", M1, "1:1"},
      {"#[inline(never)] fn f() {}", M1, "1:1"},
      {"#[inline = \"always\"] fn f() {}", M1, "1:1"},
      {"#[inline(always, never)] fn f() {}", M1, "1:1"},
      {"#[cold] fn f() {}", M1, "1:1"},
      {"#[must_use] fn f() {}", M1, "1:1"},
      {"#[track_caller] fn f() {}", M1, "1:1"},
      {"#[warn(unused)] fn f() {}", M1, "1:1"},
      {"#[expect(unused)] fn f() {}", M1, "1:1"},
      {"#[cfg_attr(test, inline)] fn f() {}", M1, "1:1"},
      {"#[target_feature(enable = \"avx\")] fn f() {}", M1, "1:1"},
      {"#[r#test] fn f() {}", M1, "1:1"},
      {"#[allow = \"x\"] fn f() {}", M1, "1:1"},
      {"#[test(x)] fn f() {}", M1, "1:1"},
      // Accepted attributes before it are passed over; later ones are not visited.
      {"#[inline] /// doc\n  #[cold] #[must_use] fn f() {}", M1, "2:3"},
      {"#[allow(x)] fn f() { #![cold] }", M1, "1:22"},
      {"impl S { #[inline] #[cold] fn f(&self) {} }", M1, "1:20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    EXPECT_EQ(error_of(src, rewrite(src)), std::string(c.message) + " @ " + c.at);
  }
}

struct ExpansionCase {
  const char* item;
  std::string expected;  // compared after lexing and printing the same way
};

void check_expansions(const std::vector<ExpansionCase>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    EXPECT_EQ(rewrite(src).to_string(), tfwrap::test::display(c.expected.c_str()));
  }
}

// The local macro that expands to `from_2024` in a crate of edition 2024 or
// later and to `before_2024` otherwise.
std::string edition_choice(const std::string& from_2024, const std::string& before_2024) {
  return "macro_rules! __tfwrap_edition { ($e:expr, {$($a:tt)*}, {$($b:tt)*}) => { $($a)* };"
         " (_, {$($a:tt)*}, {$($b:tt)*}) => { $($b)* }; } __tfwrap_edition!(_, {" +
         from_2024 + "}, {" + before_2024 + "});";
}

// The helper trait and implementation of `weights` below, with `decl` and
// `impl` appended to the `impl Trait` of the declaration and the implementation.
std::string weights_helper(const char* decl, const char* impl) {
  return std::string(
             " #[allow(non_camel_case_types)] trait __Impl_weights__<N> {"
             " #[allow(non_snake_case, mismatched_lifetime_syntaxes)]"
             " unsafe fn _impl_weights<'__self>(&'__self self,"
             " _: ::core::marker::PhantomData<fn() -> &'__self Graph<N> >)"
             " -> impl Iterator<Item = &N>") +
         decl +
         " ; } impl<N> __Impl_weights__<N> for Graph<N> { #[target_feature(enable = \"avx2\")]"
         " #[allow(unused_unsafe, non_snake_case, mismatched_lifetime_syntaxes)]"
         " unsafe fn _impl_weights<'__self>(&'__self self,"
         " _: ::core::marker::PhantomData<fn() -> &'__self Graph<N> >)"
         " -> impl Iterator<Item = &N>" +
         impl + " {} }";
}

TEST(ProcessFunction, AlreadyUnsafeOnlyGainsTheFeature) {
  check_expansions({
      // `#[inline(always)]` cannot stand beside `#[target_feature]`.
      {"#[inline(always)] #[cold] pub unsafe fn f(x: (u8, u8)) {}",
       "#[target_feature(enable = \"avx2\")] #[inline] #[cold] pub unsafe fn f(x: (u8, u8)) {}"},
      {"#[cfg_attr(x, cold, inline(always))] #[cfg_attr(y, cfg_attr(z, inline(always)))] unsafe fn "
       "f() {}",
       "#[target_feature(enable = \"avx2\")] #[cfg_attr(x, cold, inline)]"
       " #[cfg_attr(y, cfg_attr(z, inline))] unsafe fn f() {}"},
      {"const unsafe fn f() {}", "#[target_feature(enable = \"avx2\")] const unsafe fn f() {}"},
      {"async unsafe fn f() {}", "#[target_feature(enable = \"avx2\")] async unsafe fn f() {}"},
      // Not even the receiver is examined.
      {"unsafe extern \"C\" fn f(&self, (a, b): u8) {}",
       "#[target_feature(enable = \"avx2\")] unsafe extern \"C\" fn f(&self, (a, b): u8) {}"},
      {"impl S { #[must_use] unsafe fn f(self: Rc<Self>) {} }",
       "#[target_feature(enable = \"avx2\")] #[must_use] unsafe fn f(self: Rc<Self>) {}"},
      {"unsafe fn f() { #![allow(x)] 1 }",
       "#[target_feature(enable = \"avx2\")] unsafe fn f() { #![allow(x)] 1 }"},
  });
}

TEST(ProcessFunction, FreeFunctionExpansion) {
  check_expansions({
      {"pub fn sum<T: Copy>(xs: &[T], _: u8) -> T where T: Default { body }",
       "#[inline(always)] pub fn sum<T: Copy>(xs: &[T], __arg_1__: u8) -> T where T: Default {"
       " #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, non_snake_case)] unsafe fn "
       "_impl_sum<T: Copy>(xs: &[T], _: u8) -> T"
       " where T: Default { body } unsafe { _impl_sum:: <T>(xs, __arg_1__) } }"},
      {"fn f(a: u8, b: u8) {}",
       "#[inline(always)] fn f(a: u8, b: u8) { #[target_feature(enable = \"avx2\")] "
       "#[allow(unused_unsafe, non_snake_case)]"
       " unsafe fn _impl_f(a: u8, b: u8) {} unsafe { _impl_f(a, b) } }"},
      {"fn f() {}",
       "#[inline(always)] fn f() { #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, "
       "non_snake_case)] unsafe fn _impl_f() {}"
       " unsafe { _impl_f() } }"},
      {"fn f(mut x: u32, ref y: u32, z @ 1..=5: u8, _: u64,) -> u32 { x }",
       "#[inline(always)] fn f(x: u32, y: u32, z: u8, __arg_3__: u64) -> u32 {"
       " #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, non_snake_case)]"
       " unsafe fn _impl_f(mut x: u32, ref y: u32, z @ 1..=5: u8, _: u64) -> u32 { x }"
       " unsafe { _impl_f(x, y, z, __arg_3__) } }"},
      {"fn f(_: u8, _: u8) {}",
       "#[inline(always)] fn f(__arg_0__: u8, __arg_1__: u8) { #[target_feature(enable = "
       "\"avx2\")] #[allow(unused_unsafe, non_snake_case)]"
       " unsafe fn _impl_f(_: u8, _: u8) {} unsafe { _impl_f(__arg_0__, __arg_1__) } }"},
      // Lifetimes are left to inference: late-bound ones cannot be named.
      {"fn f<'a, T>(x: &'a T) {}",
       "#[inline(always)] fn f<'a, T>(x: &'a T) { #[target_feature(enable = \"avx2\")] "
       "#[allow(unused_unsafe, non_snake_case)]"
       " unsafe fn _impl_f<'a, T>(x: &'a T) {} unsafe { _impl_f:: <T>(x) } }"},
      {"fn f<'a: 'b, 'b>(x: &'a u8) -> &'b u8 { x }",
       "#[inline(always)] fn f<'a: 'b, 'b>(x: &'a u8) -> &'b u8 {"
       " #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, non_snake_case)] unsafe fn "
       "_impl_f<'a: 'b, 'b>(x: &'a u8) -> &'b u8 { x }"
       " unsafe { _impl_f(x) } }"},
      {"fn f<const N: usize, T>(x: [T; N]) {}",
       "#[inline(always)] fn f<const N: usize, T>(x: [T; N]) { #[target_feature(enable = "
       "\"avx2\")] #[allow(unused_unsafe, non_snake_case)]"
       " unsafe fn _impl_f<const N: usize, T>(x: [T; N]) {} unsafe { _impl_f:: <N, T>(x) } }"},
      // Raw names: the generated name drops `r#`.
      {"fn r#match() {}",
       "#[inline(always)] fn r#match() { #[target_feature(enable = \"avx2\")] "
       "#[allow(unused_unsafe, non_snake_case)] unsafe fn _impl_match() {}"
       " unsafe { _impl_match() } }"},
  });
}

TEST(ProcessFunction, AttributeRouting) {
  check_expansions({
      {"#[test] fn t() {}",
       "#[inline(always)] #[cfg(target_feature = \"avx2\")] #[test] fn t() {"
       " #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, non_snake_case)] unsafe fn "
       "_impl_t() {} unsafe { _impl_t() } }"},
      // Repeats give one gate and one marker; each `#[test]` stays.
      {"#[test] #[inline] #[test] #[inline(always)] fn t() {}",
       "#[inline(always)] #[cfg(target_feature = \"avx2\")] #[test] #[test] fn t() {"
       " #[target_feature(enable = \"avx2\")] #[inline] #[allow(unused_unsafe, non_snake_case)] "
       "unsafe fn _impl_t() {} unsafe { _impl_t() } }"},
      // Wrapper attributes keep source order whatever is dropped between them.
      {"/// Doc.\n#[allow(dead_code)] #[inline] #[deny(warnings)] #[cfg(feature = \"x\")]"
       " #[rustfmt::skip] #[::rustfmt::skip] pub fn f() {}",
       "#[inline(always)] #[doc = \" Doc.\"] #[allow(dead_code)] #[deny(warnings)]"
       " #[cfg(feature = \"x\")] #[rustfmt::skip] #[::rustfmt::skip] pub fn f() {"
       " #[target_feature(enable = \"avx2\")] #[inline] #[allow(unused_unsafe, non_snake_case)] "
       "unsafe fn _impl_f() {} unsafe { _impl_f() } }"},
      // An accepted inner attribute stays in the body, where it already applies.
      {"fn f() { #![allow(unused)] #![inline] 1 }",
       "#[inline(always)] fn f() { #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, "
       "non_snake_case)]"
       " unsafe fn _impl_f() { #![allow(unused)] #![inline] 1 } unsafe { _impl_f() } }"},
  });
}

TEST(ProcessFunction, TestGateNeedsEveryFeature) {
  struct {
    const char* literal;
    const char* gate;
  } cases[] = {
      {"\"avx2\"", "#[cfg(target_feature = \"avx2\")]"},
      // Pieces split at `,` without spaces, as a module copy's name is made.
      {"\"avx2, fma\"", "#[cfg(all(target_feature = \"avx2\", target_feature = \"fma\"))]"},
      {"\" sse4.1 ,popcnt,\"",
       "#[cfg(all(target_feature = \"sse4.1\", target_feature = \"popcnt\"))]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.literal);
    tfwrap::test::Source src("#[test] fn t() {}");
    tfwrap::syntax::Arena arena;
    auto parsed = tfwrap::syntax::parse_item(src.tokens, Span::call_site(), arena);
    ASSERT_TRUE(parsed.ok());
    const auto& fn = tfwrap::test::get(parsed.value().fn);
    const Literal feature(c.literal, Span::call_site());
    const std::string out = tfwrap::process_function(feature, fn, std::nullopt).to_string();
    const std::string gate = tfwrap::test::display(c.gate);
    EXPECT_EQ(out.substr(0, out.find(" # [test]")),
              tfwrap::test::display("#[inline(always)]") + " " + gate);
  }
}

TEST(ProcessFunction, MethodExpansion) {
  check_expansions({
      // A trait impl: the body sees the trait.
      {"impl<T: Clone> core::ops::Add for S<T> { fn add(self, rhs: S<T>) -> S<T> { body } }",
       "#[inline(always)] fn add(self, rhs: S<T>) -> S<T> {"
       " #[allow(unused_imports)] use core::ops::Add as _; #[allow(non_camel_case_types)]"
       " trait __Impl_add__<T: Clone>"
       " { #[allow(non_snake_case)] unsafe fn _impl_add(self, rhs: S<T>) -> S<T> ; }"
       " impl<T: Clone> __Impl_add__<T> for S<T> { #[target_feature(enable = \"avx2\")] "
       "#[allow(unused_unsafe, non_snake_case)]"
       " unsafe fn _impl_add(self, rhs: S<T>) -> S<T> { body } }"
       " unsafe { <Self as __Impl_add__<T> > ::_impl_add(self, rhs) } }"},
      {"impl S { pub fn new() -> Self { S } }",
       "#[inline(always)] pub fn new() -> Self { #[allow(non_camel_case_types)]"
       " trait __Impl_new__ { #[allow(non_snake_case)] unsafe fn _impl_new() -> S; }"
       " impl __Impl_new__ for S { #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, "
       "non_snake_case)] unsafe fn _impl_new() -> Self { S } }"
       " unsafe { <Self as __Impl_new__> ::_impl_new() } }"},
      {"impl S { fn get<U: Into<u32>>(&self, u: U) {} }",
       "#[inline(always)] fn get<U: Into<u32>>(&self, u: U) { #[allow(non_camel_case_types)]"
       " trait __Impl_get__ { #[allow(non_snake_case)] unsafe fn _impl_get<U: Into<u32>>(&self, u: "
       "U); }"
       " impl __Impl_get__ for S { #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, "
       "non_snake_case)]"
       " unsafe fn _impl_get<U: Into<u32>>(&self, u: U) {} }"
       " unsafe { <Self as __Impl_get__> ::_impl_get:: <U>(self, u) } }"},
      // The impl's arguments keep their lifetimes; the method's turbofish does not.
      {"impl<'a> S<'a> { fn f<'b>(&'b self, x: &'a u8) {} }",
       "#[inline(always)] fn f<'b>(&'b self, x: &'a u8) { #[allow(non_camel_case_types)]"
       " trait __Impl_f__<'a> { #[allow(non_snake_case)] unsafe fn _impl_f<'b>(&'b self, x: &'a u8,"
       " _: ::core::marker::PhantomData<fn() -> &'b S<'a> >); }"
       " impl<'a> __Impl_f__<'a> for S<'a> { #[target_feature(enable = \"avx2\")] "
       "#[allow(unused_unsafe, non_snake_case)]"
       " unsafe fn _impl_f<'b>(&'b self, x: &'a u8, _: ::core::marker::PhantomData<fn() -> &'b "
       "S<'a> >) {} }"
       " unsafe { <Self as __Impl_f__<'a> > ::_impl_f(self, x, ::core::marker::PhantomData) } }"},
      {"impl<T> S<T> where T: Copy { fn f(&self) where T: Clone {} }",
       "#[inline(always)] fn f(&self) where T: Clone { #[allow(non_camel_case_types)]"
       " trait __Impl_f__<T> where T: Copy { #[allow(non_snake_case)] unsafe fn _impl_f(&self) "
       "where T: Clone; }"
       " impl<T> __Impl_f__<T> for S<T> where T: Copy { #[target_feature(enable = \"avx2\")] "
       "#[allow(unused_unsafe, non_snake_case)]"
       " unsafe fn _impl_f(&self) where T: Clone {} }"
       " unsafe { <Self as __Impl_f__<T> > ::_impl_f(self) } }"},
      {"impl S { fn f(&mut self, _: u8) {} }",
       "#[inline(always)] fn f(&mut self, __arg_1__: u8) { #[allow(non_camel_case_types)]"
       " trait __Impl_f__ { #[allow(non_snake_case)] unsafe fn _impl_f(&mut self, __arg_1__: u8); }"
       " impl __Impl_f__ for S { #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, "
       "non_snake_case)]"
       " unsafe fn _impl_f(&mut self, _: u8) {} }"
       " unsafe { <Self as __Impl_f__> ::_impl_f(self, __arg_1__) } }"},
      // A by-value `mut self` keeps its `mut` only where the body is.
      {"impl S { fn f(mut self, mut x: u8) {} }",
       "#[inline(always)] fn f(self, x: u8) { #[allow(non_camel_case_types)]"
       " trait __Impl_f__ { #[allow(non_snake_case)] unsafe fn _impl_f(self, x: u8); }"
       " impl __Impl_f__ for S { #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, "
       "non_snake_case)]"
       " unsafe fn _impl_f(mut self, mut x: u8) {} }"
       " unsafe { <Self as __Impl_f__> ::_impl_f(self, x) } }"},
      // No test gate on methods; `#[inline]` goes to the implementation only.
      {"impl S { #[test] #[inline(always)] /// D\n fn f() {} }",
       "#[inline(always)] #[test] #[doc = \" D\"] fn f() { #[allow(non_camel_case_types)]"
       " trait __Impl_f__ { #[allow(non_snake_case)] unsafe fn _impl_f(); }"
       " impl __Impl_f__ for S { #[target_feature(enable = \"avx2\")] #[inline] "
       "#[allow(unused_unsafe, non_snake_case)] unsafe fn _impl_f() {} }"
       " unsafe { <Self as __Impl_f__> ::_impl_f() } }"},
      {"impl S { fn r#type() {} }",
       "#[inline(always)] fn r#type() { #[allow(non_camel_case_types)]"
       " trait __Impl_type__ { #[allow(non_snake_case)] unsafe fn _impl_type(); }"
       " impl __Impl_type__ for S { #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, "
       "non_snake_case)] unsafe fn _impl_type() {} }"
       " unsafe { <Self as __Impl_type__> ::_impl_type() } }"},
  });
}

// Where the literal helper trait would not compile for code that compiles
// without the attribute. Each case was checked under rustc.
TEST(ProcessFunction, HelperTraitKeepsTheSignatureValid) {
  check_expansions({
      // `Self::X` of a trait impl stays (the supertrait resolves it, even for
      // a supertrait's item); bare `Self` and `<Self as …>` become the self
      // type; in an array length `Self` is generic, so `<S>::N`.
      {"impl Tr for S { fn f<U: Into<Self::X>>(x: <Self as Tr>::X, y: Vec<(Self,)>) -> [u8; "
       "Self::N]"
       " where U: Copy {} }",
       "#[inline(always)] fn f<U: Into<Self::X>>(x: <Self as Tr>::X, y: Vec<(Self,)>) -> [u8; "
       "Self::N]"
       " where U: Copy { #[allow(unused_imports)] use Tr as _; #[allow(non_camel_case_types)]"
       " trait __Impl_f__ : Tr { #[allow(non_snake_case)] unsafe fn _impl_f<U: Into<Self::X>>(x: "
       "<S as Tr>::X,"
       " y: Vec<(S,)>) -> [u8; <S> ::N] where U: Copy; }"
       " impl __Impl_f__ for S { #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, "
       "non_snake_case)]"
       " unsafe fn _impl_f<U: Into<Self::X>>(x: <Self as Tr>::X, y: Vec<(Self,)>) -> [u8; Self::N]"
       " where U: Copy {} }"
       " unsafe { <Self as __Impl_f__> ::_impl_f:: <U>(x, y) } }"},
      // In an inherent impl every `Self` of the declaration is the self type.
      {"impl S { fn f(self) -> Result<Self::X, Self> {} }",
       "#[inline(always)] fn f(self) -> Result<Self::X, Self> { #[allow(non_camel_case_types)]"
       " trait __Impl_f__ { #[allow(non_snake_case)] unsafe fn _impl_f(self) -> Result< <S> ::X, "
       "S> ; }"
       " impl __Impl_f__ for S { #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, "
       "non_snake_case)]"
       " unsafe fn _impl_f(self) -> Result<Self::X, Self> {} }"
       " unsafe { <Self as __Impl_f__> ::_impl_f(self) } }"},
      // Elided lifetimes of the header get names, bound again by `'_` in the
      // call; a self type with lifetimes passes its implied bounds on.
      {"impl<'a> Drain for &'a mut Guard<'_> { fn drain(self) -> Self::Iter {} }",
       "#[inline(always)] fn drain(self) -> Self::Iter { #[allow(unused_imports)] use Drain as _;"
       " #[allow(non_camel_case_types)] trait __Impl_drain__<'a, '__elided_0> : Drain {"
       " #[allow(non_snake_case)] unsafe fn _impl_drain(self, _: ::core::marker::PhantomData<fn() "
       "-> &'a mut Guard<'__elided_0> >)"
       " -> Self::Iter; }"
       " impl<'a, '__elided_0> __Impl_drain__<'a, '__elided_0> for &'a mut Guard<'__elided_0> {"
       " #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, non_snake_case)]"
       " unsafe fn _impl_drain(self, _: ::core::marker::PhantomData<fn() -> &'a mut "
       "Guard<'__elided_0> >)"
       " -> Self::Iter {} }"
       " unsafe { <Self as __Impl_drain__<'a, '_> > ::_impl_drain(self, "
       "::core::marker::PhantomData) } }"},
      // `&'a T` among the trait's arguments implies `T: 'a`; the helper trait
      // extends the trait only where an associated type asks for it (here in
      // the body), not for `Self::new()`.
      {"impl<'a, T> Extend<&'a T> for V<T> where T: Copy { fn extend(&mut self) { Self::Item::f() "
       "} }",
       "#[inline(always)] fn extend(&mut self) { #[allow(unused_imports)] use Extend as _;"
       " #[allow(non_camel_case_types)] trait __Impl_extend__<'a, T> : Extend<&'a T>"
       " where T: Copy, T: 'a, { #[allow(non_snake_case)] unsafe fn _impl_extend(&mut self); }"
       " impl<'a, T> __Impl_extend__<'a, T> for V<T> where T: Copy, T: 'a, {"
       " #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, non_snake_case)]"
       " unsafe fn _impl_extend(&mut self) { Self::Item::f() } }"
       " unsafe { <Self as __Impl_extend__<'a, T> > ::_impl_extend(self) } }"},
      {"impl<'a, T> Extend<&'a T> for V<T> where T: Copy { fn extend(&mut self) { Self::new() } }",
       "#[inline(always)] fn extend(&mut self) { #[allow(unused_imports)] use Extend as _;"
       " #[allow(non_camel_case_types)] trait __Impl_extend__<'a, T>"
       " where T: Copy { #[allow(non_snake_case)] unsafe fn _impl_extend(&mut self); }"
       " impl<'a, T> __Impl_extend__<'a, T> for V<T> where T: Copy {"
       " #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, non_snake_case)]"
       " unsafe fn _impl_extend(&mut self) { Self::new() } }"
       " unsafe { <Self as __Impl_extend__<'a, T> > ::_impl_extend(self) } }"},
      // No `Sized` for a self type that may be unsized; no `Drop` bound (a
      // lint).
      {"impl<T: ?Sized> Add for T { fn f(&self) -> Self::Output {} }",
       "#[inline(always)] fn f(&self) -> Self::Output { #[allow(unused_imports)] use Add as _;"
       " #[allow(non_camel_case_types)] trait __Impl_f__<T: ?Sized> : Add {"
       " #[allow(non_snake_case)] unsafe fn _impl_f(&self) -> Self::Output; }"
       " impl<T: ?Sized> __Impl_f__<T> for T { #[target_feature(enable = \"avx2\")]"
       " #[allow(unused_unsafe, non_snake_case)] unsafe fn _impl_f(&self) -> Self::Output {} }"
       " unsafe { <Self as __Impl_f__<T> > ::_impl_f(self) } }"},
      {"impl Drop for D { fn drop(&mut self) {} }",
       "#[inline(always)] fn drop(&mut self) { #[allow(non_camel_case_types)]"
       " trait __Impl_drop__ { #[allow(non_snake_case)] unsafe fn _impl_drop(&mut self); }"
       " impl __Impl_drop__ for D { #[target_feature(enable = \"avx2\")] #[allow(unused_unsafe, "
       "non_snake_case)]"
       " unsafe fn _impl_drop(&mut self) {} }"
       " unsafe { <Self as __Impl_drop__> ::_impl_drop(self) } }"},
      // An `impl Trait` result captures what the user's captures (lifetimes it
      // names, every type); with a generic self type the receiver's lifetime
      // is named so that the implied bounds cover it.
      {"impl<N> Graph<N> { fn weights(&self) -> impl Iterator<Item = &N> {} }",
       "#[inline(always)] fn weights(&self) -> impl Iterator<Item = &N> {" +
           edition_choice(weights_helper("", ""),
                          weights_helper(" + use<'_, Self, N>", " + use<'_, N>")) +
           " unsafe { <Self as __Impl_weights__<N> > ::_impl_weights(self,"
           " ::core::marker::PhantomData) } }"},
  });
}

// A relative trait path in the `use` resolves as in this crate's edition
// (mixed-site), at the user's place; an anchored one keeps its spans.
TEST(ProcessFunction, TraitUseResolvesInAnyEdition) {
  for (const char* item : {"impl fmt::Display for S { fn fmt(&self) {} }",
                           "impl ::std::fmt::Display for S { fn fmt(&self) {} }"}) {
    SCOPED_TRACE(item);
    tfwrap::test::Source src(item);
    TokenStream out = rewrite(src);
    const TokenStream& body = out[out.size() - 1].group()->stream;
    size_t i = 0;
    while (i < body.size() && !body[i].is_ident("use")) ++i;
    ASSERT_LT(i + 2, body.size());
    const bool relative = body[i + 1].is_ident();
    const TokenTree& first = relative ? body[i + 1] : body[i + 3];
    EXPECT_EQ(first.span().is_mixed_site(), relative);
    EXPECT_EQ(src.pos(first.span().location()), relative ? "1:6" : "1:8");
  }
}

TEST(ProcessFunction, GeneratedNamesTakeTheSpansOfWhatTheyStandFor) {
  tfwrap::test::Source src("fn sum(_: u8, x: u8) {}");
  TokenStream out = rewrite(src);
  EXPECT_EQ(positions_of(src, out, "_impl_sum"), (std::vector<std::string>{"1:4", "1:4"}));
  EXPECT_EQ(positions_of(src, out, "__arg_0__"), (std::vector<std::string>{"1:8", "1:8"}));
  EXPECT_EQ(positions_of(src, out, "x"), (std::vector<std::string>{"1:15", "1:15", "1:15"}));
  // Fixed tokens are the macro's own.
  EXPECT_EQ(positions_of(src, out, "unsafe"), (std::vector<std::string>{"call_site", "call_site"}));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(src.pos(out[0].span()), "call_site");
  // The wrapper spans the user's function, `fn` to the body's braces: rustc
  // lints dead code only in items whose span is the user's.
  EXPECT_EQ(positions_of(src, out, "fn"), (std::vector<std::string>{"1:1", "call_site"}));
  const auto* body = out[out.size() - 1].group();
  ASSERT_TRUE(body);
  EXPECT_EQ(src.pos(body->span_open), "1:22");
  EXPECT_EQ(src.pos(body->span_close), "1:23");

  tfwrap::test::Source method("impl S { fn get(&self) {} }");
  TokenStream m = rewrite(method);
  EXPECT_EQ(positions_of(method, m, "__Impl_get__"),
            (std::vector<std::string>{"1:13", "1:13", "1:13"}));
  // Every `self` is the receiver's, the call's argument included.
  EXPECT_EQ(positions_of(method, m, "self"),
            (std::vector<std::string>{"1:18", "1:18", "1:18", "1:18"}));
  EXPECT_EQ(positions_of(method, m, "Self"), (std::vector<std::string>{"call_site"}));
}

}  // namespace
