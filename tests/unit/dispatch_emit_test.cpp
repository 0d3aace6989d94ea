// The dispatching module of `unsafe_target_feature_specialize(…, dispatch)`:
// its exact output for each form of function, what it keeps of them, the
// tables and the spans (which functions get one: dispatch_rules_test.cpp).
#include "src/dispatch_emit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "src/lib.h"
#include "src/refusals.h"
#include "src/specialize.h"
#include "syntax/lexer.h"
#include "syntax/print.h"
#include "tests/unit/support.h"

namespace {

using namespace tfwrap;
using namespace tfwrap::syntax;
using tfwrap::test::get;
using tfwrap::test::last_item;
using tfwrap::test::Source;

using Call = tfwrap::test::SpecializeCall;

// The dispatching module's item that is the function `name`, printed.
std::string function_in(const TokenStream& out, std::string_view name) {
  Arena arena;
  Item m = last_item(out, arena);
  const ItemMod* mod = m.mod;
  if (!mod) return "no module last: " + out.to_string();
  for (const Item& item : mod->items) {
    const ItemFn* fn = item.fn;
    if (fn && fn->sig.ident->text() == name) return to_stream(item).to_string();
  }
  return "no function " + std::string(name) + " in " + to_stream(m).to_string();
}

// The dispatching module's items from the first that is not a dispatcher
// (the table struct) to the end, printed.
std::string table_items(const TokenStream& out) {
  Arena arena;
  Item m = last_item(out, arena);
  const ItemMod* mod = m.mod;
  if (!mod) return "no module last: " + out.to_string();
  TokenStream ts;
  bool in_tables = false;
  for (const Item& item : mod->items) {
    in_tables = in_tables || (item.other && item.other->kind == ItemKind::Struct);
    if (in_tables) to_tokens(item, ts);
  }
  return ts.to_string();
}

using tfwrap::test::at;

std::string printed(const TokenTree& t) {
  TokenStream ts;
  ts.push_back(t);
  return ts.to_string();
}

const char* kMacros = R"rs(
  #[cfg(any(target_arch = "x86", target_arch = "x86_64"))]
  macro_rules! __tfwrap_detected {
    ($($feature:tt), *) => {
      true $(&& (cfg!(target_feature = $feature)
                 || ::std::arch::is_x86_feature_detected!($feature)))*
    };
  }
  #[cfg(target_arch = "aarch64")]
  macro_rules! __tfwrap_detected {
    ($($feature:tt), *) => {
      true $(&& (cfg!(target_feature = $feature)
                 || ::std::arch::is_aarch64_feature_detected!($feature)))*
    };
  }
  #[cfg(not(any(target_arch = "x86", target_arch = "x86_64", target_arch = "aarch64")))]
  macro_rules! __tfwrap_detected {
    ($($feature:tt), *) => { true $(&& cfg!(target_feature = $feature))* };
  }
)rs";

