// The function rewriter: eligibility checks, the already-unsafe form,
// attribute routing, and the free-function expansion — a safe always-inlined
// wrapper around a nested `unsafe` inner function carrying
// `#[target_feature]`. A function of an impl block goes on to the method
// expansion (src/rewrite_method.cpp).
#include "src/rewrite_fn.h"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/lints.h"
#include "src/refusals.h"
#include "src/rewrite_method.h"
#include "src/rust_version.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "syntax/template.h"
#include "syntax/token_walk.h"

namespace tfwrap {

using syntax::Attribute;
using syntax::AttrStyle;
using syntax::Error;
using syntax::Ident;
using syntax::is_kw_at;
using syntax::ItemFn;
using syntax::Kw;
using syntax::Literal;
using syntax::MetaKind;
using syntax::Quote;
using syntax::Result;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

namespace {

// A refusal of the whole node `n` (its first to its last token), or of the
// part of it from `start` on.
template <class Node>
Error refused(const char* why, const Node& n) {
  return refusal(kUnsupported, why, syntax::node_span(n), syntax::node_end_span(n));
}
template <class Node>
Error refused_from(Span start, const char* why, const Node& n) {
  return refusal(kUnsupported, why, start, syntax::node_end_span(n));
}

// The advice of a refusal that depends on where the function stands.
std::string with_advice(const char* why, bool in_impl) {
  return std::string(why) + (in_impl ? why::kInMethod : why::kInFunction);
}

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
      if (!r->attrs.empty()) return refused(why::kParamAttr, r->attrs.front());
      if (r->colon) return refused_from(r->colon->span(), why::kTypedReceiver, *r);
      if (!in_impl)
        return refusal(kUnsupportedReceiver, why::kFreeReceiver, syntax::node_span(*r),
                       syntax::node_end_span(*r));
      if (!r->reference && r->mutability) out.same = false;
      out.wrapper.push_back(plain_receiver(*r));
      out.inner.push_back(syntax::to_stream(*r));
      Ident self("self", r->self_token->span());
      out.call.push_back(std::move(self));
      continue;
    }
    const syntax::PatType& p = *arg.typed;
    if (!p.attrs.empty()) return refused(why::kParamAttr, p.attrs.front());
    Ident name;
    if (const syntax::PatIdent* id = p.pat.ident) {
      if (!id->attrs.empty()) return refused(why::kParamAttr, id->attrs.front());
      if (id->by_ref || id->mutability || !id->subpat.empty()) out.same = false;
      name = *id->ident;
    } else if (const syntax::PatWild* wild = p.pat.wild) {
      if (!wild->attrs.empty()) return refused(why::kParamAttr, wild->attrs.front());
      out.same = false;
      name = wildcard_param_name(i, wild->underscore->span());
    } else {
      return refused(why::kPattern, p);
    }
    out.wrapper.push_back(plain_param(p, name));
    out.inner.push_back(syntax::to_stream(p));
    out.call.push_back(std::move(name));
  }
  return out;
}

// A `Self` that names the type of an enclosing impl: the attribute sits on
// an associated function, and the wrapper's nested inner function could not
// name it (E0401). Items nested in the body that have a `Self` of their own
// (impls, traits, structs, enums, unions) and `macro_rules!` definitions,
// whose tokens mean something only where they are used, are passed over.
class OuterSelf {
 public:
  // Its span; the trees are read where they are, so `ts` may be a temporary.
  // The walk may reach every nested group, so a body still with rustc comes
  // in one load, its blocks inline, rather than one load per block.
  static std::optional<Span> first(const TokenStream& ts, bool statements) {
    ts.load_whole();
    bool item_start = statements;
    for (size_t i = 0; i < ts.size(); ++i) {
      const TokenTree& tt = ts[i];
      if (tt.is_ident("Self")) return tt.span();
      if (item_start && binds_self(ts, i)) {
        i = item_end(ts, i);
        continue;
      }
      if (const syntax::Group* g = tt.group()) {
        if (auto found = first(g->stream(), g->delimiter() == syntax::Delimiter::Brace))
          return found;
      }
      item_start = statements && starts_item_after(ts, i);
    }
    return std::nullopt;
  }

