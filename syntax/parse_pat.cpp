// Grammar of patterns. The rewriters tell apart identifier and wildcard
// patterns; every other kind is validated and kept as its tokens.
#include "syntax/parse_cursor.h"

namespace tfwrap::syntax::detail {

namespace {

bool peek_range_op(const Cursor& c) { return is_op(c, "..=") || is_op(c, "...") || is_op(c, ".."); }

// Can a range pattern's upper end start here?
bool peek_range_end(const Parser& p) {
  const Cursor& c = p.c;
  if (c.literal()) return true;
  Cursor rest;
  if (is_punct(c, '-', &rest) && rest.literal()) return true;
  if (is_punct(c, '<')) return true;
  return p.peek_path_start();
}

}  // namespace

Result<PatKind> Parser::parse_pat_top() {
  eat_punct('|');
  TFWRAP_TRY(first, parse_pat_kind());
  bool alt = false;
  while (peek_punct('|') && !peek_op("||")) {
    eat_punct('|');
    TFWRAP_TRY(k, parse_pat_kind());
    (void)k;
    alt = true;
  }
  return alt ? PatKind::Or : first;
}

Result<PatKind> Parser::parse_pat_kind() {
  DepthGuard guard(depth);
  if (depth > kMaxNestingDepth) return too_deep();
  Cursor inside, rest;
  if (c.none_group(&inside, &rest)) {
    c = rest;
    return PatKind::Group;
  }
  if (c.group(Delimiter::Parenthesis, &inside, &rest)) {
    c = inside;
    if (c.eof()) {
      c = rest;
      return PatKind::Tuple;
    }
    TFWRAP_TRY(first, parse_pat_top());
    (void)first;
    if (c.eof()) {
      c = rest;
      return PatKind::Paren;
    }
    while (!c.eof()) {
      TFWRAP_TRY(comma, expect_punct(','));
      (void)comma;
      if (c.eof()) break;
      TFWRAP_TRY(k, parse_pat_top());
      (void)k;
    }
    c = rest;
    return PatKind::Tuple;
  }
  if (c.group(Delimiter::Bracket, &inside, &rest)) {
    c = inside;
    while (!c.eof()) {
      TFWRAP_TRY(k, parse_pat_top());
      (void)k;
      if (c.eof()) break;
      TFWRAP_TRY(comma, expect_punct(','));
      (void)comma;
    }
    c = rest;
    return PatKind::Slice;
  }
  if (peek_punct('&')) {
    eat_punct('&');
    eat_kw("mut");
    TFWRAP_TRY(k, parse_pat_kind());
    (void)k;
    return PatKind::Reference;
  }
  if (peek_range_op(c)) {
    // `..` alone is the rest pattern; `..=X` a range to X.
    if (is_op(c, "..=") || is_op(c, "...")) {
      eat_punct('.'), eat_punct('.');
      if (!eat_punct('=')) eat_punct('.');
      if (!peek_range_end(*this)) return err("expected pattern");
      TFWRAP_TRY(end, parse_pat_kind());
      (void)end;
      return PatKind::Range;
    }
    eat_punct('.'), eat_punct('.');
    return PatKind::Rest;
  }
  bool literal = false;
  if (eat_punct('-')) {
    if (!c.literal(&rest)) return err("expected literal");
    c = rest;
    literal = true;
  } else if (c.literal(&rest)) {
    c = rest;
    literal = true;
  } else if (peek_kw("true") || peek_kw("false")) {
    c.ident(&rest);
    c = rest;
    literal = true;
  }
  PatKind kind = PatKind::Literal;
  if (!literal) {
    if (peek_kw("_")) {
      eat_kw("_");
      return PatKind::Other;  // wildcard below the top
    }
    if (peek_kw("box")) {
      eat_kw("box");
      TFWRAP_TRY(k, parse_pat_kind());
      (void)k;
      return PatKind::Other;
    }
    if (peek_kw("const") && c.group(Delimiter::Brace) == nullptr) {
      Cursor after;
      is_kw(c, "const", &after);
      if (after.group(Delimiter::Brace, nullptr, &rest)) {
        c = rest;
        return PatKind::Other;
      }
    }
    if (peek_kw("ref") || peek_kw("mut")) {
      eat_kw("ref");
      eat_kw("mut");
      TFWRAP_TRY(name, parse_ident());
      (void)name;
      if (eat_punct('@')) {
        TFWRAP_TRY(sub, parse_pat_kind());
        (void)sub;
      }
      return PatKind::Other;
    }
    if (peek_punct('<')) {
      // `<T as Trait>::CONST`
      eat_punct('<');
      TFWRAP_TRY(self_ty, parse_type_kind(Plus::Allow));
      (void)self_ty;
      if (eat_kw("as")) {
        TFWRAP_TRY(ok, parse_path(nullptr, PathStyle::Type));
        (void)ok;
      }
      TFWRAP_TRY(gt, expect_punct('>'));
      (void)gt;
      TFWRAP_TRY(sep, parse_path_sep());
      (void)sep;
      TFWRAP_TRY(ok, parse_path_segments(nullptr, PathStyle::Expr));
      (void)ok;
      kind = PatKind::Path;
    } else if (peek_path_start()) {
      Cursor start = c;
      TFWRAP_TRY(ok, parse_path(nullptr, PathStyle::Expr));
      (void)ok;
      kind = PatKind::Path;
      if (c.group(Delimiter::Parenthesis, &inside, &rest)) {
        c = inside;
        while (!c.eof()) {
          TFWRAP_TRY(k, parse_pat_top());
          (void)k;
          if (c.eof()) break;
          TFWRAP_TRY(comma, expect_punct(','));
          (void)comma;
        }
        c = rest;
        return PatKind::TupleStruct;
      }
      if (c.group(Delimiter::Brace, &inside, &rest)) {
        c = inside;
        while (!c.eof()) {
          std::vector<Attribute> attrs;
          TFWRAP_TRY(a, parse_outer_attrs(attrs));
          (void)a;
          if (is_op(c, "..")) {
            eat_punct('.'), eat_punct('.');
          } else if (c.literal(&rest)) {
            c = rest;  // `0: x`
            TFWRAP_TRY(colon, expect_punct(':'));
            (void)colon;
            TFWRAP_TRY(k, parse_pat_top());
            (void)k;
          } else {
            bool shorthand = peek_kw("ref") || peek_kw("mut") || peek_kw("box");
            eat_kw("box");
            eat_kw("ref");
            eat_kw("mut");
            TFWRAP_TRY(field, parse_ident());
            (void)field;
            if (!shorthand && peek_colon()) {
              eat_punct(':');
              TFWRAP_TRY(k, parse_pat_top());
              (void)k;
            }
          }
          if (c.eof()) break;
          TFWRAP_TRY(comma, expect_punct(','));
          (void)comma;
        }
        c = rest;
        return PatKind::Struct;
      }
      if (peek_punct('!') && !peek_op("!=")) {
        Cursor after;
        is_punct(c, '!', &after);
        if (const TokenTree* tt = after.token(&rest); tt && tt->group()) {
          c = rest;
          return PatKind::Macro;
        }
      }
      // A lone identifier binds; the caller tells it apart at the top.
      Cursor one;
      start.ident(&one);
      if (one.pos == c.pos && !peek_range_op(c)) {
        if (eat_punct('@')) {
          TFWRAP_TRY(sub, parse_pat_kind());
          (void)sub;
        }
        return PatKind::Other;
      }
    } else {
      return err("expected pattern");
    }
  }
  if (peek_range_op(c)) {
    bool half_open = !is_op(c, "..=") && !is_op(c, "...");
    eat_punct('.'), eat_punct('.');
    if (!half_open && !eat_punct('=')) eat_punct('.');
    if (peek_range_end(*this)) {
      TFWRAP_TRY(end, parse_pat_kind());
      (void)end;
    } else if (!half_open) {
      return err("expected pattern");
    }
    return PatKind::Range;
  }
  return kind;
}

Result<Pat> Parser::parse_pat() {
  Pat pat;
  Cursor start = c;
  Cursor rest;
  // Identifier and wildcard patterns get their parts; others keep their tokens.
  if (const Ident* i = c.ident(&rest)) {
    if (i->text == "_") {
      PatWild w;
      w.underscore = *i;
      c = rest;
      pat.v = std::move(w);
      return pat;
    }
    Cursor probe = c;
    PatIdent pi;
    if (auto r = eat_kw("ref")) pi.by_ref = *r;
    if (auto m = eat_kw("mut")) pi.mutability = *m;
    Cursor after;
    const Ident* name = c.ident(&after);
    bool binding = name && !is_keyword(name->text) && !is_op(after, "::") &&
                   !after.group(Delimiter::Parenthesis) && !after.group(Delimiter::Brace) &&
                   !peek_range_op(after) && !(is_punct(after, '!') && !is_op(after, "!="));
    if (binding || ((pi.by_ref || pi.mutability) && name)) {
      TFWRAP_TRY(id, parse_ident());
      pi.ident = std::move(id);
      if (peek_punct('@')) {
        Cursor sub_start = c;
        eat_punct('@');
        TFWRAP_TRY(sub, parse_pat_kind());
        (void)sub;
        pi.subpat = since(sub_start);
      }
      pat.v = std::move(pi);
      return pat;
    }
    c = probe;
  }
  TFWRAP_TRY(kind, parse_pat_kind());
  PatOther o;
  o.kind = kind;
  o.tokens = since(start);
  pat.v = std::move(o);
  return pat;
}

}  // namespace tfwrap::syntax::detail