// What the dispatching module of `WholeModule` ends with: the table struct,
// its accessors and `Debug`, and the two functions that hand tables out.
const char* kTables = R"rs(
  #[doc = " The dispatched functions of one copy of `k`, as function pointers, with the copy's name and target features."]
  #[doc = ""]
  #[doc = " Each copy has one as `TABLE`; `k::table()` gives the one this CPU runs best, `k::tables()` every one this CPU can run."]
  #[derive(::core::clone::Clone, ::core::marker::Copy)]
  pub struct Table {
    pub(super) __tfwrap_name: &'static str,
    pub(super) __tfwrap_features: &'static [&'static str],
    /// Sum.
    pub sum: fn(&[f32]) -> f32,
  }
  impl Table {
    #[doc = " The copy's module: `k_…`."]
    #[inline]
    pub fn name(&self) -> &'static str { self.__tfwrap_name }
    #[doc = " The target features the copy is compiled with."]
    #[inline]
    pub fn features(&self) -> &'static [&'static str] { self.__tfwrap_features }
  }
  impl ::core::fmt::Debug for Table {
    fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> ::core::fmt::Result {
      f.debug_struct("Table").field("name", &self.__tfwrap_name)
          .field("features", &self.__tfwrap_features).finish_non_exhaustive()
    }
  }
  #[doc = " The table of the copy that this CPU runs best: the one the dispatchers call."]
  #[inline]
  pub fn table() -> &'static Table {
    if ::core::cfg!(all(target_feature = "avx2", target_feature = "fma")) {
      return &super::k_avx2_fma::TABLE;
    }
    static __TFWRAP_CHOSEN: ::core::sync::atomic::AtomicPtr<Table> =
        ::core::sync::atomic::AtomicPtr::new(::core::ptr::null_mut());
    #[cold]
    #[allow(unreachable_code)]
    #[inline(never)]
    fn __tfwrap_first_call() -> &'static Table {
      let chosen: &'static Table = loop {
        if __tfwrap_detected!("avx2", "fma") { break &super::k_avx2_fma::TABLE; }
        if __tfwrap_detected!("sse2") { break &super::k_sse2::TABLE; }
        ::core::panic!("{}", "k::table: this CPU has the target features of no copy (avx2+fma, sse2)")
      };
      __TFWRAP_CHOSEN.store(chosen as *const Table as *mut Table,
                            ::core::sync::atomic::Ordering::Relaxed);
      chosen
    }
    let chosen = __TFWRAP_CHOSEN.load(::core::sync::atomic::Ordering::Relaxed);
    if chosen.is_null() { return __tfwrap_first_call(); }
    unsafe { & *chosen }
  }
  #[doc = " Every copy's name, in the order listed, with its table where this CPU can run it and `None` where it cannot (or where the copy's condition leaves it out of this build)."]
  pub fn tables() -> [(&'static str, ::core::option::Option< &'static Table>); 2] {
    #[allow(unused_mut)]
    let mut all: [(&'static str, ::core::option::Option< &'static Table>); 2] =
        [("k_sse2", ::core::option::Option::None), ("k_avx2_fma", ::core::option::Option::None)];
    if __tfwrap_detected!("avx2", "fma") {
      all[1].1 = ::core::option::Option::Some(&super::k_avx2_fma::TABLE);
    }
    if __tfwrap_detected!("sse2") {
      all[0].1 = ::core::option::Option::Some(&super::k_sse2::TABLE);
    }
    all
  }
)rs";

TEST(DispatchEmit, WholeModule) {
  // The module's attributes and imports, the detection macro for each
  // architecture, and one function whose choice is kept as a pointer.
  Call call("\"sse2\", \"avx2,fma\", dispatch",
            "/// Kernels.\n"
            "pub mod k { #![allow(dead_code)] use std::arch::x86_64::*; "
            "#[for_target_feature(\"sse2\")] /// Sum.\n pub fn sum(xs: &[f32]) -> f32 { 0.0 } "
            "#[for_target_feature(\"avx2\")] pub fn sum(xs: &[f32]) -> f32 { 1.0 } }");
  std::string expected = std::string(R"rs(
/// Kernels.
#[allow(unused_imports)]
pub mod k {
  #![allow(dead_code)]
  use std::arch::x86_64::*;
)rs") + kMacros + R"rs(
  /// Sum.
  #[inline] #[allow(dead_code)]
  pub fn sum(xs: &[f32]) -> f32 {
    if ::core::cfg!(all(target_feature = "avx2", target_feature = "fma")) {
      return super::k_avx2_fma::sum(xs);
    }
    type __TfwrapFn = fn(&[f32]) -> f32;
    static __TFWRAP_CHOSEN: ::core::sync::atomic::AtomicPtr<()> =
        ::core::sync::atomic::AtomicPtr::new(::core::ptr::null_mut());
    #[cold]
    #[allow(unreachable_code)]
    #[inline(never)]
    fn __tfwrap_first_call(xs: &[f32]) -> f32 {
      let chosen: __TfwrapFn = loop {
        if __tfwrap_detected!("avx2", "fma") { break super::k_avx2_fma::sum; }
        if __tfwrap_detected!("sse2") { break super::k_sse2::sum; }
        ::core::panic!("{}", "k::sum: this CPU has the target features of no copy (avx2+fma, sse2)")
      };
      __TFWRAP_CHOSEN.store(chosen as *mut (), ::core::sync::atomic::Ordering::Relaxed);
      chosen(xs)
    }
    let chosen = __TFWRAP_CHOSEN.load(::core::sync::atomic::Ordering::Relaxed);
    if chosen.is_null() { return __tfwrap_first_call(xs); }
    let chosen: __TfwrapFn = unsafe { ::core::mem::transmute:: < *mut (), __TfwrapFn>(chosen) };
    chosen(xs)
  }
)rs" + kTables + "}";
  TokenStream out = call.run();
  Arena arena;
  EXPECT_EQ(to_stream(last_item(out, arena)).to_string(), test::display(expected));

  // The copies come first, as without `dispatch`, each with its table last.
  Call plain("\"sse2\", \"avx2,fma\"", call.item_text);
  TokenStream copies = plain.run();
  ASSERT_GT(out.size(), copies.size());
  for (size_t i = 0; i < copies.size(); ++i) {
    const Group* g = copies[i].group();
    if (!g || g->delimiter() != Delimiter::Brace) {
      EXPECT_EQ(printed(out[i]), printed(copies[i]));
      continue;
    }
    const std::string copy = copies[i - 1].ident()->text();  // `mod k_sse2 {`
    const std::string features = copy == "k_sse2" ? "\"sse2\"" : "\"avx2\", \"fma\"";
    const std::string body = g->stream().to_string();
    EXPECT_EQ(printed(out[i]),
              "{ " + body + " " +
                  test::display("#[doc = \" This copy's dispatched functions.\"] "
                                "#[allow(deprecated)] pub static TABLE: super::k::Table = "
                                "super::k::Table { __tfwrap_name: \"" +
                                copy + "\", __tfwrap_features: &[" + features + "], sum, };") +
                  " }");
  }
}

