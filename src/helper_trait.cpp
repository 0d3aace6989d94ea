// The helper trait's view of an impl block, and the token rewrites that keep
// a method's signature valid in the helper trait. Types are token streams
// here, so the rewrites walk tokens (the walks that only look are in
// syntax/token_walk.h, and keep no frame per level). The rewrites recurse
// into groups: they run on signature and header types only, never on a
// body, and their depth is bounded by the nesting limit that every token
// producer enforces.
#include "src/helper_trait.h"

#include <initializer_list>
#include <string_view>
#include <utility>

#include "syntax/keywords.h"
#include "syntax/print.h"
#include "syntax/quote.h"
#include "syntax/token_walk.h"

namespace tfwrap {

using syntax::array_length_start;
using syntax::bounds_end;
using syntax::Braces;
using syntax::closes_angle;
using syntax::Delimiter;
using syntax::Group;
using syntax::has_impl_trait;
using syntax::has_lifetime;
using syntax::Ident;
using syntax::is_kw_at;
using syntax::is_lifetime_at;
using syntax::is_path_sep_at;
using syntax::Kw;
using syntax::last_segment_args;
using syntax::names_lifetime;
using syntax::own_elision_scope;
using syntax::predicate_colon;
using syntax::Punct;
using syntax::Quote;
using syntax::Spacing;
using syntax::Span;
using syntax::split_top_level;
using syntax::TokenStream;
using syntax::TokenTree;
using syntax::unwrapped;

namespace {

// Names taken from tokens that outlive the list: views, not copies.
using Names = std::vector<std::string_view>;

bool contains(const Names& v, std::string_view s) {
  for (std::string_view x : v)
    if (x == s) return true;
  return false;
}
bool contains(const std::vector<std::string>& v, std::string_view s) {
  for (const std::string& x : v)
    if (x == s) return true;
  return false;
}

// `tt` copied onto `out`: TokenStream::push_back takes a tree by value,
// whose copy and destruction would be code at every call.
void push_copy(TokenStream& out, const TokenTree& tt) { out.append(&tt, &tt + 1); }

void push_lifetime(TokenStream& out, std::string_view name, Span at) {
  Quote(out).lifetime(name, at);
}

Group rebuilt(const Group& g, TokenStream content) {
  return Group(g.delimiter(), std::move(content), g.span(), g.span_open(), g.span_close());
}

// `prefix` and the decimal digits of `n` (`__elided_0`, `__Arg1`).
Ident numbered(std::string_view prefix, size_t n, Span at) {
  char buf[64];
  return Ident(numbered_text(buf, prefix, n), at);
}

// Names each lifetime that an impl header elides, in order: `'_` and a `&`
// without lifetime, outside constant expressions and the parameter lists of
// function types (whose elisions are their own).
class ElidedNamer {
 public:
  explicit ElidedNamer(std::vector<Ident>& names) : names_(names) {}

  TokenStream operator()(const TokenStream& in) {
    TokenStream out;
    walk(in, 0, in.size(), out);
    return out;
  }

 private:
  void walk(const TokenStream& in, size_t from, size_t to, TokenStream& out) {
    for (size_t i = from; i < to; ++i) {
      const TokenTree& tt = in[i];
      if (const Group* g = tt.group()) {
        if (g->delimiter() == Delimiter::Brace ||
            (g->delimiter() == Delimiter::Parenthesis && own_elision_scope(in, i))) {
          push_copy(out, tt);
          continue;
        }
        const size_t end = g->delimiter() == Delimiter::Bracket ? array_length_start(g->stream())
                                                                : g->stream().size();
        TokenStream inner;
        walk(g->stream(), 0, end, inner);
        inner.append(g->stream().begin() + end, g->stream().end());
        out.push_back(rebuilt(*g, std::move(inner)));
        continue;
      }
      if (is_lifetime_at(in, i) && is_kw_at(in, i + 1, Kw::Underscore)) {
        push_copy(out, tt);
        out.push_back(fresh(in[i + 1].span()));
        ++i;
        continue;
      }
      if (tt.is_punct('&') && !is_lifetime_at(in, i + 1)) {
        // A lifetime now follows the `&`, which is no longer joint with the
        // punctuation after it (`&?Sized`): printed, it must read back alike.
        out.push_back(syntax::Punct('&', Spacing::Alone, tt.span()));
        out.push_back(syntax::lifetime_apostrophe(tt.span()));
        out.push_back(fresh(tt.span()));
        continue;
      }
      push_copy(out, tt);
    }
  }

  // The name of the next elided lifetime, at `at`.
  const Ident& fresh(Span at) {
    return names_.emplace_back(numbered("__elided_", names_.size(), at));
  }

