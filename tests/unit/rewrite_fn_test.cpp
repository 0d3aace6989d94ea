// The function rewriter: refusals with their spans, attribute routing, and
// the expansion cases a golden file cannot hold (spans, inputs Rust refuses);
// the other expansions are pinned in tests/expand/free_fns.rs and methods.rs.
#include "src/rewrite_fn.h"

#include <string>
#include <vector>

#include "src/refusals.h"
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
    if (tt.group()) positions_of(src, tt.group()->stream(), text, out);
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
  std::string message;
  const char* at;  // position and underlined text (see refusal_at)
};

namespace why = tfwrap::why;

// A refusal's two lines.
std::string refused(const char* first, const std::string& why) { return first + ("\n" + why); }
std::string refused(const std::string& why) { return refused(tfwrap::kUnsupported, why); }

const std::string kConstFree = refused(std::string(why::kConstFn) + why::kInFunction);
const std::string kAsync = refused(why::kAsyncFn);
const std::string kAbi = refused(why::kForeignAbi);
const std::string kVariadic = refused(why::kVariadic);
const std::string kParamAttr = refused(why::kParamAttr);
const std::string kTyped = refused(why::kTypedReceiver);
const std::string kFree = refused(tfwrap::kUnsupportedReceiver, why::kFreeReceiver);
const std::string kPattern = refused(why::kPattern);