TEST(DispatchEmit, FunctionForms) {
  struct Case {
    const char* args;
    const char* fn;
    const char* expected;
  };
  const Case cases[] = {
      // Generic: std's cached detection on each call, in priority order;
      // the parameters as plain names, the type and const arguments passed.
      {"\"sse2\", \"avx2\", dispatch",
       "pub fn g<'a, T: Copy, const N: usize>(mut x: &'a [T; N], _: impl Into<u8>) -> T "
       "where T: Send { x[0] }",
       R"rs(#[inline] #[allow(dead_code)]
          pub fn g<'a, T: Copy, const N: usize>(x: &'a [T; N], __arg_1__: impl Into<u8>) -> T
          where T: Send {
            if __tfwrap_detected!("avx2") { return super::k_avx2::g:: <T, N>(x, __arg_1__); }
            if __tfwrap_detected!("sse2") { return super::k_sse2::g:: <T, N>(x, __arg_1__); }
            ::core::panic!("{}", "k::g: this CPU has the target features of no copy (avx2, sse2)")
          })rs"},
      // Conditional copies: their branches under their cfg; the compile-time
      // choice only where every copy that would beat it is absent.
      {"\"sse2\", conditional(\"avx2\", c1), conditional(\"avx512f\", c2), dispatch",
       "pub fn f(x: u8) {}",
       R"rs(#[inline] #[allow(dead_code)]
          pub fn f(x: u8) {
            #[cfg(all(c2))] {
              if ::core::cfg!(all(target_feature = "avx512f")) { return super::k_avx512f::f(x); }
            }
            #[cfg(all(not(c2), c1))] {
              if ::core::cfg!(all(target_feature = "avx2")) { return super::k_avx2::f(x); }
            }
            #[cfg(all(not(c2), not(c1)))] {
              if ::core::cfg!(all(target_feature = "sse2")) { return super::k_sse2::f(x); }
            }
            type __TfwrapFn = fn(u8);
            static __TFWRAP_CHOSEN: ::core::sync::atomic::AtomicPtr<()> =
                ::core::sync::atomic::AtomicPtr::new(::core::ptr::null_mut());
            #[cold]
            #[allow(unreachable_code)]
            #[inline(never)]
            fn __tfwrap_first_call(x: u8) {
              let chosen: __TfwrapFn = loop {
                #[cfg(c2)] { if __tfwrap_detected!("avx512f") { break super::k_avx512f::f; } }
                #[cfg(c1)] { if __tfwrap_detected!("avx2") { break super::k_avx2::f; } }
                if __tfwrap_detected!("sse2") { break super::k_sse2::f; }
                ::core::panic!("{}", "k::f: this CPU has the target features of no copy (avx512f, avx2, sse2)")
      };
      __TFWRAP_CHOSEN.store(chosen as *mut (), ::core::sync::atomic::Ordering::Relaxed);
      chosen(x)
    }
    let chosen = __TFWRAP_CHOSEN.load(::core::sync::atomic::Ordering::Relaxed);
    if chosen.is_null() { return __tfwrap_first_call(x); }
    let chosen: __TfwrapFn = unsafe { ::core::mem::transmute:: < *mut (), __TfwrapFn>(chosen) };
    chosen(x)
  })rs"},
      // An `unsafe fn` stays one, and every call of it is in `unsafe`.
      {"\"sse2\", \"avx2\", dispatch", "pub unsafe fn r((a, b): (u8, u8)) -> u8 { a }",
       R"rs(#[inline] #[allow(dead_code)]
          #[allow(unused_unsafe)]
          pub unsafe fn r(__arg_0__: (u8, u8)) -> u8 {
            if ::core::cfg!(all(target_feature = "avx2")) {
              return unsafe { super::k_avx2::r(__arg_0__) };
            }
            type __TfwrapFn = unsafe fn((u8, u8)) -> u8;
            static __TFWRAP_CHOSEN: ::core::sync::atomic::AtomicPtr<()> =
                ::core::sync::atomic::AtomicPtr::new(::core::ptr::null_mut());
            #[cold]
            #[allow(unreachable_code)]
            #[inline(never)]
            unsafe fn __tfwrap_first_call(__arg_0__: (u8, u8)) -> u8 {
              let chosen: __TfwrapFn = loop {
                if __tfwrap_detected!("avx2") { break super::k_avx2::r; }
                if __tfwrap_detected!("sse2") { break super::k_sse2::r; }
                ::core::panic!("{}", "k::r: this CPU has the target features of no copy (avx2, sse2)")
      };
      __TFWRAP_CHOSEN.store(chosen as *mut (), ::core::sync::atomic::Ordering::Relaxed);
      unsafe { chosen(__arg_0__) }
    }
    let chosen = __TFWRAP_CHOSEN.load(::core::sync::atomic::Ordering::Relaxed);
    if chosen.is_null() { return unsafe { __tfwrap_first_call(__arg_0__) }; }
    let chosen: __TfwrapFn = unsafe { ::core::mem::transmute:: < *mut (), __TfwrapFn>(chosen) };
    unsafe { chosen(__arg_0__) }
  })rs"},
      // `static`: the build's features alone decide; a feature literal with
      // spaces and an empty piece gives the features it names.
      {"\" sse2 \", \"avx2, fma,\", dispatch(static)", "pub fn f(x: u8) {}",
       R"rs(#[inline] #[allow(dead_code)]
          pub fn f(x: u8) {
            if __tfwrap_detected!("avx2", "fma") { return super::k_avx2_fma_::f(x); }
            if __tfwrap_detected!("sse2") { return super::k_sse2::f(x); }
            ::core::panic!("{}", "k::f: this build enables the target features of no copy (avx2+fma, sse2)")
          })rs"},
  };
  for (const Case& c : cases) {
    Call call(c.args, std::string("mod k { ") + c.fn + " }");
    TokenStream out = call.run();
    Arena arena;
    Item fn = parse_ok(Source(c.fn), arena);
    const std::string name = get(fn.fn).sig.ident->text();
    EXPECT_EQ(function_in(out, name), test::display(c.expected)) << c.args << " on " << c.fn;
  }
}