  std::vector<Ident>& names_;
};

// Whether the impl's type parameter `name` is declared `?Sized`.
bool declared_maybe_sized(const ImplContext& impl, std::string_view name) {
  auto relaxed_after = [&](const syntax::Tokens& ts, size_t i) {
    for (; i + 1 < ts.size() && !ts[i].is_punct(','); ++i)
      if (ts[i].is_punct('?') && ts[i + 1].is_ident("Sized")) return true;
    return false;
  };
  for (const syntax::GenericParam& p : impl.generics.params)
    if (p.type && p.type->ident->text() == name && relaxed_after(p.type->bounds.tokens, 0))
      return true;
  if (impl.generics.where_clause) {
    const syntax::Tokens& w = impl.generics.where_clause->predicates;
    for (size_t i = 0; i + 1 < w.size(); ++i)
      if (w[i].is_ident(name) && (i == 0 || w[i - 1].is_punct(',')) && w[i + 1].is_punct(':') &&
          relaxed_after(w, i + 2))
        return true;
  }
  return false;
}

// Whether the self type may be unsized, as far as its tokens tell: a slice,
// a trait object, `str` and the standard library's other unsized types, or
// a `?Sized` parameter. The helper trait can require `Sized` of the others.
bool maybe_unsized(const ImplContext& impl) {
  using syntax::TypeKind;
  if (impl.self_ty.kind == TypeKind::Slice || impl.self_ty.kind == TypeKind::TraitObject)
    return true;
  const syntax::Tokens ts = unwrapped(impl.self_ty.tokens);
  if (ts.empty()) return false;
  if (const Group* g = ts[0].group(); ts.size() == 1 && g && g->delimiter() == Delimiter::Bracket)
    return array_length_start(g->stream()) == g->stream().size();
  if (is_kw_at(ts, 0, Kw::Dyn)) return true;
  // A plain path: its last name decides.
  for (size_t i = 0; i < ts.size(); ++i)
    if (!ts[i].is_ident() && !ts[i].is_punct(':')) return false;
  const std::string_view last = ts[ts.size() - 1].ident()->text();
  static constexpr const char* kUnsized[] = {"str", "Path", "OsStr", "CStr"};
  for (const char* u : kUnsized)
    if (last == u) return true;
  return ts.size() == 1 && declared_maybe_sized(impl, last);
}

bool is_operator_trait(std::string_view name) {
  static constexpr const char* kOperators[] = {
      "Add",          "Sub",         "Mul",          "Div",       "Rem",
      "BitAnd",       "BitOr",       "BitXor",       "Shl",       "Shr",
      "AddAssign",    "SubAssign",   "MulAssign",    "DivAssign", "RemAssign",
      "BitAndAssign", "BitOrAssign", "BitXorAssign", "ShlAssign", "ShrAssign"};
  for (const char* op : kOperators)
    if (name == op) return true;
  return false;
}

// `use Trait as _;` without generic arguments, for a trait that the header
// names by a path: its methods are then in scope in the helper impl, as they
// were in the user's. A relative path resolves by this crate's edition: in a
// 2015 crate `use` paths start at the crate root. A trait named by one
// identifier gets no import: the name resolved in the impl's scope, so the
// trait is in scope there already (defined, imported, glob-imported or in the
// prelude), and an import could only add an ambiguity (`Ord` from a glob
// import and from the prelude).
TokenStream use_trait_of(const syntax::Path& path) {
  TokenStream out;
  if (!path.leading_colon && path.segments.size() == 1) return out;
  Quote q(out);
  q.attr("allow", [](Quote& p) { p.ident("unused_imports"); });
  q.ident("use");
  if (path.leading_colon) q.op("::");
  for (size_t i = 0; i < path.segments.size(); ++i) {
    if (i > 0) q.op("::");
    const Ident& seg = *path.segments[i].ident;
    const bool anchored =
        path.leading_colon || syntax::is_module_keyword(seg.text()) || seg.text() == "$crate";
    q.append(Ident(seg.text(), i == 0 && !anchored ? Span::mixed_site(seg.span()) : seg.span()));
  }
  q.ident("as").ident("_").punct(';');
  return out;
}

class SelfSubstitution {
 public:
  explicit SelfSubstitution(const HelperTraitView& view) : view_(view) {}

  TokenStream operator()(const TokenStream& in) const {
    TokenStream out;
    if (!walk(in, 0, in.size(), false, out)) return in;
    return out;
  }

