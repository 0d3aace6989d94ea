// Grammar of items: function signatures and bodies, impl blocks and their
// items, modules, the headers of every other item kind, source files, and
// the whole-input entries of parse.h.
#include "syntax/parse.h"
#include "syntax/parse_cursor.h"

namespace tfwrap::syntax {
namespace detail {

namespace {

bool is_abi_literal(const Literal* l) { return l && l->is_string(); }

bool peek_receiver(const Cursor& c) {
  Cursor cur = c, next;
  if (is_punct(cur, '&', &next)) {
    cur = next;
    if (is_lifetime(cur, &next)) cur = next;
  }
  if (is_kw(cur, "mut", &next)) cur = next;
  return is_kw(cur, "self", &next) && !is_op(next, "::");
}

// `impl<…>` opens generics rather than a qualified self type (`impl <T as X>::Y`).
bool peek_impl_generics(const Cursor& c) {
  Cursor second;
  if (!is_punct(c, '<', &second)) return false;
  if (is_punct(second, '>') || is_punct(second, '#') || is_kw(second, "const")) return true;
  Cursor third;
  if (!is_lifetime(second, &third)) {
    if (!second.ident(&third)) return false;
  }
  return (is_punct(third, ':') && !is_op(third, "::")) || is_punct(third, ',') ||
         is_punct(third, '>') || is_punct(third, '=');
}

}  // namespace

bool Parser::peek_fn() const {
  Cursor cur = c, next;
  if (is_kw(cur, "const", &next)) cur = next;
  if (is_kw(cur, "async", &next)) cur = next;
  if (is_kw(cur, "unsafe", &next)) cur = next;
  if (is_kw(cur, "extern", &next)) {
    cur = next;
    if (is_abi_literal(cur.literal(&next))) cur = next;
  }
  return is_kw(cur, "fn");
}

Result<Signature> Parser::parse_signature() {
  Signature s;
  s.constness = eat_kw("const");
  s.asyncness = eat_kw("async");
  s.unsafety = eat_kw("unsafe");
  if (const Ident* k = eat_kw("extern")) {
    Abi abi;
    abi.extern_token = k;
    Cursor rest;
    if (const Literal* l = c.literal(&rest); is_abi_literal(l)) {
      abi.name = l;
      c = rest;
    }
    s.abi = abi;
  }
  TFWRAP_TRY(fn, expect_kw("fn"));
  s.fn_token = fn;
  TFWRAP_TRY(name, expect_ident());
  s.ident = name;
  TFWRAP_TRY(generics, parse_generics());
  s.generics = generics;
  Cursor inside, rest;
  const Group* paren = c.group(Delimiter::Parenthesis, &inside, &rest);
  if (!paren) return err("expected parentheses");
  s.paren = paren;
  c = inside;
  ListBuilder<FnArg> inputs(*arena);
  ListBuilder<const Punct*> commas(*arena);
  // `...` ends the list, with or without a pattern and a colon before it.
  auto variadic = [&](List<Attribute> attrs, std::optional<Pat> pat, const Punct* colon) {
    Variadic v;
    v.attrs = attrs;
    v.pat = pat;
    v.colon = colon;
    Cursor start = c;
    eat_op("...");
    v.dots = since(start);
    v.comma = eat_punct(',');
    s.variadic = v;
  };
  while (!c.eof()) {
    ListBuilder<Attribute> attrs(*arena);
    TFWRAP_TRY_VOID(parse_outer_attrs(attrs));
    if (s.variadic) return Error("expected `)`", c.span());
    if (is_op(c, "...")) {
      variadic(attrs.finish(), std::nullopt, nullptr);
      continue;
    }
    if (peek_receiver(c)) {
      Receiver r;
      r.attrs = attrs.finish();
      if (const Punct* amp = eat_punct('&')) {
        r.reference = amp;
        if (is_lifetime(c)) {
          TFWRAP_TRY(l, expect_lifetime());
          r.lifetime = l;
        }
      }
      r.mutability = eat_kw("mut");
      r.self_token = eat_kw("self");
      if (peek_colon()) {
        r.colon = eat_punct(':');
        TFWRAP_TRY(ty, parse_type(Plus::Allow));
        r.ty = ty;
      }
      inputs.push_back(FnArg{arena->make(r), nullptr});
    } else {
      TFWRAP_TRY(pat, parse_pat());
      if (!peek_colon()) return Error("expected `:`", c.span());
      const Punct* colon = eat_punct(':');
      if (is_op(c, "...")) {
        variadic(attrs.finish(), pat, colon);
        continue;
      }
      PatType pt;
      pt.attrs = attrs.finish();
      pt.pat = pat;
      pt.colon = colon;
      TFWRAP_TRY(ty, parse_type(Plus::Allow));
      pt.ty = ty;
      inputs.push_back(FnArg{nullptr, arena->make(pt)});
    }
    if (c.eof()) {
      commas.push_back(nullptr);
      break;
    }
    TFWRAP_TRY(comma, expect_punct(','));
    commas.push_back(comma);
  }
  s.inputs = inputs.finish();
  s.input_commas = commas.finish();
  c = rest;
  if (is_op(c, "->")) {
    ReturnType r;
    r.arrow_dash = eat_punct('-');
    r.arrow_gt = eat_punct('>');
    TFWRAP_TRY(ty, parse_type(Plus::Allow));
    r.ty = ty;
    s.output = r;
  }
  TFWRAP_TRY(where, parse_where_clause());
  s.generics.where_clause = where;
  return s;
}

namespace {

// The function body: the brace group as received, and the inner attributes
// at its top appended to `attrs`.
Result<void> parse_body(Parser& p, Block& block, ListBuilder<Attribute>& attrs) {
  Cursor inside, rest;
  const Group* g = p.c.group(Delimiter::Brace, &inside, &rest);
  if (!g) return p.err("expected `{`");
  block.brace = g;
  Parser body(inside, *p.arena);
  body.depth = p.depth;
  TFWRAP_TRY_VOID(body.parse_inner_attrs(attrs));
  p.c = rest;
  return {};
}

// A macro invocation in item position: `path! (…);`, `path! {…}`, `macro_rules! name {…}`.
Result<void> parse_macro_invocation(Parser& p) {
  TFWRAP_TRY_VOID(p.parse_path(nullptr, PathStyle::Expr));
  TFWRAP_TRY_VOID(p.expect_punct('!'));
  Cursor rest;
  if (p.c.ident(&rest)) p.c = rest;  // `macro_rules! name`
  const TokenTree* tt = p.c.token(&rest);
  if (!tt || !tt->group()) return p.err("expected one of: `(`, `[`, `{`");
  p.c = rest;
  if (tt->group()->delimiter == Delimiter::Brace) {
    p.eat_punct(';');
  } else {
    TFWRAP_TRY_VOID(p.expect_punct(';'));
  }
  return {};
}

bool peek_macro_invocation(const Parser& p) {
  if (!p.peek_path_start()) return false;
  Parser probe = p;
  if (!probe.parse_path(nullptr, PathStyle::Expr).ok()) return false;
  return probe.peek_punct('!') && !probe.peek_op("!=");
}

Result<void> parse_use_tree(Parser& p) {
  DepthGuard guard(p.depth);
  if (p.depth > kMaxNestingDepth) return p.too_deep();
  if (is_op(p.c, "::")) {
    TFWRAP_TRY_VOID(p.expect_path_sep());
  }
  for (;;) {
    Cursor inside, rest;
    if (p.eat_punct('*')) return {};
    if (p.c.group(Delimiter::Brace, &inside, &rest)) {
      p.c = inside;
      while (!p.c.eof()) {
        TFWRAP_TRY_VOID(parse_use_tree(p));
        if (p.c.eof()) break;
        TFWRAP_TRY_VOID(p.expect_punct(','));
      }
      p.c = rest;
      return {};
    }
    const Ident* i = p.c.ident(&rest);
    if (!i) return p.err("expected identifier");
    const std::string& t = i->text;
    if (!is_path_segment(t))
      return Error("expected identifier, found keyword `" + t + "`", i->span);
    p.c = rest;
    if (is_op(p.c, "::")) {
      TFWRAP_TRY_VOID(p.expect_path_sep());
      continue;
    }
    if (p.eat_kw("as")) {
      if (!p.eat_kw("_")) {
        TFWRAP_TRY_VOID(p.expect_ident());
      }
    }
    return {};
  }
}

// Items whose contents no rewriter looks into: the header by its grammar,
// the body as raw token trees.
Result<ItemKind> parse_other_item(Parser& p) {
  Cursor rest;
  auto ident_or_underscore = [&]() -> Result<void> {
    if (p.eat_kw("_")) return {};
    TFWRAP_TRY_VOID(p.expect_ident());
    return {};
  };
  auto semi = [&]() -> Result<void> {
    TFWRAP_TRY_VOID(p.expect_punct(';'));
    return {};
  };
  auto braced = [&]() -> Result<void> {
    if (!p.c.group(Delimiter::Brace, nullptr, &rest)) return p.err("expected `{`");
    p.c = rest;
    return {};
  };
  auto generics_where = [&]() -> Result<void> {
    TFWRAP_TRY_VOID(p.parse_generics());
    TFWRAP_TRY_VOID(p.parse_where_clause());
    return {};
  };

  if (p.eat_kw("use")) {
    TFWRAP_TRY_VOID(parse_use_tree(p));
    TFWRAP_TRY_VOID(semi());
    return ItemKind::Use;
  }
  if (p.eat_kw("static")) {
    p.eat_kw("mut");
    TFWRAP_TRY_VOID(p.expect_ident());
    TFWRAP_TRY_VOID(p.expect_punct(':'));
    TFWRAP_TRY_VOID(p.parse_type_kind(Plus::Allow));
    if (p.eat_punct('=')) {
      TFWRAP_TRY_VOID(p.parse_expr());
    }
    TFWRAP_TRY_VOID(semi());
    return ItemKind::Static;
  }
  if (p.eat_kw("const")) {
    TFWRAP_TRY_VOID(ident_or_underscore());
    TFWRAP_TRY_VOID(p.parse_generics());
    TFWRAP_TRY_VOID(p.expect_punct(':'));
    TFWRAP_TRY_VOID(p.parse_type_kind(Plus::Allow));
    if (p.eat_punct('=')) {
      TFWRAP_TRY_VOID(p.parse_expr());
    }
    TFWRAP_TRY_VOID(semi());
    return ItemKind::Const;
  }
  if (p.eat_kw("struct")) {
    TFWRAP_TRY_VOID(p.expect_ident());
    TFWRAP_TRY_VOID(generics_where());
    if (p.c.group(Delimiter::Brace, nullptr, &rest)) {
      p.c = rest;
    } else if (p.c.group(Delimiter::Parenthesis, nullptr, &rest)) {
      p.c = rest;
      TFWRAP_TRY_VOID(p.parse_where_clause());
      TFWRAP_TRY_VOID(semi());
    } else {
      if (!p.peek_punct(';')) return p.err("expected one of: `{`, `(`, `;`");
      TFWRAP_TRY_VOID(semi());
    }
    return ItemKind::Struct;
  }
  Cursor after_union;
  bool is_union =
      is_kw(p.c, "union", &after_union) && after_union.ident() && !is_op(after_union, "::");
  if (p.eat_kw("enum") || (is_union && p.eat_kw("union"))) {
    TFWRAP_TRY_VOID(p.expect_ident());
    TFWRAP_TRY_VOID(generics_where());
    TFWRAP_TRY_VOID(braced());
    return is_union ? ItemKind::Union : ItemKind::Enum;
  }
  if (p.eat_kw("type")) {
    TFWRAP_TRY_VOID(p.expect_ident());
    TFWRAP_TRY_VOID(p.parse_generics());
    if (p.peek_colon()) {
      p.eat_punct(':');
      TFWRAP_TRY_VOID(p.parse_bounds_opt());
    }
    TFWRAP_TRY_VOID(p.parse_where_clause());
    if (p.eat_punct('=')) {
      TFWRAP_TRY_VOID(p.parse_type_kind(Plus::Allow));
      TFWRAP_TRY_VOID(p.parse_where_clause());
    }
    TFWRAP_TRY_VOID(semi());
    return ItemKind::Type;
  }
  // `unsafe`/`auto` before `trait`, `unsafe` before `extern {…}`.
  p.eat_kw("unsafe");
  if (p.eat_kw("auto") || p.peek_kw("trait")) {
    TFWRAP_TRY_VOID(p.expect_kw("trait"));
    TFWRAP_TRY_VOID(p.expect_ident());
    TFWRAP_TRY_VOID(p.parse_generics());
    if (p.eat_punct('=')) {
      TFWRAP_TRY_VOID(p.parse_bounds_opt());
      TFWRAP_TRY_VOID(p.parse_where_clause());
      TFWRAP_TRY_VOID(semi());
      return ItemKind::TraitAlias;
    }
    if (p.peek_colon()) {
      p.eat_punct(':');
      TFWRAP_TRY_VOID(p.parse_bounds_opt());
    }
    TFWRAP_TRY_VOID(p.parse_where_clause());
    TFWRAP_TRY_VOID(braced());
    return ItemKind::Trait;
  }
  if (p.eat_kw("extern")) {
    if (p.eat_kw("crate")) {
      if (!p.eat_kw("self")) {
        TFWRAP_TRY_VOID(p.expect_ident());
      }
      if (p.eat_kw("as")) {
        TFWRAP_TRY_VOID(ident_or_underscore());
      }
      TFWRAP_TRY_VOID(semi());
      return ItemKind::ExternCrate;
    }
    if (is_abi_literal(p.c.literal(&rest))) p.c = rest;
    TFWRAP_TRY_VOID(braced());
    return ItemKind::ForeignMod;
  }
  if (p.peek_kw("macro")) {
    // Declarative macros 2.0: kept as raw tokens.
    p.eat_kw("macro");
    TFWRAP_TRY_VOID(p.expect_ident());
    if (p.c.group(Delimiter::Parenthesis, nullptr, &rest)) p.c = rest;
    TFWRAP_TRY_VOID(braced());
    return ItemKind::Verbatim;
  }
  if (peek_macro_invocation(p)) {
    TFWRAP_TRY_VOID(parse_macro_invocation(p));
    return ItemKind::Macro;
  }
  return p.err("expected item");
}

}  // namespace

Result<ImplItem> Parser::parse_impl_item() {
  Cursor begin = c;
  ListBuilder<Attribute> attrs(*arena);
  TFWRAP_TRY_VOID(parse_outer_attrs(attrs));
  Cursor after_attrs = c;
  TFWRAP_TRY(vis, parse_visibility());
  const Ident* defaultness = nullptr;
  {
    Cursor after;
    if (is_kw(c, "default", &after) && !is_punct(after, '!') && !is_op(after, "::"))
      defaultness = eat_kw("default");
  }
  auto other = [&](ImplItemKind kind, List<Attribute> outer, Tokens rest) {
    return ImplItem{nullptr, arena->make(ImplItemOther{kind, outer, rest})};
  };
  if (peek_fn()) {
    ImplItemFn f;
    f.vis = vis;
    f.defaultness = defaultness;
    TFWRAP_TRY(sig, parse_signature());
    f.sig = sig;
    if (eat_punct(';')) return other(ImplItemKind::Verbatim, {}, since(begin));
    TFWRAP_TRY_VOID(parse_body(*this, f.block, attrs));
    f.attrs = attrs.finish();
    return ImplItem{arena->make(f), nullptr};
  }
  ImplItemKind kind;
  if (eat_kw("const")) {
    if (!eat_kw("_")) {
      TFWRAP_TRY_VOID(expect_ident());
    }
    TFWRAP_TRY_VOID(expect_punct(':'));
    TFWRAP_TRY_VOID(parse_type_kind(Plus::Allow));
    if (eat_punct('=')) {
      TFWRAP_TRY_VOID(parse_expr());
    }
    TFWRAP_TRY_VOID(expect_punct(';'));
    kind = ImplItemKind::Const;
  } else if (eat_kw("type")) {
    TFWRAP_TRY_VOID(expect_ident());
    TFWRAP_TRY_VOID(parse_generics());
    if (peek_colon()) {
      eat_punct(':');
      TFWRAP_TRY_VOID(parse_bounds_opt());
    }
    TFWRAP_TRY_VOID(parse_where_clause());
    if (eat_punct('=')) {
      TFWRAP_TRY_VOID(parse_type_kind(Plus::Allow));
      TFWRAP_TRY_VOID(parse_where_clause());
    }
    TFWRAP_TRY_VOID(expect_punct(';'));
    kind = ImplItemKind::Type;
  } else if (peek_macro_invocation(*this)) {
    TFWRAP_TRY_VOID(parse_macro_invocation(*this));
    kind = ImplItemKind::Macro;
  } else {
    return err("expected one of: `fn`, `const`, `type`, macro invocation");
  }
  return other(kind, attrs.finish(), since(after_attrs));
}

namespace {

// An item's outer attributes and visibility, parsed before its kind is known.
struct ItemHead {
  explicit ItemHead(Arena& arena) : attrs(arena) {}
  Cursor begin;
  Cursor after_attrs;
  ListBuilder<Attribute> attrs;
  Visibility vis;
};

const ItemOther* other_item(Parser& p, ItemKind kind, List<Attribute> attrs, Tokens rest) {
  return p.arena->make(ItemOther{kind, attrs, rest});
}

// Items nest in modules, so the rules on that path keep small frames: each
// kind is parsed by its own function, straight into the item's storage.
[[gnu::noinline]] Result<void> parse_head(Parser& p, ItemHead& h) {
  h.begin = p.c;
  TFWRAP_TRY_VOID(p.parse_outer_attrs(h.attrs));
  h.after_attrs = p.c;
  TFWRAP_TRY(vis, p.parse_visibility());
  h.vis = vis;
  return {};
}

[[gnu::noinline]] Result<void> parse_fn_item(Parser& p, ItemHead& h, Item& out) {
  ItemFn f;
  f.vis = h.vis;
  TFWRAP_TRY(sig, p.parse_signature());
  f.sig = sig;
  // A function without a body is not a function item; keep it as tokens.
  if (p.eat_punct(';')) {
    out.other = other_item(p, ItemKind::Verbatim, {}, p.since(h.begin));
    return {};
  }
  TFWRAP_TRY_VOID(parse_body(p, f.block, h.attrs));
  f.attrs = h.attrs.finish();
  out.fn = p.arena->make(f);
  return {};
}

[[gnu::noinline]] Result<void> parse_impl(Parser& p, ItemHead& h, Item& out) {
  ItemImpl im;
  im.attrs = h.attrs.finish();
  im.defaultness = p.eat_kw("default");
  im.unsafety = p.eat_kw("unsafe");
  TFWRAP_TRY(impl, p.expect_kw("impl"));
  im.impl_token = impl;
  if (peek_impl_generics(p.c)) {
    TFWRAP_TRY(g, p.parse_generics());
    im.generics = g;
  }
  const Punct* bang = nullptr;
  {
    Cursor after;
    if (is_punct(p.c, '!', &after) && !after.group(Delimiter::Brace)) bang = p.eat_punct('!');
  }
  Cursor ty_start = p.c;
  Path path;
  TypeKind kind;
  TFWRAP_TRY_VOID(p.parse_type_kind(Plus::Allow, &kind, &path));
  if (p.peek_kw("for")) {
    // The type just read names the trait.
    if (kind != TypeKind::Path || path.segments.empty())
      return Error("expected trait path", ty_start.span());
    TraitPart t;
    t.bang = bang;
    t.path = path;
    t.for_token = p.eat_kw("for");
    im.trait_ = t;
    TFWRAP_TRY(self_ty, p.parse_type(Plus::Allow));
    im.self_ty = self_ty;
  } else {
    if (bang) return p.err("expected `for`");
    im.self_ty.kind = kind;
    im.self_ty.tokens = p.since(ty_start);
  }
  TFWRAP_TRY(where, p.parse_where_clause());
  im.generics.where_clause = where;
  Cursor inside, rest;
  const Group* g = p.c.group(Delimiter::Brace, &inside, &rest);
  if (!g) return p.err("expected `{`");
  im.brace = g;
  p.c = inside;
  ListBuilder<Attribute> inner(*p.arena);
  TFWRAP_TRY_VOID(p.parse_inner_attrs(inner));
  im.inner_attrs = inner.finish();
  ListBuilder<ImplItem> items(*p.arena);
  while (!p.c.eof()) {
    TFWRAP_TRY(item, p.parse_impl_item());
    items.push_back(item);
  }
  im.items = items.finish();
  p.c = rest;
  // An impl cannot carry a visibility; keep the malformed item as written.
  if (!h.vis.tokens.empty())
    out.other = other_item(p, ItemKind::Verbatim, {}, p.since(h.begin));
  else
    out.impl = p.arena->make(im);
  return {};
}

// After the visibility: `unsafe`? `mod` name, then `;` or the braced content.
[[gnu::noinline]] Result<void> parse_mod_rest(Parser& p, ItemHead& h, ItemMod& m) {
  m.attrs = h.attrs.finish();
  m.vis = h.vis;
  m.unsafety = p.eat_kw("unsafe");
  TFWRAP_TRY(mod, p.expect_kw("mod"));
  m.mod_token = mod;
  TFWRAP_TRY(name, p.expect_ident());
  m.ident = name;
  if (const Punct* semi = p.eat_punct(';')) {
    m.semi = semi;
    return {};
  }
  Cursor inside, rest;
  const Group* g = p.c.group(Delimiter::Brace, &inside, &rest);
  if (!g) return p.err("expected one of: `{`, `;`");
  m.brace = g;
  p.c = inside;
  ListBuilder<Attribute> inner(*p.arena);
  TFWRAP_TRY_VOID(p.parse_inner_attrs(inner));
  m.inner_attrs = inner.finish();
  ListBuilder<Item> items(*p.arena);
  TFWRAP_TRY_VOID(p.parse_items(items));
  m.items = items.finish();
  p.c = rest;
  return {};
}

[[gnu::noinline]] Result<void> parse_other(Parser& p, ItemHead& h, Item& out) {
  TFWRAP_TRY(kind, parse_other_item(p));
  if (kind == ItemKind::Verbatim)
    out.other = other_item(p, ItemKind::Verbatim, {}, p.since(h.begin));
  else
    out.other = other_item(p, kind, h.attrs.finish(), p.since(h.after_attrs));
  return {};
}

}  // namespace

Result<void> Parser::parse_item_mod(ItemMod& out) {
  ItemHead h(*arena);
  TFWRAP_TRY_VOID(parse_head(*this, h));
  return parse_mod_rest(*this, h, out);
}

Result<void> Parser::parse_items(ListBuilder<Item>& out) {
  while (!c.eof()) {
    out.push_back(Item{});
    TFWRAP_TRY_VOID(parse_item(out.back()));
  }
  return {};
}

Result<void> Parser::parse_item(Item& out) {
  DepthGuard guard(depth);
  if (depth > kMaxNestingDepth) return too_deep();
  ItemHead h(*arena);
  TFWRAP_TRY_VOID(parse_head(*this, h));
  if (peek_fn()) return parse_fn_item(*this, h, out);
  Cursor next;
  bool is_impl = peek_kw("impl");
  if (is_kw(c, "default", &next)) {
    is_impl = is_kw(next, "impl") || (is_kw(next, "unsafe", &next) && is_kw(next, "impl"));
  } else if (is_kw(c, "unsafe", &next)) {
    is_impl = is_kw(next, "impl");
  }
  if (is_impl) return parse_impl(*this, h, out);
  if (peek_kw("mod") || (is_kw(c, "unsafe", &next) && is_kw(next, "mod"))) {
    // Filled in place: nested modules recurse through here.
    ItemMod* m = arena->make(ItemMod{});
    out.mod = m;
    return parse_mod_rest(*this, h, *m);
  }
  return parse_other(*this, h, out);
}

}  // namespace detail

namespace {

detail::Parser top_parser(const detail::Buffer& buf, Span scope, Arena& arena) {
  // The nodes point into the parsed trees.
  arena.keep_alive(buf.keep);
  detail::Cursor c{&buf, 0, static_cast<uint32_t>(buf.entries.size() - 1), scope};
  c.pos = c.norm(0);
  return detail::Parser(c, arena);
}

}  // namespace

Result<Item> parse_item(const TokenStream& tokens, Span scope, Arena& arena) {
  detail::Buffer buf(tokens);
  detail::Parser p = top_parser(buf, scope, arena);
  Item item;
  TFWRAP_TRY_VOID(p.parse_item(item));
  if (auto e = detail::leftover(p.c)) return *e;
  return item;
}

Result<ItemMod> parse_item_mod(const TokenStream& tokens, Span scope, Arena& arena) {
  detail::Buffer buf(tokens);
  detail::Parser p = top_parser(buf, scope, arena);
  ItemMod m;
  TFWRAP_TRY_VOID(p.parse_item_mod(m));
  if (auto e = detail::leftover(p.c)) return *e;
  return m;
}

Result<File> parse_file(const TokenStream& tokens, Span scope, Arena& arena) {
  detail::Buffer buf(tokens);
  detail::Parser p = top_parser(buf, scope, arena);
  File f;
  ListBuilder<Attribute> attrs(arena);
  TFWRAP_TRY_VOID(p.parse_inner_attrs(attrs));
  f.attrs = attrs.finish();
  ListBuilder<Item> items(arena);
  TFWRAP_TRY_VOID(p.parse_items(items));
  f.items = items.finish();
  return f;
}

}  // namespace tfwrap::syntax
