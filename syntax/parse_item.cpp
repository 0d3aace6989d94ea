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
  Cursor cur = c;
  if (is_punct(cur, '&')) {
    cur = cur.next();
    if (is_lifetime(cur)) cur = cur.next().next();
  }
  if (is_kw(cur, Kw::Mut)) cur = cur.next();
  return is_kw(cur, Kw::SelfValue) && !is_op(cur.next(), "::");
}

// `impl<…>` opens generics rather than a qualified self type (`impl <T as X>::Y`).
bool peek_impl_generics(const Cursor& c) {
  if (!is_punct(c, '<')) return false;
  const Cursor second = c.next();
  if (is_punct(second, '>') || is_punct(second, '#') || is_kw(second, Kw::Const)) return true;
  Cursor third;
  if (is_lifetime(second))
    third = second.next().next();
  else if (second.ident())
    third = second.next();
  else
    return false;
  return (is_punct(third, ':') && !is_op(third, "::")) || is_punct(third, ',') ||
         is_punct(third, '>') || is_punct(third, '=');
}

}  // namespace

bool Parser::peek_fn() const {
  Cursor cur = c;
  if (is_kw(cur, Kw::Const)) cur = cur.next();
  if (is_kw(cur, Kw::Async)) cur = cur.next();
  if (is_kw(cur, Kw::Unsafe)) cur = cur.next();
  if (is_kw(cur, Kw::Extern)) {
    cur = cur.next();
    if (is_abi_literal(cur.literal())) cur = cur.next();
  }
  return is_kw(cur, Kw::Fn);
}

namespace {

// `...`, the last parameter, with or without a pattern and a colon before it.
bool eat_variadic(Parser& p, Signature& s, List<Attribute> attrs, const Pat* pat,
                  const Punct* colon) {
  if (!is_op(p.c, "...")) return false;
  Variadic v;
  v.attrs = attrs;
  v.pat = pat;
  v.colon = colon;
  Cursor start = p.c;
  p.eat_op("...");
  v.dots = p.since(start);
  v.comma = p.eat_punct(',');
  s.variadic = p.arena->make(v);
  return true;
}

// `self`, `&'a mut self`, `self: Type`.
Result<FnArg> parse_receiver(Parser& p, List<Attribute> attrs) {
  Receiver r;
  r.attrs = attrs;
  if (const Punct* amp = p.eat_punct('&')) {
    r.reference = amp;
    if (is_lifetime(p.c)) {
      TFWRAP_TRY(l, p.expect_lifetime());
      r.lifetime = p.arena->make(l);
    }
  }
  r.mutability = p.eat_kw(Kw::Mut);
  r.self_token = p.eat_kw(Kw::SelfValue);
  if (p.peek_colon()) {
    r.colon = p.eat_punct(':');
    TFWRAP_TRY(ty, p.parse_type(Plus::Allow));
    r.ty = p.arena->make(ty);
  }
  return FnArg{p.arena->make(r), nullptr};
}

// One parameter after its attributes: into `inputs`, or the variadic into `s`.
Result<void> parse_fn_arg(Parser& p, Signature& s, List<Attribute> attrs,
                          ListBuilder<FnArg>& inputs) {
  if (eat_variadic(p, s, attrs, nullptr, nullptr)) return {};
  if (peek_receiver(p.c)) {
    TFWRAP_TRY(r, parse_receiver(p, attrs));
    inputs.push_back(r);
    return {};
  }
  TFWRAP_TRY(pat, p.parse_pat());
  if (!p.peek_colon()) return Error("expected `:`", p.c.span());
  const Punct* colon = p.eat_punct(':');
  if (eat_variadic(p, s, attrs, p.arena->make(pat), colon)) return {};
  PatType pt;
  pt.attrs = attrs;
  pt.pat = pat;
  pt.colon = colon;
  TFWRAP_TRY(ty, p.parse_type(Plus::Allow));
  pt.ty = ty;
  inputs.push_back(FnArg{nullptr, p.arena->make(pt)});
  return {};
}

// The parameters, inside the parentheses.
Result<void> parse_fn_args(Parser& p, Signature& s) {
  ListBuilder<FnArg> inputs(*p.arena);
  ListBuilder<const Punct*> commas(*p.arena);
  while (!p.c.eof()) {
    ListBuilder<Attribute> attrs(*p.arena);
    TFWRAP_TRY_VOID(p.parse_outer_attrs(attrs));
    if (s.variadic) return Error("expected `)`", p.c.span());
    TFWRAP_TRY_VOID(parse_fn_arg(p, s, attrs.finish(), inputs));
    if (s.variadic) continue;  // it took its comma
    if (p.c.eof()) {
      commas.push_back(nullptr);
      break;
    }
    TFWRAP_TRY(comma, p.expect_punct(','));
    commas.push_back(comma);
  }
  s.inputs = inputs.finish();
  s.input_commas = commas.finish();
  return {};
}

}  // namespace

