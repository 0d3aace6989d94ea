// Grammar of types, generic arguments and bounds. Types are validated and
// kept as the tokens they span, so the recursive rules build no nodes and
// keep their frames small; one type ends where its grammar ends.
#include "syntax/parse_cursor.h"

namespace tfwrap::syntax::detail {

namespace {

bool starts_const_arg(const Cursor& c) {
  if (c.literal()) return true;
  if (const Ident* i = c.ident(); i && (i->text == "true" || i->text == "false")) return true;
  Cursor rest;
  if (is_punct(c, '-', &rest) && rest.literal()) return true;
  return c.group(Delimiter::Brace) != nullptr;
}

}  // namespace

bool Parser::peek_type_start() const {
  if (c.none_group()) return true;
  if (c.group(Delimiter::Parenthesis) || c.group(Delimiter::Bracket)) return true;
  if (const Punct* p = c.punct()) {
    switch (p->ch) {
      case '!':
      case '*':
      case '&':
      case '<':
      case '?': return true;
      case ':': return is_op(c, "::");
      default: return false;
    }
  }
  if (const Ident* i = c.ident()) {
    const std::string& t = i->text;
    return is_path_segment(t) || t == "fn" || t == "unsafe" || t == "extern" || t == "for" ||
           t == "impl" || t == "dyn";
  }
  return false;
}

bool Parser::peek_bound_start() const {
  if (is_lifetime(c)) return true;
  if (c.group(Delimiter::Parenthesis) || c.group(Delimiter::Bracket)) return true;
  if (peek_punct('?') || peek_punct('~') || is_op(c, "::")) return true;
  if (peek_kw("for") || peek_kw("const") || peek_kw("async") || peek_kw("use")) return true;
  return peek_path_start();
}

// The dispatcher stays small; each bracketed or long form has its own rule,
// so one level of type nesting costs only the frames it uses.
Result<void> Parser::parse_type_kind(Plus plus, TypeKind* out_kind, Path* path_out) {
  DepthGuard guard(depth);
  if (depth > kMaxNestingDepth) return too_deep();
  Cursor rest;
  if (c.none_group(nullptr, &rest)) {
    c = rest;
    return succeed(out_kind, TypeKind::Group);
  }
  if (c.group(Delimiter::Parenthesis)) return parse_type_paren(plus, out_kind);
  if (c.group(Delimiter::Bracket)) return parse_type_bracket(out_kind);
  if (const Punct* p = c.punct(); p && !is_op(c, "::")) {
    switch (p->ch) {
      case '!': eat_punct('!'); return succeed(out_kind, TypeKind::Never);
      case '*':
        eat_punct('*');
        if (!eat_kw("const") && !eat_kw("mut")) return err("expected one of: `const`, `mut`");
        TFWRAP_TRY_VOID(parse_type_kind(Plus::Disallow));
        return succeed(out_kind, TypeKind::Ptr);
      case '&':
        eat_punct('&');
        eat_lifetime();
        eat_kw("mut");
        TFWRAP_TRY_VOID(parse_type_kind(Plus::Disallow));
        return succeed(out_kind, TypeKind::Reference);
      case '<': return parse_type_qself(out_kind);
      case '?':
        // A bare `?Sized + …` object, as bounds are written.
        TFWRAP_TRY_VOID(parse_bounds(plus));
        return succeed(out_kind, TypeKind::TraitObject);
      default: return err("expected type");
    }
  }
  if (eat_kw("_")) return succeed(out_kind, TypeKind::Infer);
  if (eat_kw("impl")) {
    TFWRAP_TRY_VOID(parse_bounds(plus));
    return succeed(out_kind, TypeKind::ImplTrait);
  }
  if (eat_kw("dyn")) {
    TFWRAP_TRY_VOID(parse_bounds(plus));
    return succeed(out_kind, TypeKind::TraitObject);
  }
  if (peek_kw("for") || peek_kw("fn") || peek_kw("unsafe") || peek_kw("extern"))
    return parse_type_fn_or_for(plus, out_kind);
  if (!peek_path_start()) return err("expected type");
  TFWRAP_TRY_VOID(parse_path(path_out, PathStyle::Type));
  return parse_type_after_path(plus, out_kind);
}

// `()`, `(T)`, `(A, B)`, and `(Trait) + Send`.
[[gnu::noinline]] Result<void> Parser::parse_type_paren(Plus plus, TypeKind* out_kind) {
  Cursor inside, rest;
  c.group(Delimiter::Parenthesis, &inside, &rest);
  c = inside;
  if (c.eof()) {
    c = rest;
    return succeed(out_kind, TypeKind::Tuple);
  }
  TypeKind first;
  TFWRAP_TRY_VOID(parse_type_kind(Plus::Allow, &first));
  if (c.eof()) {
    c = rest;
    if (plus == Plus::Allow && peek_punct('+') &&
        (first == TypeKind::Path || first == TypeKind::TraitObject)) {
      eat_punct('+');
      if (peek_bound_start()) TFWRAP_TRY_VOID(parse_bounds(Plus::Allow));
      return succeed(out_kind, TypeKind::TraitObject);
    }
    return succeed(out_kind, TypeKind::Paren);
  }
  TFWRAP_TRY_VOID(expect_punct(','));
  TFWRAP_TRY_VOID(comma_separated([&] { return parse_type_kind(Plus::Allow); }));
  c = rest;
  return succeed(out_kind, TypeKind::Tuple);
}

// `[T]` and `[T; N]`; the length is an expression, the rest of the brackets.
[[gnu::noinline]] Result<void> Parser::parse_type_bracket(TypeKind* out_kind) {
  Cursor inside, rest;
  c.group(Delimiter::Bracket, &inside, &rest);
  c = inside;
  TFWRAP_TRY_VOID(parse_type_kind(Plus::Allow));
  if (c.eof()) {
    c = rest;
    return succeed(out_kind, TypeKind::Slice);
  }
  TFWRAP_TRY_VOID(expect_punct(';'));
  if (c.eof()) return err("expected expression");
  c = rest;
  return succeed(out_kind, TypeKind::Array);
}

// `<T as Trait>::Assoc`
[[gnu::noinline]] Result<void> Parser::parse_type_qself(TypeKind* out_kind) {
  eat_punct('<');
  TFWRAP_TRY_VOID(parse_type_kind(Plus::Allow));
  if (eat_kw("as")) TFWRAP_TRY_VOID(parse_path(nullptr, PathStyle::Type));
  TFWRAP_TRY_VOID(expect_punct('>'));
  TFWRAP_TRY_VOID(expect_path_sep());
  TFWRAP_TRY_VOID(parse_path_segments(nullptr, PathStyle::Type));
  return succeed(out_kind, TypeKind::Path);
}

// `for<'a> unsafe extern "C" fn(A, name: B, ...) -> R`, or `for<'a> Trait<'a> + Send`.
[[gnu::noinline]] Result<void> Parser::parse_type_fn_or_for(Plus plus, TypeKind* out_kind) {
  if (peek_kw("for")) {
    TFWRAP_TRY_VOID(parse_bound_lifetimes());
    if (!peek_kw("fn") && !peek_kw("unsafe") && !peek_kw("extern")) {
      TFWRAP_TRY_VOID(parse_path(nullptr, PathStyle::Type));
      if (plus == Plus::Allow && eat_punct('+') && peek_bound_start())
        TFWRAP_TRY_VOID(parse_bounds(Plus::Allow));
      return succeed(out_kind, TypeKind::TraitObject);
    }
  }
  Cursor inside, rest;
  eat_kw("unsafe");
  if (eat_kw("extern")) {
    if (const Literal* l = c.literal(&rest); l && l->is_string()) c = rest;
  }
  TFWRAP_TRY_VOID(expect_kw("fn"));
  if (!c.group(Delimiter::Parenthesis, &inside, &rest)) return err("expected parentheses");
  c = inside;
  while (!c.eof()) {
    TFWRAP_TRY_VOID(parse_outer_attrs());
    if (is_op(c, "...")) {
      eat_op("...");
    } else {
      Cursor after;
      const Ident* name = c.ident(&after);
      if (name && (name->text == "_" || !is_keyword(name->text)) && is_punct(after, ':') &&
          !is_op(after, "::")) {
        c = after;
        eat_punct(':');
      }
      TFWRAP_TRY_VOID(parse_type_kind(Plus::Allow));
    }
    if (c.eof()) break;
    TFWRAP_TRY_VOID(expect_punct(','));
  }
  c = rest;
  if (eat_op("->")) {
    TFWRAP_TRY_VOID(parse_type_kind(Plus::Disallow));
  }
  return succeed(out_kind, TypeKind::BareFn);
}

Result<void> Parser::parse_type_after_path(Plus plus, TypeKind* out_kind) {
  Cursor after, rest;
  if (is_punct(c, '!', &after) && !peek_op("!=")) {
    if (const TokenTree* tt = after.token(&rest); tt && tt->group()) {
      c = rest;
      return succeed(out_kind, TypeKind::Macro);
    }
  }
  if (plus == Plus::Allow && peek_punct('+')) {
    eat_punct('+');
    if (peek_bound_start()) {
      TFWRAP_TRY_VOID(parse_bounds(Plus::Allow));
    }
    return succeed(out_kind, TypeKind::TraitObject);
  }
  return succeed(out_kind, TypeKind::Path);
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

Result<void> Parser::parse_angle_args() {
  DepthGuard guard(depth);
  if (depth > kMaxNestingDepth) return too_deep();
  TFWRAP_TRY_VOID(expect_punct('<'));
  for (;;) {
    if (eat_punct('>')) return {};
    if (is_lifetime(c)) {
      eat_lifetime();
    } else if (starts_const_arg(c)) {
      Cursor rest;
      if (eat_punct('-')) {
        c.literal(&rest);
        c = rest;
      } else {
        c.token(&rest);
        c = rest;
      }
    } else {
      // `Item = T`, `Assoc: Bound`, `Assoc<'a> = T`; otherwise a type.
      bool done = false;
      Cursor after;
      const Ident* i = c.ident(&after);
      if (i && !is_keyword(i->text)) {
        Cursor saved = c;
        c = after;
        bool has_args = false;
        if (peek_punct('<') && !peek_op("<=")) {
          // Parsed once: a failure here is the failure of the type as well.
          TFWRAP_TRY_VOID(parse_angle_args());
          has_args = true;
        }
        if (peek_punct('=') && !peek_op("==") && !peek_op("=>")) {
          eat_punct('=');
          if (starts_const_arg(c)) {
            Cursor rest;
            if (eat_punct('-'))
              c.literal(&rest);
            else
              c.token(&rest);
            c = rest;
          } else {
            TFWRAP_TRY_VOID(parse_type_kind(Plus::Allow));
          }
          done = true;
        } else if (peek_colon()) {
          eat_punct(':');
          TFWRAP_TRY_VOID(parse_bounds_opt());
          done = true;
        } else if (has_args) {
          // `Ident<…>` began a type path; go on from where it stands.
          Cursor rest;
          if (is_op(c, "::", &rest) && rest.ident()) {
            TFWRAP_TRY_VOID(expect_path_sep());
            TFWRAP_TRY_VOID(parse_path_segments(nullptr, PathStyle::Type));
          }
          TFWRAP_TRY_VOID(parse_type_after_path(Plus::Allow, nullptr));
          done = true;
        } else {
          c = saved;
        }
      }
      if (!done) {
        TFWRAP_TRY_VOID(parse_type_kind(Plus::Allow));
      }
    }
    if (eat_punct('>')) return {};
    if (!eat_punct(',')) return err("expected one of: `,`, `>`");
  }
}

Result<void> Parser::parse_bound_lifetimes() {
  TFWRAP_TRY_VOID(expect_kw("for"));
  TFWRAP_TRY_VOID(expect_punct('<'));
  for (;;) {
    if (eat_punct('>')) return {};
    TFWRAP_TRY_VOID(parse_outer_attrs());
    if (is_lifetime(c)) {
      eat_lifetime();
      if (peek_colon()) {
        eat_punct(':');
        TFWRAP_TRY_VOID(parse_lifetime_bounds());
      }
    } else {
      TFWRAP_TRY_VOID(expect_ident());
      if (peek_colon()) {
        eat_punct(':');
        TFWRAP_TRY_VOID(parse_bounds_opt());
      }
    }
    if (eat_punct('>')) return {};
    if (!eat_punct(',')) return err("expected one of: `,`, `>`");
  }
}

Result<void> Parser::parse_lifetime_bounds() {
  while (is_lifetime(c)) {
    eat_lifetime();
    if (!eat_punct('+')) break;
  }
  return {};
}

Result<void> Parser::parse_bounds_opt() {
  if (!peek_bound_start()) return {};
  return parse_bounds(Plus::Allow);
}

Result<void> Parser::parse_bounds(Plus plus) {
  for (;;) {
    Cursor inside, rest;
    if (is_lifetime(c)) {
      eat_lifetime();
    } else if (c.group(Delimiter::Parenthesis, &inside, &rest)) {
      // `(?Sized)`, `(for<'a> Fn(&'a u8))`
      DepthGuard guard(depth);
      if (depth > kMaxNestingDepth) return too_deep();
      c = inside;
      TFWRAP_TRY_VOID(parse_bounds(Plus::Disallow));
      if (auto e = leftover(c)) return *e;
      c = rest;
    } else if (is_kw(c, "use")) {
      // Precise capturing: `use<'a, T>`.
      eat_kw("use");
      TFWRAP_TRY_VOID(expect_punct('<'));
      for (;;) {
        if (eat_punct('>')) break;
        if (is_lifetime(c)) {
          eat_lifetime();
        } else {
          TFWRAP_TRY_VOID(expect_ident_any());
        }
        if (eat_punct('>')) break;
        if (!eat_punct(',')) return err("expected one of: `,`, `>`");
      }
    } else {
      if (c.group(Delimiter::Bracket, &inside, &rest) && is_kw(inside, "const")) {
        c = rest;  // `[const] Trait`
      } else if (peek_punct('~')) {
        eat_punct('~');
        TFWRAP_TRY_VOID(expect_kw("const"));
      } else {
        eat_kw("const");
      }
      eat_kw("async");
      eat_punct('?');
      if (peek_kw("for")) {
        TFWRAP_TRY_VOID(parse_bound_lifetimes());
      }
      if (!peek_path_start()) return err("expected one of: trait bound, lifetime");
      TFWRAP_TRY_VOID(parse_path(nullptr, PathStyle::Type));
    }
    if (plus == Plus::Disallow || !peek_punct('+')) return {};
    eat_punct('+');
    if (!peek_bound_start()) return {};  // a trailing `+`
  }
}

}  // namespace tfwrap::syntax::detail
