// What a method's helper trait needs of its impl block, and the rewrites that
// keep the method's signature valid where the helper trait declares it: a
// trait declaration does not know its `Self` (the bounds and size that the
// self type implies), does not see the implemented trait's items, and
// captures every lifetime in an `impl Trait` return type.
#pragma once

#include <string>
#include <vector>

#include "src/function.h"
#include "syntax/ast.h"
#include "syntax/tokens.h"

namespace tfwrap {

// A view of the impl block: it points into the impl's syntax tree and into
// the arena given to `helper_trait_view`, which must both outlive it.
struct HelperTraitView {
  // The impl's generics, with a named lifetime for each one the impl header
  // elides (`'_`, a `&` without lifetime): the helper trait must name them.
  syntax::Generics generics;
  syntax::TokenStream self_ty;  // the self type with those names
  // The generics of `<Self as __Impl_f__<…>>`: the named elided lifetimes go
  // back to `'_`, which only the impl header can bind.
  syntax::TokenStream call_generics;
  // For a trait impl: the helper trait's supertraits (`Sized + Trait<…>`),
  // so that `Self::Item` keeps its meaning in the declaration and the body;
  // used only where the method names something through `Self::`.
  syntax::TokenStream supertraits;
  // For a trait impl: `use Trait as _;`, so that the body still sees the
  // trait's methods in the helper impl, as it did in the user's impl.
  syntax::TokenStream use_trait;
  // `X: 'a` for each `&'a X` among the trait's arguments: the user's impl
  // header implies these bounds; the helper trait and its impl must state them.
  syntax::TokenStream outlives;  // predicates, each followed by `,`
  bool trait_impl = false;
  bool self_ty_has_lifetime = false;
  // Some lifetime or type parameter: the declaration may then lack bounds
  // that the self type implies in the user's impl.
  bool generic = false;
  std::vector<std::string> lifetime_names;  // without the `'`
  std::vector<std::string> type_names;      // type and const parameters
};

HelperTraitView helper_trait_view(const ImplContext& impl, syntax::Arena& arena);

// The impl's where clause, with the view's outlives predicates when the
// helper trait has its supertraits; or nothing.
void helper_where_clause(const HelperTraitView& view, bool supertraits, syntax::TokenStream& out);

// Signature tokens as the helper trait declares them: `Self` written as the
// self type (where the declaration's own `Self` would be unsized or lack the
// self type's bounds), except a `Self::X` in a type of a trait impl, which
// the supertraits resolve. Inside constant expressions `Self::X` becomes
// `<SelfTy>::X`, since a trait's `Self` is generic there.
syntax::TokenStream declared_signature(const syntax::TokenStream& in, const HelperTraitView& view);

// Each `impl Trait` of a return type with `+ use<…>`: the lifetimes it names
// (and `'_` for an elided one), then `Self` where `with_self`, then every
// type and const parameter in scope. An `impl Trait` in a trait captures all
// lifetimes in scope, unlike the user's method, whose result it becomes.
syntax::TokenStream with_precise_capture(const syntax::TokenStream& output,
                                         const std::vector<std::string>& lifetimes,
                                         const std::vector<std::string>& types, bool with_self);

// Whether the tokens name an associated type through `Self::` (`Self::Item`,
// at any depth): only then does the helper trait need the implemented trait
// as supertrait, whose arguments may need bounds that the user's impl header
// implies. Functions and constants (`Self::new()`, `Self::N`) resolve
// without it, through the inherent impls and the trait's `use`.
bool has_self_type_path(const syntax::TokenStream& ts);

// Whether the tokens hold an `impl` keyword (at any depth).
bool has_impl_trait(const syntax::TokenStream& ts);

// `::core::marker::NAME` (`Sized`, `PhantomData`), resolved as in any
// edition and without the prelude.
void append_core_path(syntax::TokenStream& out, const char* marker_item);

}  // namespace tfwrap
