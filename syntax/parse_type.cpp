// Grammar of types, generic arguments and bounds. Types are validated and
// kept as the tokens they span, so the recursive rules build no nodes and
// keep their frames small; one type ends where its grammar ends.
#include "syntax/parse_cursor.h"

namespace tfwrap::syntax::detail {

namespace {

bool starts_const_arg(const Cursor& c) {
  if (c.literal()) return true;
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
      case '!': case '*': case '&': case '<': case '?': return true;
      case ':': return is_op(c, "::");
      default: return false;
    }
  }
  if (const Ident* i = c.ident()) {
    const std::string& t = i->text;
    return !is_keyword(t) || t == "self" || t == "Self" || t == "super" || t == "crate" ||
           t == "fn" || t == "unsafe" || t == "extern" || t == "for" || t == "impl" ||
           t == "dyn";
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

Result<TypeKind> Parser::parse_type_kind(Plus plus, Path* path_out) {
  DepthGuard guard(depth);
  if (depth > kMaxNestingDepth) return too_deep();
  Cursor inside, rest;

  if (c.none_group(&inside, &rest)) {
    c = rest;
    return TypeKind::Group;
  }
  if (c.group(Delimiter::Parenthesis, &inside, &rest)) {
    c = inside;
    if (c.eof()) {
      c = rest;
      return TypeKind::Tuple;
    }
    TFWRAP_TRY(first, parse_type_kind(Plus::Allow));
    if (c.eof()) {
      c = rest;
      // `(Trait) + Send` continues as a trait object.
      if (plus == Plus::Allow && peek_punct('+') &&
          (first == TypeKind::Path || first == TypeKind::TraitObject)) {
        eat_punct('+');
        if (peek_bound_start()) {
          TFWRAP_TRY(ok, parse_bounds(Plus::Allow));
          (void)ok;
        }
        return TypeKind::TraitObject;
      }
      return TypeKind::Paren;
    }
    TFWRAP_TRY(comma, expect_punct(','));
    (void)comma;
    while (!c.eof()) {
      TFWRAP_TRY(k, parse_type_kind(Plus::Allow));
      (void)k;
      if (c.eof()) break;
      TFWRAP_TRY(sep, expect_punct(','));
      (void)sep;
    }
    c = rest;
    return TypeKind::Tuple;
  }
  if (c.group(Delimiter::Bracket, &inside, &rest)) {
    c = inside;
    TFWRAP_TRY(elem, parse_type_kind(Plus::Allow));
    (void)elem;
    if (c.eof()) {
      c = rest;
      return TypeKind::Slice;
    }
    TFWRAP_TRY(semi, expect_punct(';'));
    (void)semi;
    // The length is an expression: the rest of the brackets.
    if (c.eof()) return err("expected expression");
    c = rest;
    return TypeKind::Array;
  }
  if (const Punct* p = c.punct(); p && !is_op(c, "::")) {
    switch (p->ch) {
      case '!':
        eat_punct('!');
        return TypeKind::Never;
      case '*': {
        eat_punct('*');
        if (!eat_kw("const") && !eat_kw("mut")) return err("expected one of: `const`, `mut`");
        TFWRAP_TRY(k, parse_type_kind(Plus::Disallow));
        (void)k;
        return TypeKind::Ptr;
      }
      case '&': {
        eat_punct('&');
        if (is_lifetime(c)) {
          TFWRAP_TRY(l, parse_lifetime());
          (void)l;
        }
        eat_kw("mut");
        TFWRAP_TRY(k, parse_type_kind(Plus::Disallow));
        (void)k;
        return TypeKind::Reference;
      }
      case '<': {
        // `<T as Trait>::Assoc`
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
        TFWRAP_TRY(ok, parse_path_segments(nullptr, PathStyle::Type));
        (void)ok;
        return TypeKind::Path;
      }
      case '?': {
        // A bare `?Sized + …` object, as bounds are written.
        TFWRAP_TRY(ok, parse_bounds(plus));
        (void)ok;
        return TypeKind::TraitObject;
      }
      default: return err("expected type");
    }
  }
  const Ident* id = c.ident();
  std::string_view t = id ? std::string_view(id->text) : std::string_view();
  if (t == "_") {
    eat_kw("_");
    return TypeKind::Infer;
  }
  if (t == "impl" || t == "dyn") {
    eat_kw(t == "impl" ? "impl" : "dyn");
    TFWRAP_TRY(ok, parse_bounds(plus));
    (void)ok;
    return t == "impl" ? TypeKind::ImplTrait : TypeKind::TraitObject;
  }
  bool bare_fn = t == "fn" || t == "unsafe" || t == "extern";
  if (t == "for") {
    TFWRAP_TRY(ok, parse_bound_lifetimes());
    (void)ok;
    bare_fn = peek_kw("fn") || peek_kw("unsafe") || peek_kw("extern");
    if (!bare_fn) {
      // `for<'a> Trait<'a> + Send`
      TFWRAP_TRY(p, parse_path(nullptr, PathStyle::Type));
      (void)p;
      if (plus == Plus::Allow && eat_punct('+') && peek_bound_start()) {
        TFWRAP_TRY(b, parse_bounds(Plus::Allow));
        (void)b;
      }
      return TypeKind::TraitObject;
    }
  }
  if (bare_fn) {
    eat_kw("unsafe");
    if (eat_kw("extern")) {
      if (const Literal* l = c.literal(&rest); l && l->is_string()) c = rest;
    }
    TFWRAP_TRY(fn, expect_kw("fn"));
    (void)fn;
    if (!c.group(Delimiter::Parenthesis, &inside, &rest)) return err("expected parentheses");
    c = inside;
    while (!c.eof()) {
      std::vector<Attribute> attrs;
      TFWRAP_TRY(a, parse_outer_attrs(attrs));
      (void)a;
      if (is_op(c, "...")) {
        eat_punct('.'), eat_punct('.'), eat_punct('.');
      } else {
        Cursor after;
        const Ident* name = c.ident(&after);
        if (name && (name->text == "_" || !is_keyword(name->text)) && is_punct(after, ':') &&
            !is_op(after, "::")) {
          c = after;
          eat_punct(':');
        }
        TFWRAP_TRY(k, parse_type_kind(Plus::Allow));
        (void)k;
      }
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
    return TypeKind::BareFn;
  }
  if (!peek_path_start()) return err("expected type");
  Path* path = path_out;
  TFWRAP_TRY(ok, parse_path(path, PathStyle::Type));
  (void)ok;
  return parse_type_after_path(plus);
}

Result<TypeKind> Parser::parse_type_after_path(Plus plus) {
  Cursor after, rest;
  if (is_punct(c, '!', &after) && !peek_op("!=")) {
    if (const TokenTree* tt = after.token(&rest); tt && tt->group()) {
      c = rest;
      return TypeKind::Macro;
    }
  }
  if (plus == Plus::Allow && peek_punct('+')) {
    eat_punct('+');
    if (peek_bound_start()) {
      TFWRAP_TRY(b, parse_bounds(Plus::Allow));
      (void)b;
    }
    return TypeKind::TraitObject;
  }
  return TypeKind::Path;
}

Result<Type> Parser::parse_type(Plus plus) {
  Cursor start = c;
  TFWRAP_TRY(kind, parse_type_kind(plus));
  Type t;
  t.kind = kind;
  t.tokens = since(start);
  return t;
}

Result<bool> Parser::parse_angle_args() {
  DepthGuard guard(depth);
  if (depth > kMaxNestingDepth) return too_deep();
  TFWRAP_TRY(lt, expect_punct('<'));
  (void)lt;
  for (;;) {
    if (eat_punct('>')) return true;
    if (is_lifetime(c)) {
      TFWRAP_TRY(l, parse_lifetime());
      (void)l;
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
          TFWRAP_TRY(args, parse_angle_args());
          (void)args;
          has_args = true;
        }
        if (peek_punct('=') && !peek_op("==") && !peek_op("=>")) {
          eat_punct('=');
          if (starts_const_arg(c)) {
            Cursor rest;
            if (eat_punct('-')) c.literal(&rest); else c.token(&rest);
            c = rest;
          } else {
            TFWRAP_TRY(k, parse_type_kind(Plus::Allow));
            (void)k;
          }
          done = true;
        } else if (peek_colon()) {
          eat_punct(':');
          TFWRAP_TRY(b, parse_bounds_opt());
          (void)b;
          done = true;
        } else if (has_args) {
          // `Ident<…>` began a type path; go on from where it stands.
          Cursor rest;
          if (is_op(c, "::", &rest) && rest.ident()) {
            TFWRAP_TRY(sep, parse_path_sep());
            (void)sep;
            TFWRAP_TRY(segs, parse_path_segments(nullptr, PathStyle::Type));
            (void)segs;
          }
          TFWRAP_TRY(k, parse_type_after_path(Plus::Allow));
          (void)k;
          done = true;
        } else {
          c = saved;
        }
      }
      if (!done) {
        TFWRAP_TRY(k, parse_type_kind(Plus::Allow));
        (void)k;
      }
    }
    if (eat_punct('>')) return true;
    if (!eat_punct(',')) return err("expected one of: `,`, `>`");
  }
}

Result<bool> Parser::parse_bound_lifetimes() {
  TFWRAP_TRY(f, expect_kw("for"));
  (void)f;
  TFWRAP_TRY(lt, expect_punct('<'));
  (void)lt;
  for (;;) {
    if (eat_punct('>')) return true;
    std::vector<Attribute> attrs;
    TFWRAP_TRY(a, parse_outer_attrs(attrs));
    (void)a;
    if (is_lifetime(c)) {
      TFWRAP_TRY(l, parse_lifetime());
      (void)l;
      if (peek_colon()) {
        eat_punct(':');
        TFWRAP_TRY(b, parse_lifetime_bounds());
        (void)b;
      }
    } else {
      TFWRAP_TRY(i, parse_ident());
      (void)i;
      if (peek_colon()) {
        eat_punct(':');
        TFWRAP_TRY(b, parse_bounds_opt());
        (void)b;
      }
    }
    if (eat_punct('>')) return true;
    if (!eat_punct(',')) return err("expected one of: `,`, `>`");
  }
}

Result<bool> Parser::parse_lifetime_bounds() {
  while (is_lifetime(c)) {
    TFWRAP_TRY(l, parse_lifetime());
    (void)l;
    if (!eat_punct('+')) break;
  }
  return true;
}

Result<bool> Parser::parse_bounds_opt() {
  if (!peek_bound_start()) return true;
  return parse_bounds(Plus::Allow);
}

Result<bool> Parser::parse_bounds(Plus plus) {
  for (;;) {
    Cursor inside, rest;
    if (is_lifetime(c)) {
      TFWRAP_TRY(l, parse_lifetime());
      (void)l;
    } else if (c.group(Delimiter::Parenthesis, &inside, &rest)) {
      // `(?Sized)`, `(for<'a> Fn(&'a u8))`
      DepthGuard guard(depth);
      if (depth > kMaxNestingDepth) return too_deep();
      c = inside;
      TFWRAP_TRY(b, parse_bounds(Plus::Disallow));
      (void)b;
      if (auto e = leftover(c)) return *e;
      c = rest;
    } else if (is_kw(c, "use") ) {
      // Precise capturing: `use<'a, T>`.
      eat_kw("use");
      TFWRAP_TRY(lt, expect_punct('<'));
      (void)lt;
      for (;;) {
        if (eat_punct('>')) break;
        if (is_lifetime(c)) {
          TFWRAP_TRY(l, parse_lifetime());
          (void)l;
        } else {
          TFWRAP_TRY(i, parse_ident_any());
          (void)i;
        }
        if (eat_punct('>')) break;
        if (!eat_punct(',')) return err("expected one of: `,`, `>`");
      }
    } else {
      if (c.group(Delimiter::Bracket, &inside, &rest) && is_kw(inside, "const")) {
        c = rest;  // `[const] Trait`
      } else if (peek_punct('~')) {
        eat_punct('~');
        TFWRAP_TRY(k, expect_kw("const"));
        (void)k;
      } else {
        eat_kw("const");
      }
      eat_kw("async");
      eat_punct('?');
      if (peek_kw("for")) {
        TFWRAP_TRY(f, parse_bound_lifetimes());
        (void)f;
      }
      if (!peek_path_start()) return err("expected one of: trait bound, lifetime");
      TFWRAP_TRY(p, parse_path(nullptr, PathStyle::Type));
      (void)p;
    }
    if (plus == Plus::Disallow || !peek_punct('+')) return true;
    eat_punct('+');
    if (!peek_bound_start()) return true;  // a trailing `+`
  }
}

}  // namespace tfwrap::syntax::detail
