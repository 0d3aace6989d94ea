// Grammar of attributes (outer and inner; path, list and name-value forms),
// paths with generic arguments, and visibility.
#include "syntax/parse_cursor.h"

namespace tfwrap::syntax::detail {

// True only for `#` directly followed by a bracket group. For `#![…]` the token after `#` is `!`,
// so this fails and the outer and inner loops never take each other's attributes.
bool Parser::peek_outer_attr() const {
  return is_punct(c, '#') && c.next().group(Delimiter::Bracket);
}

bool Parser::peek_inner_attr() const {
  return is_punct(c, '#') && is_punct(c.next(), '!') && c.next().next().group(Delimiter::Bracket);
}

// Reads `#`, the `!` of an inner attribute, then the bracket group, whose contents must be a path
// alone, a path with `= value`, or a path with one delimited group. in_group puts the cursor after
// the bracket once the body succeeds.
Result<Attribute> Parser::parse_attribute(AttrStyle style) {
  Attribute a;
  a.style = style;
  TFWRAP_TRY(pound, expect_punct('#'));
  a.pound = pound;
  if (style == AttrStyle::Inner) {
    TFWRAP_TRY(bang, expect_punct('!'));
    a.bang = bang;
  }
  TFWRAP_TRY_VOID(in_group(Delimiter::Bracket, [&](const Group& g) -> Result<void> {
    a.bracket = &g;
    // `#[unsafe(no_mangle)]`: the path of an attribute may be any identifier.
    TFWRAP_TRY_VOID(parse_path(&a.path, PathStyle::Attr));
    // Holds a reference to the parser's cursor, so it is made after the path and reports at the
    // token that follows it. The tests below both choose the form and fill the error's list of
    // alternatives.
    Expected args(*this);
    if (c.eof()) {
      a.kind = MetaKind::Path;
    } else if (args.peek(peek_punct('=') && !peek_op("=>") && !peek_op("=="), "`=`")) {
      a.kind = MetaKind::NameValue;
      a.eq = eat_punct('=');
      Cursor start = c;
      // Checked before the value is collected, so `#[path = ]` fails at the closing bracket
      // instead of giving an empty value.
      if (c.eof()) return err("expected expression");
      Cursor end = c;
      // The value is not parsed: it is every token up to the end of the bracket. Moving `c` there
      // as well leaves nothing for the leftover check.
      end.pos = end.scope;
      a.value = collect_tokens(start, end, *arena);
      c = end;
    } else if (args.group(Delimiter::Parenthesis) || args.group(Delimiter::Bracket) ||
               args.group(Delimiter::Brace)) {
      a.kind = MetaKind::List;
      // At most one of these finds its delimiter; a miss returns null and leaves the cursor alone,
      // so they can be tried in turn.
      a.list = eat_group(Delimiter::Parenthesis);
      if (!a.list) a.list = eat_group(Delimiter::Bracket);
      if (!a.list) a.list = eat_group(Delimiter::Brace);
    } else {
      return args.error();
    }
    // Rejects tokens after a complete list: `#[derive(A) b]` fails at `b`.
    if (auto e = leftover(c)) return *e;
    return {};
  }));
  return a;
}

Result<void> Parser::parse_outer_attrs(ListBuilder<Attribute>& out) {
  while (peek_outer_attr()) {
    TFWRAP_TRY(a, parse_attribute(AttrStyle::Outer));
    out.push_back(std::move(a));
  }
  return {};
}

Result<void> Parser::parse_inner_attrs(ListBuilder<Attribute>& out) {
  while (peek_inner_attr()) {
    TFWRAP_TRY(a, parse_attribute(AttrStyle::Inner));
    out.push_back(std::move(a));
  }
  return {};
}

// Out of line, so that the attribute nodes it builds and drops stay off the
// frames of the recursive rules that skip attributes.
[[gnu::noinline]] Result<void> Parser::parse_outer_attrs() {
  ListBuilder<Attribute> attrs(*arena);
  return parse_outer_attrs(attrs);
}

bool Parser::peek_path_start() const {
  if (is_op(c, "::")) return true;
  const Ident* i = c.ident();
  if (!i) return false;
  return is_path_segment(i->text());
}

Result<void> Parser::parse_path(Path* out, PathStyle style) {
  if (is_op(c, "::")) {
    // The caller's node keeps both colon tokens; a validating call only steps over them. The is_op
    // test above ensures that both are there.
    if (out) {
      const Punct* first = eat_punct(':');
      out->leading_colon = arena->make(PathSep{first, eat_punct(':')});
    } else {
      eat_op("::");
    }
  }
  return parse_path_segments(out, style);
}

namespace {

// Rebuilds the segment from saved cursors: `ident` stands before the name, and `args` to `end`
// spans the generic arguments, including the `::` of `::<…>`. Kept out of line so the node does
// not enlarge the frame of the recursive parse_path_segments.
[[gnu::noinline]] void push_segment(Parser& p, ListBuilder<PathSegment>& out, const Cursor& ident,
                                    const Cursor& args, const Cursor& end, PathArgsKind kind) {
  PathSegment seg;
  seg.ident = ident.ident();
  seg.args_kind = kind;
  if (kind != PathArgsKind::None) seg.args = collect_tokens(args, end, *p.arena);
  out.push_back(seg);
}

[[gnu::noinline]] void push_separator(Parser& p, ListBuilder<PathSep>& out) {
  const Punct* first = p.eat_punct(':');
  out.push_back(PathSep{first, p.eat_punct(':')});
}

}  // namespace

// `Fn(A, B) -> C`
[[gnu::noinline]] Result<void> Parser::parse_fn_sugar_args() {
  TFWRAP_TRY_VOID(in_group(Delimiter::Parenthesis, [&](const Group&) {
    return comma_separated([&] { return parse_type_kind(Plus::Allow); });
  }));
  if (eat_op("->")) {
    // The return type takes no `+`, so in `Fn(A) -> B + Send` the `+ Send` is left to the
    // enclosing bounds.
    TFWRAP_TRY_VOID(parse_type_kind(Plus::Disallow));
  }
  return {};
}

// The caller has already seen `<`, so that eat is not checked. In `<T as Trait<U>>::Name` the
// trait is read in type style, which lets its arguments follow without `::`.
[[gnu::noinline]] Result<void> Parser::parse_qself_path(PathStyle style) {
  eat_punct('<');
  TFWRAP_TRY_VOID(parse_type_kind(Plus::Allow));
  if (eat_kw(Kw::As)) TFWRAP_TRY_VOID(parse_path(nullptr, PathStyle::Type));
  TFWRAP_TRY_VOID(expect_punct('>'));
  TFWRAP_TRY_VOID(expect_path_sep());
  return parse_path_segments(nullptr, style);
}

Result<void> Parser::parse_path_segments(Path* out, PathStyle style) {
  // Only the outermost path builds its lists; the paths inside its generic
  // arguments are validated and kept as tokens.
  ListBuilder<PathSegment> segments(*arena);
  ListBuilder<PathSep> separators(*arena);
  for (;;) {
    // Saved because the expect call below moves `c`, and push_segment needs the position of the
    // name.
    Cursor ident = c;
    // `#[unsafe(no_mangle)]`: an attribute path may name any identifier.
    if (style == PathStyle::Attr)
      TFWRAP_TRY_VOID(expect_ident_any());
    else
      TFWRAP_TRY_VOID(expect_path_segment());
    Cursor args = c;
    PathArgsKind kind = PathArgsKind::None;
    // The `::<` form is accepted in every style. The two next() calls step over the two colons to
    // reach the `<`.
    if (is_op(c, "::") && is_punct(c.next().next(), '<')) {
      eat_op("::");
      TFWRAP_TRY_VOID(parse_angle_args());
      kind = PathArgsKind::AngleBracketed;
    } else if (style == PathStyle::Type && is_punct(c, '<') && !is_op(c, "<=")) {
      TFWRAP_TRY_VOID(parse_angle_args());
      kind = PathArgsKind::AngleBracketed;
    } else if (style == PathStyle::Type && c.group(Delimiter::Parenthesis)) {
      TFWRAP_TRY_VOID(parse_fn_sugar_args());
      kind = PathArgsKind::Parenthesized;
    }
    if (out) push_segment(*this, segments, ident, args, c, kind);
    // `a::b`, but not `a::{…}` or `a::*` (use trees), which the caller handles.
    if (is_op(c, "::") && c.next().next().ident() != nullptr) {
      if (out)
        push_separator(*this, separators);
      else
        eat_op("::");
      continue;
    }
    // The lists reach the node only on success. A path of n segments has n - 1 separators here; a
    // leading `::` is kept apart.
    if (out) {
      out->segments = segments.finish();
      out->separators = separators.finish();
    }
    return {};
  }
}

Result<Visibility> Parser::parse_visibility() {
  Visibility v;
  Cursor start = c;
  Cursor inside;
  // A `$vis` fragment arrives as an invisible group; it is kept whole.
  if (c.none_group(&inside)) {
    Parser sub(inside, *arena);
    // The nested parser starts at the current depth, so levels inside the group count toward the
    // same limit.
    sub.depth = depth;
    if (sub.c.eof()) {
      c = c.next_tree();
      v.tokens = since(start);
      return v;
    }
    auto inner = sub.parse_visibility();
    // The group is taken whole only if a visibility fills it. Otherwise the result, even an error,
    // is dropped; `c` has not moved, and the code below looks through the group for `pub`.
    if (inner.ok() && inner->kind != VisKind::Inherited && sub.c.eof()) {
      v.kind = inner->kind;
      c = c.next_tree();
      v.tokens = since(start);
      return v;
    }
  }
  if (!peek_kw(Kw::Pub)) return v;
  eat_kw(Kw::Pub);
  v.kind = VisKind::Public;
  // A parenthesis after `pub` may instead be a tuple field's type, as in `struct S(pub (A, B))`.
  // Unless it holds a lone module keyword or starts with `in`, it is left unread and the
  // visibility stays Public.
  if (c.group(Delimiter::Parenthesis, &inside)) {
    const Ident* i = inside.ident();
    Cursor after = inside.next();
    bool restricted = false;
    if (i && is_module_keyword(i->text()) && after.eof()) {
      restricted = true;
    } else if (is_kw(inside, Kw::In)) {
      Parser sub(after, *arena);
      sub.depth = depth;
      TFWRAP_TRY_VOID(sub.parse_path(nullptr, PathStyle::Expr));
      if (auto e = leftover(sub.c)) return *e;
      restricted = true;
    }
    if (restricted) {
      c = c.next();
      v.kind = VisKind::Restricted;
    }
  }
  v.tokens = since(start);
  return v;
}

}  // namespace tfwrap::syntax::detail

namespace tfwrap::syntax {

// Compares the `::`-separated pieces of `text` with the segments one by one. For "a::b" the pieces
// are "a" and "b", and the path must have exactly two segments. A segment with arguments never
// matches, and a leading `::` is not looked at.
bool is_path_eq(const Path& path, std::string_view text) {
  size_t segment = 0;
  size_t start = 0;
  for (;;) {
    size_t sep = text.find("::", start);
    std::string_view piece =
        text.substr(start, sep == std::string_view::npos ? std::string_view::npos : sep - start);
    if (segment >= path.segments.size()) return false;
    const PathSegment& seg = path.segments[segment];
    if (seg.args_kind != PathArgsKind::None || seg.ident->text() != piece) return false;
    ++segment;
    if (sep == std::string_view::npos) break;
    start = sep + 2;
  }
  return segment == path.segments.size();
}

}  // namespace tfwrap::syntax