 private:
  // Appends the rewritten tokens [from, to) to `out`; returns whether any changed.
  bool walk(const TokenStream& in, size_t from, size_t to, bool in_const, TokenStream& out) const {
    bool changed = false;
    for (size_t i = from; i < to; ++i) {
      const TokenTree& tt = in[i];
      if (const Group* g = tt.group()) {
        TokenStream inner;
        bool inner_changed = false;
        if (g->delimiter() == Delimiter::Bracket) {
          const size_t len = array_length_start(g->stream());
          inner_changed = walk(g->stream(), 0, len, in_const, inner);
          inner_changed |= walk(g->stream(), len, g->stream().size(), true, inner);
        } else {
          inner_changed = walk(g->stream(), 0, g->stream().size(),
                               in_const || g->delimiter() == Delimiter::Brace, inner);
        }
        if (inner_changed) {
          out.push_back(rebuilt(*g, std::move(inner)));
          changed = true;
        } else {
          push_copy(out, tt);
        }
        continue;
      }
      if (!is_kw_at(in, i, Kw::SelfType)) {
        push_copy(out, tt);
        continue;
      }
      if (is_path_sep_at(in, i + 1)) {
        if (view_.trait_impl && !in_const) {
          push_copy(out, tt);
          continue;
        }
        Quote q(out);
        q.punct('<').append(view_.self_ty).punct('>');
      } else if (view_.self_ty_trait_object) {
        push_copy(out, tt);
        continue;
      } else {
        out.append(view_.self_ty);
      }
      changed = true;
    }
    return changed;
  }

  const HelperTraitView& view_;
};

class PreciseCapture {
 public:
  PreciseCapture(const std::vector<std::string>& lifetimes, const std::vector<std::string>& always,
                 const std::vector<std::string>& types, bool with_self)
      : lifetimes_(lifetimes), always_(always), types_(types), with_self_(with_self) {}

  void walk(const TokenStream& in, size_t from, size_t to, TokenStream& out) const {
    for (size_t i = from; i < to; ++i) {
      const TokenTree& tt = in[i];
      if (const Group* g = tt.group()) {
        if (g->delimiter() == Delimiter::Brace || !has_impl_trait(g->stream())) {
          push_copy(out, tt);
          continue;
        }
        TokenStream inner;
        walk(g->stream(), 0, g->stream().size(), inner);
        out.push_back(rebuilt(*g, std::move(inner)));
        continue;
      }
      push_copy(out, tt);
      if (!is_kw_at(in, i, Kw::Impl)) continue;
      const size_t bounds = bounds_end(in, i + 1), end = bounds < to ? bounds : to;
      walk(in, i + 1, end, out);
      append_use(in, i + 1, end, out);
      i = end - 1;
    }
  }

 private:
  // The lifetimes that the bounds [from, to) name, in first-seen order.
  void named_lifetimes(const TokenStream& ts, size_t from, size_t to, Names& named,
                       bool& elided) const {
    for (size_t i = from; i < to; ++i) {
      if (const Group* g = ts[i].group()) {
        named_lifetimes(g->stream(), 0, g->stream().size(), named, elided);
        continue;
      }
      if (is_lifetime_at(ts, i)) {
        const std::string_view name = ts[i + 1].ident()->text();
        if (name == "_")
          elided = true;
        else if (contains(lifetimes_, name) && !contains(named, name))
          named.push_back(name);
        ++i;
      } else if (ts[i].is_punct('&') && !is_lifetime_at(ts, i + 1)) {
        elided = true;
      }
    }
  }

  void append_use(const TokenStream& ts, size_t from, size_t to, TokenStream& out) const {
    for (size_t i = from; i < to; ++i)
      if (is_kw_at(ts, i, Kw::Use)) return;  // the user's own capture list
    Names named;
    bool elided = false;
    named_lifetimes(ts, from, to, named, elided);
    for (const std::string& l : always_)
      if (!contains(named, l)) named.push_back(l);
    Quote q(out);
    q.punct('+').ident("use").punct('<');
    bool first = true;
    auto comma = [&] {
      if (!first) q.punct(',');
      first = false;
    };
    if (elided) {
      comma();
      push_lifetime(out, "_", Span::call_site());
    }
    for (std::string_view l : named) {
      comma();
      push_lifetime(out, l, Span::call_site());
    }
    if (with_self_) {
      comma();
      q.ident("Self");
    }
    for (const std::string& t : types_) {
      comma();
      q.ident(t);
    }
    q.punct('>');
  }