TEST(DispatchEmit, StaticModeHasOnlyTheCompileTimeMacro) {
  Call call("\"sse2\", dispatch(static)", "mod k { pub fn f() {} }");
  TokenStream out = call.run();
  Arena arena;
  Item m = last_item(out, arena);
  const auto& mod = get(m.mod);
  ASSERT_EQ(mod.items.size(), 7u);  // the macro, `f`, the table struct and its 2 impls, 2 fns
  EXPECT_EQ(to_stream(mod.items[0]).to_string(),
            test::display("macro_rules! __tfwrap_detected { ($($feature:tt), *) => "
                          "{ true $(&& cfg!(target_feature = $feature))* }; }"));
  // No atomics: the build's features decide on each call, as for `f`.
  EXPECT_EQ(
      function_in(out, "table"),
      test::display(
          R"rs(#[doc = " The table of the copy that this CPU runs best: the one the dispatchers call."]
              #[inline]
              pub fn table() -> &'static Table {
                if __tfwrap_detected!("sse2") { return &super::k_sse2::TABLE; }
                ::core::panic!("{}", "k::table: this build enables the target features of no copy (sse2)")
              })rs"));
}

TEST(DispatchEmit, TableFields) {
  // One field per dispatched function without generics, in dispatch order,
  // with its `cfg` and visibility; the same in each copy's static. None for
  // a `pub(self)` function, which the copies could not fill in. Conditional
  // copies are listed under their cfg.
  Call call("\"sse2\", conditional(\"avx2\", c1), dispatch(r, g, f, r#match, c, s)",
            "mod k { pub fn f(x: u8) -> u8 { x } #[cfg(unix)] pub unsafe fn r(p: *const u8) {} "
            "pub fn g<T>(x: T) {} pub fn r#match() {} pub(crate) fn c() {} pub(self) fn s() {} }");
  TokenStream out = call.run();
  const std::string tables = table_items(out);
  const std::string fields = test::display(
      "pub struct Table { pub(super) __tfwrap_name: &'static str, "
      "pub(super) __tfwrap_features: &'static [&'static str], "
      "#[cfg(unix)] pub r: unsafe fn(*const u8), pub f: fn(u8) -> u8, pub r#match: fn(), "
      "pub(crate) c: fn(), }");
  EXPECT_NE(tables.find(fields), std::string::npos) << tables;
  const std::string listed = test::display(
      "#[cfg(c1)] { if __tfwrap_detected!(\"avx2\") { all[1].1 = "
      "::core::option::Option::Some(&super::k_avx2::TABLE); } }");
  EXPECT_NE(tables.find(listed), std::string::npos) << tables;

  const std::string entries =
      test::display("__tfwrap_features: &[\"avx2\"], #[cfg(unix)] r, f, r#match, c,") + " }";
  EXPECT_NE(out.to_string().find(entries), std::string::npos) << out.to_string();
}

