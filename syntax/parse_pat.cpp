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

bool Parser::parse_pat_top(PatKind* out_kind) {
  skip_punct('|');
  PatKind first;
  TFWRAP_CHECK(parse_pat_kind(&first));
  bool alt = false;
  while (peek_punct('|') && !peek_op("||")) {
    skip_punct('|');
    TFWRAP_CHECK(parse_pat_kind());
    alt = true;
  }
  return done(out_kind, alt ? PatKind::Or : first);
}

bool Parser::parse_pat_kind(PatKind* out_kind) {
  DepthGuard guard(depth);
  if (depth > kMaxNestingDepth) return fail(too_deep());
  Cursor inside, rest;
  if (c.none_group(&inside, &rest)) {
    c = rest;
    return done(out_kind, PatKind::Group);
  }
  if (c.group(Delimiter::Parenthesis, &inside, &rest)) {
    c = inside;
    if (c.eof()) {
      c = rest;
      return done(out_kind, PatKind::Tuple);
    }
    TFWRAP_CHECK(parse_pat_top());
    if (c.eof()) {
      c = rest;
      return done(out_kind, PatKind::Paren);
    }
    while (!c.eof()) {
      TFWRAP_CHECK(want_punct(','));
      if (c.eof()) break;
      TFWRAP_CHECK(parse_pat_top());
    }
    c = rest;
    return done(out_kind, PatKind::Tuple);
  }
  if (c.group(Delimiter::Bracket, &inside, &rest)) {
    c = inside;
    TFWRAP_CHECK(comma_separated([&] { return parse_pat_top(); }));
    c = rest;
    return done(out_kind, PatKind::Slice);
  }
  if (peek_punct('&')) {
    // A chain of `&` needs no recursion; it still counts towards the limit.
    int refs = 0;
    while (skip_punct('&')) {
      skip_kw("mut");
      if (depth + ++refs > kMaxNestingDepth) return fail(too_deep());
    }
    depth += refs;
    bool ok = parse_pat_kind();
    depth -= refs;
    TFWRAP_CHECK(ok);
    return done(out_kind, PatKind::Reference);
  }
  if (peek_range_op(c)) {
    // `..` alone is the rest pattern; `..=X` a range to X.
    if (is_op(c, "..=") || is_op(c, "...")) {
      skip_punct('.'), skip_punct('.');
      if (!skip_punct('=')) skip_punct('.');
      if (!peek_range_end(*this)) return fail_at("expected pattern");
      TFWRAP_CHECK(parse_pat_kind());
      return done(out_kind, PatKind::Range);
    }
    skip_punct('.'), skip_punct('.');
    return done(out_kind, PatKind::Rest);
  }
  bool literal = false;
  if (skip_punct('-')) {
    if (!c.literal(&rest)) return fail_at("expected literal");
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
      skip_kw("_");
      return done(out_kind, PatKind::Other);  // wildcard below the top
    }
    if (peek_kw("box")) {
      skip_kw("box");
      TFWRAP_CHECK(parse_pat_kind());
      return done(out_kind, PatKind::Other);
    }
    if (peek_kw("const") && c.group(Delimiter::Brace) == nullptr) {
      Cursor after;
      is_kw(c, "const", &after);
      if (after.group(Delimiter::Brace, nullptr, &rest)) {
        c = rest;
        return done(out_kind, PatKind::Other);
      }
    }
    if (peek_kw("ref") || peek_kw("mut")) {
      skip_kw("ref");
      skip_kw("mut");
      TFWRAP_CHECK(want_ident());
      if (skip_punct('@')) {
        TFWRAP_CHECK(parse_pat_kind());
      }
      return done(out_kind, PatKind::Other);
    }
    if (peek_punct('<')) {
      // `<T as Trait>::CONST`
      skip_punct('<');
      TFWRAP_CHECK(parse_type_kind(Plus::Allow));
      if (skip_kw("as")) {
        TFWRAP_CHECK(parse_path(nullptr, PathStyle::Type));
      }
      TFWRAP_CHECK(want_punct('>'));
      TFWRAP_CHECK(want_path_sep());
      TFWRAP_CHECK(parse_path_segments(nullptr, PathStyle::Expr));
      kind = PatKind::Path;
    } else if (peek_path_start()) {
      Cursor start = c;
      TFWRAP_CHECK(parse_path(nullptr, PathStyle::Expr));
      kind = PatKind::Path;
      if (c.group(Delimiter::Parenthesis, &inside, &rest)) {
        c = inside;
        TFWRAP_CHECK(comma_separated([&] { return parse_pat_top(); }));
        c = rest;
        return done(out_kind, PatKind::TupleStruct);
      }
      if (c.group(Delimiter::Brace, &inside, &rest)) {
        c = inside;
        while (!c.eof()) {
          TFWRAP_CHECK(skip_outer_attrs());
          if (is_op(c, "..")) {
            skip_punct('.'), skip_punct('.');
          } else if (c.literal(&inside)) {  // `0: x`
            // `inside` is free once `c` has taken it; another cursor here
            // would widen every frame of a deeply nested pattern.
            c = inside;
            TFWRAP_CHECK(want_punct(':'));
            TFWRAP_CHECK(parse_pat_top());
          } else {
            bool shorthand = peek_kw("ref") || peek_kw("mut") || peek_kw("box");
            skip_kw("box");
            skip_kw("ref");
            skip_kw("mut");
            TFWRAP_CHECK(want_ident());
            if (!shorthand && peek_colon()) {
              skip_punct(':');
              TFWRAP_CHECK(parse_pat_top());
            }
          }
          if (c.eof()) break;
          TFWRAP_CHECK(want_punct(','));
        }
        c = rest;
        return done(out_kind, PatKind::Struct);
      }
      if (peek_punct('!') && !peek_op("!=")) {
        Cursor after;
        is_punct(c, '!', &after);
        if (const TokenTree* tt = after.token(&rest); tt && tt->group()) {
          c = rest;
          return done(out_kind, PatKind::Macro);
        }
      }
      // A lone identifier binds; the caller tells it apart at the top.
      Cursor one;
      start.ident(&one);
      if (one.pos == c.pos && !peek_range_op(c)) {
        if (skip_punct('@')) {
          TFWRAP_CHECK(parse_pat_kind());
        }
        return done(out_kind, PatKind::Other);
      }
    } else {
      return fail_at("expected pattern");
    }
  }
  if (peek_range_op(c)) {
    bool half_open = !is_op(c, "..=") && !is_op(c, "...");
    skip_punct('.'), skip_punct('.');
    if (!half_open && !skip_punct('=')) skip_punct('.');
    if (peek_range_end(*this)) {
      TFWRAP_CHECK(parse_pat_kind());
    } else if (!half_open) {
      return fail_at("expected pattern");
    }
    return done(out_kind, PatKind::Range);
  }
  return done(out_kind, kind);
}