 private:
  // A statement or item may begin after `;`, a block, an attribute, and the
  // words that lead an item's keyword.
  static bool starts_item_after(const TokenStream& ts, size_t i) {
    const TokenTree& tt = ts[i];
    if (tt.is_punct(';')) return true;
    if (const syntax::Group* g = tt.group()) {
      if (g->delimiter() == syntax::Delimiter::Brace) return true;
      if (g->delimiter() == syntax::Delimiter::Bracket)
        return i > 0 && (ts[i - 1].is_punct('#') || ts[i - 1].is_punct('!'));
      return g->delimiter() == syntax::Delimiter::Parenthesis && i > 0 &&
             is_kw_at(ts, i - 1, Kw::Pub);
    }
    // Called on every token of every body: the identifier is taken once.
    const syntax::Ident* id = tt.ident();
    if (!id) return false;
    const std::string_view text = id->text().view();
    for (Kw word : {Kw::Pub, Kw::Unsafe, Kw::Auto, Kw::Default})
      if (text == text_of(word)) return true;
    return false;
  }

  static bool binds_self(const TokenStream& ts, size_t i) {
    const syntax::Ident* id = ts[i].ident();
    if (!id) return false;
    const std::string_view text = id->text().view();
    for (Kw word : {Kw::Impl, Kw::Trait, Kw::Struct, Kw::Enum})
      if (text == text_of(word)) return true;
    const bool next_ident = i + 1 < ts.size() && ts[i + 1].is_ident();
    if (text == text_of(Kw::Union)) return next_ident;
    return text == "macro_rules" && i + 1 < ts.size() && ts[i + 1].is_punct('!');
  }

  // The item's last token: its body, or the `;` of a tuple or unit struct.
  // A brace group after `=` is a const parameter's default, not the body.
  static size_t item_end(const TokenStream& ts, size_t i) {
    for (size_t j = i + 1; j < ts.size(); ++j) {
      if (ts[j].is_punct(';')) return j;
      const syntax::Group* g = ts[j].group();
      if (g && g->delimiter() == syntax::Delimiter::Brace && !ts[j - 1].is_punct('=')) return j;
      // `macro_rules! m (…);` and `macro_rules! m […];`
      if (g && ts[i].is_ident("macro_rules"))
        return j + 1 < ts.size() && ts[j + 1].is_punct(';') ? j + 1 : j;
    }
    return ts.size();
  }
};

// Where an attribute goes: the wrapper that callers see, the inner function
// (only `#[inline]`, which the wrapper's `#[inline(always)]` makes moot
// there), both, or the wrapper with a test gate.
enum class Route { Wrapper, Both, Inline, Test, CfgAttr, Refuse };

// `rustfmt::skip`, `clippy::msrv`: a tool's attribute, which reads the item
// and the body nested in it.
bool is_tool_path(std::string_view path) {
  return path.rfind("rustfmt::", 0) == 0 || path.rfind("clippy::", 0) == 0;
}

bool is_one_of(std::string_view path, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (name == path) return true;
  return false;
}

// The closed set of attributes a rewritten function may carry, by path (as
// written, `a::b`), form and argument list. Lint levels go on the wrapper:
// the inner function is nested in it and inherits them.
Route route_of_meta(std::string_view path, MetaKind kind, const syntax::Group* list) {
  if (is_tool_path(path)) return Route::Wrapper;
  switch (kind) {
    case MetaKind::Path:
      if (path == "inline") return Route::Inline;
      if (path == "test") return Route::Test;
      if (path == "cold") return Route::Both;
      if (is_one_of(path, {"must_use", "deprecated", "should_panic"})) return Route::Wrapper;
      return Route::Refuse;
    case MetaKind::List:
      if (path == "inline" && list && list->stream().to_string() == "always") return Route::Inline;
      if (path == "cfg_attr") return Route::CfgAttr;
      if (is_one_of(path, {"cfg", "allow", "deny", "warn", "expect", "doc", "deprecated",
                           "should_panic"}))
        return Route::Wrapper;
      return Route::Refuse;
    case MetaKind::NameValue:
      if (is_one_of(path, {"doc", "must_use", "deprecated"})) return Route::Wrapper;
      return Route::Refuse;
  }
  return Route::Refuse;
}