Result<Signature> Parser::parse_signature() {
  Signature s;
  s.constness = eat_kw(Kw::Const);
  s.asyncness = eat_kw(Kw::Async);
  s.unsafety = eat_kw(Kw::Unsafe);
  if (const Ident* k = eat_kw(Kw::Extern)) {
    Abi abi;
    abi.extern_token = k;
    if (const Literal* l = c.literal(); is_abi_literal(l)) abi.name = eat_literal();
    s.abi = arena->make(abi);
  }
  TFWRAP_TRY(fn, expect_kw(Kw::Fn));
  s.fn_token = fn;
  TFWRAP_TRY(name, expect_ident());
  s.ident = name;
  TFWRAP_TRY(generics, parse_generics());
  s.generics = generics;
  TFWRAP_TRY_VOID(in_group(Delimiter::Parenthesis, [&](const Group& paren) {
    s.paren = &paren;
    return parse_fn_args(*this, s);
  }));
  if (is_op(c, "->")) {
    ReturnType r;
    r.arrow_dash = eat_punct('-');
    r.arrow_gt = eat_punct('>');
    TFWRAP_TRY(ty, parse_type(Plus::Allow));
    r.ty = ty;
    s.output = arena->make(r);
  }
  TFWRAP_TRY(where, parse_where_clause());
  s.generics.where_clause = where;
  return s;
}