  const std::vector<std::string>& lifetimes_;
  const std::vector<std::string>& always_;
  const std::vector<std::string>& types_;
  bool with_self_;
};

// The index of the `>` closing a `use<` whose `<` is at `open`, or 0.
size_t use_list_end(const TokenStream& ts, size_t open) {
  for (size_t k = open + 1; k < ts.size(); ++k)
    if (ts[k].is_punct('>')) return k;
  return 0;
}

class UseListCompletion {
 public:
  UseListCompletion(const std::vector<std::string>& lifetimes,
                    const std::vector<std::string>& types)
      : lifetimes_(lifetimes), types_(types) {}

  void walk(const TokenStream& in, TokenStream& out) const {
    for (size_t i = 0; i < in.size(); ++i) {
      const TokenTree& tt = in[i];
      if (const Group* g = tt.group()) {
        if (g->delimiter() == Delimiter::Brace || !has_impl_trait(g->stream())) {
          push_copy(out, tt);
          continue;
        }
        TokenStream inner;
        walk(g->stream(), inner);
        out.push_back(rebuilt(*g, std::move(inner)));
        continue;
      }
      const size_t end = is_kw_at(in, i, Kw::Use) && i + 1 < in.size() && in[i + 1].is_punct('<')
                             ? use_list_end(in, i + 1)
                             : 0;
      if (end == 0) {
        push_copy(out, tt);
        continue;
      }
      complete(in, i, end, out);
      i = end;
    }
  }

 private:
  // `use<` at `at`, its `>` at `end`. The list is written anew, its commas
  // too: the lifetimes first, as rustc requires, the user's before those
  // added, then the other parameters likewise.
  void complete(const TokenStream& in, size_t at, size_t end, TokenStream& out) const {
    push_copy(out, in[at]);
    out.push_back(Punct('<', Spacing::Alone, in[at + 1].span()));  // `use<>` had it joint
    bool first = true;
    auto comma = [&] {
      if (!first) Quote(out).punct(',');
      first = false;
    };
    Names named;  // the user's, of the kind being written
    for (size_t k = at + 2; k < end; ++k) {
      if (!is_lifetime_at(in, k)) continue;
      named.push_back(in[k + 1].ident()->text());
      comma();
      push_copy(out, in[k]);
      push_copy(out, in[k + 1]);
      ++k;
    }
    for (const std::string& l : lifetimes_) {
      if (contains(named, l)) continue;
      comma();
      push_lifetime(out, l, in[at].span());
    }
    named.clear();
    for (size_t k = at + 2; k < end; ++k) {
      if (in[k].is_punct(',')) continue;
      if (is_lifetime_at(in, k)) {
        ++k;
        continue;
      }
      if (const Ident* id = in[k].ident()) named.push_back(id->text());
      comma();
      push_copy(out, in[k]);
    }
    auto want = [&](std::string_view t) {
      if (contains(named, t)) return;
      comma();
      Quote(out).ident(t);
    };
    want("Self");
    for (const std::string& t : types_) want(t);
    push_copy(out, in[end]);
  }