// `a::b` for a path without arguments, else "".
std::string path_text(const syntax::Path& path) {
  std::string out;
  for (const syntax::PathSegment& seg : path.segments) {
    if (seg.args_kind != syntax::PathArgsKind::None) return "";
    if (!out.empty()) out += "::";
    if (seg.ident->unraw() != seg.ident->text()) out += "r#";
    out += seg.ident->text().view();
  }
  return out;
}

Route route_of(const Attribute& a) { return route_of_meta(path_text(a.path), a.kind, a.list); }

// Why an attribute without a place is refused.
std::string refusal_reason(std::string_view path, bool in_impl) {
  if (path == "inline") return why::kInlineNever;
  if (path == "target_feature") return why::kTargetFeature;
  if (path == "no_mangle" || path == "export_name") return why::kExported;
  if (path == "for_target_feature")
    return std::string(why::kMisplacedMark) + (in_impl ? why::kMarkInMethod : why::kMarkInFunction);
  return with_advice(why::kUnknownAttr, in_impl);
}

// One meta of a `cfg_attr` as written: its path, form and tokens.
struct Meta {
  std::string path;
  MetaKind kind = MetaKind::Path;
  const syntax::Group* list = nullptr;
  TokenStream tokens;
};

// `path`, `path(…)` or `path = value` into `m` (empty on entry); any other
// shape is refused, as rustc would refuse it. Reads no deeper than the
// meta's own tokens.
bool read_meta(const TokenStream& tokens, Meta& m) {
  m.tokens = tokens;
  size_t i = 0;
  for (;;) {
    if (i >= tokens.size() || !tokens[i].is_ident()) return false;
    m.path += tokens[i].ident()->text().view();
    ++i;
    if (i + 1 < tokens.size() && tokens[i].is_punct(':') && tokens[i + 1].is_punct(':')) {
      m.path += "::";
      i += 2;
      continue;
    }
    break;
  }
  if (i == tokens.size()) return true;
  if (const syntax::Group* g = tokens[i].group(); g && i + 1 == tokens.size()) {
    m.kind = MetaKind::List;
    m.list = g;
    return true;
  }
  if (tokens[i].is_punct('=') && i + 1 < tokens.size()) {
    m.kind = MetaKind::NameValue;
    return true;
  }
  return false;
}

// `args` split at its commas (groups are single trees, so the commas of
// nested arguments stay inside them); a trailing comma ends no entry.
std::vector<TokenStream> split_at_commas(const TokenStream& args) {
  std::vector<TokenStream> out(1);
  for (const TokenTree& tt : args) {
    if (tt.is_punct(','))
      out.emplace_back();
    else
      out.back().push_back(tt);
  }
  if (out.size() > 1 && out.back().empty()) out.pop_back();
  return out;
}

// The pieces of one `cfg_attr`, each a meta and where it goes.
struct CfgPiece {
  Route route;
  TokenStream meta;  // under all the conditions that lead to it
};

