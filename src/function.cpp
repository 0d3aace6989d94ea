// The function rewriter: eligibility checks, the already-unsafe form,
// attribute routing, and the two expansions — a safe always-inlined wrapper
// around an `unsafe` inner function carrying `#[target_feature]`, nested
// directly for a free function and reached through a local helper trait for
// a function of an impl block (so that `self` and `Self` keep working).
#include "src/function.h"

#include <string>
#include <utility>
#include <vector>

#include "src/dispatch.h"
#include "src/lib.h"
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
  if (!plain.reference) plain.mutability.reset();
  return syntax::to_stream(plain);
}

// `name: Type`, the parameter's own `:` and type with a fresh plain pattern.
TokenStream plain_param(const syntax::PatType& p, Ident name) {
  syntax::PatType plain;
  syntax::PatIdent ident;
  ident.ident = std::move(name);
  plain.pat.v = std::move(ident);
  plain.colon = p.colon;
  plain.ty = p.ty;
  return syntax::to_stream(plain);
}

Result<Params> parameter_pass(const syntax::Signature& sig, bool in_impl) {
  Params out;
  for (size_t i = 0; i < sig.inputs.size(); ++i) {
    const syntax::FnArg& arg = sig.inputs[i];
    if (const auto* r = std::get_if<syntax::Receiver>(&arg)) {
      if (!r->attrs.empty()) return unsupported(syntax::node_span(r->attrs.front()));
      if (r->colon) return unsupported(r->colon->span);
      if (!in_impl) return Error(kUnsupportedReceiver, syntax::node_span(*r));
      out.wrapper.push_back(plain_receiver(*r));
      out.inner.push_back(syntax::to_stream(*r));
      Ident self("self", r->self_token.span);
      out.call.push_back(std::move(self));
      continue;
    }
    const auto& p = std::get<syntax::PatType>(arg);
    if (!p.attrs.empty()) return unsupported(syntax::node_span(p.attrs.front()));
    Ident name;
    if (const auto* id = std::get_if<syntax::PatIdent>(&p.pat.v)) {
      if (!id->attrs.empty()) return unsupported(syntax::node_span(id->attrs.front()));
      name = id->ident;
    } else if (const auto* wild = std::get_if<syntax::PatWild>(&p.pat.v)) {
      if (!wild->attrs.empty()) return unsupported(syntax::node_span(wild->attrs.front()));
      name = Ident("__arg_" + std::to_string(i) + "__", wild->underscore.span);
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
    case MetaKind::NameValue:
      return is_path_eq(a.path, "doc") ? Route::Wrapper : Route::Refuse;
  }
  return Route::Refuse;
}

Result<Routing> attribute_pass(std::vector<Attribute> attrs) {
  Routing out;
  for (Attribute& a : attrs) {
    Route route = route_of(a);
    if (route == Route::Refuse) return unsupported(syntax::node_span(a));
    // An accepted `#![…]` stays inside the body, where the user wrote it and
    // where it already applies to the inner function.
    if (a.style == AttrStyle::Inner) continue;
    switch (route) {
      case Route::Inline: out.inline_marker = true; break;
      case Route::Test:
        out.test_gate = true;
        out.wrapper_attrs.push_back(std::move(a));
        break;
      case Route::Wrapper: out.wrapper_attrs.push_back(std::move(a)); break;
      case Route::Refuse: break;
    }
  }
  return out;
}

void emit_inline_always(Quote& q) {
  q.punct('#').bracket([](Quote& b) { b.ident("inline").paren([](Quote& p) { p.ident("always"); }); });
}

void emit_target_feature(Quote& q, const Literal& feature) {
  q.punct('#').bracket([&](Quote& b) {
    b.ident("target_feature").paren([&](Quote& p) { p.ident("enable").punct('=').literal(feature); });
  });
}

void emit_inline_marker(Quote& q, const Routing& routing) {
  if (routing.inline_marker) q.punct('#').bracket([](Quote& b) { b.ident("inline"); });
}

void emit_list(Quote& q, const std::vector<TokenStream>& entries) {
  q.paren([&](Quote& p) { p.separated(entries, [](Quote& e, const TokenStream& ts) { e.append(ts); }); });
}

void emit_call_args(Quote& q, const std::vector<Ident>& args) {
  q.paren([&](Quote& p) { p.separated(args, [](Quote& e, const Ident& i) { e.append(i); }); });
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
  if (routing.test_gate) {
    q.punct('#').bracket([&](Quote& b) {
      b.ident("cfg").paren([&](Quote& p) { p.ident("target_feature").punct('=').literal(feature); });
    });
  }
  for (const Attribute& a : routing.wrapper_attrs) q.node(a);
  q.node(fn.vis).ident("fn").append(fn.sig.ident).append(sig.header_generics);
  emit_list(q, params.wrapper);
  q.append(sig.output).append(sig.where_clause);
  q.brace([&](Quote& body) {
    emit_target_feature(body, feature);
    emit_inline_marker(body, routing);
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

// In a trait impl the helper trait is another trait, so a `Self::X` copied
// into its declaration or implementation would look for `X` on the helper.
// Naming the user's trait explicitly keeps the meaning: `Self::X` becomes
// `<SelfTy as Trait>::X` and `<Self as Trait>` becomes `<SelfTy as Trait>`.
class SelfPathRewriter {
 public:
  SelfPathRewriter(const syntax::Type& self_ty, const syntax::Path& trait_path)
      : self_ty_(syntax::to_stream(self_ty)), trait_(syntax::to_stream(trait_path)) {}

  TokenStream operator()(const TokenStream& in) const {
    TokenStream out;
    rewrite(in, out);
    return out;
  }

 private:
  static bool path_sep_at(const TokenStream& ts, size_t i) {
    return i + 1 < ts.size() && ts[i].is_punct(':') && ts[i].punct()->spacing == Spacing::Joint &&
           ts[i + 1].is_punct(':');
  }

  // Appends the rewritten `in` to `out`; returns whether anything changed.
  // Depth is bounded by the nesting limit that every token producer enforces.
  bool rewrite(const TokenStream& in, TokenStream& out) const {
    bool changed = false;
    for (size_t i = 0; i < in.size(); ++i) {
      const TokenTree& tt = in[i];
      if (const syntax::Group* g = tt.group()) {
        TokenStream inner;
        if (!rewrite(g->stream, inner)) {
          out.push_back(tt);
          continue;
        }
        syntax::Group copy(g->delimiter, std::move(inner), g->span, g->span_open, g->span_close);
        out.push_back(std::move(copy));
        changed = true;
        continue;
      }
      if (tt.is_ident("Self")) {
        const bool qualified_start = i >= 2 && path_sep_at(in, i - 2);
        if (!qualified_start && path_sep_at(in, i + 1)) {
          Quote q(out);
          q.punct('<').append(self_ty_).ident("as").append(trait_).punct('>');
          changed = true;
          continue;
        }
        if (i >= 1 && in[i - 1].is_punct('<') && i + 1 < in.size() && in[i + 1].is_ident("as")) {
          out.append(self_ty_);
          changed = true;
          continue;
        }
      }
      out.push_back(tt);
    }
    return changed;
  }

  TokenStream self_ty_;
  TokenStream trait_;
};

TokenStream method(const Literal& feature, const ItemFn& fn, const Ident& inner_name,
                   const Params& params, const Routing& routing, const ImplContext& impl) {
  const SignatureParts sig = signature_parts(fn.sig);
  const Ident trait_name = generated_name("__Impl_", fn.sig.ident, "__");

  TokenStream impl_header, impl_args, impl_where;
  syntax::header_generics(impl.generics, impl_header);
  syntax::argument_generics(impl.generics, impl_args);
  syntax::where_clause(impl.generics, impl_where);

  // The signature as the helper trait and its implementation see it.
  TokenStream decl_params, impl_params;
  {
    Quote d(decl_params), i(impl_params);
    emit_list(d, params.wrapper);
    emit_list(i, params.inner);
  }
  SignatureParts helper = sig;
  if (impl.trait_path) {
    const SelfPathRewriter rw(impl.self_ty, *impl.trait_path);
    helper.header_generics = rw(helper.header_generics);
    helper.output = rw(helper.output);
    helper.where_clause = rw(helper.where_clause);
    decl_params = rw(decl_params);
    impl_params = rw(impl_params);
  }

  TokenStream out;
  Quote q(out);
  emit_inline_always(q);
  for (const Attribute& a : routing.wrapper_attrs) q.node(a);
  q.node(fn.vis).ident("fn").append(fn.sig.ident).append(sig.header_generics);
  emit_list(q, params.wrapper);
  q.append(sig.output).append(sig.where_clause);
  q.brace([&](Quote& body) {
    body.punct('#').bracket([](Quote& b) {
      b.ident("allow").paren([](Quote& p) { p.ident("non_camel_case_types"); });
    });
    body.ident("trait").append(trait_name).append(impl_header).append(impl_where);
    body.brace([&](Quote& t) {
      t.ident("unsafe").ident("fn").append(inner_name).append(helper.header_generics);
      t.append(decl_params).append(helper.output).append(helper.where_clause).punct(';');
    });
    body.ident("impl").append(impl_header).append(trait_name).append(impl_args).ident("for");
    body.node(impl.self_ty).append(impl_where);
    body.brace([&](Quote& m) {
      emit_target_feature(m, feature);
      emit_inline_marker(m, routing);
      m.ident("unsafe").ident("fn").append(inner_name).append(helper.header_generics);
      m.append(impl_params).append(helper.output).append(helper.where_clause).node(fn.block);
    });
    body.ident("unsafe").brace([&](Quote& call) {
      call.punct('<').ident("Self").ident("as").append(trait_name).append(impl_args).punct('>');
      call.op("::").append(inner_name).append(sig.turbofish);
      emit_call_args(call, params.call);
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

  const Ident inner_name = generated_name("_impl_", sig.ident, "");

  auto params = parameter_pass(sig, impl_context.has_value());
  if (!params) return to_compile_error(params.error());
  auto routing = attribute_pass(std::move(fn.attrs));
  if (!routing) return to_compile_error(routing.error());

  if (impl_context)
    return method(feature, fn, inner_name, params.value(), routing.value(), *impl_context);
  return free_function(feature, fn, inner_name, params.value(), routing.value());
}

}  // namespace tfwrap