Result<Pat> Parser::parse_pat() {
  Pat pat;
  Cursor start = c;
  Cursor rest;
  // Identifier and wildcard patterns get their parts; others keep their tokens.
  if (const Ident* i = c.ident(&rest)) {
    if (i->text == "_") {
      PatWild w;
      w.underscore = i;
      c = rest;
      pat.wild = arena->make(w);
      return pat;
    }
    Cursor probe = c;
    PatIdent pi;
    pi.by_ref = eat_kw("ref");
    pi.mutability = eat_kw("mut");
    Cursor after;
    const Ident* name = c.ident(&after);
    bool binding = name && !is_keyword(name->text) && !is_op(after, "::") &&
                   !after.group(Delimiter::Parenthesis) && !after.group(Delimiter::Brace) &&
                   !peek_range_op(after) && !(is_punct(after, '!') && !is_op(after, "!="));
    if (binding || ((pi.by_ref || pi.mutability) && name)) {
      TFWRAP_TRY(id, parse_ident());
      pi.ident = id;
      if (peek_punct('@')) {
        Cursor sub_start = c;
        eat_punct('@');
        TFWRAP_RULE(parse_pat_kind());
        pi.subpat = since(sub_start);
      }
      pat.ident = arena->make(pi);
      return pat;
    }
    c = probe;
  }
  PatKind kind;
  TFWRAP_RULE(parse_pat_kind(&kind));
  PatOther o;
  o.kind = kind;
  o.tokens = since(start);
  pat.other = arena->make(o);
  return pat;
}

}  // namespace tfwrap::syntax::detail