TEST(ProcessFunction, RefusalsSpanTheOffendingConstructAndSayWhy) {
  const ErrorCase cases[] = {
      // Qualifiers, in the order they are examined: to the end of the signature.
      {"pub const fn f() {}", kConstFree, "1:5 `const fn f()`"},
      {"const async fn f() -> u8 {}", kConstFree, "1:1 `const async fn f() -> u8`"},
      {"pub async fn f() {}", kAsync, "1:5 `async fn f()`"},
      {"pub extern \"C\" fn f() {}", kAbi, "1:5 `extern \"C\" fn f()`"},
      {"extern fn f() where u8: Copy {}", kAbi, "1:1 `extern fn f() where u8: Copy`"},
      {"fn f(x: u8, ...) {}", kVariadic, "1:13 `...`"},
      {"fn f(x: u8, args: ...) {}", kVariadic, "1:13 `args: ...`"},
      {"fn f(x: u8, #[a] args: ...) {}", kVariadic, "1:13 `#[a] args: ...`"},
      // Receivers: attributes, then an explicit type, then the missing impl.
      {"fn f(&self) {}", kFree, "1:6 `&self`"},
      {"fn f(&'a mut self) {}", kFree, "1:6 `&'a mut self`"},
      {"fn f(x: u8, mut self) {}", kFree, "1:13 `mut self`"},
      {"fn f(self) {}", kFree, "1:6 `self`"},
      {"fn f(self: Box<Self>) {}", kTyped, "1:10 `: Box<Self>`"},
      {"fn f(mut self: Box<Self>) {}", kTyped, "1:14 `: Box<Self>`"},
      {"fn f(#[a] self: Box<Self>) {}", kParamAttr, "1:6 `#[a]`"},
      {"impl S { fn f(self: Rc<Self>) {} }", kTyped, "1:19 `: Rc<Self>`"},
      {"impl S { fn f(#[a] &self) {} }", kParamAttr, "1:15 `#[a]`"},
      // Patterns other than identifiers and `_`: the whole parameter.
      {"fn f((a, b): (u32, u32)) {}", kPattern, "1:6 `(a, b): (u32, u32)`"},
      {"fn f(&x: &u32) {}", kPattern, "1:6 `&x: &u32`"},
      {"fn f(Point { x, y }: Point) {}", kPattern, "1:6 `Point { x, y }: Point`"},
      {"fn f(Wrap(x): Wrap) {}", kPattern, "1:6 `Wrap(x): Wrap`"},
      {"fn f([a, b]: [u8; 2]) {}", kPattern, "1:6 `[a, b]: [u8; 2]`"},
      {"fn f(a: u8, #[attr] x: u32) {}", kParamAttr, "1:13 `#[attr]`"},
      {"fn f(#[attr] _: u32) {}", kParamAttr, "1:6 `#[attr]`"},
      // The first bad parameter wins, and parameters come before attributes.
      {"fn f(a: u8, (b, c): (u8, u8), &d: &u8) {}", kPattern, "1:13 `(b, c): (u8, u8)`"},
      {"#[cold] fn f((a, b): (u8, u8)) {}", kPattern, "1:14 `(a, b): (u8, u8)`"},
      {"#[cold] fn f(&self) {}", kFree, "1:14 `&self`"},
      // In an impl block the advice is a second block.
      {"impl S { const fn f() {} }", refused(std::string(why::kConstFn) + why::kInMethod),
       "1:10 `const fn f()`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    EXPECT_EQ(tfwrap::test::refusal_at(src, rewrite(src)), c.message + " @ " + c.at);
  }
}

TEST(ProcessFunction, RefusedAttributesAreSpannedWholeWithTheirReason) {
  const std::string other = refused(std::string(why::kUnknownAttr) + why::kInFunction);
  const std::string never = refused(why::kInlineNever);
  const std::string target = refused(why::kTargetFeature);
  const std::string exported = refused(why::kExported);
  const ErrorCase cases[] = {
      {"#[inline(never)] fn f() {}", never, "1:1 `#[inline(never)]`"},
      {"#[inline = \"always\"] fn f() {}", never, "1:1 `#[inline = \"always\"]`"},
      {"#[inline(always, never)] fn f() {}", never, "1:1 `#[inline(always, never)]`"},
      {"#[target_feature(enable = \"avx\")] fn f() {}", target,
       "1:1 `#[target_feature(enable = \"avx\")]`"},
      {"#[no_mangle] fn f() {}", exported, "1:1 `#[no_mangle]`"},
      {"#[export_name = \"f\"] fn f() {}", exported, "1:1 `#[export_name = \"f\"]`"},
      {"#[track_caller] fn f() {}", other, "1:1 `#[track_caller]`"},
      {"#[forbid(unused)] fn f() {}", other, "1:1 `#[forbid(unused)]`"},
      // A selection mark where no copy reads it.
      {"#[for_target_feature(\"avx2\")] fn f() {}",
       refused(std::string(why::kMisplacedMark) + why::kMarkInFunction),
       "1:1 `#[for_target_feature(\"avx2\")]`"},
      {"impl S { #[for_target_feature(\"avx2\")] fn f() {} }",
       refused(std::string(why::kMisplacedMark) + why::kMarkInMethod),
       "1:10 `#[for_target_feature(\"avx2\")]`"},
      {"#[cold(x)] fn f() {}", other, "1:1 `#[cold(x)]`"},
      {"#[must_use(x)] fn f() {}", other, "1:1 `#[must_use(x)]`"},
      // Inside `cfg_attr`, the first attribute without a place gives the
      // reason; the whole `cfg_attr` is spanned.
      {"#[cfg_attr(unix, cold, inline(never))] fn f() {}", never,
       "1:1 `#[cfg_attr(unix, cold, inline(never))]`"},
      {"#[cfg_attr(a, cfg_attr(b, target_feature(enable = \"x\")))] fn f() {}", target,
       "1:1 `#[cfg_attr(a, cfg_attr(b, target_feature(enable = \"x\")))]`"},
      {"#[cfg_attr(a, no_mangle)] fn f() {}", exported, "1:1 `#[cfg_attr(a, no_mangle)]`"},
      // A conditional `#[test]` would need a conditional gate.
      {"#[cfg_attr(a, test)] fn f() {}", other, "1:1 `#[cfg_attr(a, test)]`"},
      {"#[cfg_attr(unix)] fn f() {}", other, "1:1 `#[cfg_attr(unix)]`"},
      {"#[cfg_attr(, cold)] fn f() {}", other, "1:1 `#[cfg_attr(, cold)]`"},
      {"#[cfg_attr(a, cold cold)] fn f() {}", other, "1:1 `#[cfg_attr(a, cold cold)]`"},
      {"#[cfg_attr(a, = b)] fn f() {}", other, "1:1 `#[cfg_attr(a, = b)]`"},
      {"#[r#test] fn f() {}", other, "1:1 `#[r#test]`"},
      {"#[allow = \"x\"] fn f() {}", other, "1:1 `#[allow = \"x\"]`"},
      {"#[test(x)] fn f() {}", other, "1:1 `#[test(x)]`"},
      // Accepted attributes before it are passed over; later ones are not visited.
      {"#[inline] /// doc\n  #[track_caller] #[no_mangle] fn f() {}", other,
       "2:3 `#[track_caller]`"},
      {"#[allow(x)] fn f() { #![track_caller] }", other, "1:22 `#![track_caller]`"},
      {"impl S { #[inline] #[track_caller] fn f(&self) {} }",
       refused(std::string(why::kUnknownAttr) + why::kInMethod), "1:20 `#[track_caller]`"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    EXPECT_EQ(tfwrap::test::refusal_at(src, rewrite(src)), c.message + " @ " + c.at);
  }
}

// A refused function stays as written after its error (its callers and its
// trait impl see it), unless it could not stand there either.
TEST(ProcessFunction, RefusedFunctionFollowsItsErrorWhereItCanStand) {
  const struct {
    const char* item;
    const char* after;  // what follows the error; empty: nothing
  } cases[] = {
      {"pub const fn f() -> u8 { 1 }", "pub const fn f() -> u8 { 1 }"},
      {"#[track_caller] fn f((a, b): (u8, u8)) {}", "#[track_caller] fn f((a, b): (u8, u8)) {}"},
      {"impl S { fn f(self: Box<Self>) {} }", "fn f(self: Box<Self>) {}"},
      // Without the marks that only a module copy reads.
      {"#[for_target_feature(\"avx2\")] #[cold] const fn f() {}", "#[cold] const fn f() {}"},
      // rustc refuses these as written, or each module copy would repeat them.
      {"fn f(&self) {}", ""},
      {"fn f(x: u8, ...) {}", ""},
      {"#[no_mangle] fn f() {}", ""},
      {"#[export_name = \"f\"] fn f() {}", ""},
      {"#[target_feature(enable = \"avx\")] fn f() {}", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    TokenStream out = rewrite(src);
    ASSERT_TRUE(tfwrap::compile_error_at(out, 0));
    TokenStream after;
    for (size_t i = 8; i < out.size(); ++i) after.push_back(out[i]);
    EXPECT_EQ(after.to_string(), tfwrap::test::display(c.after));
  }
}

// A `Self` of an enclosing impl, in an associated function that carries the
// attribute alone: refused at the first one, in the signature or at any
// depth of the body. Items of the body with a `Self` of their own, and
// macro definitions, are passed over.
TEST(ProcessFunction, SelfOfAnEnclosingImplIsRefused) {
  const ErrorCase refused[] = {
      {"pub fn new(v: u32) -> Self { Self(v) }", kFree.c_str(), "1:23 `Self`"},
      {"fn f(x: Vec<Self>) {}", kFree.c_str(), "1:13 `Self`"},
      {"fn f<T: Into<Self>>() {}", kFree.c_str(), "1:14 `Self`"},
      {"fn f() where Self: Sized {}", kFree.c_str(), "1:14 `Self`"},
      {"fn f() -> u8 { let x = Self::ZERO; x }", kFree.c_str(), "1:24 `Self`"},
      {"fn f() { g(vec![(1, { Self::A })]) }", kFree.c_str(), "1:23 `Self`"},
      {"fn f() { fn g() -> Self {} }", kFree.c_str(), "1:20 `Self`"},
      // After nested items, in the body again.
      {"fn f() { struct S; impl S {} let _ = Self; }", kFree.c_str(), "1:38 `Self`"},
      {"fn f() { #[derive(Clone)] enum E { A } Self::g() }", kFree.c_str(), "1:40 `Self`"},
      // `union` is an item only before a name.
      {"fn f() { let union = 1; Self::g(union) }", kFree.c_str(), "1:25 `Self`"},
      // The receiver is examined first.
      {"fn f(&self) -> Self {}", kFree.c_str(), "1:6 `&self`"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    EXPECT_EQ(tfwrap::test::refusal_at(src, rewrite(src)), std::string(c.message) + " @ " + c.at);
  }
  const char* const accepted[] = {
      "fn f() { impl S { fn new() -> Self { S } } }",
      "fn f() { unsafe impl<T> Send for W<T> where Self: Sized {} }",
      "fn f() { struct L { next: Option<Box<Self>> } }",
      "fn f() { pub(crate) struct P(Box<Self>); }",
      "fn f() { struct Q<const N: usize = { 1 }> { q: Option<Box<Self>> } }",
      "fn f() { #[derive(Clone)] enum E { A(Box<Self>) } }",
      "fn f() { union U { a: u8, b: core::mem::ManuallyDrop<Box<Self>> } }",
      "fn f() { pub unsafe trait T: Sized { fn f() -> Self; } }",
      "fn f() { macro_rules! m { () => { Self }; } macro_rules! n (() => { Self }); }",
      ("fn f() -> u8 { let s = { struct S; impl S { const X: u8 = 1; fn x() -> u8 { Self::X } } "
       "S::x() }; s }"),
  };
  for (const char* item : accepted) {
    SCOPED_TRACE(item);
    tfwrap::test::Source src(item);
    const std::string out = rewrite(src).to_string();
    EXPECT_EQ(out.find("compile_error"), std::string::npos) << out;
    EXPECT_NE(out.find("_impl_f"), std::string::npos) << out;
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

// The expansions of the already-unsafe form, of free functions and of their
// attributes are golden files (tests/expand/free_fns.rs); here what Rust
// refuses to compile, so no golden input can show it.
TEST(ProcessFunction, AlreadyUnsafeGainsTheFeatureAndAllowsUnusedUnsafe) {
  check_expansions({
      // Not even the receiver is examined.
      {"unsafe extern \"C\" fn f(&self, (a, b): u8) {}",
       "#[target_feature(enable = \"avx2\")] #[allow(unused_unsafe)] unsafe extern \"C\" fn "
       "f(&self, (a, b): u8) {}"},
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
  EXPECT_EQ(src.pos(body->span_open()), "1:22");
  EXPECT_EQ(src.pos(body->span_close()), "1:23");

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