TEST(DispatchEmit, WhatTheDispatcherKeeps) {
  // Docs, cfg and lint levels of the first copy's version; no `inline` of
  // its own, no marks. The imports the signatures may need, but none that
  // reaches into the module or differs between copies.
  Call call("\"sse2\", \"avx2\", dispatch",
            "mod k { use a::B; pub(crate) use ::c::D; use self::sub::E; use sub::F; "
            "#[for_target_feature(\"sse2\")] use g::H; pub mod sub {} "
            "/// Doc.\n#[cfg(unix)] #[allow(x)] #[deny(y)] #[inline(never)] "
            "#[for_target_feature(\"sse2\")] pub fn f<T>() {} "
            "/// Other.\n#[for_target_feature(\"avx2\")] pub fn f<T>() {} }");
  Arena arena;
  Item m = last_item(call.run(), arena);
  const auto& mod = get(m.mod);
  TokenStream head;
  outer_attrs_to_tokens(mod.attrs, head);
  EXPECT_EQ(head.to_string(), test::display("#[allow(unused_imports)]"));
  ASSERT_EQ(mod.items.size(), 11u);  // 2 uses, 3 macros, `f`, the table's 5 items
  EXPECT_EQ(to_stream(mod.items[0]).to_string(), test::display("use a::B;"));
  EXPECT_EQ(to_stream(mod.items[1]).to_string(), test::display("pub(crate) use ::c::D;"));
  std::string fn = to_stream(mod.items[5]).to_string();
  EXPECT_EQ(
      fn.substr(0, fn.find("pub fn")),
      test::display("/// Doc.\n#[cfg(unix)] #[allow(x)] #[deny(y)] #[inline] #[allow(dead_code)]") +
          " ");
}