namespace {

// The function body: the brace group as received, and the inner attributes
// at its top appended to `attrs`. With `note_self`, a body still with its
// producer is loaded noting whether `Self` is in it (TokenStream::holds_self):
// a free function's body is searched for one after parsing (an enclosing
// impl's), which would otherwise read every block in it.
Result<void> parse_body(Parser& p, Block& block, ListBuilder<Attribute>& attrs, bool note_self) {
  if (note_self)
    if (const Group* g = p.c.group(Delimiter::Brace)) g->stream().load_noting_self();
  Cursor inside;
  TFWRAP_TRY(g, p.expect_group(Delimiter::Brace, &inside));
  block.brace = g;
  Parser body(inside, *p.arena);
  body.depth = p.depth;
  return body.parse_inner_attrs(attrs);
}

// A macro invocation in item position: `path! (…);`, `path! {…}`, `macro_rules! name {…}`.
Result<void> parse_macro_invocation(Parser& p) {
  TFWRAP_TRY_VOID(p.parse_path(nullptr, PathStyle::Expr));
  TFWRAP_TRY_VOID(p.expect_punct('!'));
  p.eat_ident_any();  // `macro_rules! name`
  Expected args(p);
  if (!args.group(Delimiter::Parenthesis) && !args.group(Delimiter::Bracket) &&
      !args.group(Delimiter::Brace))
    return args.error();
  if (p.eat_group(Delimiter::Brace)) {
    p.eat_punct(';');
    return {};
  }
  if (!p.eat_group(Delimiter::Parenthesis)) p.eat_group(Delimiter::Bracket);
  TFWRAP_TRY_VOID(p.expect_punct(';'));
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
  if (is_op(p.c, "::")) TFWRAP_TRY_VOID(p.expect_path_sep());
  for (;;) {
    if (p.eat_punct('*')) return {};
    if (p.c.group(Delimiter::Brace))
      return p.in_group(Delimiter::Brace, [&](const Group&) {
        return p.comma_separated([&] { return parse_use_tree(p); });
      });
    TFWRAP_TRY_VOID(p.expect_path_segment());
    if (is_op(p.c, "::")) {
      TFWRAP_TRY_VOID(p.expect_path_sep());
      continue;
    }
    if (p.eat_kw(Kw::As) && !p.eat_kw(Kw::Underscore)) TFWRAP_TRY_VOID(p.expect_ident());
    return {};
  }
}

// The pieces of item headers.

// The name, or null for `_`.
Result<const Ident*> parse_name_or_underscore(Parser& p) {
  if (p.eat_kw(Kw::Underscore)) return nullptr;
  return p.expect_ident();
}

// A brace group, kept as it is.
Result<void> parse_braced(Parser& p) {
  TFWRAP_TRY_VOID(p.expect_group(Delimiter::Brace));
  return {};
}

Result<void> parse_generics_where(Parser& p) {
  TFWRAP_TRY_VOID(p.parse_generics());
  TFWRAP_TRY_VOID(p.parse_where_clause());
  return {};
}

// Generic parameters on a const (`const C<T>: …`) are taken in modules only.
enum class ConstGenerics : bool { No, Yes };

// After `const`: `NAME: Type = expr;`, the name may be `_` (null) and the
// value absent. Gives the name.
Result<const Ident*> parse_const_rest(Parser& p, ConstGenerics generics) {
  TFWRAP_TRY(name, parse_name_or_underscore(p));
  if (generics == ConstGenerics::Yes) TFWRAP_TRY_VOID(p.parse_generics());
  TFWRAP_TRY_VOID(p.expect_punct(':'));
  TFWRAP_TRY_VOID(p.parse_type_kind(Plus::Allow));
  if (p.eat_punct('=')) TFWRAP_TRY_VOID(p.parse_expr());
  TFWRAP_TRY_VOID(p.expect_punct(';'));
  return name;
}

// After `type`: `Name<…>: Bounds where … = Type where …;`, in a module, a
// trait or an impl. Gives the name.
Result<const Ident*> parse_type_alias_rest(Parser& p) {
  TFWRAP_TRY(name, p.expect_ident());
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
  TFWRAP_TRY_VOID(p.expect_punct(';'));
  return name;
}

// Items whose contents no rewriter looks into: the header by its grammar,
// the body as raw token trees. Each rule starts after the item's keyword
// and sets `name` to the name the item defines, if it defines one that
// `ItemOther::ident` keeps.

Result<ItemKind> parse_use_rest(Parser& p) {
  TFWRAP_TRY_VOID(parse_use_tree(p));
  TFWRAP_TRY_VOID(p.expect_punct(';'));
  return ItemKind::Use;
}

Result<ItemKind> parse_static_rest(Parser& p, const Ident*& name) {
  p.eat_kw(Kw::Mut);
  TFWRAP_TRY(ident, p.expect_ident());
  name = ident;
  TFWRAP_TRY_VOID(p.expect_punct(':'));
  TFWRAP_TRY_VOID(p.parse_type_kind(Plus::Allow));
  if (p.eat_punct('=')) TFWRAP_TRY_VOID(p.parse_expr());
  TFWRAP_TRY_VOID(p.expect_punct(';'));
  return ItemKind::Static;
}

Result<ItemKind> parse_struct_rest(Parser& p, const Ident*& name) {
  TFWRAP_TRY(ident, p.expect_ident());
  name = ident;
  TFWRAP_TRY_VOID(parse_generics_where(p));
  Expected body(p);
  if (body.group(Delimiter::Brace)) {
    TFWRAP_TRY_VOID(parse_braced(p));
  } else if (body.group(Delimiter::Parenthesis)) {
    p.eat_group(Delimiter::Parenthesis);
    TFWRAP_TRY_VOID(p.parse_where_clause());
    TFWRAP_TRY_VOID(p.expect_punct(';'));
  } else if (body.punct(';')) {
    p.eat_punct(';');
  } else {
    return body.error();
  }
  return ItemKind::Struct;
}

// After `unsafe`/`auto`, at `trait`: a trait or a trait alias.
Result<ItemKind> parse_trait(Parser& p, const Ident*& name) {
  TFWRAP_TRY_VOID(p.expect_kw(Kw::Trait));
  TFWRAP_TRY(ident, p.expect_ident());
  name = ident;
  TFWRAP_TRY_VOID(p.parse_generics());
  if (p.eat_punct('=')) {
    TFWRAP_TRY_VOID(p.parse_bounds_opt());
    TFWRAP_TRY_VOID(p.parse_where_clause());
    TFWRAP_TRY_VOID(p.expect_punct(';'));
    return ItemKind::TraitAlias;
  }
  if (p.peek_colon()) {
    p.eat_punct(':');
    TFWRAP_TRY_VOID(p.parse_bounds_opt());
  }
  TFWRAP_TRY_VOID(p.parse_where_clause());
  TFWRAP_TRY_VOID(parse_braced(p));
  return ItemKind::Trait;
}

// `extern crate name as alias;` or `extern "abi" {…}`.
Result<ItemKind> parse_extern_rest(Parser& p) {
  if (p.eat_kw(Kw::Crate)) {
    if (!p.eat_kw(Kw::SelfValue)) TFWRAP_TRY_VOID(p.expect_ident());
    if (p.eat_kw(Kw::As)) TFWRAP_TRY_VOID(parse_name_or_underscore(p));
    TFWRAP_TRY_VOID(p.expect_punct(';'));
    return ItemKind::ExternCrate;
  }
  if (is_abi_literal(p.c.literal())) p.eat_literal();
  TFWRAP_TRY_VOID(parse_braced(p));
  return ItemKind::ForeignMod;
}

Result<ItemKind> parse_other_item(Parser& p, const Ident*& name) {
  if (p.eat_kw(Kw::Use)) return parse_use_rest(p);
  if (p.eat_kw(Kw::Static)) return parse_static_rest(p, name);
  if (p.eat_kw(Kw::Const)) {
    TFWRAP_TRY(ident, parse_const_rest(p, ConstGenerics::Yes));
    name = ident;
    return ItemKind::Const;
  }
  if (p.eat_kw(Kw::Struct)) return parse_struct_rest(p, name);
  const bool is_union = is_kw(p.c, Kw::Union) && p.c.next().ident() && !is_op(p.c.next(), "::");
  if (p.eat_kw(Kw::Enum) || (is_union && p.eat_kw(Kw::Union))) {
    TFWRAP_TRY(ident, p.expect_ident());
    name = ident;
    TFWRAP_TRY_VOID(parse_generics_where(p));
    TFWRAP_TRY_VOID(parse_braced(p));
    return is_union ? ItemKind::Union : ItemKind::Enum;
  }
  if (p.eat_kw(Kw::Type)) {
    TFWRAP_TRY(ident, parse_type_alias_rest(p));
    name = ident;
    return ItemKind::Type;
  }
  // `unsafe`/`auto` before `trait`, `unsafe` before `extern {…}`.
  p.eat_kw(Kw::Unsafe);
  if (p.eat_kw(Kw::Auto) || p.peek_kw(Kw::Trait)) return parse_trait(p, name);
  if (p.eat_kw(Kw::Extern)) return parse_extern_rest(p);
  if (p.eat_kw(Kw::Macro)) {
    // Declarative macros 2.0: kept as raw tokens.
    TFWRAP_TRY_VOID(p.expect_ident());
    p.eat_group(Delimiter::Parenthesis);
    TFWRAP_TRY_VOID(parse_braced(p));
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
  if (peek_kw(Kw::Default) && !is_punct(c.next(), '!') && !is_op(c.next(), "::"))
    defaultness = eat_kw(Kw::Default);
  auto other = [&](ImplItemKind kind, List<Attribute> outer, Tokens rest) {
    return ImplItem{nullptr, arena->make(ImplItemOther{kind, outer, rest})};
  };
  Expected item(*this);
  if (item.peek(peek_fn(), "`fn`")) {
    ImplItemFn f;
    f.vis = vis;
    f.defaultness = defaultness;
    TFWRAP_TRY(sig, parse_signature());
    f.sig = sig;
    if (eat_punct(';')) return other(ImplItemKind::Verbatim, {}, since(begin));
    TFWRAP_TRY_VOID(parse_body(*this, f.block, attrs, false));
    f.attrs = attrs.finish();
    return ImplItem{arena->make(f), nullptr};
  }
  ImplItemKind kind;
  if (item.kw(Kw::Const)) {
    eat_kw(Kw::Const);
    TFWRAP_TRY_VOID(parse_const_rest(*this, ConstGenerics::No));
    kind = ImplItemKind::Const;
  } else if (item.kw(Kw::Type)) {
    eat_kw(Kw::Type);
    TFWRAP_TRY_VOID(parse_type_alias_rest(*this));
    kind = ImplItemKind::Type;
  } else if (item.peek(peek_macro_invocation(*this), "macro invocation")) {
    TFWRAP_TRY_VOID(parse_macro_invocation(*this));
    kind = ImplItemKind::Macro;
  } else {
    return item.error();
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

// A verbatim item: its tokens from `begin`, attributes and visibility included.
const ItemOther* verbatim_item(Parser& p, const Cursor& begin) {
  ItemOther o;
  o.rest = p.since(begin);
  return p.arena->make(o);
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
    out.other = verbatim_item(p, h.begin);
    return {};
  }
  TFWRAP_TRY_VOID(parse_body(p, f.block, h.attrs, true));
  f.attrs = h.attrs.finish();
  out.fn = p.arena->make(f);
  return {};
}

// `!Trait for Type`, `Trait for Type`, or `Type`.
Result<void> parse_impl_trait_and_type(Parser& p, ItemImpl& im) {
  const Punct* bang = nullptr;
  if (p.peek_punct('!') && !p.c.next().group(Delimiter::Brace)) bang = p.eat_punct('!');
  Cursor ty_start = p.c;
  Path path;
  TypeKind kind;
  TFWRAP_TRY_VOID(p.parse_type_kind(Plus::Allow, &kind, &path));
  if (!p.peek_kw(Kw::For)) {
    if (bang) return p.err("expected `for`");
    im.self_ty.kind = kind;
    im.self_ty.tokens = p.since(ty_start);
    return {};
  }
  // The type just read names the trait.
  if (kind != TypeKind::Path || path.segments.empty())
    return Error("expected trait path", ty_start.span());
  TraitPart t;
  t.bang = bang;
  t.path = path;
  t.for_token = p.eat_kw(Kw::For);
  im.trait_ = t;
  TFWRAP_TRY(self_ty, p.parse_type(Plus::Allow));
  im.self_ty = self_ty;
  return {};
}

// `{ inner attributes, items }`
Result<void> parse_impl_body(Parser& p, ItemImpl& im) {
  return p.in_group(Delimiter::Brace, [&](const Group& g) -> Result<void> {
    im.brace = &g;
    ListBuilder<Attribute> inner(*p.arena);
    TFWRAP_TRY_VOID(p.parse_inner_attrs(inner));
    im.inner_attrs = inner.finish();
    ListBuilder<ImplItem> items(*p.arena);
    while (!p.c.eof()) {
      TFWRAP_TRY(item, p.parse_impl_item());
      items.push_back(item);
    }
    im.items = items.finish();
    return {};
  });
}

[[gnu::noinline]] Result<void> parse_impl(Parser& p, ItemHead& h, Item& out) {
  ItemImpl im;
  im.attrs = h.attrs.finish();
  im.defaultness = p.eat_kw(Kw::Default);
  im.unsafety = p.eat_kw(Kw::Unsafe);
  TFWRAP_TRY(impl, p.expect_kw(Kw::Impl));
  im.impl_token = impl;
  if (peek_impl_generics(p.c)) {
    TFWRAP_TRY(g, p.parse_generics());
    im.generics = g;
  }
  TFWRAP_TRY_VOID(parse_impl_trait_and_type(p, im));
  TFWRAP_TRY(where, p.parse_where_clause());
  im.generics.where_clause = where;
  TFWRAP_TRY_VOID(parse_impl_body(p, im));
  // An impl cannot carry a visibility; keep the malformed item as written.
  if (!h.vis.tokens.empty())
    out.other = verbatim_item(p, h.begin);
  else
    out.impl = p.arena->make(im);
  return {};
}

// After the visibility: `unsafe`? `mod` name, then `;` or the braced content.
[[gnu::noinline]] Result<void> parse_mod_rest(Parser& p, ItemHead& h, ItemMod& m) {
  m.attrs = h.attrs.finish();
  m.vis = h.vis;
  m.unsafety = p.eat_kw(Kw::Unsafe);
  TFWRAP_TRY(mod, p.expect_kw(Kw::Mod));
  m.mod_token = mod;
  TFWRAP_TRY(name, p.expect_ident());
  m.ident = name;
  if (const Punct* semi = p.eat_punct(';')) {
    m.semi = semi;
    return {};
  }
  if (!p.c.group(Delimiter::Brace)) return p.err("expected one of: `{`, `;`");
  return p.in_group(Delimiter::Brace, [&](const Group& g) -> Result<void> {
    m.brace = &g;
    ListBuilder<Attribute> inner(*p.arena);
    TFWRAP_TRY_VOID(p.parse_inner_attrs(inner));
    m.inner_attrs = inner.finish();
    ListBuilder<Item> items(*p.arena);
    TFWRAP_TRY_VOID(p.parse_items(items));
    m.items = items.finish();
    return {};
  });
}

[[gnu::noinline]] Result<void> parse_other(Parser& p, ItemHead& h, Item& out) {
  const Ident* name = nullptr;
  TFWRAP_TRY(kind, parse_other_item(p, name));
  if (kind == ItemKind::Verbatim) {
    out.other = verbatim_item(p, h.begin);
    return {};
  }
  ItemOther o;
  o.kind = kind;
  o.attrs = h.attrs.finish();
  o.vis = h.vis;
  o.ident = name;
  o.rest = p.since(h.after_attrs);
  out.other = p.arena->make(o);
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
  const Cursor next = c.next();
  bool is_impl = peek_kw(Kw::Impl);
  if (peek_kw(Kw::Default)) {
    is_impl = is_kw(next, Kw::Impl) || (is_kw(next, Kw::Unsafe) && is_kw(next.next(), Kw::Impl));
  } else if (peek_kw(Kw::Unsafe)) {
    is_impl = is_kw(next, Kw::Impl);
  }
  if (is_impl) return parse_impl(*this, h, out);
  if (peek_kw(Kw::Mod) || (peek_kw(Kw::Unsafe) && is_kw(next, Kw::Mod))) {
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
