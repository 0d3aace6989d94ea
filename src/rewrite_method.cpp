// The method expansion: a safe always-inlined wrapper whose `unsafe` inner
// function, carrying `#[target_feature]`, is reached through a local helper
// trait implemented for the self type, so that `self` and `Self` keep
// working; the mends that keep the helper trait's declaration valid.
#include "src/rewrite_method.h"

#include <string>
#include <vector>

#include "src/helper_trait.h"
#include "src/lints.h"
#include "src/rust_version.h"
#include "syntax/arena.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "syntax/template.h"
#include "syntax/token_walk.h"

namespace tfwrap {

using syntax::Ident;
using syntax::ItemFn;
using syntax::Literal;
using syntax::Quote;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;

namespace {

// `macro_rules! __tfwrap_edition { … } __tfwrap_edition!(_, { A }, { B });`,
// which expands to A in a crate of edition 2024 or later and to B before.
// The definition carries `at`, a span of the user's input: a local macro
// takes its edition from where it is defined, and the macro's own spans
// have this crate's.
template <class A, class B>
void emit_edition_choice(Quote& q, Span at, A&& from_2024, B&& before_2024) {
  static const syntax::Template kDefinition(R"rs(
    macro_rules! __tfwrap_edition {
      ($e:expr, {$($a:tt)*}, {$($b:tt)*}) => {$($a)*};
      (_, {$($a:tt)*}, {$($b:tt)*}) => {$($b)*};
    }
  )rs");
  static const syntax::Template kChoice("#at __tfwrap_edition!(_, {#a}, {#b});");
  Quote(q.out(), at).code(kDefinition);
  q.code(kChoice, {{"at", at}, {"a", from_2024}, {"b", before_2024}});
}

// The receiver's elided lifetime, named so that the declaration can state
// the bounds the self type implies for it (`&'a Graph<N>` implies `N: 'a`).
constexpr const char* kSelfLifetime = "__self";

// A receiver with its lifetime named, in the parameter list as printed:
// `&self` becomes `&'__self self`.
TokenStream with_named_receiver(const TokenStream& params) {
  const syntax::Group* g = params.size() == 1 ? params[0].group() : nullptr;
  if (!g || g->stream().empty() || !g->stream()[0].is_punct('&')) return params;
  TokenStream inner;
  inner.push_back(g->stream()[0]);
  const Span at = g->stream()[0].span();
  Quote(inner).lifetime(kSelfLifetime, at);
  inner.append(g->stream().begin() + 1, g->stream().end());
  TokenStream out;
  out.push_back(syntax::Group(g->delimiter(), std::move(inner), g->span()));
  return out;
}

// `params` with one more: `_: ::core::marker::PhantomData<fn() -> ty>`, or
// with several types `PhantomData<(fn() -> ty, fn() -> arg, …)>`. Behind a
// function type, the lifetimes of `ty` take no part in lifetime elision, and
// `ty` may be unsized, while its implied bounds still hold in the method.
bool has_top_level_plus(const TokenStream& ty);

// `fn() -> t`; `fn() -> dyn A + Send` would be ambiguous: such a type is
// parenthesized.
void emit_phantom_fn_type(Quote& f, const TokenStream& t) {
  static const syntax::Template kFnType("fn() ->");
  f.code(kFnType);
  if (has_top_level_plus(t)) {
    f.append(syntax::Group(syntax::Delimiter::Parenthesis, t, Span::call_site()));
  } else {
    f.append(t);
  }
}

TokenStream with_phantom_param(const TokenStream& params, const TokenStream& ty,
                               const std::vector<TokenStream>& args) {
  const syntax::Group& g = *params[0].group();
  TokenStream inner = g.stream();
  Quote q(inner);
  if (!g.stream().empty()) q.punct(',');
  q.ident("_").punct(':');
  append_core_path(inner, "PhantomData");
  q.punct('<');
  if (args.empty()) {
    emit_phantom_fn_type(q, ty);
  } else {
    q.paren([&](Quote& t) {
      emit_phantom_fn_type(t, ty);
      for (const TokenStream& a : args) emit_phantom_fn_type(t.punct(','), a);
    });
  }
  q.punct('>');
  TokenStream out;
  out.push_back(syntax::Group(g.delimiter(), std::move(inner), g.span()));
  return out;
}

// Whether `ty` is bounds joined by `+` at its top level (`dyn A + Send`,
// not `Box<dyn A + Send>`), which cannot stand behind `&` or a function
// type's `->` without parentheses. Within a type, `<` and `>` outside
// groups are generic brackets, but for the `>` of `->`.
bool has_top_level_plus(const TokenStream& ty) {
  int angle = 0;
  for (size_t i = 0; i < ty.size(); ++i) {
    if (ty[i].is_punct('<')) ++angle;
    if (ty[i].is_punct('>') && !(i > 0 && ty[i - 1].is_punct('-')) && angle > 0) --angle;
    if (ty[i].is_punct('+') && angle == 0) return true;
  }
  return false;
}

// The inner function's signature as the helper trait declares it and as its
// impl defines it, with the mends that make the literal form valid Rust.
struct HelperSignature {
  TokenStream decl_generics, impl_generics;
  TokenStream decl_params, impl_params;
  TokenStream decl_output, impl_output;
  // With `+ use<…>` on each `impl Trait`, for editions before 2024.
  TokenStream decl_captured, impl_captured;
  TokenStream decl_where;
  bool phantom = false;          // a PhantomData argument ends the call
  bool precise_capture = false;  // the captured forms are in use
  bool named_receiver = false;   // `&'__self self`, which rustc lints as mismatched
};

// `trait_types`: the helper trait's type parameters that the user's impl
// does not have (the `__Arg0…` of abstracted trait arguments).
HelperSignature helper_signature(const ItemFn& fn, const SignatureParts& sig, const Params& params,
                                 const HelperTraitView& view,
                                 const std::vector<std::string>& trait_types) {
  HelperSignature h;
  // A generic impl's self type implies bounds that the declaration would
  // lack: a zero-sized parameter of the self type restores them, and with
  // an `impl Trait` result the receiver's elided lifetime is named so that
  // they cover it too.
  const syntax::Receiver* receiver = receiver_of(fn.sig);
  const bool rpit = syntax::has_impl_trait(sig.output);
  const bool by_reference = receiver && receiver->reference;
  h.named_receiver = view.generic && rpit && by_reference && !receiver->lifetime;
  h.phantom = view.generic && (view.self_ty_has_lifetime || !view.lifetime_args.empty() ||
                               h.named_receiver || (by_reference && receiver->lifetime));
  // In a trait impl the result implements the trait's `impl Trait`, which
  // captures every lifetime in scope in every edition, as the helper
  // trait's own declaration and impl do: only an inherent method's result
  // may capture less (before 2024), and needs `use<…>` to say so.
  h.precise_capture = rpit && kRustMinor >= 87 && !view.trait_impl;

  // With a named receiver lifetime, it leads the parameters (the commas stay
  // as they were: header generics print their own). `arena` holds it for as
  // long as `fn_generics` is used.
  syntax::Arena arena;
  syntax::Generics fn_generics = fn.sig.generics;
  if (h.named_receiver) {
    syntax::LifetimeParam p;
    p.lifetime.apostrophe = arena.punct(syntax::lifetime_apostrophe(Span::call_site()));
    p.lifetime.ident = arena.ident(Ident(kSelfLifetime, Span::call_site()));
    syntax::ListBuilder<syntax::GenericParam> params(arena);
    params.push_back(syntax::GenericParam{.lifetime = arena.make(p)});
    for (const syntax::GenericParam& param : fn.sig.generics.params) params.push_back(param);
    fn_generics.params = params.finish();
  }
  syntax::header_generics(fn_generics, h.impl_generics);
  h.decl_generics = declared_signature(h.impl_generics, view);

  {
    Quote d(h.decl_params), i(h.impl_params);
    emit_list(d, params.wrapper);
    emit_list(i, params.inner);
  }
  if (h.named_receiver) {
    h.decl_params = with_named_receiver(h.decl_params);
    h.impl_params = with_named_receiver(h.impl_params);
  }
  if (h.phantom) {
    // With a reference receiver the bounds are those of `&'r SelfTy`.
    TokenStream ty;
    if (by_reference && (h.named_receiver || receiver->lifetime)) {
      ty.push_back(syntax::Punct('&', Spacing::Alone, Span::call_site()));
      if (h.named_receiver) {
        Quote(ty).lifetime(kSelfLifetime);
      } else {
        syntax::to_tokens(*receiver->lifetime, ty);
      }
    }
    // `&'r dyn A + Send` would be ambiguous: such a self type is parenthesized.
    if (has_top_level_plus(view.self_ty)) {
      ty.push_back(syntax::Group(syntax::Delimiter::Parenthesis, view.self_ty, Span::call_site()));
    } else {
      ty.append(view.self_ty);
    }
    h.decl_params = with_phantom_param(h.decl_params, ty, view.lifetime_args);
    h.impl_params = with_phantom_param(h.impl_params, ty, view.lifetime_args);
  }
  h.decl_params = declared_signature(h.decl_params, view);
  std::vector<std::string> lifetimes = view.lifetime_names, types = view.type_names;
  for (const syntax::GenericParam& p : fn_generics.params)
    (p.lifetime ? lifetimes : types).push_back(p.name().text());
  std::vector<std::string> decl_types = types;
  for (const std::string& t : trait_types) decl_types.push_back(t);
  // The user's own `use<…>` lists, in any edition.
  h.decl_output =
      completed_use_lists(declared_signature(sig.output, view), view.lifetime_names, decl_types);
  h.impl_output = sig.output;
  h.decl_where = declared_signature(sig.where_clause, view);

  if (h.precise_capture) {
    h.decl_captured =
        with_precise_capture(h.decl_output, lifetimes, view.lifetime_names, decl_types, true);
    h.impl_captured = with_precise_capture(h.impl_output, lifetimes, {}, types, false);
  }
  return h;
}

// Whether one of `params` names the self type by a path.
bool any_self_type_path(const std::vector<TokenStream>& params) {
  for (const TokenStream& param : params)
    if (has_self_type_path(param)) return true;
  return false;
}

// `<'a, F>` and `<>`-less alike gain the parameters at the end.
TokenStream extended(const TokenStream& ts, const std::vector<TokenStream>& extra) {
  TokenStream out;
  if (ts.empty()) {
    Quote(out).punct('<');
  } else {
    out.append(ts.begin(), ts.end() - 1);
    if (out.size() > 1 && !out[out.size() - 1].is_punct(',')) Quote(out).punct(',');
  }
  Quote q(out);
  for (size_t i = 0; i < extra.size(); ++i) {
    if (i > 0) q.punct(',');
    q.append(extra[i]);
  }
  q.punct('>');
  return out;
}

}  // namespace

TokenStream method_expansion(const Literal& feature, const ItemFn& fn, const Ident& inner_name,
                             const Params& params, const Routing& routing,
                             const ImplContext& impl) {
  const SignatureParts sig = signature_parts(fn.sig);
  const Ident trait_name = generated_name("__Impl_", *fn.sig.ident, "__");
  syntax::Arena arena;  // what the view adds to the impl's generics
  const HelperTraitView view = helper_trait_view(impl, arena);
  const bool supertraits =
      !view.supertraits.empty() &&
      (has_self_type_path(sig.header_generics) || any_self_type_path(params.wrapper) ||
       has_self_type_path(sig.output) || has_self_type_path(sig.where_clause) ||
       has_self_type_path(fn.block.brace->stream()));
  // With the supertrait, the trait's arguments that name lifetimes are the
  // helper trait's own parameters (see HelperTraitView::lifetime_args).
  const std::vector<std::string> no_types;
  const std::vector<std::string>& arg_params = supertraits ? view.arg_params : no_types;
  const HelperSignature h = helper_signature(fn, sig, params, view, arg_params);

  const HelperBounds bounds = helper_trait_bounds(view, supertraits, arena);
  TokenStream decl_where = h.decl_where;
  if (!bounds.method_predicates.empty()) {
    if (decl_where.empty())
      Quote(decl_where).ident("where");
    else if (!decl_where[decl_where.size() - 1].is_punct(','))
      Quote(decl_where).punct(',');
    const TokenStream& preds = bounds.method_predicates;  // each followed by `,`
    decl_where.append(preds.begin(), preds.end() - 1);
  }

  TokenStream impl_header, impl_args, impl_where;
  syntax::header_generics(view.generics, impl_header);
  syntax::argument_generics(view.generics, impl_args);
  TokenStream trait_header = bounds.header, call_generics = view.call_generics;
  if (!arg_params.empty()) {
    std::vector<TokenStream> params_decl, args_impl, args_call;
    for (size_t i = 0; i < arg_params.size(); ++i) {
      TokenStream p;
      Quote(p).ident(arg_params[i]);
      if (view.arg_unsized[i]) Quote(p).punct(':').punct('?').ident("Sized");
      params_decl.push_back(std::move(p));
      args_impl.push_back(view.lifetime_args[i]);
      TokenStream c;
      Quote(c).ident("_");
      args_call.push_back(std::move(c));
    }
    trait_header = extended(bounds.header, params_decl);
    impl_args = extended(impl_args, args_impl);
    call_generics = extended(call_generics, args_call);
  }
  helper_where_clause(view, impl_where);
  const bool allow_mixed_lifetimes = h.named_receiver && kRustMinor >= 89;
  const bool user_use_list = syntax::has_use_list(sig.output);

  TokenStream out;
  Quote q(out);
  emit_inline_always(q);
  for (const TokenStream& a : routing.wrapper_attrs) q.append(a);
  emit_clippy_allow(q, clippy_wrapper_lints(fn));
  q.node(fn.vis).append(*fn.sig.fn_token).append(*fn.sig.ident).append(sig.header_generics);
  emit_list(q, params.wrapper);
  q.append(sig.output).append(sig.where_clause);
  // The wrapper's body, between the braces of the user's.
  TokenStream body_tokens;
  Quote body(body_tokens);
  body.append(view.use_trait);
  // `refines`: the impl's `use<…>` lists may capture less than the
  // declaration's, which must name every lifetime of the trait; the impl
  // keeps what the user's method captures, and rustc lints the difference.
  auto helper = [&](Quote& q2, const TokenStream& decl_output, const TokenStream& impl_output,
                    bool refines) {
    emit_allow(q2, {"non_camel_case_types"});
    q2.ident("trait").append(trait_name).append(trait_header);
    if (supertraits) q2.punct(':').append(view.abstract_supertraits);
    q2.append(bounds.where_clause);
    // The two bodies are written in place rather than through Quote::brace,
    // whose instantiations cost more to compile.
    TokenStream decl;
    Quote t(decl, q2.span());
    if (allow_mixed_lifetimes)
      emit_allow(t, {"non_snake_case", "mismatched_lifetime_syntaxes"});
    else
      emit_allow(t, {"non_snake_case"});
    emit_clippy_allow(t, clippy_declaration_lints());
    t.ident("unsafe").ident("fn").append(inner_name).append(h.decl_generics);
    t.append(h.decl_params).append(decl_output).append(decl_where).punct(';');
    q2.out().push_group(syntax::Delimiter::Brace, std::move(decl), q2.span());
    q2.ident("impl").append(impl_header).append(trait_name).append(impl_args).ident("for");
    q2.append(view.self_ty).append(impl_where);
    TokenStream impl_body;
    Quote m(impl_body, q2.span());
    emit_target_feature(m, feature);
    emit_inner_attrs(m, routing);
    if (allow_mixed_lifetimes && refines)
      emit_allow(m, {"unused_unsafe", "non_snake_case", "mismatched_lifetime_syntaxes",
                     "refining_impl_trait"});
    else if (allow_mixed_lifetimes)
      emit_allow(m, {"unused_unsafe", "non_snake_case", "mismatched_lifetime_syntaxes"});
    else if (refines)
      emit_allow(m, {"unused_unsafe", "non_snake_case", "refining_impl_trait"});
    else
      emit_allow(m, {"unused_unsafe", "non_snake_case"});
    emit_clippy_allow(m, clippy_helper_impl_lints(fn));
    m.ident("unsafe").ident("fn").append(inner_name).append(h.impl_generics);
    m.append(h.impl_params).append(impl_output).append(sig.where_clause).node(fn.block);
    q2.out().push_group(syntax::Delimiter::Brace, std::move(impl_body), q2.span());
  };
  if (h.precise_capture) {
    // Which lifetimes an `impl Trait` captures depends on the user's
    // edition, which only rustc knows: a local macro picks the form, since
    // from 2024 on its `expr` fragment matches `_`.
    emit_edition_choice(
        body, fn.sig.ident->span(),
        [&](Quote& q2) { helper(q2, h.decl_output, h.impl_output, user_use_list); },
        [&](Quote& q2) {
          helper(q2, h.decl_captured, h.impl_captured, !view.lifetime_names.empty());
        });
  } else {
    helper(body, h.decl_output, h.impl_output, user_use_list);
  }
  TokenStream call_tokens;
  Quote call(call_tokens);
  call.punct('<').ident("Self").ident("as").append(trait_name).append(call_generics).punct('>');
  call.op("::").append(inner_name).append(sig.turbofish);
  TokenStream args;
  Quote a(args);
  for (size_t i = 0; i < params.call.size(); ++i) {
    if (i > 0) a.punct(',');
    a.append(params.call[i]);
  }
  if (h.phantom) {
    if (!params.call.empty()) a.punct(',');
    append_core_path(args, "PhantomData");
  }
  call_tokens.push_group(syntax::Delimiter::Parenthesis, std::move(args), Span::call_site());
  append_unsafe_block(body, feature.span(), std::move(call_tokens));
  append_wrapper_body(q, fn.block, std::move(body_tokens));
  return out;
}

}  // namespace tfwrap
