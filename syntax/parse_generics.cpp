// Grammar of generic parameter lists (lifetime, type and const parameters
// with attributes, bounds and defaults) and where clauses.
#include "syntax/parse_cursor.h"

namespace tfwrap::syntax::detail {

Result<Generics> Parser::parse_generics() {
  Generics g;
  if (!peek_punct('<')) return g;
  g.lt = eat_punct('<');
  ListBuilder<GenericParam> params(*arena);
  ListBuilder<const Punct*> commas(*arena);
  auto finish = [&](const Punct* gt) {
    g.gt = gt;
    g.params = params.finish();
    g.commas = commas.finish();
    return g;
  };
  for (;;) {
    if (const Punct* gt = eat_punct('>')) return finish(gt);
    ListBuilder<Attribute> attrs(*arena);
    TFWRAP_TRY_VOID(parse_outer_attrs(attrs));
    if (is_lifetime(c)) {
      LifetimeParam p;
      p.attrs = attrs.finish();
      TFWRAP_TRY(l, expect_lifetime());
      p.lifetime = l;
      if (peek_colon()) {
        p.colon = eat_punct(':');
        Cursor start = c;
        TFWRAP_TRY_VOID(parse_lifetime_bounds());
        p.bounds.tokens = since(start);
      }
      params.push_back(GenericParam{arena->make(p), nullptr, nullptr});
    } else if (peek_kw("const")) {
      ConstParam p;
      p.attrs = attrs.finish();
      p.const_token = eat_kw("const");
      TFWRAP_TRY(name, expect_ident());
      p.ident = name;
      TFWRAP_TRY(colon, expect_punct(':'));
      p.colon = colon;
      TFWRAP_TRY(ty, parse_type(Plus::Disallow));
      p.ty = ty;
      if (peek_punct('=') && !peek_op("==")) {
        p.eq = eat_punct('=');
        Cursor start = c, rest;
        if (eat_punct('-')) {
          if (!c.literal(&rest)) return err("expected literal");
          c = rest;
        } else if (c.literal(&rest) || c.group(Delimiter::Brace, nullptr, &rest)) {
          c = rest;
        } else {
          TFWRAP_TRY_VOID(parse_path(nullptr, PathStyle::Expr));
        }
        p.default_value = since(start);
      }
      params.push_back(GenericParam{nullptr, nullptr, arena->make(p)});
    } else {
      TypeParam p;
      p.attrs = attrs.finish();
      TFWRAP_TRY(name, expect_ident());
      p.ident = name;
      if (peek_colon()) {
        p.colon = eat_punct(':');
        Cursor start = c;
        TFWRAP_TRY_VOID(parse_bounds_opt());
        p.bounds.tokens = since(start);
      }
      if (peek_punct('=') && !peek_op("==")) {
        p.eq = eat_punct('=');
        TFWRAP_TRY(ty, parse_type(Plus::Allow));
        p.default_type = ty;
      }
      params.push_back(GenericParam{nullptr, arena->make(p), nullptr});
    }
    if (const Punct* gt = eat_punct('>')) return finish(gt);
    const Punct* comma = eat_punct(',');
    if (!comma) return err(kExpectedCommaOrGt);
    commas.push_back(comma);
  }
}

Result<std::optional<WhereClause>> Parser::parse_where_clause() {
  if (!peek_kw("where")) return std::optional<WhereClause>();
  WhereClause w;
  w.where_token = eat_kw("where");
  Cursor start = c;
  for (;;) {
    if (c.eof() || c.group(Delimiter::Brace) || peek_punct(';') || peek_punct('=')) break;
    if (eat_lifetime()) {
      TFWRAP_TRY_VOID(expect_punct(':'));
      TFWRAP_TRY_VOID(parse_lifetime_bounds());
    } else {
      if (peek_kw("for")) {
        TFWRAP_TRY_VOID(parse_bound_lifetimes());
      }
      TFWRAP_TRY_VOID(parse_type_kind(Plus::Disallow));
      if (!peek_colon()) return Error("expected `:`", c.span());
      eat_punct(':');
      TFWRAP_TRY_VOID(parse_bounds_opt());
    }
    if (!eat_punct(',')) break;
  }
  w.predicates = since(start);
  return std::optional<WhereClause>(w);
}

}  // namespace tfwrap::syntax::detail
