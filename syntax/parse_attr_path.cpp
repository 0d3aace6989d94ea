// Grammar of attributes (outer and inner; path, list and name-value forms),
// paths with generic arguments, and visibility.
#include "syntax/parse_cursor.h"

namespace tfwrap::syntax::detail {

bool Parser::peek_outer_attr() const {
  Cursor rest;
  return is_punct(c, '#', &rest) && rest.group(Delimiter::Bracket);
}

bool Parser::peek_inner_attr() const {
  Cursor rest;
  return is_punct(c, '#', &rest) && is_punct(rest, '!', &rest) && rest.group(Delimiter::Bracket);
}

Result<Attribute> Parser::parse_attribute(AttrStyle style) {
  Attribute a;
  a.style = style;
  TFWRAP_TRY(pound, expect_punct('#'));
  a.pound = pound;
  if (style == AttrStyle::Inner) {
    TFWRAP_TRY(bang, expect_punct('!'));
    a.bang = bang;
  }
  Cursor inside, rest;
  const Group* g = c.group(Delimiter::Bracket, &inside, &rest);
  if (!g) return err("expected `[`");
  a.bracket = *g;
  Cursor outer = rest;
  c = inside;
  // `#[unsafe(no_mangle)]`: the path of an attribute may be any identifier.
  {
    TFWRAP_TRY(ok, parse_path(&a.path, PathStyle::Attr));
    (void)ok;
  }
  Cursor args_rest;
  if (c.eof()) {
    a.kind = MetaKind::Path;
  } else if (const TokenTree* tt = c.token(&args_rest); tt && tt->group()) {
    a.kind = MetaKind::List;
    a.list = *tt->group();
    c = args_rest;
  } else if (peek_punct('=') && !peek_op("=>") && !peek_op("==")) {
    a.kind = MetaKind::NameValue;
    a.eq = *eat_punct('=');
    Cursor start = c;
    if (c.eof()) return err("expected expression");
    Cursor end = c;
    end.pos = end.scope;
    a.value = collect(start, end);
    c = end;
  } else {
    return err("expected one of: `=`, `(`, `[`, `{`");
  }
  if (auto e = leftover(c)) return *e;
  c = outer;
  return a;
}

Result<bool> Parser::parse_outer_attrs(std::vector<Attribute>& out) {
  while (peek_outer_attr()) {
    TFWRAP_TRY(a, parse_attribute(AttrStyle::Outer));
    out.push_back(std::move(a));
  }
  return true;
}

Result<bool> Parser::parse_inner_attrs(std::vector<Attribute>& out) {
  while (peek_inner_attr()) {
    TFWRAP_TRY(a, parse_attribute(AttrStyle::Inner));
    out.push_back(std::move(a));
  }
  return true;
}

bool Parser::peek_path_start() const {
  if (is_op(c, "::")) return true;
  const Ident* i = c.ident();
  if (!i) return false;
  const std::string& t = i->text;
  return !is_keyword(t) || t == "self" || t == "Self" || t == "super" || t == "crate";
}

Result<bool> Parser::parse_path(Path* out, PathStyle style) {
  if (is_op(c, "::")) {
    TFWRAP_TRY(sep, parse_path_sep());
    if (out) out->leading_colon = sep;
  }
  return parse_path_segments(out, style);
}

Result<bool> Parser::parse_path_segments(Path* out, PathStyle style) {
  for (;;) {
    Cursor rest;
    const Ident* i = c.ident(&rest);
    if (!i) return err("expected identifier");
    const std::string& t = i->text;
    if (style != PathStyle::Attr && is_keyword(t) && t != "self" && t != "Self" && t != "super" &&
        t != "crate")
      return Error("expected identifier, found keyword `" + t + "`", i->span);
    PathSegment seg;
    if (out) seg.ident = *i;
    c = rest;
    Cursor args_start = c;
    Cursor after_sep;
    if (is_op(c, "::", &after_sep) && is_punct(after_sep, '<')) {
      c = after_sep;
      TFWRAP_TRY(ok, parse_angle_args());
      (void)ok;
      seg.args_kind = PathArgsKind::AngleBracketed;
    } else if (style == PathStyle::Type && is_punct(c, '<') && !is_op(c, "<=") &&
               !is_op(c, "<-")) {
      TFWRAP_TRY(ok, parse_angle_args());
      (void)ok;
      seg.args_kind = PathArgsKind::AngleBracketed;
    } else if (Cursor inside; style == PathStyle::Type &&
                              c.group(Delimiter::Parenthesis, &inside, &rest)) {
      // `Fn(A, B) -> C`
      c = inside;
      while (!c.eof()) {
        TFWRAP_TRY(k, parse_type_kind(Plus::Allow));
        (void)k;
        if (c.eof()) break;
        TFWRAP_TRY(comma, expect_punct(','));
        (void)comma;
      }
      c = rest;
      if (is_op(c, "->")) {
        eat_punct('-');
        eat_punct('>');
        TFWRAP_TRY(k, parse_type_kind(Plus::Disallow));
        (void)k;
      }
      seg.args_kind = PathArgsKind::Parenthesized;
    }
    if (out) {
      if (seg.args_kind != PathArgsKind::None) seg.args = since(args_start);
      out->segments.push_back(std::move(seg));
    }
    // `a::b`, but not `a::{…}` or `a::*` (use trees), which the caller handles.
    if (is_op(c, "::", &rest) && rest.ident() != nullptr) {
      TFWRAP_TRY(sep, parse_path_sep());
      if (out) out->separators.push_back(sep);
      continue;
    }
    return true;
  }
}

Result<Visibility> Parser::parse_visibility() {
  Visibility v;
  Cursor start = c;
  Cursor inside, rest;
  // A `$vis` fragment arrives as an invisible group; it is kept whole.
  if (c.none_group(&inside, &rest)) {
    Parser sub(inside);
    sub.depth = depth;
    if (sub.c.eof()) {
      c = rest;
      v.tokens = since(start);
      return v;
    }
    auto inner = sub.parse_visibility();
    if (inner.ok() && inner->kind != VisKind::Inherited && sub.c.eof()) {
      v.kind = inner->kind;
      c = rest;
      v.tokens = since(start);
      return v;
    }
  }
  if (!peek_kw("pub")) return v;
  eat_kw("pub");
  v.kind = VisKind::Public;
  if (c.group(Delimiter::Parenthesis, &inside, &rest)) {
    Cursor after;
    const Ident* i = inside.ident(&after);
    bool restricted = false;
    if (i && (i->text == "crate" || i->text == "self" || i->text == "super") && after.eof()) {
      restricted = true;
    } else if (i && i->text == "in") {
      Parser sub(after);
      sub.depth = depth;
      auto p = sub.parse_path(nullptr, PathStyle::Expr);
      if (!p.ok()) return std::move(p).error();
      if (auto e = leftover(sub.c)) return *e;
      restricted = true;
    }
    if (restricted) {
      c = rest;
      v.kind = VisKind::Restricted;
    }
  }
  v.tokens = since(start);
  return v;
}

}  // namespace tfwrap::syntax::detail