// Routes the metas of `cfg_attr(args)` one by one: `#[cfg_attr(c, a, b)]`
// becomes `#[cfg_attr(c, a)]` where `a` goes and `#[cfg_attr(c, b)]` where
// `b` goes. The path of the first meta without a place, if any, in `refused`.
bool route_cfg_attr(const Ident& name, const syntax::Group& list, std::vector<CfgPiece>& out,
                    std::string& refused) {
  std::vector<TokenStream> entries = split_at_commas(list.stream());
  // A condition and its comma; `cfg_attr(c,)` applies nothing.
  if (entries[0].empty() || entries[0].size() == list.stream().size()) return false;
  for (size_t k = 1; k < entries.size(); ++k) {
    Meta m;
    if (!read_meta(entries[k], m)) return false;
    const Route route = route_of_meta(m.path, m.kind, m.list);
    std::vector<CfgPiece> inner;
    if (route == Route::CfgAttr) {
      if (!route_cfg_attr(*m.tokens[0].ident(), *m.list, inner, refused)) return false;
    } else if (route == Route::Refuse || route == Route::Test) {
      // A conditional `#[test]` would need a conditional gate.
      refused = m.path;
      return false;
    } else {
      // `inline(always)` goes to the inner function as `inline`.
      TokenStream meta = m.tokens;
      if (route == Route::Inline) {
        meta = TokenStream();
        meta.push_back(Ident("inline", m.tokens[0].span()));
      }
      inner.push_back(CfgPiece{route, std::move(meta)});
    }
    for (CfgPiece& piece : inner) {
      TokenStream args = entries[0];
      args.push_back(syntax::Punct(',', Spacing::Alone, piece.meta[0].span()));
      args.append(piece.meta);
      TokenStream wrapped;
      wrapped.push_back(name);
      wrapped.push_back(syntax::Group(list.delimiter(), std::move(args), list.span(),
                                      list.span_open(), list.span_close()));
      out.push_back(CfgPiece{piece.route, std::move(wrapped)});
    }
  }
  return true;
}

// `#[meta]` with the brackets and `#` of `a`.
TokenStream as_attribute(const Attribute& a, TokenStream meta) {
  TokenStream out;
  out.push_back(*a.pound);
  out.push_back(syntax::Group(syntax::Delimiter::Bracket, std::move(meta), a.bracket->span(),
                              a.bracket->span_open(), a.bracket->span_close()));
  return out;
}

void place(Routing& out, Route route, TokenStream attr) {
  switch (route) {
    case Route::Both:
      out.inner_attrs.push_back(attr);
      out.wrapper_attrs.push_back(std::move(attr));
      break;
    case Route::Inline: out.inner_attrs.push_back(std::move(attr)); break;
    case Route::Test:
      out.test_gate = true;
      out.wrapper_attrs.push_back(std::move(attr));
      break;
    case Route::Wrapper: out.wrapper_attrs.push_back(std::move(attr)); break;
    case Route::CfgAttr:
    case Route::Refuse: break;
  }
}

Result<Routing> attribute_pass(syntax::List<Attribute> attrs, bool in_impl) {
  Routing out;
  bool inline_marker = false;
  for (const Attribute& a : attrs) {
    const std::string path = path_text(a.path);
    const Route route = route_of_meta(path, a.kind, a.list);
    auto refuse = [&](std::string_view which) {
      return refusal(kUnsupported, refusal_reason(which, in_impl), syntax::node_span(a),
                     syntax::node_end_span(a));
    };
    if (route == Route::Refuse) return refuse(path);
    std::vector<CfgPiece> pieces;
    if (route == Route::CfgAttr) {
      std::string refused;
      if (!route_cfg_attr(*a.path.segments[0].ident, *a.list, pieces, refused))
        return refuse(refused);
    }
    // An accepted `#![…]` stays inside the body, where the user wrote it and
    // where it already applies to the inner function.
    if (a.style == AttrStyle::Inner) continue;
    if (route == Route::Inline) {
      // One marker, however many times it is written.
      if (inline_marker) continue;
      inline_marker = true;
      TokenStream marker;
      Quote(marker).attr("inline");
      out.inner_attrs.push_back(std::move(marker));
    } else if (route == Route::CfgAttr) {
      for (CfgPiece& piece : pieces)
        place(out, piece.route, as_attribute(a, std::move(piece.meta)));
    } else {
      place(out, route, syntax::to_stream(a));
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
        g->delimiter() == syntax::Delimiter::Parenthesis) {
      if (tt.is_ident("inline") && g->stream().size() == 1 && g->stream()[0].is_ident("always")) {
        out.push_back(tt);
        ++i;
        continue;
      }
      if (tt.is_ident("cfg_attr")) {
        out.push_back(tt);
        out.push_back(syntax::Group(g->delimiter(), without_inline_always(g->stream()), g->span(),
                                    g->span_open(), g->span_close()));
        ++i;
        continue;
      }
    }
    out.push_back(tt);
  }
  return out;
}

