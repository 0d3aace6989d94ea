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

Result<void> Parser::parse_pat_top(PatKind* out_kind) {
  eat_punct('|');
  PatKind first;
  TFWRAP_TRY_VOID(parse_pat_kind(&first));
  bool alt = false;
  while (peek_punct('|') && !peek_op("||")) {
    eat_punct('|');
    TFWRAP_TRY_VOID(parse_pat_kind());
    alt = true;
  }
  return succeed(out_kind, alt ? PatKind::Or : first);
}

Result<void> Parser::parse_pat_kind(PatKind* out_kind) {
  DepthGuard guard(depth);
  if (depth > kMaxNestingDepth) return too_deep();
  Cursor inside, rest;
  if (c.none_group(&inside, &rest)) {
    c = rest;
    return succeed(out_kind, PatKind::Group);
  }
  if (c.group(Delimiter::Parenthesis, &inside, &rest)) {
    c = inside;
    if (c.eof()) {
      c = rest;
      return succeed(out_kind, PatKind::Tuple);
    }
    TFWRAP_TRY_VOID(parse_pat_top());
    if (c.eof()) {
      c = rest;
      return succeed(out_kind, PatKind::Paren);
    }
    while (!c.eof()) {
      TFWRAP_TRY_VOID(expect_punct(','));
      if (c.eof()) break;
      TFWRAP_TRY_VOID(parse_pat_top());
    }
    c = rest;
    return succeed(out_kind, PatKind::Tuple);
  }
  if (c.group(Delimiter::Bracket, &inside, &rest)) {
    c = inside;
    TFWRAP_TRY_VOID(comma_separated([&] { return parse_pat_top(); }));
    c = rest;
    return succeed(out_kind, PatKind::Slice);
  }
  if (peek_punct('&')) {
    // A chain of `&` needs no recursion; it still counts towards the limit.
    int refs = 0;
    while (eat_punct('&')) {
      eat_kw("mut");
      if (depth + ++refs > kMaxNestingDepth) return too_deep();
    }
    depth += refs;
    Result<void> r = parse_pat_kind();
    depth -= refs;
    TFWRAP_TRY_VOID(std::move(r));
    return succeed(out_kind, PatKind::Reference);
  }
  if (peek_range_op(c)) {
    // `..` alone is the rest pattern; `..=X` a range to X.
    if (is_op(c, "..=") || is_op(c, "...")) {
      eat_punct('.'), eat_punct('.');
      if (!eat_punct('=')) eat_punct('.');
      if (!peek_range_end(*this)) return err("expected pattern");
      TFWRAP_TRY_VOID(parse_pat_kind());
      return succeed(out_kind, PatKind::Range);
    }
    eat_punct('.'), eat_punct('.');
    return succeed(out_kind, PatKind::Rest);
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
      return succeed(out_kind, PatKind::Other);  // wildcard below the top
    }
    if (peek_kw("box")) {
      eat_kw("box");
      TFWRAP_TRY_VOID(parse_pat_kind());
      return succeed(out_kind, PatKind::Other);
    }
    if (peek_kw("const") && c.group(Delimiter::Brace) == nullptr) {
      Cursor after;
      is_kw(c, "const", &after);
      if (after.group(Delimiter::Brace, nullptr, &rest)) {
        c = rest;
        return succeed(out_kind, PatKind::Other);
      }
    }
    if (peek_kw("ref") || peek_kw("mut")) {
      eat_kw("ref");
      eat_kw("mut");
      TFWRAP_TRY_VOID(expect_ident());
      if (eat_punct('@')) {
        TFWRAP_TRY_VOID(parse_pat_kind());
      }
      return succeed(out_kind, PatKind::Other);
    }
    if (peek_punct('<')) {
      // `<T as Trait>::CONST`
      eat_punct('<');
      TFWRAP_TRY_VOID(parse_type_kind(Plus::Allow));
      if (eat_kw("as")) {
        TFWRAP_TRY_VOID(parse_path(nullptr, PathStyle::Type));
      }
      TFWRAP_TRY_VOID(expect_punct('>'));
      TFWRAP_TRY_VOID(expect_path_sep());
      TFWRAP_TRY_VOID(parse_path_segments(nullptr, PathStyle::Expr));
      kind = PatKind::Path;
    } else if (peek_path_start()) {
      Cursor start = c;
      TFWRAP_TRY_VOID(parse_path(nullptr, PathStyle::Expr));
      kind = PatKind::Path;
      if (c.group(Delimiter::Parenthesis, &inside, &rest)) {
        c = inside;
        TFWRAP_TRY_VOID(comma_separated([&] { return parse_pat_top(); }));
        c = rest;
        return succeed(out_kind, PatKind::TupleStruct);
      }
      if (c.group(Delimiter::Brace, &inside, &rest)) {
        c = inside;
        while (!c.eof()) {
          TFWRAP_TRY_VOID(parse_outer_attrs());
          if (is_op(c, "..")) {
            eat_punct('.'), eat_punct('.');
          } else if (c.literal(&inside)) {  // `0: x`
            // `inside` is free once `c` has taken it; another cursor here
            // would widen every frame of a deeply nested pattern.
            c = inside;
            TFWRAP_TRY_VOID(expect_punct(':'));
            TFWRAP_TRY_VOID(parse_pat_top());
          } else {
            bool shorthand = peek_kw("ref") || peek_kw("mut") || peek_kw("box");
            eat_kw("box");
            eat_kw("ref");
            eat_kw("mut");
            TFWRAP_TRY_VOID(expect_ident());
            if (!shorthand && peek_colon()) {
              eat_punct(':');
              TFWRAP_TRY_VOID(parse_pat_top());
            }
          }
          if (c.eof()) break;
          TFWRAP_TRY_VOID(expect_punct(','));
        }
        c = rest;
        return succeed(out_kind, PatKind::Struct);
      }
      if (peek_punct('!') && !peek_op("!=")) {
        Cursor after;
        is_punct(c, '!', &after);
        if (const TokenTree* tt = after.token(&rest); tt && tt->group()) {
          c = rest;
          return succeed(out_kind, PatKind::Macro);
        }
      }
      // A lone identifier binds; the caller tells it apart at the top.
      Cursor one;
      start.ident(&one);
      if (one.pos == c.pos && !peek_range_op(c)) {
        if (eat_punct('@')) {
          TFWRAP_TRY_VOID(parse_pat_kind());
        }
        return succeed(out_kind, PatKind::Other);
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
      TFWRAP_TRY_VOID(parse_pat_kind());
    } else if (!half_open) {
      return err("expected pattern");
    }
    return succeed(out_kind, PatKind::Range);
  }
  return succeed(out_kind, kind);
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
      TFWRAP_TRY(id, expect_ident());
      pi.ident = id;
      if (peek_punct('@')) {
        Cursor sub_start = c;
        eat_punct('@');
        TFWRAP_TRY_VOID(parse_pat_kind());
        pi.subpat = since(sub_start);
      }
      pat.ident = arena->make(pi);
      return pat;
    }
    c = probe;
  }
  PatKind kind;
  TFWRAP_TRY_VOID(parse_pat_kind(&kind));
  PatOther o;
  o.kind = kind;
  o.tokens = since(start);
  pat.other = arena->make(o);
  return pat;
}

}  // namespace tfwrap::syntax::detail