TEST(DispatchEmit, Spans) {
  const char* args = "\"sse2\", dispatch";
  const char* item = "mod k { pub fn f() {} }";
  Call call(args, item);
  Arena arena;
  Item m = last_item(call.run(), arena);
  const auto& mod = get(m.mod);
  EXPECT_EQ(call.args.pos(mod.ident->span()), "1:5");  // the module's own name
  const auto& fn = get(mod.items[3].fn);               // after the detection macros
  EXPECT_EQ(call.args.pos(fn.sig.ident->span()), at(item, "f()"));

  // In the first call's choice: the copy at the module's name, the function
  // at its own, the features at the argument's literal, `::core` resolved
  // as the macro's code.
  std::vector<const TokenStream*> stack{&fn.block.brace->stream()};
  std::vector<std::string> seen;
  while (!stack.empty()) {
    const TokenStream* ts = stack.back();
    stack.pop_back();
    for (size_t i = 0; i < ts->size(); ++i) {
      const TokenTree& t = (*ts)[i];
      if (const Group* g = t.group()) stack.push_back(&g->stream());
      if (t.is_ident("k_sse2")) seen.push_back("copy " + call.args.pos(t.span()));
      if (t.is_ident("break")) seen.push_back("fn " + call.args.pos((*ts)[i + 7].span()));
      if (t.literal() && t.literal()->text() == "\"sse2\"")
        seen.push_back("feature " + call.args.pos(t.span()));
      if (t.is_ident("core") && !t.span().is_mixed_site()) seen.push_back("core not mixed-site");
    }
  }
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"copy 1:5", "copy 1:5", "feature 1:1", "feature 1:1",
                                            "fn 1:16"}));
}

}  // namespace

namespace {

// The dispatcher carries the spans of the first copy's version: its `fn`,
// its parameter list and its body's braces, so that rustdoc's source link
// and rustc's messages point at the function; `std` is located at
// `dispatch` (a `#![no_std]` crate's error points there), and the chosen
// pointer's `unsafe` block at `dispatch` too (see the unsafe_code lint).
TEST(DispatchEmit, DispatcherTakesTheUsersSpans) {
  const char* item =
      "mod k { #[for_target_feature(\"sse2\")] pub fn f(x: u8) { x; } "
      "#[for_target_feature(\"avx2\")] pub fn f(x: u8) { }\n}";
  for (const char* args :
       {"\"sse2\", \"avx2\", dispatch", "\"sse2\", \"avx2\", dispatch(static)"}) {
    SCOPED_TRACE(args);
    Call call(args, item);
    TokenStream out = call.run();
    Arena arena;
    Item m = last_item(out, arena);
    ASSERT_TRUE(m.mod) << out.to_string();
    const ItemFn* fn = nullptr;
    for (const Item& i : m.mod->items)
      if (i.fn && i.fn->sig.ident->text() == "f") fn = i.fn;
    ASSERT_TRUE(fn) << out.to_string();
    EXPECT_EQ(call.args.pos(fn->sig.fn_token->span()), test::at(item, "fn f"));
    EXPECT_EQ(call.args.pos(fn->sig.paren->span_open()), test::at(item, "(x"));
    EXPECT_EQ(call.args.pos(fn->block.brace->span_open()), test::at(item, "{ x;"));

    // Where the body names `std` and `unsafe`, they are at `dispatch`.
    std::vector<std::string> std_at, unsafe_at;
    std::vector<const TokenStream*> stack{&out};
    while (!stack.empty()) {
      const TokenStream* ts = stack.back();
      stack.pop_back();
      for (const TokenTree& tt : *ts) {
        if (const Group* g = tt.group()) stack.push_back(&g->stream());
        if (tt.is_ident("std")) std_at.push_back(call.args.pos(tt.span()));
        if (tt.is_ident("unsafe") && tt.span().location() == tt.span() &&
            call.args.pos(tt.span()) == test::at(args, "dispatch"))
          unsafe_at.push_back(call.args.pos(tt.span()));
      }
    }
    const bool run_time = std::string_view(args).find("static") == std::string_view::npos;
    EXPECT_EQ(std_at, run_time ? std::vector<std::string>(2, test::at(args, "dispatch"))
                               : std::vector<std::string>{});
    EXPECT_EQ(unsafe_at.size(), run_time ? 1u : 0u);
  }
}

}  // namespace