// `target_feature = "avx2"`: the condition on which a test runs, where the
// build enables the features; several features must all be enabled
// (`all(target_feature = "avx2", target_feature = "fma")`).
void emit_test_condition(Quote& p, const Literal& feature) {
  std::vector<std::string> pieces;
  if (auto value = feature.string_value(); value && value->find(',') != std::string::npos) {
    size_t from = 0;
    for (;;) {
      const size_t comma = value->find(',', from);
      std::string piece;
      for (const char c : std::string_view(*value).substr(from, comma - from))
        if (c != ' ') piece += c;
      if (!piece.empty()) pieces.push_back(std::move(piece));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
  }
  if (pieces.empty()) {
    p.assign("target_feature", feature);
    return;
  }
  static const syntax::Template kAll("all(#conditions)");
  TokenStream conditions;
  Quote c(conditions, p.span());
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) c.punct(',');
    c.assign("target_feature", Literal::string(pieces[i], feature.span()));
  }
  p.code(kAll, {{"conditions", conditions}});
}

// `#[cfg(target_feature = "avx2")]`, so that a test runs only where the
// build enables the features.
void emit_test_gate(Quote& q, const Literal& feature) {
  static const syntax::Template kGate("#[cfg(#condition)]");
  q.code(kGate, {{"condition", [&](Quote& p) { emit_test_condition(p, feature); }}});
}

TokenStream free_function(const Literal& feature, const ItemFn& fn, const Ident& inner_name,
                          const Params& params, const Routing& routing) {
  const SignatureParts sig = signature_parts(fn.sig);
  TokenStream out;
  Quote q(out);
  emit_inline_always(q);
  if (routing.test_gate) emit_test_gate(q, feature);
  for (const TokenStream& a : routing.wrapper_attrs) q.append(a);
  emit_clippy_allow(q, clippy_wrapper_lints(fn));
  q.node(fn.vis).append(*fn.sig.fn_token).append(*fn.sig.ident).append(sig.header_generics);
  emit_list(q, params.wrapper);
  // The same list in both places is one group's trees, shared.
  const TokenTree list = out[out.size() - 1];
  q.append(sig.output).append(sig.where_clause);
  // The wrapper's body, between the braces of the user's.
  TokenStream body_tokens;
  Quote body(body_tokens);
  emit_target_feature(body, feature);
  emit_inner_attrs(body, routing);
  emit_allow(body, {"unused_unsafe", "non_snake_case"});
  emit_clippy_allow(body, clippy_inner_fn_lints(fn));
  body.ident("unsafe").ident("fn").append(inner_name).append(sig.header_generics);
  if (params.same)
    body.append(list);
  else
    emit_list(body, params.inner);
  body.append(sig.output).append(sig.where_clause).node(fn.block);
  TokenStream call_tokens;
  Quote call(call_tokens);
  call.append(inner_name).append(sig.turbofish);
  emit_call_args(call, params.call);
  append_unsafe_block(body, feature.span(), std::move(call_tokens));
  append_wrapper_body(q, fn.block, std::move(body_tokens));
  return out;
}

