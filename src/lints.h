// Clippy's verdicts on what the expansion generates. The wrapper keeps the
// user's signature and the user's body runs unchanged in a generated
// function, so clippy's verdicts on the user's code stay where they were;
// what clippy would say only of the generated parts is allowed there, on the
// generated item that draws it:
// - The helper trait's declaration repeats the signature (with `Self`
//   spelled out, and maybe a `PhantomData` parameter) and has no body. Clippy
//   judges a required trait method by its signature alone, and does not judge
//   a trait impl's methods at all: the wrapper speaks for the signature, the
//   declaration allows the signature lints.
// - A free function's inner function repeats the signature with the body:
//   it allows the signature lints too, which the wrapper reports, except
//   `ptr_arg`. That one reads the body as well, and is silent on the wrapper,
//   which passes the reference on as it is: the inner function speaks for it.
// - `mut_from_ref` reads the body too, for an `unsafe` block: the wrapper's
//   draws it, so the wrapper allows it (for a `&mut` result).
// - A body written in `is_empty` may compare `len()` with zero: the generated
//   function that holds it allows `len_zero`.
// - A wrapper passes its parameters to an `unsafe fn`, which clippy takes as
//   a dereference of any raw pointer among them; the user's body runs in the
//   `unsafe fn`, where that lint does not look.
// - `clone` and `partial_cmp` of a trait impl are judged by their bodies,
//   which the wrapper no longer shows; clippy reads the lint's level at the
//   impl block, which allows them in its first inner attribute.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "syntax/ast.h"
#include "syntax/quote.h"

namespace tfwrap {

enum class ClippyLint : unsigned {
  TooManyArguments,
  TypeComplexity,
  PtrArg,
  MutFromRef,
  BorrowedBox,
  BoxCollection,
  VecBox,
  RedundantAllocation,
  LenZero,
  NotUnsafePtrArgDeref,
  NonCanonicalCloneImpl,
  NonCanonicalPartialOrdImpl,
};

// A set of lints.
class ClippyLints {
 public:
  constexpr ClippyLints() = default;
  constexpr ClippyLints(std::initializer_list<ClippyLint> lints) {
    for (ClippyLint l : lints) add(l);
  }
  constexpr ClippyLints& add(ClippyLint l) {
    bits_ |= 1u << static_cast<unsigned>(l);
    return *this;
  }
  constexpr ClippyLints& add(ClippyLints other) {
    bits_ |= other.bits_;
    return *this;
  }
  constexpr ClippyLints& remove(ClippyLint l) {
    bits_ &= ~(1u << static_cast<unsigned>(l));
    return *this;
  }
  constexpr bool has(ClippyLint l) const { return (bits_ >> static_cast<unsigned>(l)) & 1u; }
  constexpr bool empty() const { return bits_ == 0; }

 private:
  unsigned bits_ = 0;
};

// The lints about a signature that clippy reports on a required trait method
// and on a function, at their default levels.
inline constexpr ClippyLints kSignatureLints = {
    ClippyLint::TooManyArguments, ClippyLint::TypeComplexity,     ClippyLint::PtrArg,
    ClippyLint::MutFromRef,       ClippyLint::BorrowedBox,        ClippyLint::BoxCollection,
    ClippyLint::VecBox,           ClippyLint::RedundantAllocation};

// What each generated item allows, for the user's function `fn`.
ClippyLints clippy_impl_lints(const syntax::ItemImpl& impl);
ClippyLints clippy_wrapper_lints(const syntax::ItemFn& fn);
ClippyLints clippy_declaration_lints();
ClippyLints clippy_inner_fn_lints(const syntax::ItemFn& fn);  // a free function's
ClippyLints clippy_helper_impl_lints(const syntax::ItemFn& fn);

// The names to allow for `lints` under the clippy of Rust 1.`rust_minor`, in
// order: the lints it knows, under the names it knows them by (an unknown
// name would draw `unknown_lints`), and the rustc lints that must come first
// to keep one quiet where the version does not settle the name.
std::vector<std::string> clippy_allow_names(ClippyLints lints, int rust_minor);

// `#[allow(…)]` with those names for the rustc the output is for (nothing
// for none); plain rustc ignores `clippy::` lints. `inner` writes `#![…]`.
void emit_clippy_allow(syntax::Quote& q, ClippyLints lints, bool inner = false);

}  // namespace tfwrap
