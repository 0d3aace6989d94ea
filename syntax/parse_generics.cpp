// Grammar of generic parameter lists (lifetime, type and const parameters
// with attributes, bounds and defaults) and where clauses.
#include "syntax/parse_cursor.h"

namespace tfwrap::syntax::detail {

namespace {

// Like its two siblings, returns a GenericParam with just one pointer set, in the order lifetime,
// type, const; that pointer tells the kind.
Result<GenericParam> parse_lifetime_param(Parser& p, List<Attribute> attrs) {
  LifetimeParam lp;
  lp.attrs = attrs;
  TFWRAP_TRY(l, p.expect_lifetime());
  lp.lifetime = l;
  if (p.peek_colon()) {
    lp.colon = p.eat_punct(':');
    // Taken after the colon, so the bounds of `'a: 'b + 'c` are the tokens `'b + 'c`.
    Cursor start = p.c;
    TFWRAP_TRY_VOID(p.parse_lifetime_bounds());
    lp.bounds.tokens = p.since(start);
  }
  return GenericParam{p.arena->make(lp), nullptr, nullptr};
}

// The default of a const parameter: a literal, `-` and a literal, a block, or a path.
Result<void> parse_const_default(Parser& p) {
  // After `-` only a literal will do, so `-N` fails. Without it the path comes last, and its error
  // is the one reported when no alternative fits.
  if (p.eat_punct('-')) {
    if (!p.eat_literal()) return p.err("expected literal");
  } else if (!p.eat_literal() && !p.eat_group(Delimiter::Brace)) {
    TFWRAP_TRY_VOID(p.parse_path(nullptr, PathStyle::Expr));
  }
  return {};
}

Result<GenericParam> parse_const_param(Parser& p, List<Attribute> attrs) {
  ConstParam cp;
  cp.attrs = attrs;
  cp.const_token = p.eat_kw(Kw::Const);
  TFWRAP_TRY(name, p.expect_ident());
  cp.ident = name;
  TFWRAP_TRY(colon, p.expect_punct(':'));
  cp.colon = colon;
  TFWRAP_TRY(ty, p.parse_type(Plus::Allow));
  cp.ty = ty;
  // For `const N: usize = 3`, `eq` is the `=` and the default is the token `3`.
  if (p.peek_punct('=') && !p.peek_op("==")) {
    cp.eq = p.eat_punct('=');
    Cursor start = p.c;
    TFWRAP_TRY_VOID(parse_const_default(p));
    cp.default_value = p.since(start);
  }
  return GenericParam{nullptr, nullptr, p.arena->make(cp)};
}

Result<GenericParam> parse_type_param(Parser& p, List<Attribute> attrs) {
  TypeParam tp;
  tp.attrs = attrs;
  TFWRAP_TRY(name, p.expect_ident());
  tp.ident = name;
  // Bounds come before the default: `T: A = B` gives the bounds `A` and the default type `B`.
  if (p.peek_colon()) {
    tp.colon = p.eat_punct(':');
    Cursor start = p.c;
    TFWRAP_TRY_VOID(p.parse_bounds_opt());
    tp.bounds.tokens = p.since(start);
  }
  if (p.peek_punct('=') && !p.peek_op("==")) {
    tp.eq = p.eat_punct('=');
    TFWRAP_TRY(ty, p.parse_type(Plus::Allow));
    tp.default_type = p.arena->make(ty);
  }
  return GenericParam{nullptr, p.arena->make(tp), nullptr};
}

// Attributes precede the kind of parameter, so they are read first and handed on. A type parameter
// is the fallback, and anything unexpected fails there with "expected identifier".
Result<GenericParam> parse_generic_param(Parser& p) {
  ListBuilder<Attribute> attrs(*p.arena);
  TFWRAP_TRY_VOID(p.parse_outer_attrs(attrs));
  if (is_lifetime(p.c)) return parse_lifetime_param(p, attrs.finish());
  if (p.peek_kw(Kw::Const)) return parse_const_param(p, attrs.finish());
  return parse_type_param(p, attrs.finish());
}

}  // namespace

// Without a `<` this succeeds with empty Generics and consumes nothing, so it can be called where
// generics are optional.
Result<Generics> Parser::parse_generics() {
  Generics g;
  if (!peek_punct('<')) return g;
  g.lt = eat_punct('<');
  ListBuilder<GenericParam> params(*arena);
  ListBuilder<const Punct*> commas(*arena);
  for (;;) {
    // This test accepts `<>` and a trailing comma; the one after the parameter ends a list without
    // one. `<A, B,>` gives two parameters and two commas, `<A, B>` two and one.
    if ((g.gt = eat_punct('>'))) break;
    TFWRAP_TRY(param, parse_generic_param(*this));
    params.push_back(param);
    if ((g.gt = eat_punct('>'))) break;
    const Punct* comma = eat_punct(',');
    if (!comma) return err(kExpectedCommaOrGt);
    commas.push_back(comma);
  }
  g.params = params.finish();
  g.commas = commas.finish();
  return g;
}

Result<const WhereClause*> Parser::parse_where_clause() {
  // Null is a success meaning no clause; a malformed clause is an error.
  if (!peek_kw(Kw::Where)) return static_cast<const WhereClause*>(nullptr);
  WhereClause w;
  w.where_token = eat_kw(Kw::Where);
  Cursor start = c;
  for (;;) {
    // These tokens end the clause, also straight after `where` or a trailing comma, and are left
    // for the caller.
    if (c.eof() || c.group(Delimiter::Brace) || peek_punct(';') || peek_punct('=')) break;
    if (eat_lifetime()) {
      TFWRAP_TRY_VOID(expect_punct(':'));
      TFWRAP_TRY_VOID(parse_lifetime_bounds());
    } else {
      if (peek_kw(Kw::For)) {
        TFWRAP_TRY_VOID(parse_bound_lifetimes());
      }
      TFWRAP_TRY_VOID(parse_type_kind(Plus::Allow));
      // A `::` does not count as the colon. The error is built directly, without the end-of-input
      // prefix, as for other punctuation.
      if (!peek_colon()) return Error("expected `:`", c.span());
      eat_punct(':');
      TFWRAP_TRY_VOID(parse_bounds_opt());
    }
    if (!eat_punct(',')) break;
  }
  // The predicates are kept as tokens, with any trailing comma but without `where`.
  w.predicates = since(start);
  return static_cast<const WhereClause*>(arena->make(w));
}

}  // namespace tfwrap::syntax::detail