// Whether a refused function may stand as written without errors of its
// own: not one with `...` or with `self` outside an impl, which rustc
// refuses, nor one whose symbol or features each module copy would repeat.
bool stands_as_written(const ItemFn& fn, bool in_impl) {
  if (fn.sig.variadic) return false;
  if (!in_impl && receiver_of(fn.sig)) return false;
  for (const Attribute& a : fn.attrs)
    if (is_path_eq(a.path, "no_mangle") || is_path_eq(a.path, "export_name") ||
        is_path_eq(a.path, "target_feature"))
      return false;
  return true;
}

// The function as written, without the selection marks that only a module
// copy reads (rustc knows no such attribute).
void as_written(const ItemFn& fn, TokenStream& out) {
  std::vector<Attribute> kept;
  for (const Attribute& a : fn.attrs)
    if (!is_path_eq(a.path, "for_target_feature")) kept.push_back(a);
  ItemFn copy = fn;
  copy.attrs = syntax::List<Attribute>(kept.data(), kept.size());
  syntax::to_tokens(copy, out);
}

// A refused function stays as written beside its error, so that its
// callers and its trait impl see it and report nothing more.
TokenStream refused_as_written(const Error& err, const ItemFn& fn, bool in_impl) {
  TokenStream out = to_compile_error(err);
  if (stands_as_written(fn, in_impl)) as_written(fn, out);
  return out;
}

}  // namespace

bool is_gated_test(const ItemFn& fn) {
  if (fn.sig.unsafety) return false;
  for (const Attribute& a : fn.attrs)
    if (a.style == AttrStyle::Outer && route_of(a) == Route::Test) return true;
  return false;
}

TokenStream allow_unused_without_tests(const Literal& feature) {
  static const syntax::Template kAllow(
      "#[cfg_attr(all(test, not(#condition)), allow(dead_code, unused_imports, unused_macros))]");
  TokenStream out;
  Quote(out).code(kAllow, {{"condition", [&](Quote& n) { emit_test_condition(n, feature); }}});
  return out;
}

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
        list.set_stream(without_inline_always(list.stream()));
        a.list = arena.group(std::move(list));
      }
    }
    fn.attrs = syntax::List<Attribute>(attrs.data(), attrs.size());
    TokenStream out;
    Quote q(out);
    emit_target_feature(q, feature);
    // The copy's features can make an `unsafe {}` block in the body
    // unnecessary (a call to a function of those features), as in the
    // wrapper form's inner function.
    emit_allow(q, {"unused_unsafe"});
    q.node(fn);
    return out;
  }
  const bool in_impl = impl_context.has_value();
  auto refuse = [&](const Error& err) { return refused_as_written(err, fn, in_impl); };
  if (sig.constness)
    return refuse(refusal(kUnsupported, with_advice(why::kConstFn, in_impl), sig.constness->span(),
                          syntax::node_end_span(sig)));
  if (sig.asyncness) return refuse(refused_from(sig.asyncness->span(), why::kAsyncFn, sig));
  if (sig.abi) return refuse(refused_from(syntax::node_span(*sig.abi), why::kForeignAbi, sig));
  if (sig.variadic) return refuse(refused(why::kVariadic, *sig.variadic));

  const Ident inner_name = generated_name("_impl_", *sig.ident, "");

  auto params = parameter_pass(sig, in_impl);
  if (!params) return refuse(params.error());
  if (!impl_context) {
    std::optional<Span> self = OuterSelf::first(syntax::to_stream(fn.sig), false);
    // Most bodies hold no `Self`, as their loader may have told (parse_body).
    if (!self && fn.block.brace->stream().holds_self().value_or(true))
      self = OuterSelf::first(fn.block.brace->stream(), true);
    if (self) return refuse(refusal(kUnsupportedReceiver, why::kFreeReceiver, *self, *self));
  }
  auto routing = attribute_pass(fn.attrs, in_impl);
  if (!routing) return refuse(routing.error());

  if (impl_context)
    return method_expansion(feature, fn, inner_name, params.value(), routing.value(),
                            *impl_context);
  return free_function(feature, fn, inner_name, params.value(), routing.value());
}

}  // namespace tfwrap
