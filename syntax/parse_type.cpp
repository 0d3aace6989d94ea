// Grammar of types, generic arguments and bounds. Types are validated and
// kept as the tokens they span, so the recursive rules build no nodes and
// keep their frames small; one type ends where its grammar ends.
//
// The dispatchers (parse_type_kind, parse_bounds) hand each form to a rule
// of its own, out of line, so that one level of nesting costs only the
// frames of the forms it passes through.
#include "syntax/parse_cursor.h"

namespace tfwrap::syntax::detail {

namespace {

// rustc's words, where bounds follow `dyn A` or `impl A` that cannot take them.
constexpr const char* kAmbiguousPlus = "ambiguous `+` in a type";

bool starts_const_arg(const Cursor& c) {
  if (c.literal()) return true;
  if (is_kw(c, Kw::True) || is_kw(c, Kw::False)) return true;
  if (is_punct(c, '-') && c.next().literal()) return true;
  return c.group(Delimiter::Brace) != nullptr;
}

// A const generic argument: one token, or `-` and a literal.
bool eat_const_arg(Parser& p) {
  if (!starts_const_arg(p.c)) return false;
  if (p.eat_punct('-'))
    p.eat_literal();
  else
    p.c = p.c.next();
  return true;
}

// `()`, `(T)`, `(A, B)`, and `(Trait) + Send`.
[[gnu::noinline]] Result<void> parse_type_paren(Parser& p, Plus plus, TypeKind* out_kind) {
  TypeKind kind = TypeKind::Tuple;
  bool bounds_may_follow = false;
  TFWRAP_TRY_VOID(p.in_group(Delimiter::Parenthesis, [&](const Group&) -> Result<void> {
    if (p.c.eof()) return {};
    // Bounds may follow a parenthesized path or bare bound, not `(dyn A)` or
    // `(impl A)`, whose bounds ended at the parenthesis.
    const bool keyword_bounds = is_kw(p.c, Kw::Dyn) || is_kw(p.c, Kw::Impl);
    TypeKind first;
    TFWRAP_TRY_VOID(p.parse_type_kind(Plus::Allow, &first));
    if (p.c.eof()) {
      kind = TypeKind::Paren;
      bounds_may_follow =
          !keyword_bounds && (first == TypeKind::Path || first == TypeKind::TraitObject);
      return {};
    }
    TFWRAP_TRY_VOID(p.expect_comma());
    return p.comma_separated([&] { return p.parse_type_kind(Plus::Allow); });
  }));
  if (bounds_may_follow && plus == Plus::Allow && p.peek_punct('+')) {
    p.eat_punct('+');
    if (p.peek_bound_start()) TFWRAP_TRY_VOID(p.parse_bounds(Plus::Allow));
    return p.succeed(out_kind, TypeKind::TraitObject);
  }
  return p.succeed(out_kind, kind);
}

// `[T]` and `[T; N]`; the length is an expression, the rest of the brackets.
[[gnu::noinline]] Result<void> parse_type_bracket(Parser& p, TypeKind* out_kind) {
  TypeKind kind = TypeKind::Slice;
  TFWRAP_TRY_VOID(p.in_group(Delimiter::Bracket, [&](const Group&) -> Result<void> {
    TFWRAP_TRY_VOID(p.parse_type_kind(Plus::Allow));
    if (p.c.eof()) return {};
    TFWRAP_TRY_VOID(p.expect_punct(';'));
    if (p.c.eof()) return p.err("expected expression");
    kind = TypeKind::Array;
    return {};
  }));
  return p.succeed(out_kind, kind);
}

// `impl A + B` or `dyn A + B` where a type cannot take bounds (behind `&`
// or `*`, a function pointer's or `Fn`'s result), as rustc refuses it: from
// the keyword at `start` to the last bound.
Error ambiguous_plus(Parser& p, const Cursor& start) {
  Span end = p.c.span();
  p.eat_punct('+');
  if (p.peek_bound_start() && p.parse_bounds(Plus::Allow).ok()) {
    const Tokens written = p.since(start);
    const TokenTree& last = written[written.size() - 1];
    end = last.group() ? last.group()->span_close() : last.span();
  }
  return Error(kAmbiguousPlus, start.span(), end);
}

// `impl Bounds`, `dyn Bounds` (`start` at the keyword), and a bare
// `?Sized + …` object, as bounds are written: the bounds, of the kind given.
[[gnu::noinline]] Result<void> parse_type_bounds(Parser& p, Plus plus, TypeKind* out_kind,
                                                 TypeKind kind, const Cursor& start) {
  TFWRAP_TRY_VOID(p.parse_bounds(plus));
  if (plus == Plus::Disallow && !is_punct(start, '?') && p.peek_punct('+'))
    return ambiguous_plus(p, start);
  return p.succeed(out_kind, kind);
}

// `<T as Trait>::Assoc`
[[gnu::noinline]] Result<void> parse_type_qself(Parser& p, TypeKind* out_kind) {
  TFWRAP_TRY_VOID(p.parse_qself_path(PathStyle::Type));
  return p.succeed(out_kind, TypeKind::Path);
}

// After the path of a path type: a macro's arguments, or `+` bounds.
Result<void> parse_type_after_path(Parser& p, Plus plus, TypeKind* out_kind) {
  if (p.peek_punct('!') && !p.peek_op("!=")) {
    if (const TokenTree* tt = p.c.next().token(); tt && tt->group()) {
      p.c = p.c.next().next();
      return p.succeed(out_kind, TypeKind::Macro);
    }
  }
  if (plus == Plus::Allow && p.eat_punct('+')) {
    if (p.peek_bound_start()) TFWRAP_TRY_VOID(p.parse_bounds(Plus::Allow));
    return p.succeed(out_kind, TypeKind::TraitObject);
  }
  return p.succeed(out_kind, TypeKind::Path);
}

[[gnu::noinline]] Result<void> parse_type_path(Parser& p, Plus plus, TypeKind* out_kind,
                                               Path* path_out) {
  TFWRAP_TRY_VOID(p.parse_path(path_out, PathStyle::Type));
  return parse_type_after_path(p, plus, out_kind);
}

// A parameter of a function pointer type: `A`, `name: B`, `_: C`, or `...`.
Result<void> parse_bare_fn_arg(Parser& p) {
  TFWRAP_TRY_VOID(p.parse_outer_attrs());
  if (p.eat_op("...")) return {};
  const Ident* name = p.c.ident();
  Cursor after = p.c.next();
  if (name && (is_kw(p.c, Kw::Underscore) || !is_keyword(name->text())) && is_punct(after, ':') &&
      !is_op(after, "::")) {
    p.c = after;
    p.eat_punct(':');
  }
  return p.parse_type_kind(Plus::Allow);
}

// `for<'a> unsafe extern "C" fn(A, name: B, ...) -> R`, or `for<'a> Trait<'a> + Send`.
[[gnu::noinline]] Result<void> parse_type_fn_or_for(Parser& p, Plus plus, TypeKind* out_kind) {
  if (p.peek_kw(Kw::For)) {
    TFWRAP_TRY_VOID(p.parse_bound_lifetimes());
    if (!p.peek_kw(Kw::Fn) && !p.peek_kw(Kw::Unsafe) && !p.peek_kw(Kw::Extern)) {
      TFWRAP_TRY_VOID(p.parse_path(nullptr, PathStyle::Type));
      if (plus == Plus::Allow && p.eat_punct('+') && p.peek_bound_start())
        TFWRAP_TRY_VOID(p.parse_bounds(Plus::Allow));
      return p.succeed(out_kind, TypeKind::TraitObject);
    }
  }
  p.eat_kw(Kw::Unsafe);
  if (p.eat_kw(Kw::Extern)) {
    if (const Literal* l = p.c.literal(); l && l->is_string()) p.eat_literal();
  }
  TFWRAP_TRY_VOID(p.expect_kw(Kw::Fn));
  TFWRAP_TRY_VOID(p.in_group(Delimiter::Parenthesis, [&](const Group&) {
    return p.comma_separated([&] { return parse_bare_fn_arg(p); });
  }));
  if (p.eat_op("->")) TFWRAP_TRY_VOID(p.parse_type_kind(Plus::Disallow));
  return p.succeed(out_kind, TypeKind::BareFn);
}

}  // namespace

bool Parser::peek_type_start() const {
  if (c.none_group()) return true;
  if (c.group(Delimiter::Parenthesis) || c.group(Delimiter::Bracket)) return true;
  if (const Punct* p = c.punct()) {
    switch (p->ch()) {
      case '!':
      case '*':
      case '&':
      case '<':
      case '?': return true;
      case ':': return is_op(c, "::");
      default: return false;
    }
  }
  if (const Ident* i = c.ident(); i && is_path_segment(i->text())) return true;
  for (Kw kw : {Kw::Fn, Kw::Unsafe, Kw::Extern, Kw::For, Kw::Impl, Kw::Dyn})
    if (is_kw(c, kw)) return true;
  return false;
}

bool Parser::peek_bound_start() const {
  if (is_lifetime(c)) return true;
  if (c.group(Delimiter::Parenthesis) || c.group(Delimiter::Bracket)) return true;
  if (peek_punct('?') || peek_punct('~') || is_op(c, "::")) return true;
  if (peek_kw(Kw::For) || peek_kw(Kw::Const) || peek_kw(Kw::Async) || peek_kw(Kw::Use)) return true;
  return peek_path_start();
}

Result<void> Parser::parse_type_kind(Plus plus, TypeKind* out_kind, Path* path_out) {
  DepthGuard guard(depth);
  if (depth > kMaxNestingDepth) return too_deep();
  if (c.none_group()) {
    c = c.next_tree();
    return succeed(out_kind, TypeKind::Group);
  }
  if (c.group(Delimiter::Parenthesis)) return parse_type_paren(*this, plus, out_kind);
  if (c.group(Delimiter::Bracket)) return parse_type_bracket(*this, out_kind);
  if (const Punct* p = c.punct(); p && !is_op(c, "::")) {
    switch (p->ch()) {
      case '!': eat_punct('!'); return succeed(out_kind, TypeKind::Never);
      // Pointers and references here: a chain of them costs one frame a level.
      case '*':
        eat_punct('*');
        if (!eat_kw(Kw::Const) && !eat_kw(Kw::Mut)) return err("expected one of: `const`, `mut`");
        if (out_kind) *out_kind = TypeKind::Ptr;
        return parse_type_kind(Plus::Disallow);
      case '&':
        eat_punct('&');
        eat_lifetime();
        eat_kw(Kw::Mut);
        if (out_kind) *out_kind = TypeKind::Reference;
        return parse_type_kind(Plus::Disallow);
      case '<': return parse_type_qself(*this, out_kind);
      case '?': return parse_type_bounds(*this, plus, out_kind, TypeKind::TraitObject, c);
      default: return err("expected type");
    }
  }
  if (eat_kw(Kw::Underscore)) return succeed(out_kind, TypeKind::Infer);
  if (const Cursor start = c; eat_kw(Kw::Impl))
    return parse_type_bounds(*this, plus, out_kind, TypeKind::ImplTrait, start);
  if (const Cursor start = c; eat_kw(Kw::Dyn))
    return parse_type_bounds(*this, plus, out_kind, TypeKind::TraitObject, start);
  if (peek_kw(Kw::For) || peek_kw(Kw::Fn) || peek_kw(Kw::Unsafe) || peek_kw(Kw::Extern))
    return parse_type_fn_or_for(*this, plus, out_kind);
  if (!peek_path_start()) return err("expected type");
  return parse_type_path(*this, plus, out_kind, path_out);
}

Result<Type> Parser::parse_type(Plus plus) {
  Cursor start = c;
  TypeKind kind;
  TFWRAP_TRY_VOID(parse_type_kind(plus, &kind));
  Type t;
  t.kind = kind;
  t.tokens = since(start);
  return t;
}

namespace {

// A generic argument that starts with an identifier (`after` is past it): a
// constraint on an associated item (`Item = T`, `Assoc: Bound`,
// `Assoc<'a> = T`), or a type.
[[gnu::noinline]] Result<void> parse_assoc_or_type_arg(Parser& p, const Cursor& after) {
  Cursor saved = p.c;
  p.c = after;
  bool has_args = false;
  if (p.peek_punct('<') && !p.peek_op("<=")) {
    // Parsed once: a failure here is the failure of the type as well.
    TFWRAP_TRY_VOID(p.parse_angle_args());
    has_args = true;
  }
  if (p.peek_punct('=') && !p.peek_op("==") && !p.peek_op("=>")) {
    p.eat_punct('=');
    if (eat_const_arg(p)) return {};
    return p.parse_type_kind(Plus::Allow);
  }
  if (p.peek_colon()) {
    p.eat_punct(':');
    return p.parse_bounds_opt();
  }
  if (!has_args) {
    p.c = saved;
    return p.parse_type_kind(Plus::Allow);
  }
  // `Ident<…>` began a type path; go on from where it stands.
  if (is_op(p.c, "::") && p.c.next().next().ident()) {
    TFWRAP_TRY_VOID(p.expect_path_sep());
    TFWRAP_TRY_VOID(p.parse_path_segments(nullptr, PathStyle::Type));
  }
  return parse_type_after_path(p, Plus::Allow, nullptr);
}

// One generic argument: a lifetime, a const, an associated item constraint or a type.
Result<void> parse_generic_arg(Parser& p) {
  if (p.eat_lifetime() || eat_const_arg(p)) return {};
  const Ident* i = p.c.ident();
  if (i && !is_keyword(i->text())) return parse_assoc_or_type_arg(p, p.c.next());
  return p.parse_type_kind(Plus::Allow);
}

}  // namespace

Result<void> Parser::parse_angle_args() {
  DepthGuard guard(depth);
  if (depth > kMaxNestingDepth) return too_deep();
  return angle_separated([&] { return parse_generic_arg(*this); });
}

Result<void> Parser::parse_bound_lifetimes() {
  TFWRAP_TRY_VOID(expect_kw(Kw::For));
  return angle_separated([&]() -> Result<void> {
    TFWRAP_TRY_VOID(parse_outer_attrs());
    if (eat_lifetime()) {
      if (!peek_colon()) return {};
      eat_punct(':');
      return parse_lifetime_bounds();
    }
    TFWRAP_TRY_VOID(expect_ident());
    if (!peek_colon()) return {};
    eat_punct(':');
    return parse_bounds_opt();
  });
}

Result<void> Parser::parse_lifetime_bounds() {
  while (eat_lifetime()) {
    if (!eat_punct('+')) break;
  }
  return {};
}

Result<void> Parser::parse_bounds_opt() {
  if (!peek_bound_start()) return {};
  return parse_bounds(Plus::Allow);
}

namespace {

// `(?Sized)`, `(for<'a> Fn(&'a u8))`
[[gnu::noinline]] Result<void> parse_paren_bound(Parser& p) {
  DepthGuard guard(p.depth);
  if (p.depth > kMaxNestingDepth) return p.too_deep();
  return p.in_group(Delimiter::Parenthesis, [&](const Group&) -> Result<void> {
    TFWRAP_TRY_VOID(p.parse_bounds(Plus::Disallow));
    if (auto e = leftover(p.c)) return *e;
    return {};
  });
}

// Precise capturing: `use<'a, T>`.
[[gnu::noinline]] Result<void> parse_use_bound(Parser& p) {
  p.eat_kw(Kw::Use);
  return p.angle_separated([&]() -> Result<void> {
    if (p.eat_lifetime()) return {};
    TFWRAP_TRY_VOID(p.expect_ident_any());
    return {};
  });
}

// `Trait`, with its modifiers: `const`, `~const`, `[const]`, `async`, `?`, `for<…>`.
[[gnu::noinline]] Result<void> parse_trait_bound(Parser& p) {
  Cursor inside;
  if (p.c.group(Delimiter::Bracket, &inside) && is_kw(inside, Kw::Const)) {
    p.eat_group(Delimiter::Bracket);  // `[const] Trait`
  } else if (p.eat_punct('~')) {
    TFWRAP_TRY_VOID(p.expect_kw(Kw::Const));
  } else {
    p.eat_kw(Kw::Const);
  }
  p.eat_kw(Kw::Async);
  p.eat_punct('?');
  if (p.peek_kw(Kw::For)) TFWRAP_TRY_VOID(p.parse_bound_lifetimes());
  if (!p.peek_path_start()) return p.err("expected one of: trait bound, lifetime");
  return p.parse_path(nullptr, PathStyle::Type);
}

// A bound other than a lifetime.
Result<void> parse_bound(Parser& p) {
  if (p.c.group(Delimiter::Parenthesis)) return parse_paren_bound(p);
  if (is_kw(p.c, Kw::Use)) return parse_use_bound(p);
  return parse_trait_bound(p);
}

}  // namespace

Result<void> Parser::parse_bounds(Plus plus) {
  for (;;) {
    if (!eat_lifetime()) TFWRAP_TRY_VOID(parse_bound(*this));
    if (plus == Plus::Disallow || !peek_punct('+')) return {};
    eat_punct('+');
    if (!peek_bound_start()) return {};  // a trailing `+`
  }
}

}  // namespace tfwrap::syntax::detail
