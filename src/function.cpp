// The function rewriter: eligibility checks, the already-unsafe form,
// attribute routing, and the two expansions — a safe always-inlined wrapper
// around an `unsafe` inner function carrying `#[target_feature]`, nested
// directly for a free function and reached through a local helper trait for
// a function of an impl block (so that `self` and `Self` keep working).
#include "src/function.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "src/dispatch.h"
#include "src/helper_trait.h"
#include "src/lib.h"
#include "src/lints.h"
#include "src/rust_version.h"
#include "syntax/print.h"
#include "syntax/quote.h"

namespace tfwrap {

using syntax::Attribute;
using syntax::AttrStyle;
using syntax::Error;
using syntax::Ident;
using syntax::ItemFn;
using syntax::Literal;
using syntax::MetaKind;
using syntax::Quote;
using syntax::Result;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

TokenStream plain_param(const syntax::PatType& p, const Ident& name) {
  syntax::PatIdent ident;
  ident.ident = &name;
  syntax::PatType plain;
  plain.pat.ident = &ident;
  plain.colon = p.colon;
  plain.ty = p.ty;
  return syntax::to_stream(plain);
}

Ident wildcard_param_name(size_t index, Span at) {
  return Ident("__arg_" + std::to_string(index) + "__", at);
}

namespace {

Error unsupported(Span at) { return Error(kUnsupported, at); }

// The three views of the parameter list: the wrapper's (every parameter a
// plain name it can pass on), the inner function's (the user's patterns, which
// bind again there) and the call's arguments.
struct Params {
  std::vector<TokenStream> wrapper;
  std::vector<TokenStream> inner;
  std::vector<Ident> call;
};

// A receiver as the wrapper and the helper trait declare it: a by-value
// `mut self` loses its `mut`, which only matters where the body is.
TokenStream plain_receiver(const syntax::Receiver& r) {
  syntax::Receiver plain = r;
  if (!plain.reference) plain.mutability = nullptr;
  return syntax::to_stream(plain);
}

Result<Params> parameter_pass(const syntax::Signature& sig, bool in_impl) {
  Params out;
  for (size_t i = 0; i < sig.inputs.size(); ++i) {
    const syntax::FnArg& arg = sig.inputs[i];
    if (const syntax::Receiver* r = arg.receiver) {
      if (!r->attrs.empty()) return unsupported(syntax::node_span(r->attrs.front()));
      if (r->colon) return unsupported(r->colon->span);
      if (!in_impl) return Error(kUnsupportedReceiver, syntax::node_span(*r));
      out.wrapper.push_back(plain_receiver(*r));
      out.inner.push_back(syntax::to_stream(*r));
      Ident self("self", r->self_token->span);
      out.call.push_back(std::move(self));
      continue;
    }
    const syntax::PatType& p = *arg.typed;
    if (!p.attrs.empty()) return unsupported(syntax::node_span(p.attrs.front()));
    Ident name;
    if (const syntax::PatIdent* id = p.pat.ident) {
      if (!id->attrs.empty()) return unsupported(syntax::node_span(id->attrs.front()));
      name = *id->ident;
    } else if (const syntax::PatWild* wild = p.pat.wild) {
      if (!wild->attrs.empty()) return unsupported(syntax::node_span(wild->attrs.front()));
      name = wildcard_param_name(i, wild->underscore->span);
    } else {
      return unsupported(syntax::node_span(p));
    }
    out.wrapper.push_back(plain_param(p, name));
    out.inner.push_back(syntax::to_stream(p));
    out.call.push_back(std::move(name));
  }
  return out;
}

// What the attribute pass decides.
struct Routing {
  std::vector<Attribute> wrapper_attrs;  // source order
  bool inline_marker = false;            // `#[inline]` on the inner function
  bool test_gate = false;                // `#[cfg(target_feature = …)]` on the wrapper
};

enum class Route { Wrapper, Inline, Test, Refuse };

// The closed set of attributes a rewritten function may carry.
Route route_of(const Attribute& a) {
  switch (a.kind) {
    case MetaKind::Path:
      if (is_path_eq(a.path, "inline")) return Route::Inline;
      if (is_path_eq(a.path, "test")) return Route::Test;
      if (is_path_eq(a.path, "rustfmt::skip")) return Route::Wrapper;
      return Route::Refuse;
    case MetaKind::List:
      if (is_path_eq(a.path, "inline") && a.list && a.list->stream.to_string() == "always")
        return Route::Inline;
      if (is_path_eq(a.path, "cfg") || is_path_eq(a.path, "allow") || is_path_eq(a.path, "deny"))
        return Route::Wrapper;
      return Route::Refuse;
    case MetaKind::NameValue: return is_path_eq(a.path, "doc") ? Route::Wrapper : Route::Refuse;
  }
  return Route::Refuse;
}

Result<Routing> attribute_pass(syntax::List<Attribute> attrs) {
  Routing out;
  for (const Attribute& a : attrs) {
    Route route = route_of(a);
    if (route == Route::Refuse) return unsupported(syntax::node_span(a));
    // An accepted `#![…]` stays inside the body, where the user wrote it and
    // where it already applies to the inner function.
    if (a.style == AttrStyle::Inner) continue;
    switch (route) {
      case Route::Inline: out.inline_marker = true; break;
      case Route::Test:
        out.test_gate = true;
        out.wrapper_attrs.push_back(a);
        break;
      case Route::Wrapper: out.wrapper_attrs.push_back(a); break;
      case Route::Refuse: break;
    }
  }
  return out;
}

// The `cfg_attr` arguments with each `inline(always)` after the condition
// written `inline`, nested `cfg_attr`s included.
TokenStream without_inline_always(const TokenStream& args) {
  TokenStream out;
  bool condition = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const TokenTree& tt = args[i];
    if (tt.is_punct(',')) condition = false;
    const syntax::Group* g = i + 1 < args.size() ? args[i + 1].group() : nullptr;
    const bool entry_start = i > 0 && args[i - 1].is_punct(',');
    const bool entry_end = i + 2 >= args.size() || args[i + 2].is_punct(',');
    if (!condition && entry_start && entry_end && g &&
        g->delimiter == syntax::Delimiter::Parenthesis) {
      if (tt.is_ident("inline") && g->stream.size() == 1 && g->stream[0].is_ident("always")) {
        out.push_back(tt);
        ++i;
        continue;
      }
      if (tt.is_ident("cfg_attr")) {
        out.push_back(tt);
        out.push_back(syntax::Group(g->delimiter, without_inline_always(g->stream), g->span,
                                    g->span_open, g->span_close));
        ++i;
        continue;
      }
    }
    out.push_back(tt);
  }
  return out;
}

// The wrapper's body: new content between the braces of the user's body, so
// that the wrapper spans the user's function as written. rustc lints dead
// code only in items whose span is the user's own.
template <class F>
void wrapper_body(Quote& q, const syntax::Block& block, F&& fill) {
  TokenStream body;
  Quote b(body);
  fill(b);
  const syntax::Group& g = *block.brace;
  q.append(
      syntax::Group(syntax::Delimiter::Brace, std::move(body), g.span, g.span_open, g.span_close));
}

void emit_inline_always(Quote& q) {
  q.punct('#').bracket(
      [](Quote& b) { b.ident("inline").paren([](Quote& p) { p.ident("always"); }); });
}

void emit_target_feature(Quote& q, const Literal& feature) {
  q.punct('#').bracket([&](Quote& b) {
    b.ident("target_feature").paren([&](Quote& p) {
      p.ident("enable").punct('=').literal(feature);
    });
  });
}

void emit_inline_marker(Quote& q, const Routing& routing) {
  if (routing.inline_marker) q.punct('#').bracket([](Quote& b) { b.ident("inline"); });
}

void emit_list(Quote& q, const std::vector<TokenStream>& entries) {
  q.paren([&](Quote& p) {
    p.separated(entries, [](Quote& e, const TokenStream& ts) { e.append(ts); });
  });
}

void emit_call_args(Quote& q, const std::vector<Ident>& args) {
  q.paren([&](Quote& p) { p.separated(args, [](Quote& e, const Ident& i) { e.append(i); }); });
}

void emit_allow(Quote& q, std::initializer_list<const char*> lints) {
  q.punct('#').bracket([&](Quote& b) {
    b.ident("allow").paren(
        [&](Quote& p) { p.separated(lints, [](Quote& e, const char* l) { e.ident(l); }); });
  });
}

// `#[cfg(target_feature = "avx2")]`, so that a test runs only where the
// build enables the features; several features must all be enabled
// (`cfg(all(target_feature = "avx2", target_feature = "fma"))`).
void emit_test_gate(Quote& q, const Literal& feature) {
  std::vector<std::string> pieces;
  if (auto value = feature.string_value(); value && value->find(',') != std::string::npos) {
    size_t from = 0;
    for (;;) {
      const size_t comma = value->find(',', from);
      std::string piece =
          value->substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      piece.erase(std::remove(piece.begin(), piece.end(), ' '), piece.end());
      if (!piece.empty()) pieces.push_back(std::move(piece));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  q.punct('#').bracket([&](Quote& b) {
    b.ident("cfg").paren([&](Quote& p) {
      if (pieces.empty()) {
        p.ident("target_feature").punct('=').literal(feature);
        return;
      }
      p.ident("all").paren([&](Quote& a) {
        a.separated(pieces, [&](Quote& e, const std::string& piece) {
          e.ident("target_feature").punct('=').literal(Literal::string(piece, feature.span));
        });
      });
    });
  });
}

// Name for generated items: `r#match` gives `match`, so that `_impl_match`
// is a valid identifier.
Ident generated_name(const char* prefix, const Ident& name, const char* suffix) {
  return Ident(prefix + std::string(name.unraw()) + suffix, name.span);
}

// The parts of the signature that both expansions print, in printed form.
struct SignatureParts {
  TokenStream header_generics;
  TokenStream turbofish;  // lifetimes left to inference (late-bound ones cannot be named)
  TokenStream output;
  TokenStream where_clause;
};

SignatureParts signature_parts(const syntax::Signature& sig) {
  SignatureParts s;
  syntax::header_generics(sig.generics, s.header_generics);
  syntax::turbofish_without_lifetimes(sig.generics, s.turbofish);
  if (sig.output) syntax::to_tokens(*sig.output, s.output);
  syntax::where_clause(sig.generics, s.where_clause);
  return s;
}

TokenStream free_function(const Literal& feature, const ItemFn& fn, const Ident& inner_name,
                          const Params& params, const Routing& routing) {
  const SignatureParts sig = signature_parts(fn.sig);
  TokenStream out;
  Quote q(out);
  emit_inline_always(q);
  if (routing.test_gate) emit_test_gate(q, feature);
  for (const Attribute& a : routing.wrapper_attrs) q.node(a);
  emit_clippy_allow(q, clippy_wrapper_lints(fn));
  q.node(fn.vis).append(*fn.sig.fn_token).append(*fn.sig.ident).append(sig.header_generics);
  emit_list(q, params.wrapper);
  q.append(sig.output).append(sig.where_clause);
  wrapper_body(q, fn.block, [&](Quote& body) {
    emit_target_feature(body, feature);
    emit_inline_marker(body, routing);
    emit_allow(body, {"unused_unsafe", "non_snake_case"});
    emit_clippy_allow(body, clippy_inner_fn_lints(fn));
    body.ident("unsafe").ident("fn").append(inner_name).append(sig.header_generics);
    emit_list(body, params.inner);
    body.append(sig.output).append(sig.where_clause).node(fn.block);
    body.ident("unsafe").brace([&](Quote& call) {
      call.append(inner_name).append(sig.turbofish);
      emit_call_args(call, params.call);
    });
  });
  return out;
}

// `macro_rules! __tfwrap_edition { … } __tfwrap_edition!(_, { A }, { B });`,
// which expands to A in a crate of edition 2024 or later and to B before.
// The definition carries `at`, a span of the user's input: a local macro
// takes its edition from where it is defined, and the macro's own spans
// have this crate's.
template <class A, class B>
void emit_edition_choice(Quote& q, Span at, A&& from_2024, B&& before_2024) {
  const char* kName = "__tfwrap_edition";
  auto pattern = [](Quote& p, bool expr) {
    if (expr)
      p.punct('$').ident("e").punct(':').ident("expr");
    else
      p.ident("_");
    for (const char* name : {"a", "b"}) {
      p.punct(',').brace([&](Quote& g) {
        g.punct('$')
            .paren([&](Quote& r) { r.punct('$').ident(name).punct(':').ident("tt"); })
            .punct('*');
      });
    }
  };
  auto transcribe = [](Quote& t, const char* name) {
    t.brace([&](Quote& g) {
      g.punct('$').paren([&](Quote& r) { r.punct('$').ident(name); }).punct('*');
    });
  };
  Quote def(q.out(), at);
  def.ident("macro_rules").punct('!').ident(kName).brace([&](Quote& m) {
    m.paren([&](Quote& p) { pattern(p, true); }).op("=>");
    transcribe(m, "a");
    m.punct(';').paren([&](Quote& p) { pattern(p, false); }).op("=>");
    transcribe(m, "b");
    m.punct(';');
  });
  q.ident(kName, at).punct('!').paren(
      [&](Quote& a) { a.ident("_").punct(',').brace(from_2024).punct(',').brace(before_2024); });
  q.punct(';');
}

// The receiver's elided lifetime, named so that the declaration can state
// the bounds the self type implies for it (`&'a Graph<N>` implies `N: 'a`).
constexpr const char* kSelfLifetime = "__self";

const syntax::Receiver* receiver_of(const syntax::Signature& sig) {
  if (sig.inputs.empty()) return nullptr;
  return sig.inputs.front().receiver;
}

// A receiver with its lifetime named, in the parameter list as printed:
// `&self` becomes `&'__self self`.
TokenStream with_named_receiver(const TokenStream& params) {
  const syntax::Group* g = params.size() == 1 ? params[0].group() : nullptr;
  if (!g || g->stream.empty() || !g->stream[0].is_punct('&')) return params;
  TokenStream inner;
  inner.push_back(g->stream[0]);
  const Span at = g->stream[0].span();
  inner.push_back(syntax::Punct('\'', Spacing::Joint, at));
  inner.push_back(Ident(kSelfLifetime, at));
  for (size_t i = 1; i < g->stream.size(); ++i) inner.push_back(g->stream[i]);
  TokenStream out;
  out.push_back(syntax::Group(g->delimiter, std::move(inner), g->span));
  return out;
}

// `params` with one more: `_: ::core::marker::PhantomData<fn() -> ty>`. Behind
// a function type, the lifetimes of `ty` take no part in lifetime elision,
// while its implied bounds still hold in the method.
TokenStream with_phantom_param(const TokenStream& params, const TokenStream& ty) {
  const syntax::Group& g = *params[0].group();
  TokenStream inner = g.stream;
  Quote q(inner);
  if (!g.stream.empty()) q.punct(',');
  q.ident("_").punct(':');
  append_core_path(inner, "PhantomData");
  q.punct('<').ident("fn").paren([](Quote&) {}).op("->").append(ty).punct('>');
  TokenStream out;
  out.push_back(syntax::Group(g.delimiter, std::move(inner), g.span));
  return out;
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

HelperSignature helper_signature(const ItemFn& fn, const SignatureParts& sig, const Params& params,
                                 const HelperTraitView& view) {
  HelperSignature h;
  // A generic impl's self type implies bounds that the declaration would
  // lack: a zero-sized parameter of the self type restores them, and with
  // an `impl Trait` result the receiver's elided lifetime is named so that
  // they cover it too.
  const syntax::Receiver* receiver = receiver_of(fn.sig);
  const bool rpit = has_impl_trait(sig.output);
  const bool by_reference = receiver && receiver->reference;
  h.named_receiver = view.generic && rpit && by_reference && !receiver->lifetime;
  h.phantom = view.generic && (view.self_ty_has_lifetime || h.named_receiver ||
                               (by_reference && receiver->lifetime));
  h.precise_capture = rpit && kRustMinor >= 87;

  // With a named receiver lifetime, it leads the parameters (the commas stay
  // as they were: header generics print their own). `arena` holds it for as
  // long as `fn_generics` is used.
  syntax::Arena arena;
  syntax::Generics fn_generics = fn.sig.generics;
  if (h.named_receiver) {
    syntax::LifetimeParam p;
    p.lifetime.apostrophe = arena.punct(syntax::Punct('\'', Spacing::Joint, Span::call_site()));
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
        ty.push_back(syntax::Punct('\'', Spacing::Joint, Span::call_site()));
        ty.push_back(Ident(kSelfLifetime, Span::call_site()));
      } else {
        syntax::to_tokens(*receiver->lifetime, ty);
      }
    }
    ty.append(view.self_ty);
    h.decl_params = with_phantom_param(h.decl_params, ty);
    h.impl_params = with_phantom_param(h.impl_params, ty);
  }
  h.decl_params = declared_signature(h.decl_params, view);
  h.decl_output = declared_signature(sig.output, view);
  h.impl_output = sig.output;
  h.decl_where = declared_signature(sig.where_clause, view);

  if (h.precise_capture) {
    std::vector<std::string> lifetimes = view.lifetime_names, types = view.type_names;
    for (const syntax::GenericParam& p : fn_generics.params)
      (p.lifetime ? lifetimes : types).push_back(p.name().text);
    h.decl_captured = with_precise_capture(h.decl_output, lifetimes, types, true);
    h.impl_captured = with_precise_capture(h.impl_output, lifetimes, types, false);
  }
  return h;
}

TokenStream method(const Literal& feature, const ItemFn& fn, const Ident& inner_name,
                   const Params& params, const Routing& routing, const ImplContext& impl) {
  const SignatureParts sig = signature_parts(fn.sig);
  const Ident trait_name = generated_name("__Impl_", *fn.sig.ident, "__");
  syntax::Arena arena;  // what the view adds to the impl's generics
  const HelperTraitView view = helper_trait_view(impl, arena);
  const HelperSignature h = helper_signature(fn, sig, params, view);

  TokenStream impl_header, impl_args, impl_where;
  syntax::header_generics(view.generics, impl_header);
  syntax::argument_generics(view.generics, impl_args);
  const bool supertraits =
      !view.supertraits.empty() &&
      (has_self_type_path(sig.header_generics) || has_self_type_path(h.decl_params) ||
       has_self_type_path(sig.output) || has_self_type_path(sig.where_clause) ||
       has_self_type_path(fn.block.brace->stream));
  helper_where_clause(view, supertraits, impl_where);
  const bool allow_mixed_lifetimes = h.named_receiver && kRustMinor >= 89;

  TokenStream out;
  Quote q(out);
  emit_inline_always(q);
  for (const Attribute& a : routing.wrapper_attrs) q.node(a);
  emit_clippy_allow(q, clippy_wrapper_lints(fn));
  q.node(fn.vis).append(*fn.sig.fn_token).append(*fn.sig.ident).append(sig.header_generics);
  emit_list(q, params.wrapper);
  q.append(sig.output).append(sig.where_clause);
  wrapper_body(q, fn.block, [&](Quote& body) {
    body.append(view.use_trait);
    auto helper = [&](Quote& q2, const TokenStream& decl_output, const TokenStream& impl_output) {
      emit_allow(q2, {"non_camel_case_types"});
      q2.ident("trait").append(trait_name).append(impl_header);
      if (supertraits) q2.punct(':').append(view.supertraits);
      q2.append(impl_where);
      q2.brace([&](Quote& t) {
        if (allow_mixed_lifetimes)
          emit_allow(t, {"non_snake_case", "mismatched_lifetime_syntaxes"});
        else
          emit_allow(t, {"non_snake_case"});
        emit_clippy_allow(t, clippy_declaration_lints());
        t.ident("unsafe").ident("fn").append(inner_name).append(h.decl_generics);
        t.append(h.decl_params).append(decl_output).append(h.decl_where).punct(';');
      });
      q2.ident("impl").append(impl_header).append(trait_name).append(impl_args).ident("for");
      q2.append(view.self_ty).append(impl_where);
      q2.brace([&](Quote& m) {
        emit_target_feature(m, feature);
        emit_inline_marker(m, routing);
        if (allow_mixed_lifetimes)
          emit_allow(m, {"unused_unsafe", "non_snake_case", "mismatched_lifetime_syntaxes"});
        else
          emit_allow(m, {"unused_unsafe", "non_snake_case"});
        emit_clippy_allow(m, clippy_helper_impl_lints(fn));
        m.ident("unsafe").ident("fn").append(inner_name).append(h.impl_generics);
        m.append(h.impl_params).append(impl_output).append(sig.where_clause).node(fn.block);
      });
    };
    if (h.precise_capture) {
      // Which lifetimes an `impl Trait` captures depends on the user's
      // edition, which only rustc knows: a local macro picks the form, since
      // from 2024 on its `expr` fragment matches `_`.
      emit_edition_choice(
          body, fn.sig.ident->span, [&](Quote& q2) { helper(q2, h.decl_output, h.impl_output); },
          [&](Quote& q2) { helper(q2, h.decl_captured, h.impl_captured); });
    } else {
      helper(body, h.decl_output, h.impl_output);
    }
    body.ident("unsafe").brace([&](Quote& call) {
      call.punct('<')
          .ident("Self")
          .ident("as")
          .append(trait_name)
          .append(view.call_generics)
          .punct('>');
      call.op("::").append(inner_name).append(sig.turbofish);
      call.paren([&](Quote& p) {
        p.separated(params.call, [](Quote& e, const Ident& i) { e.append(i); });
        if (h.phantom) {
          if (!params.call.empty()) p.punct(',');
          append_core_path(p.out(), "PhantomData");
        }
      });
    });
  });
  return out;
}

}  // namespace

TokenStream process_function(const Literal& feature, ItemFn fn,
                             std::optional<ImplContext> impl_context) {
  const syntax::Signature& sig = fn.sig;
  if (sig.unsafety) {
    // Already unsafe: callers take responsibility, so only the feature is added.
    // rustc refuses `#[inline(always)]` beside `#[target_feature]`: it becomes
    // `#[inline]`, the most that may stand there.
    // The same inside `#[cfg_attr(…, inline(always))]`, which reaches the
    // macro unexpanded.
    // The rewritten argument groups live in `arena` until `fn` is printed.
    syntax::Arena arena;
    std::vector<Attribute> attrs(fn.attrs.begin(), fn.attrs.end());
    for (Attribute& a : attrs) {
      if (a.kind != MetaKind::List || !a.list) continue;
      if (route_of(a) == Route::Inline) {
        a.kind = MetaKind::Path;
        a.list = nullptr;
      } else if (is_path_eq(a.path, "cfg_attr")) {
        syntax::Group list = *a.list;
        list.stream = without_inline_always(list.stream);
        list.original = false;
        a.list = arena.group(std::move(list));
      }
    }
    fn.attrs = syntax::List<Attribute>(attrs.data(), attrs.size());
    TokenStream out;
    Quote q(out);
    emit_target_feature(q, feature);
    q.node(fn);
    return out;
  }
  if (sig.constness) return to_compile_error(unsupported(sig.constness->span));
  if (sig.asyncness) return to_compile_error(unsupported(sig.asyncness->span));
  if (sig.abi) return to_compile_error(unsupported(syntax::node_span(*sig.abi)));
  if (sig.variadic) return to_compile_error(unsupported(syntax::node_span(*sig.variadic)));

  const Ident inner_name = generated_name("_impl_", *sig.ident, "");

  auto params = parameter_pass(sig, impl_context.has_value());
  if (!params) return to_compile_error(params.error());
  auto routing = attribute_pass(fn.attrs);
  if (!routing) return to_compile_error(routing.error());

  if (impl_context)
    return method(feature, fn, inner_name, params.value(), routing.value(), *impl_context);
  return free_function(feature, fn, inner_name, params.value(), routing.value());
}

}  // namespace tfwrap
