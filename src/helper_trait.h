// What a method's helper trait needs of its impl block, and the rewrites that
// keep the method's signature valid where the helper trait declares it: a
// trait declaration does not know its `Self` (the bounds and size that the
// self type implies), does not see the implemented trait's items, and
// captures every lifetime in an `impl Trait` return type.
#pragma once

#include <string>
#include <vector>

#include "src/wrapper.h"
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
  // For a trait impl whose header names the trait by a path of several
  // segments: `use Trait as _;`, so that the body still sees the trait's
  // methods in the helper impl, as it did in the user's impl.
  syntax::TokenStream use_trait;
  // `X: 'a` for each `&'a X` in the self type and the trait's arguments, at
  // any depth (`Extend<(&'a K, &'a V)>`, `&'a Ratio<T>`, whose `Ratio<T>: 'a`
  // rustc reads as `T: 'a`): exactly what the header implies of a
  // reference, stated on the helper trait and its impl, where the impl's own
  // where clause and the method's bounds may need it (older rustc does not
  // draw a method's where clause's bounds from its phantom parameter).
  syntax::TokenStream outlives;  // predicates, each followed by `,`
  // For a trait impl: the trait's type arguments that name a lifetime and
  // another lifetime or a type parameter (`(&'a K, &'a V)`, `Cow<'a, F>`),
  // as the declaration writes them. Their
  // well-formedness is what the user's impl header implies (`K: 'a`, `F: 'a`,
  // by the definitions of the types, which the macro cannot see); the helper
  // carries them where rustc assumes well-formed types, as it does for the
  // self type: in the method's phantom parameter, and, as the trait's own
  // parameters `__Arg0…` whose values only the helper impl's header names, in
  // the supertrait.
  std::vector<syntax::TokenStream> lifetime_args;
  std::vector<std::string> arg_params;  // `__Arg0`…, one per lifetime_args entry
  // Per entry: whether the argument may be unsized (a slice, a trait
  // object), so that its parameter is `?Sized`; the others stay `Sized`,
  // which a trait's parameter (`Extend<A>`) may require. (Bytes as bools:
  // std::vector<bool>'s packed bits are code of their own in every file.)
  std::vector<char> arg_unsized;
  // `Sized + Trait<…, __Arg0, …>`, when there are arg_params; else supertraits.
  syntax::TokenStream abstract_supertraits;
  bool trait_impl = false;
  // A `dyn Trait` self type: a bare `Self` stays `Self` in the declaration,
  // where it stands for the same type (a trait's `Self` may be unsized), while
  // `&dyn Trait` written there would take the reference's lifetime as the
  // object's, not the default of the impl header ('static or the trait's own
  // lifetime bound).
  bool self_ty_trait_object = false;
  bool self_ty_has_lifetime = false;
  // Some lifetime or type parameter: the declaration may then lack bounds
  // that the self type implies in the user's impl.
  bool generic = false;
  std::vector<std::string> lifetime_names;  // without the `'`
  std::vector<std::string> type_names;      // type and const parameters
};

HelperTraitView helper_trait_view(const ImplContext& impl, syntax::Arena& arena);

// The helper trait's own generics, which a trait declaration needs to be
// well-formed without the implied bounds of the impl's header: see
// helper_trait_bounds.
struct HelperBounds {
  syntax::TokenStream header;        // `<'a, K, T: ?Sized>`, or empty
  syntax::TokenStream where_clause;  // `where …`, or empty
  // The impl's other bounds, for the declared method's where clause, each
  // predicate followed by `,`.
  syntax::TokenStream method_predicates;
};

// The impl's bounds divided between the helper trait and its method: the
// trait keeps `?Sized`, the lifetimes' bounds and the references' outlives
// predicates, and with a supertrait (`supertrait`) also the bounds on what
// its arguments name (those naming an impl lifetime only if the arguments
// name one); the others belong to the method, whose signature's types rustc
// assumes well-formed. `arena` holds what the header points to.
HelperBounds helper_trait_bounds(const HelperTraitView& view, bool supertrait,
                                 syntax::Arena& arena);

// The impl's where clause, with the view's outlives predicates.
void helper_where_clause(const HelperTraitView& view, syntax::TokenStream& out);

// Signature tokens as the helper trait declares them: `Self` written as the
// self type (where the declaration's own `Self` would be unsized or lack the
// self type's bounds), except a `Self::X` in a type of a trait impl, which
// the supertraits resolve, and a bare `Self` for a trait object. Inside
// constant expressions `Self::X` becomes `<SelfTy>::X`, since a trait's
// `Self` is generic there.
syntax::TokenStream declared_signature(const syntax::TokenStream& in, const HelperTraitView& view);

// Each `impl Trait` of a return type with `+ use<…>`: the lifetimes it names
// (and `'_` for an elided one), then those of `always`, then `Self` where
// `with_self`, then every type and const parameter in scope. Before edition
// 2024 the user's method captures only the lifetimes its bounds name; an
// `impl Trait` in a trait captures every lifetime of the trait, so the
// declaration's list must name them all (`always`: the helper trait's
// lifetimes, the impl's elided ones included). An `impl` with the user's own
// `use<…>` is left as it is.
syntax::TokenStream with_precise_capture(const syntax::TokenStream& output,
                                         const std::vector<std::string>& lifetimes,
                                         const std::vector<std::string>& always,
                                         const std::vector<std::string>& types, bool with_self);

// The user's own `use<…>` lists as the helper trait declares them: a list in
// a trait must name `Self`, every lifetime of the trait (`lifetimes`) and
// every type parameter in scope (`types`); those missing are added, the
// lifetimes before the other parameters, as rustc requires.
syntax::TokenStream completed_use_lists(const syntax::TokenStream& output,
                                        const std::vector<std::string>& lifetimes,
                                        const std::vector<std::string>& types);

// Whether the tokens hold a path through `Self::` (at any depth) that may
// be a type. Whether `Self::X` is a type is a matter of where it stands, not
// of its spelling (`Self::ID`, `Self::Item`): any such path counts, except
// a call `Self::f(…)`, which is a value whatever `f` looks like. Where one
// appears, the helper trait of a trait impl takes the implemented trait as
// supertrait, so that an associated type resolves as in the user's impl;
// constants resolve with it as without.
bool has_self_type_path(const syntax::TokenStream& ts);

// `::core::marker::NAME` (`Sized`, `PhantomData`), resolved as in any
// edition and without the prelude.
void append_core_path(syntax::TokenStream& out, const char* marker_item);

}  // namespace tfwrap
