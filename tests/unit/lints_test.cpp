// Where the expansion allows clippy lints: on which generated item, which
// lints, and under which names for each Rust version.
#include "src/lints.h"

#include <string>
#include <vector>

#include "src/lib.h"
#include "tests/unit/support.h"

namespace {

using tfwrap::ClippyLint;
using tfwrap::ClippyLints;
using tfwrap::syntax::TokenStream;
using tfwrap::test::Source;

// What the item after `ts[i]`'s attributes starts with, up to its name:
// `pub fn f`, `unsafe fn _impl_f`; `#!` for an inner attribute.
std::string item_after(const TokenStream& ts, size_t i) {
  if (i + 1 < ts.size() && ts[i + 1].is_punct('!')) return "#!";
  while (i + 1 < ts.size() && ts[i].is_punct('#') && ts[i + 1].group()) i += 2;
  std::string out;
  for (; i < ts.size() && !ts[i].group(); ++i) {
    if (!out.empty()) out += ' ';
    TokenStream one;
    one.push_back(ts[i]);
    out += one.to_string();
    if (i > 0 && ts[i - 1].is_ident("fn")) break;
  }
  return out;
}

// "item: lint, lint" for each clippy allow in `ts`, depth first.
void clippy_allows(const TokenStream& ts, std::vector<std::string>& out) {
  for (size_t i = 0; i < ts.size(); ++i) {
    size_t end = 0;
    if (tfwrap::test::clippy_allow_at(ts, i, end)) {
      const TokenStream& names = ts[end - 1].group()->stream()[1].group()->stream();
      out.push_back(item_after(ts, i) + ": " + names.to_string());
      i = end - 1;
    } else if (ts[i].group()) {
      clippy_allows(ts[i].group()->stream(), out);
    }
  }
}

std::vector<std::string> clippy_allows_of(const char* item) {
  Source attr("\"avx2\""), src(item);
  std::vector<std::string> out;
  clippy_allows(tfwrap::unsafe_target_feature(attr.tokens, src.tokens), out);
  return out;
}

// The helper trait's declaration of `name`.
std::string declaration(const char* name) {
  return std::string("unsafe fn ") + name +
         ": clippy :: too_many_arguments , clippy :: type_complexity , clippy :: ptr_arg , "
         "clippy :: mut_from_ref , clippy :: borrowed_box , clippy :: box_collection , clippy :: "
         "vec_box , clippy :: redundant_allocation";
}
// A free function's inner function `name`, and what else it allows.
std::string inner_fn(const char* name, const char* more = "") {
  return std::string("unsafe fn ") + name +
         ": clippy :: too_many_arguments , clippy :: type_complexity , clippy :: borrowed_box , "
         "clippy :: box_collection , clippy :: vec_box , clippy :: redundant_allocation" +
         more;
}
const std::string kPtrArgs = "clippy :: not_unsafe_ptr_arg_deref";
const std::string kPtrArgsAndResult =
    "pub fn f: clippy :: mut_from_ref , clippy :: not_unsafe_ptr_arg_deref";

TEST(ClippyAllows, OnTheGeneratedItemThatDrawsTheLint) {
  struct Case {
    const char* item;
    std::vector<std::string> allows;
  };
  const Case cases[] = {
      // A free function: the wrapper hands its parameters to the inner
      // function, which repeats the signature and speaks for `ptr_arg`.
      {"pub fn f(a: u8, p: *const u8) -> u8 { a }", {"pub fn f: " + kPtrArgs, inner_fn("_impl_f")}},
      {"fn f() {}", {inner_fn("_impl_f")}},
      {"fn r#is_empty(v: &[u8]) -> bool { v.len() == 0 }",
       {"fn r#is_empty: " + kPtrArgs, inner_fn("_impl_is_empty", " , clippy :: len_zero")}},
      // A `&mut` result, as written: the wrapper's `unsafe` block draws
      // `mut_from_ref`.
      {"pub fn f<'a>(x: &'a u8) -> &'a mut u8 { todo!() }",
       {kPtrArgsAndResult, inner_fn("_impl_f")}},
      {"pub fn f() -> &'static mut u8 { todo!() }",
       {"pub fn f: clippy :: mut_from_ref", inner_fn("_impl_f")}},
      {"pub fn f() -> Option<&'static mut u8> { None }", {inner_fn("_impl_f")}},
      // Already unsafe: nothing generated, nothing allowed.
      {"pub unsafe fn f(p: *const u8) -> u8 { *p }", {}},
      // Methods: a receiver alone is no raw pointer; the declaration allows
      // the signature lints, the helper impl only what its body may need.
      {"impl S { fn f(&self) {} }", {declaration("_impl_f")}},
      {"impl<'a> S<'a> { pub fn f(&self, x: &'a [u8]) -> usize { x.len() } }",
       {"pub fn f: " + kPtrArgs, declaration("_impl_f")}},
      {"impl S { pub fn f(&self, x: &u8) -> &mut u8 { todo!() } }",
       {kPtrArgsAndResult, declaration("_impl_f")}},
      {"impl S { pub fn is_empty(&self) -> bool { self.len() == 0 } }",
       {declaration("_impl_is_empty"), "unsafe fn _impl_is_empty: clippy :: len_zero"}},
      // Judged by their bodies, at the impl block; only in a trait impl.
      {"impl Clone for S { fn clone(&self) -> Self { *self } }",
       {"#!: clippy :: non_canonical_clone_impl", declaration("_impl_clone")}},
      {"impl PartialOrd for S { fn partial_cmp(&self, o: &S) -> Option<Ordering> { None } "
       "fn lt(&self, o: &S) -> bool { false } }",
       {"#!: clippy :: non_canonical_partial_ord_impl", "fn partial_cmp: " + kPtrArgs,
        declaration("_impl_partial_cmp"), "fn lt: " + kPtrArgs, declaration("_impl_lt")}},
      {"impl S { fn clone(&self) -> S { S } }", {declaration("_impl_clone")}},
  };
  for (const Case& c : cases) EXPECT_EQ(clippy_allows_of(c.item), c.allows) << c.item;
}

TEST(ClippyAllows, NamesEachVersionKnows) {
  using V = std::vector<std::string>;
  const ClippyLints clone = {ClippyLint::NonCanonicalCloneImpl};
  const ClippyLints two = {ClippyLint::LenZero, ClippyLint::NonCanonicalPartialOrdImpl};
  const V clone_both = {"unknown_lints", "renamed_and_removed_lints",
                        "clippy::incorrect_clone_impl_on_copy_type",
                        "clippy::non_canonical_clone_impl"};
  struct Case {
    ClippyLints lints;
    int minor;
    V names;
  };
  const Case cases[] = {
      // Not yet a lint: nothing to allow, and no unknown name.
      {clone, 63, {}},
      {clone, 71, {}},
      // The old name, then either: both names, after the allows that keep
      // the one this clippy lacks quiet.
      {clone, 72, clone_both},
      {clone, 74, clone_both},
      {clone, 75, {"clippy::non_canonical_clone_impl"}},
      {clone, 999, {"clippy::non_canonical_clone_impl"}},
      {two, 63, {"clippy::len_zero"}},
      {two,
       73,
       {"unknown_lints", "renamed_and_removed_lints", "clippy::len_zero",
        "clippy::incorrect_partial_ord_impl_on_ord_type",
        "clippy::non_canonical_partial_ord_impl"}},
      {tfwrap::kSignatureLints,
       63,
       {"clippy::too_many_arguments", "clippy::type_complexity", "clippy::ptr_arg",
        "clippy::mut_from_ref", "clippy::borrowed_box", "clippy::box_collection", "clippy::vec_box",
        "clippy::redundant_allocation"}},
      {ClippyLints(), 999, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tfwrap::clippy_allow_names(c.lints, c.minor), c.names) << c.minor;
}

}  // namespace
