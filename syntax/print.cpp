// The printer: every syntax node back to the tokens it was parsed from, and
// the generics views the rewriters use (header, arguments, where clause,
// turbofish).
#include "syntax/print.h"

namespace tfwrap::syntax {

namespace {

// The group as received when its contents print as they were, so the bridge
// can hand back the original tree; otherwise a new group with its spans.
void group_to_tokens(const Group& original, TokenStream content, TokenStream& out) {
  const TokenStream& was = original.stream();
  // Sizes are compared first because the loop indexes both streams with one `i`. Empty contents
  // against an empty group skip the loop and count as the same.
  bool same = content.size() == was.size();
  // Shallow: a group inside is the same only if it shares its storage.
  for (size_t i = 0; same && i < content.size(); ++i) {
    const TokenTree& x = content[i];
    const TokenTree& y = was[i];
    // The storage test stands last so that `y.group()` is followed only once `same_token` has
    // matched the pair. A token that reads the same but carries other spans still counts as a
    // change.
    same = same_token(x, y) && same_spans(x, y) &&
           (!x.group() || x.group()->stream().same_storage(y.group()->stream()));
  }
  if (same) {
    out.push_back(original);
    return;
  }
  // The new group has storage of its own, so when an enclosing group is printed, its shallow
  // comparison fails as well and it is rebuilt in turn: a change deep inside reaches every level
  // above it.
  out.push_back(Group(original.delimiter(), std::move(content), original.span(),
                      original.span_open(), original.span_close()));
}

// Both halves must be set; `expect_path_sep` fills them together, once it has seen the whole `::`.
void push_sep(const PathSep& s, TokenStream& out) {
  out.push_back(*s.first);
  out.push_back(*s.second);
}

void new_path_sep(TokenStream& out) {
  // The first colon is Joint because `is_op` takes two puncts for one operator only when the first
  // is joined to the second.
  out.push_back(Punct(':', Spacing::Joint, Span::call_site()));
  out.push_back(Punct(':', Spacing::Alone, Span::call_site()));
}

// Prints inner and outer attributes alike; where a list may hold inner ones that belong elsewhere,
// `outer_attrs_to_tokens` is used instead.
void attrs_to_tokens(List<Attribute> attrs, TokenStream& out) {
  for (const Attribute& a : attrs) to_tokens(a, out);
}

void bounds_to_tokens(const Punct* colon, const Bounds& b, TokenStream& out) {
  if (colon) out.push_back(*colon);
  to_tokens(b.tokens, out);
}

Punct lt_of(const Generics& g) {
  return g.lt ? *g.lt : Punct('<', Spacing::Alone, Span::call_site());
}
// Alone: a `>` that was joint to what followed it (`>=`) must not join what follows it now.
Punct gt_of(const Generics& g) {
  // A copy, so forcing its spacing leaves the parsed token as it was written.
  Punct gt = g.gt ? *g.gt : Punct('>', Spacing::Alone, Span::call_site());
  gt.set_spacing(Spacing::Alone);
  return gt;
}

// The parameters in header order: lifetimes first, then types and consts as written.
template <class F>
void in_header_order(const Generics& g, F&& f) {
  // Two passes keep the written order within each kind: `<T, 'a, const N: usize, 'b>` is visited
  // as `'a`, `'b`, `T`, `N`.
  for (const GenericParam& p : g.params)
    if (p.lifetime) f(p);
  for (const GenericParam& p : g.params)
    if (!p.lifetime) f(p);
}

}  // namespace

void to_tokens(const Tokens& t, TokenStream& out) { out.append(t.begin(), t.end()); }

void to_tokens(const Attribute& a, TokenStream& out) {
  out.push_back(*a.pound);
  if (a.bang) out.push_back(*a.bang);
  // The bracket's contents are always rebuilt from the path and what follows it; `group_to_tokens`
  // then decides whether the received bracket can stand for them. An attribute that is a bare path
  // adds nothing after the path.
  TokenStream inner;
  to_tokens(a.path, inner);
  if (a.kind == MetaKind::List && a.list) {
    inner.push_back(*a.list);
  } else if (a.kind == MetaKind::NameValue) {
    if (a.eq) inner.push_back(*a.eq);
    to_tokens(a.value, inner);
  }
  group_to_tokens(*a.bracket, std::move(inner), out);
}

// Inner attributes of a function stand inside its braces, and `Block` prints those whole, so
// printing them here too would repeat them.
void outer_attrs_to_tokens(List<Attribute> attrs, TokenStream& out) {
  for (const Attribute& a : attrs)
    if (a.style == AttrStyle::Outer) to_tokens(a, out);
}

void to_tokens(const Path& p, TokenStream& out) {
  if (p.leading_colon) push_sep(*p.leading_colon, out);
  for (size_t i = 0; i < p.segments.size(); ++i) {
    if (i > 0) {
      // `separators[i - 1]` stands between segments `i - 1` and `i`. A path with more segments
      // than its separators cover gets new ones: with three segments and one separator, the first
      // `::` is the written one and the second is made.
      if (i - 1 < p.separators.size())
        push_sep(p.separators[i - 1], out);
      else
        new_path_sep(out);
    }
    out.push_back(*p.segments[i].ident);
    to_tokens(p.segments[i].args, out);
  }
}

void to_tokens(const Visibility& v, TokenStream& out) { to_tokens(v.tokens, out); }
void to_tokens(const Type& t, TokenStream& out) { to_tokens(t.tokens, out); }

void to_tokens(const Pat& p, TokenStream& out) {
  visit(
      p,
      [&](const PatIdent& i) {
        attrs_to_tokens(i.attrs, out);
        if (i.by_ref) out.push_back(*i.by_ref);
        if (i.mutability) out.push_back(*i.mutability);
        out.push_back(*i.ident);
        to_tokens(i.subpat, out);
      },
      [&](const PatWild& w) {
        attrs_to_tokens(w.attrs, out);
        out.push_back(*w.underscore);
      },
      [&](const PatOther& o) {
        attrs_to_tokens(o.attrs, out);
        to_tokens(o.tokens, out);
      });
}

void to_tokens(const Lifetime& l, TokenStream& out) {
  out.push_back(*l.apostrophe);
  out.push_back(*l.ident);
}

namespace {

// A parameter as written, or in header form: no default, and no `:` that
// has no bounds after it.
void param_to_tokens(const GenericParam& p, bool header, TokenStream& out) {
  if (const LifetimeParam* l = p.lifetime) {
    attrs_to_tokens(l->attrs, out);
    to_tokens(l->lifetime, out);
    // As written, `'a:` keeps its lone colon; in header form the colon goes along with the missing
    // bounds.
    if (!header || !l->bounds.tokens.empty()) bounds_to_tokens(l->colon, l->bounds, out);
  } else if (const TypeParam* t = p.type) {
    attrs_to_tokens(t->attrs, out);
    out.push_back(*t->ident);
    if (!header || !t->bounds.tokens.empty()) bounds_to_tokens(t->colon, t->bounds, out);
    // Header form stops before the default, since an impl header may not carry one: `T: Clone =
    // u8` becomes `T: Clone`.
    if (header) return;
    if (t->eq) out.push_back(*t->eq);
    if (t->default_type) to_tokens(*t->default_type, out);
  } else {
    // A parameter that is neither a lifetime nor a type must have `konst` set, as it is followed
    // unchecked.
    const ConstParam& c = *p.konst;
    attrs_to_tokens(c.attrs, out);
    out.push_back(*c.const_token);
    out.push_back(*c.ident);
    out.push_back(*c.colon);
    to_tokens(c.ty, out);
    if (header) return;
    if (c.eq) out.push_back(*c.eq);
    to_tokens(c.default_value, out);
  }
}

}  // namespace

void to_tokens(const GenericParam& p, TokenStream& out) { param_to_tokens(p, false, out); }

void to_tokens(const Receiver& r, TokenStream& out) {
  attrs_to_tokens(r.attrs, out);
  if (r.reference) out.push_back(*r.reference);
  if (r.lifetime) to_tokens(*r.lifetime, out);
  if (r.mutability) out.push_back(*r.mutability);
  out.push_back(*r.self_token);
  if (r.colon) out.push_back(*r.colon);
  if (r.ty) to_tokens(*r.ty, out);
}

void to_tokens(const PatType& p, TokenStream& out) {
  attrs_to_tokens(p.attrs, out);
  to_tokens(p.pat, out);
  out.push_back(*p.colon);
  to_tokens(p.ty, out);
}

void to_tokens(const FnArg& a, TokenStream& out) {
  visit(a, [&](const auto& arg) { to_tokens(arg, out); });
}

void to_tokens(const Variadic& v, TokenStream& out) {
  attrs_to_tokens(v.attrs, out);
  if (v.pat) to_tokens(*v.pat, out);
  if (v.colon) out.push_back(*v.colon);
  to_tokens(v.dots, out);
  // The comma after `...` is kept here because `Signature` pairs its own commas with `inputs`,
  // which leaves out the variadic.
  if (v.comma) out.push_back(*v.comma);
}

void to_tokens(const Abi& a, TokenStream& out) {
  out.push_back(*a.extern_token);
  if (a.name) out.push_back(*a.name);
}

void to_tokens(const ReturnType& r, TokenStream& out) {
  out.push_back(*r.arrow_dash);
  out.push_back(*r.arrow_gt);
  to_tokens(r.ty, out);
}

void to_tokens(const WhereClause& w, TokenStream& out) {
  out.push_back(*w.where_token);
  to_tokens(w.predicates, out);
}

void params_to_tokens(const Generics& g, TokenStream& out) {
  // An explicit `<>` is printed back, as `lt` is set even though there are no parameters;
  // `header_generics` drops it.
  if (!g.lt && g.params.empty()) return;
  out.push_back(lt_of(g));
  for (size_t i = 0; i < g.params.size(); ++i) {
    to_tokens(g.params[i], out);
    // `commas[i]` follows parameter `i`, so a written trailing comma survives. With three
    // parameters and one comma, the first is followed by the written comma, the second by a new
    // one and the last by none.
    if (i < g.commas.size())
      out.push_back(*g.commas[i]);
    else if (i + 1 < g.params.size())
      out.push_back(Punct(',', Spacing::Alone, Span::call_site()));
  }
  // A written `>` keeps its spacing here, where `gt_of` would force it to Alone.
  if (g.gt)
    out.push_back(*g.gt);
  else
    out.push_back(gt_of(g));
}

void to_tokens(const Signature& s, TokenStream& out) {
  if (s.constness) out.push_back(*s.constness);
  if (s.asyncness) out.push_back(*s.asyncness);
  if (s.unsafety) out.push_back(*s.unsafety);
  if (s.abi) to_tokens(*s.abi, out);
  out.push_back(*s.fn_token);
  out.push_back(*s.ident);
  params_to_tokens(s.generics, out);
  TokenStream args;
  for (size_t i = 0; i < s.inputs.size(); ++i) {
    to_tokens(s.inputs[i], args);
    // Unlike the commas of generics, an entry here may be null, and then counts as missing.
    if (i < s.input_commas.size() && s.input_commas[i]) {
      args.push_back(*s.input_commas[i]);
    } else if (i + 1 < s.inputs.size() || s.variadic) {
      args.push_back(Punct(',', Spacing::Alone, Span::call_site()));
    }
  }
  if (s.variadic) to_tokens(*s.variadic, args);
  group_to_tokens(*s.paren, std::move(args), out);
  if (s.output) to_tokens(*s.output, out);
  where_clause(s.generics, out);
}

// The brace group goes out whole, without a look inside, so a body changes only when `brace`
// itself is replaced.
void to_tokens(const Block& b, TokenStream& out) { out.push_back(*b.brace); }

void to_tokens(const ItemFn& f, TokenStream& out) {
  outer_attrs_to_tokens(f.attrs, out);
  to_tokens(f.vis, out);
  to_tokens(f.sig, out);
  to_tokens(f.block, out);
}

void to_tokens(const ImplItem& i, TokenStream& out) {
  visit(
      i,
      [&](const ImplItemFn& f) {
        outer_attrs_to_tokens(f.attrs, out);
        to_tokens(f.vis, out);
        if (f.defaultness) out.push_back(*f.defaultness);
        to_tokens(f.sig, out);
        to_tokens(f.block, out);
      },
      [&](const ImplItemOther& o) {
        outer_attrs_to_tokens(o.attrs, out);
        to_tokens(o.rest, out);
      });
}

void header_to_tokens(const ItemImpl& im, TokenStream& out) {
  outer_attrs_to_tokens(im.attrs, out);
  if (im.defaultness) out.push_back(*im.defaultness);
  if (im.unsafety) out.push_back(*im.unsafety);
  out.push_back(*im.impl_token);
  // The parameters go out as written, defaults and order included, not in the form
  // `header_generics` gives.
  params_to_tokens(im.generics, out);
  if (im.trait_) {
    if (im.trait_->bang) out.push_back(*im.trait_->bang);
    to_tokens(im.trait_->path, out);
    out.push_back(*im.trait_->for_token);
  }
  to_tokens(im.self_ty, out);
  where_clause(im.generics, out);
}

void to_tokens(const ItemImpl& im, TokenStream& out) {
  header_to_tokens(im, out);
  TokenStream body;
  // Inner attributes must come before the items, as Rust accepts them only at the start of a body.
  attrs_to_tokens(im.inner_attrs, body);
  for (const ImplItem& i : im.items) to_tokens(i, body);
  group_to_tokens(*im.brace, std::move(body), out);
}

void header_to_tokens(const ItemMod& m, TokenStream& out) {
  outer_attrs_to_tokens(m.attrs, out);
  to_tokens(m.vis, out);
  if (m.unsafety) out.push_back(*m.unsafety);
  out.push_back(*m.mod_token);
  out.push_back(*m.ident);
}

void to_tokens(const ItemMod& m, TokenStream& out) {
  header_to_tokens(m, out);
  if (m.brace) {
    TokenStream body;
    attrs_to_tokens(m.inner_attrs, body);
    for (const Item& i : m.items) to_tokens(i, body);
    group_to_tokens(*m.brace, std::move(body), out);
  } else if (m.semi) {
    out.push_back(*m.semi);
  }
}

// On the path by which modules nest: written out rather than through
// `visit`, whose frames would be paid at every level.
void to_tokens(const Item& i, TokenStream& out) {
  if (i.fn) return to_tokens(*i.fn, out);
  if (i.impl) return to_tokens(*i.impl, out);
  if (i.mod) return to_tokens(*i.mod, out);
  // Reached only when the other three are null, so `other` must be set.
  outer_attrs_to_tokens(i.other->attrs, out);
  to_tokens(i.other->rest, out);
}

void to_tokens(const File& f, TokenStream& out) {
  attrs_to_tokens(f.attrs, out);
  for (const Item& i : f.items) to_tokens(i, out);
}

// `<T: Clone = u8, 'a, const N: usize = 3,>` becomes `<'a, T: Clone, const N: usize>`. The commas
// are all new, since the written ones belong to the written order.
void header_generics(const Generics& g, TokenStream& out) {
  if (g.params.empty()) return;
  out.push_back(lt_of(g));
  size_t n = 0;
  in_header_order(g, [&](const GenericParam& p) {
    if (n++ > 0) out.push_back(Punct(',', Spacing::Alone, Span::call_site()));
    param_to_tokens(p, true, out);
  });
  out.push_back(gt_of(g));
}

namespace {

void argument_list(const Generics& g, bool lifetimes, TokenStream& out) {
  out.push_back(lt_of(g));
  // Counts the parameters printed, not those visited, so a skipped lifetime leaves no stray comma:
  // `<'a, T, N>` without lifetimes gives `<T, N>`. Callers check first that something will be
  // printed, or the result would be `<>`.
  size_t n = 0;
  in_header_order(g, [&](const GenericParam& p) {
    if (p.lifetime && !lifetimes) return;
    if (n++ > 0) out.push_back(Punct(',', Spacing::Alone, Span::call_site()));
    if (p.lifetime)
      to_tokens(p.lifetime->lifetime, out);
    else
      out.push_back(p.name());
  });
  out.push_back(gt_of(g));
}

bool has_non_lifetime(const Generics& g) {
  for (const GenericParam& p : g.params)
    if (!p.lifetime) return true;
  return false;
}

}  // namespace

void argument_generics(const Generics& g, TokenStream& out) {
  if (g.params.empty()) return;
  argument_list(g, true, out);
}

void where_clause(const Generics& g, TokenStream& out) {
  if (g.where_clause) to_tokens(*g.where_clause, out);
}

// Lifetimes are left to inference, because rustc refuses explicit ones on a function whose
// lifetimes are late bound. Generics with lifetimes alone print nothing, not even the `::`.
void turbofish_without_lifetimes(const Generics& g, TokenStream& out) {
  if (!has_non_lifetime(g)) return;
  new_path_sep(out);
  argument_list(g, false, out);
}

}  // namespace tfwrap::syntax
