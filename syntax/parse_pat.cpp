// Grammar of patterns. The rewriters tell apart identifier and wildcard
// patterns; every other kind is validated and kept as its tokens.
//
// Patterns nest: the dispatcher, parse_pat_kind, stays small and hands each
// form to a rule of its own (out of line), so that one level of nesting
// costs only the frames of the forms it passes through.
#include "syntax/parse_cursor.h"

namespace tfwrap::syntax::detail {

namespace {

bool peek_range_op(const Cursor& c) { return is_op(c, "..=") || is_op(c, "...") || is_op(c, ".."); }

// Can a range pattern's upper end start here?
bool peek_range_end(const Parser& p) {
  const Cursor& c = p.c;
  if (c.literal()) return true;
  if (is_punct(c, '-') && c.next().literal()) return true;
  if (is_punct(c, '<')) return true;
  return p.peek_path_start();
}

// `(…)`: the unit pattern, a parenthesised pattern, or a tuple.
[[gnu::noinline]] Result<void> parse_pat_paren(Parser& p, PatKind* out_kind) {
  PatKind kind = PatKind::Tuple;
  TFWRAP_TRY_VOID(p.in_group(Delimiter::Parenthesis, [&](const Group&) -> Result<void> {
    if (p.c.eof()) return {};
    TFWRAP_TRY_VOID(p.parse_pat_top());
    if (p.c.eof()) kind = PatKind::Paren;
    while (!p.c.eof()) {
      TFWRAP_TRY_VOID(p.expect_comma());
      if (p.c.eof()) break;
      TFWRAP_TRY_VOID(p.parse_pat_top());
    }
    return {};
  }));
  return p.succeed(out_kind, kind);
}

// `[…]`, and the elements of a tuple struct pattern.
[[gnu::noinline]] Result<void> parse_pat_list(Parser& p, Delimiter d, PatKind* out_kind,
                                              PatKind kind) {
  TFWRAP_TRY_VOID(p.in_group(
      d, [&](const Group&) { return p.comma_separated([&] { return p.parse_pat_top(); }); }));
  return p.succeed(out_kind, kind);
}

// `&p`, `&mut p`, `&&p`: a chain of `&` needs no recursion; it still counts
// towards the limit.
[[gnu::noinline]] Result<void> parse_pat_reference(Parser& p, PatKind* out_kind) {
  int refs = 0;
  while (p.eat_punct('&')) {
    p.eat_kw(Kw::Mut);
    if (p.depth + ++refs > kMaxNestingDepth) return p.too_deep();
  }
  p.depth += refs;
  Result<void> r = p.parse_pat_kind();
  p.depth -= refs;
  TFWRAP_TRY_VOID(std::move(r));
  return p.succeed(out_kind, PatKind::Reference);
}

// At a range operator before any lower end: `..` alone is the rest pattern;
// `..=X` a range to X.
[[gnu::noinline]] Result<void> parse_pat_range_to(Parser& p, PatKind* out_kind) {
  if (!p.eat_op("..=") && !p.eat_op("...")) {
    p.eat_op("..");
    return p.succeed(out_kind, PatKind::Rest);
  }
  if (!peek_range_end(p)) return p.err("expected pattern");
  TFWRAP_TRY_VOID(p.parse_pat_kind());
  return p.succeed(out_kind, PatKind::Range);
}

// After a literal or a path: a range from it, when a range operator follows.
[[gnu::noinline]] Result<void> parse_pat_range_from(Parser& p, PatKind* out_kind, PatKind kind) {
  if (!peek_range_op(p.c)) return p.succeed(out_kind, kind);
  bool half_open = !p.eat_op("..=") && !p.eat_op("...");
  if (half_open) p.eat_op("..");
  if (peek_range_end(p)) {
    TFWRAP_TRY_VOID(p.parse_pat_kind());
  } else if (!half_open) {
    return p.err("expected pattern");
  }
  return p.succeed(out_kind, PatKind::Range);
}

// `-1`, `'a'`, `true`: the literal, then perhaps a range from it.
[[gnu::noinline]] Result<void> parse_pat_literal(Parser& p, PatKind* out_kind) {
  if (p.eat_punct('-')) {
    if (!p.eat_literal()) return p.err("expected literal");
  } else if (!p.eat_literal()) {
    p.eat_ident_any();  // `true` or `false`
  }
  return parse_pat_range_from(p, out_kind, PatKind::Literal);
}

bool peek_pat_literal(const Parser& p) {
  return p.peek_punct('-') || p.c.literal() || p.peek_kw(Kw::True) || p.peek_kw(Kw::False);
}

// `ref mut x @ sub`, and `x @ sub` after its identifier.
[[gnu::noinline]] Result<void> parse_pat_binding(Parser& p, PatKind* out_kind) {
  p.eat_kw(Kw::Ref);
  p.eat_kw(Kw::Mut);
  TFWRAP_TRY_VOID(p.expect_ident());
  if (p.eat_punct('@')) TFWRAP_TRY_VOID(p.parse_pat_kind());
  return p.succeed(out_kind, PatKind::Other);
}

// `<T as Trait>::CONST`
[[gnu::noinline]] Result<void> parse_pat_qself(Parser& p, PatKind* out_kind) {
  TFWRAP_TRY_VOID(p.parse_qself_path(PathStyle::Expr));
  return parse_pat_range_from(p, out_kind, PatKind::Path);
}

// One field of a struct pattern: `..`, `0: p`, `name: p`, `ref mut name`.
Result<void> parse_pat_field(Parser& p) {
  TFWRAP_TRY_VOID(p.parse_outer_attrs());
  if (p.eat_op("..")) return {};
  if (p.eat_literal()) {  // `0: x`
    TFWRAP_TRY_VOID(p.expect_punct(':'));
    return p.parse_pat_top();
  }
  bool shorthand = p.peek_kw(Kw::Ref) || p.peek_kw(Kw::Mut) || p.peek_kw(Kw::Box);
  p.eat_kw(Kw::Box);
  p.eat_kw(Kw::Ref);
  p.eat_kw(Kw::Mut);
  TFWRAP_TRY_VOID(p.expect_ident());
  if (!shorthand && p.peek_colon()) {
    p.eat_punct(':');
    return p.parse_pat_top();
  }
  return {};
}

[[gnu::noinline]] Result<void> parse_pat_struct(Parser& p, PatKind* out_kind) {
  TFWRAP_TRY_VOID(p.in_group(Delimiter::Brace, [&](const Group&) {
    return p.comma_separated([&] { return parse_pat_field(p); });
  }));
  return p.succeed(out_kind, PatKind::Struct);
}

// A path, then what it starts: a tuple struct, a struct, a macro, a binding
// (a lone identifier, which the caller tells apart at the top), or a range.
[[gnu::noinline]] Result<void> parse_pat_path(Parser& p, PatKind* out_kind) {
  Cursor start = p.c;
  TFWRAP_TRY_VOID(p.parse_path(nullptr, PathStyle::Expr));
  if (p.c.group(Delimiter::Parenthesis))
    return parse_pat_list(p, Delimiter::Parenthesis, out_kind, PatKind::TupleStruct);
  if (p.c.group(Delimiter::Brace)) return parse_pat_struct(p, out_kind);
  if (p.peek_punct('!') && !p.peek_op("!=")) {
    if (const TokenTree* tt = p.c.next().token(); tt && tt->group()) {
      p.c = p.c.next().next();
      return p.succeed(out_kind, PatKind::Macro);
    }
  }
  // A lone identifier: the path ended one token after its start.
  if (start.ident() && start.next().pos == p.c.pos && !peek_range_op(p.c)) {
    if (p.eat_punct('@')) TFWRAP_TRY_VOID(p.parse_pat_kind());
    return p.succeed(out_kind, PatKind::Other);
  }
  return parse_pat_range_from(p, out_kind, PatKind::Path);
}

// `_`, `box p`, `const {…}`.
Result<void> parse_pat_keyword(Parser& p, PatKind* out_kind) {
  if (p.eat_kw(Kw::Underscore))
    return p.succeed(out_kind, PatKind::Other);  // wildcard below the top
  p.eat_kw(Kw::Box);
  TFWRAP_TRY_VOID(p.parse_pat_kind());
  return p.succeed(out_kind, PatKind::Other);
}

bool eat_const_block(Parser& p) {
  if (!p.peek_kw(Kw::Const) || !p.c.next().group(Delimiter::Brace)) return false;
  p.c = p.c.next().next();
  return true;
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
  if (c.none_group()) {
    c = c.next_tree();
    return succeed(out_kind, PatKind::Group);
  }
  if (c.group(Delimiter::Parenthesis)) return parse_pat_paren(*this, out_kind);
  if (c.group(Delimiter::Bracket))
    return parse_pat_list(*this, Delimiter::Bracket, out_kind, PatKind::Slice);
  if (peek_punct('&')) return parse_pat_reference(*this, out_kind);
  if (peek_range_op(c)) return parse_pat_range_to(*this, out_kind);
  if (peek_pat_literal(*this)) return parse_pat_literal(*this, out_kind);
  if (peek_kw(Kw::Underscore) || peek_kw(Kw::Box)) return parse_pat_keyword(*this, out_kind);
  if (eat_const_block(*this)) return succeed(out_kind, PatKind::Other);
  if (peek_kw(Kw::Ref) || peek_kw(Kw::Mut)) return parse_pat_binding(*this, out_kind);
  if (peek_punct('<')) return parse_pat_qself(*this, out_kind);
  if (peek_path_start()) return parse_pat_path(*this, out_kind);
  return err("expected pattern");
}

Result<Pat> Parser::parse_pat() {
  Pat pat;
  Cursor start = c;
  // Identifier and wildcard patterns get their parts; others keep their tokens.
  if (const Ident* i = c.ident()) {
    if (is_kw(c, Kw::Underscore)) {
      PatWild w;
      w.underscore = i;
      c = c.next();
      pat.wild = arena->make(w);
      return pat;
    }
    Cursor probe = c;
    PatIdent pi;
    pi.by_ref = eat_kw(Kw::Ref);
    pi.mutability = eat_kw(Kw::Mut);
    const Ident* name = c.ident();
    Cursor after = c.next();
    bool binding = name && !is_keyword(name->text()) && !is_op(after, "::") &&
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