  const std::vector<std::string>& lifetimes_;
  const std::vector<std::string>& types_;
};

// Whether a type's outlives parts are just what it names: no trait object,
// function type, `impl`, or projection (`T::Item`, `<T as Tr>::X`) in it.
bool plain_parts(const TokenStream& ts, const Names& type_params) {
  for (size_t i = 0; i < ts.size(); ++i) {
    if (const Group* g = ts[i].group()) {
      if (g->delimiter() != Delimiter::Brace && !plain_parts(g->stream(), type_params))
        return false;
      if (g->delimiter() == Delimiter::Parenthesis && own_elision_scope(ts, i)) return false;
      continue;
    }
    const Ident* id = ts[i].ident();
    if (!id) continue;
    for (Kw kw : {Kw::Dyn, Kw::Fn, Kw::Impl, Kw::As})
      if (is_kw_at(ts, i, kw)) return false;
    if (contains(type_params, id->text()) && is_path_sep_at(ts, i + 1)) return false;
  }
  return true;
}

void named_params(const TokenStream& ts, const Names& type_params, Names& lifetimes, Names& types,
                  bool behind_references = true);

// For every `&'a X` / `&'a mut X` in `ts` (outside constant expressions),
// what `X: 'a` amounts to, written so that the predicates need no bound to
// be well-formed themselves (`Row<'e, T>: 'a` would need `T: 'e`): `'e: 'a`
// and `T: 'a` for each lifetime and type parameter that X names, as rustc
// splits the outlives bound of a type into its parts. An X with a trait
// object, a function type or a projection, whose parts are not its names,
// gives nothing. What X names behind a reference of its own, `&'b Y`, is
// left to that reference's bound (`Y: 'b`, with `'b: 'a` from here): naming
// it again would make a chain of n references n^2/2 predicates.
void reference_outlives(const TokenStream& ts, const Names& type_params, TokenStream& out) {
  for (size_t i = 0; i < ts.size(); ++i) {
    if (const Group* g = ts[i].group()) {
      if (g->delimiter() != Delimiter::Brace) reference_outlives(g->stream(), type_params, out);
      continue;
    }
    if (!ts[i].is_punct('&') || !is_lifetime_at(ts, i + 1) || is_kw_at(ts, i + 2, Kw::Static))
      continue;
    size_t from = i + 3;
    if (from < ts.size() && is_kw_at(ts, from, Kw::Mut)) ++from;
    const size_t to = bounds_end(ts, from);
    if (to == from) continue;
    TokenStream referent;
    referent.append(ts.begin() + from, ts.begin() + to);
    if (!plain_parts(referent, type_params)) continue;
    Names lifetimes, types;
    named_params(referent, type_params, lifetimes, types, false);
    const std::string_view outlived = ts[i + 2].ident()->text();
    for (std::string_view l : lifetimes) {
      if (l == outlived || l == "static" || l == "_") continue;
      push_lifetime(out, l, ts[i + 2].span());
      Quote(out).punct(':').append(ts[i + 1]).append(ts[i + 2]).punct(',');
    }
    for (std::string_view t : types) {
      Quote(out).ident(t, ts[i + 2].span());
      Quote(out).punct(':').append(ts[i + 1]).append(ts[i + 2]).punct(',');
    }
  }
}

// Whether a generic argument is a type (not a lifetime or a constant).
bool is_type_arg(const TokenStream& ts, size_t from, size_t to, const Names& consts) {
  if (from >= to || is_lifetime_at(ts, from) || ts[from].literal() || ts[from].is_punct('-'))
    return false;
  if (const Group* g = ts[from].group(); g && g->delimiter() == Delimiter::Brace) return false;
  return !(to == from + 1 && ts[from].is_ident() && contains(consts, ts[from].ident()->text()));
}

// The distinct lifetimes and the type parameters (of `type_params`) that
// the tokens name, at any depth; with `behind_references` false, a
// reference `&'b Y` names only `'b`.
void named_params(const TokenStream& ts, const Names& type_params, Names& lifetimes, Names& types,
                  bool behind_references) {
  for (size_t i = 0; i < ts.size(); ++i) {
    if (const Group* g = ts[i].group()) {
      named_params(g->stream(), type_params, lifetimes, types, behind_references);
    } else if (!behind_references && ts[i].is_punct('&') && is_lifetime_at(ts, i + 1) &&
               !is_kw_at(ts, i + 2, Kw::Static)) {
      if (!contains(lifetimes, ts[i + 2].ident()->text()))
        lifetimes.push_back(ts[i + 2].ident()->text());
      size_t from = i + 3;
      if (from < ts.size() && is_kw_at(ts, from, Kw::Mut)) ++from;
      const size_t end = bounds_end(ts, from);
      i = (end > from ? end : from) - 1;
    } else if (is_lifetime_at(ts, i)) {
      if (!contains(lifetimes, ts[i + 1].ident()->text()))
        lifetimes.push_back(ts[i + 1].ident()->text());
      ++i;
    } else if (const Ident* id = ts[i].ident();
               id && contains(type_params, id->text()) && !contains(types, id->text())) {
      types.push_back(id->text());
    }
  }
}

// Whether a type's well-formedness may need an outlives bound between what
// it names (`K: 'a` for `&'a K`, `'b: 'a` for `&'a &'b u8`): it names a
// lifetime and something else that a lifetime can bound. `&'a [u8]` or
// `Cow<'a, str>` need none, and stay as written.
bool may_imply_bounds(const TokenStream& ts, const Names& type_params) {
  Names lifetimes, types;
  named_params(ts, type_params, lifetimes, types);
  return !lifetimes.empty() && lifetimes.size() + types.size() >= 2;
}

// Whether a type written with a lifetime may be unsized, as its tokens
// tell: a slice or a trait object.
bool unsized_type(const TokenStream& ts) {
  if (ts.empty()) return false;
  if (const Group* g = ts[0].group(); ts.size() == 1 && g && g->delimiter() == Delimiter::Bracket)
    return array_length_start(g->stream()) == g->stream().size();
  if (const Group* g = ts[0].group(); ts.size() == 1 && g && g->delimiter() == Delimiter::None)
    return unsized_type(g->stream());
  return is_kw_at(ts, 0, Kw::Dyn);
}

bool is_relaxation(const TokenStream& bound) { return !bound.empty() && bound[0].is_punct('?'); }

// One bound of the impl's: on what (`T`, `&'a T`, with a `for<…>` binder
// of its predicate), the bound, and whether the helper trait keeps it.
struct ImplBound {
  TokenStream bounded;
  TokenStream bound;
  size_t group = 0;           // the parameter or predicate it was written in
  bool inline_bound = false;  // written in the parameter list
  bool on_trait = false;
};

}  // namespace

void helper_where_clause(const HelperTraitView& view, TokenStream& out) {
  syntax::where_clause(view.generics, out);
  if (view.outlives.empty()) return;
  if (!view.generics.where_clause) {
    Quote(out).ident("where");
  } else {
    const syntax::Tokens& p = view.generics.where_clause->predicates;
    if (!p.empty() && !p[p.size() - 1].is_punct(',')) Quote(out).punct(',');
  }
  out.append(view.outlives);
}

HelperBounds helper_trait_bounds(const HelperTraitView& view, bool supertrait,
                                 syntax::Arena& arena) {
  Names type_params;
  for (const syntax::GenericParam& p : view.generics.params)
    if (p.type) type_params.push_back(p.name().text());
  // Every bound on a type, one by one: those of the parameter list, then
  // those of the where clause. A lifetime's own bounds (`'b: 'a`) need
  // nothing to be well-formed, and stay on the trait as written.
  std::vector<ImplBound> bounds;
  TokenStream lifetime_predicates;
  size_t group = 0;
  for (const syntax::GenericParam& p : view.generics.params) {
    if (!p.type) continue;
    for (TokenStream& b : split_top_level(p.type->bounds.tokens, '+')) {
      ImplBound& ib = bounds.emplace_back();
      ib.bounded.push_back(*p.type->ident);
      ib.bound = std::move(b);
      ib.inline_bound = true;
      ib.group = group;
    }
    ++group;
  }
  if (view.generics.where_clause) {
    for (TokenStream& pred : split_top_level(view.generics.where_clause->predicates, ',')) {
      const size_t colon = predicate_colon(pred);
      if (colon == 0 || is_lifetime_at(pred, 0)) {
        lifetime_predicates.append(pred);
        Quote(lifetime_predicates).punct(',');
        continue;
      }
      const TokenTree* at_colon = pred.begin() + colon;
      TokenStream bounded;
      bounded.append(pred.begin(), at_colon);
      for (TokenStream& b : split_top_level(syntax::Tokens(at_colon + 1, pred.end()), '+')) {
        ImplBound& ib = bounds.emplace_back();
        ib.bounded = bounded;
        ib.bound = std::move(b);
        ib.group = group;
      }
      ++group;
    }
  }

  // The trait keeps the `?Sized` relaxations, which only the parameter's
  // own item may state, and what a supertrait may need: its well-formedness
  // asks what the implemented trait requires of its arguments (`T: Clone`
  // for `trait Tr<T: Clone>`), which only bounds on what the arguments name
  // can prove, or on what those bounds name in turn (`T: Tr<U>`, `U::X`).
  // A bound naming one of the impl's lifetimes stays only if the arguments
  // name one too: the requirements on arguments without them name none. The
  // rest go to the method's where clause, where rustc assumes the
  // signature's types, the phantom self type among them, to be well-formed,
  // as the user's impl assumes its header's: `M: Map<'a, K>` with
  // `trait Map<'a, K: 'a>` needs the `K: 'a` that `Iter<'a, K, M>` implies.
  // On the trait, E0309 "the parameter type `K` may not live long enough".
  Names anchored;  // names in `args` and `bounds`
  bool lifetimes_anchored = false;
  TokenStream args;
  if (supertrait) {
    Names lifetimes;
    const auto [open, close] = last_segment_args(view.abstract_supertraits);
    if (close > open)
      args.append(view.abstract_supertraits.begin() + open + 1,
                  view.abstract_supertraits.begin() + close);
    named_params(args, type_params, lifetimes, anchored);
    lifetimes_anchored = names_lifetime(args, view.lifetime_names);
  }
  for (ImplBound& b : bounds) b.on_trait = is_relaxation(b.bound);
  for (bool again = !anchored.empty(); again;) {
    again = false;
    for (ImplBound& b : bounds) {
      if (b.on_trait) continue;
      Names lifetimes, named;
      named_params(b.bounded, type_params, lifetimes, named);
      named_params(b.bound, type_params, lifetimes, named);
      bool anchors = false;
      for (std::string_view t : named) anchors = anchors || contains(anchored, t);
      if (!anchors || (!lifetimes_anchored && (names_lifetime(b.bounded, view.lifetime_names) ||
                                               names_lifetime(b.bound, view.lifetime_names))))
        continue;
      b.on_trait = true;
      for (std::string_view t : named) {
        if (contains(anchored, t)) continue;
        anchored.push_back(t);
        again = true;
      }
    }
  }

  HelperBounds out;
  // The parameter list with the bounds the trait keeps (attributes, lifetime
  // bounds and const parameters as written).
  syntax::Generics g = view.generics;
  g.where_clause = nullptr;
  syntax::ListBuilder<syntax::GenericParam> params(arena);
  group = 0;
  for (const syntax::GenericParam& p : view.generics.params) {
    if (!p.type) {
      params.push_back(p);
      continue;
    }
    TokenStream kept;
    for (const ImplBound& b : bounds) {
      if (b.group != group || !b.on_trait) continue;
      if (!kept.empty()) Quote(kept).punct('+');
      kept.append(b.bound);
    }
    ++group;
    syntax::TypeParam t = *p.type;
    t.bounds.tokens = arena.keep(std::move(kept));
    if (t.bounds.tokens.empty()) t.colon = nullptr;
    params.push_back(syntax::GenericParam{.type = arena.make(t)});
  }
  g.params = params.finish();
  syntax::header_generics(g, out.header);

  // Each predicate's bounds, those the trait keeps and the others apart.
  TokenStream trait_predicates;
  for (size_t i = 0; i < bounds.size();) {
    size_t j = i;
    while (j < bounds.size() && bounds[j].group == bounds[i].group) ++j;
    for (const bool on_trait : {true, false}) {
      TokenStream& dest = on_trait ? trait_predicates : out.method_predicates;
      bool first = true;
      for (size_t k = i; k < j; ++k) {
        const ImplBound& b = bounds[k];
        if (b.on_trait != on_trait || (on_trait && b.inline_bound)) continue;
        if (first) {
          dest.append(b.bounded);
          Quote(dest).punct(':');
        } else {
          Quote(dest).punct('+');
        }
        first = false;
        dest.append(b.bound);
      }
      if (!first) Quote(dest).punct(',');
    }
    i = j;
  }
  trait_predicates.append(lifetime_predicates);
  trait_predicates.append(view.outlives);
  if (!trait_predicates.empty()) {
    Quote(out.where_clause).ident("where");
    out.where_clause.append(trait_predicates);
  }
  return out;
}

HelperTraitView helper_trait_view(const ImplContext& impl, syntax::Arena& arena) {
  HelperTraitView view;
  view.generics = impl.generics;
  view.trait_impl = impl.trait_path.has_value();

  std::vector<Ident> named;  // the elided lifetimes' names
  ElidedNamer namer(named);
  view.self_ty = namer(impl.self_ty.tokens.to_stream());
  TokenStream trait_path;
  if (impl.trait_path) trait_path = namer(syntax::to_stream(*impl.trait_path));
  {
    Names type_params;
    for (const syntax::GenericParam& p : impl.generics.params)
      if (p.type) type_params.push_back(p.name().text());
    reference_outlives(view.self_ty, type_params, view.outlives);
    reference_outlives(trait_path, type_params, view.outlives);
  }
  view.self_ty_has_lifetime = has_lifetime(view.self_ty);
  {
    const syntax::Tokens ts = unwrapped(impl.self_ty.tokens);
    view.self_ty_trait_object = impl.self_ty.kind == syntax::TypeKind::TraitObject ||
                                (!ts.empty() && is_kw_at(ts, 0, Kw::Dyn));
  }
  if (!named.empty()) {
    // The impl's parameters, then the named lifetimes (after the impl's own
    // commas, which stay where they were).
    syntax::ListBuilder<syntax::GenericParam> params(arena);
    for (const syntax::GenericParam& p : impl.generics.params) params.push_back(p);
    for (const Ident& name : named) {
      syntax::LifetimeParam p;
      p.lifetime.apostrophe = arena.punct(syntax::lifetime_apostrophe(name.span()));
      p.lifetime.ident = arena.ident(name);
      params.push_back(syntax::GenericParam{.lifetime = arena.make(p)});
    }
    view.generics.params = params.finish();
  }

  for (const syntax::GenericParam& p : view.generics.params) {
    if (p.lifetime) {
      view.lifetime_names.push_back(p.name().text());
      view.generic = true;
    } else {
      view.type_names.push_back(p.name().text());  // type and const parameters
      if (p.type) view.generic = true;
    }
  }

  syntax::argument_generics(view.generics, view.call_generics);
  if (!named.empty()) {
    TokenStream call;
    for (size_t i = 0; i < view.call_generics.size(); ++i) {
      const TokenTree& tt = view.call_generics[i];
      bool ours = false;
      if (i > 0 && view.call_generics[i - 1].is_punct('\'') && tt.is_ident())
        for (const Ident& n : named) ours = ours || n.text() == tt.ident()->text();
      call.push_back(ours ? TokenTree(Ident("_", tt.span())) : tt);
    }
    view.call_generics = std::move(call);
  }

  if (impl.trait_path && !impl.trait_path->segments.empty()) {
    const syntax::PathSegment& last = impl.trait_path->segments.back();
    // `Self: Drop` bounds draw a lint, and `Drop` has no items to resolve.
    const bool drop = last.ident->text() == "Drop";
    Quote q(view.supertraits);
    // The operator traits' `Rhs = Self` needs a sized `Self`; other traits
    // need nothing of the kind (self types may be unsized, even user types).
    if (last.args_kind == syntax::PathArgsKind::None && is_operator_trait(last.ident->text()) &&
        !maybe_unsized(impl))
      append_core_path(view.supertraits, "Sized");
    if (!drop) {
      if (!view.supertraits.empty()) q.punct('+');
      view.abstract_supertraits = view.supertraits;
      // A `Self` among the arguments would need a sized `Self` too.
      const TokenStream declared = declared_signature(trait_path, view);
      q.append(declared);
      view.use_trait = use_trait_of(*impl.trait_path);

      Names consts, type_params;
      for (const syntax::GenericParam& p : impl.generics.params)
        (p.konst ? consts : type_params).push_back(p.name().text());
      const auto [open, close] = last_segment_args(declared);
      TokenStream abstracted;
      if (close == 0) abstracted = declared;
      abstracted.append(declared.begin(), declared.begin() + open);
      if (close > open) {
        size_t from = open + 1;
        if (from == close) push_copy(abstracted, declared[open]);  // `Trait<>`
        while (from < close) {
          const size_t end = bounds_end(declared, from), to = end < close ? end : close;
          // The `<` or `,` before it: joint before `&'a K`, alone before a name.
          const syntax::Punct& sep = *declared[from - 1].punct();
          TokenStream arg;
          arg.append(declared.begin() + from, declared.begin() + to);
          if (is_type_arg(declared, from, to, consts) && may_imply_bounds(arg, type_params)) {
            const Ident name = numbered("__Arg", view.arg_params.size(), Span::call_site());
            abstracted.push_back(Punct(sep.ch(), Spacing::Alone, sep.span()));
            abstracted.push_back(name);
            view.arg_params.push_back(name.text());
            view.arg_unsized.push_back(unsized_type(arg));
            view.lifetime_args.push_back(std::move(arg));
          } else {
            push_copy(abstracted, declared[from - 1]);
            abstracted.append(arg);
          }
          from = to + 1;
        }
        push_copy(abstracted, declared[close]);
      }
      view.abstract_supertraits.append(abstracted);
    }
  }
  return view;
}

TokenStream declared_signature(const TokenStream& in, const HelperTraitView& view) {
  return SelfSubstitution(view)(in);
}

TokenStream with_precise_capture(const TokenStream& output,
                                 const std::vector<std::string>& lifetimes,
                                 const std::vector<std::string>& always,
                                 const std::vector<std::string>& types, bool with_self) {
  if (!has_impl_trait(output)) return output;
  TokenStream out;
  PreciseCapture(lifetimes, always, types, with_self).walk(output, 0, output.size(), out);
  return out;
}

TokenStream completed_use_lists(const TokenStream& output,
                                const std::vector<std::string>& lifetimes,
                                const std::vector<std::string>& types) {
  if (!has_impl_trait(output)) return output;
  TokenStream out;
  UseListCompletion(lifetimes, types).walk(output, out);
  return out;
}

bool has_self_type_path(const TokenStream& ts) {
  return syntax::find_at_any_depth(ts, Braces::Enter, [](const TokenStream& s, size_t i) {
    if (!is_kw_at(s, i, syntax::Kw::SelfType) || !is_path_sep_at(s, i + 1)) return false;
    // `Self::name(…)` calls a function or builds a tuple variant: a value,
    // which resolves without the supertrait. Anything else may be a type.
    const Group* call = i + 4 < s.size() ? s[i + 4].group() : nullptr;
    return !(call && call->delimiter() == Delimiter::Parenthesis && s[i + 3].is_ident());
  });
}

void append_core_path(TokenStream& out, const char* marker_item) {
  Quote q(out, Span::mixed_site(Span::call_site()));
  q.core_path({"marker", marker_item});
}

}  // namespace tfwrap
