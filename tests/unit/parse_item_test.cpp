// The item grammar: every item kind, the parts of functions, impl blocks and
// modules, types, patterns and generics as real Rust writes them, error
// messages with their positions, and deeply nested input.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "syntax/parse.h"
#include "syntax/print.h"
#include "tests/unit/support.h"

namespace {

using namespace tfwrap::syntax;
using tfwrap::test::display;
using tfwrap::test::Source;

using tfwrap::test::get;
using tfwrap::test::parse_ok;

// Functions, impl blocks and modules have node types of their own and get fixed names here. The
// remaining kinds share ItemOther, so their name comes from its kind field; `struct S;` gives
// "Struct" that way.
std::string kind_name(const Item& item) {
  return visit(
      item, [](const ItemFn&) -> std::string { return "Fn"; },
      [](const ItemImpl&) -> std::string { return "Impl"; },
      [](const ItemMod&) -> std::string { return "Mod"; },
      [](const ItemOther& o) { return std::string(name_of(o.kind)); });
}

// Returns "ok" or "message @ line:column", where the column is the start of the error's span.
// parse_item is handed the call site as the place to report when tokens run out at top level, so
// `fn f()` ends in "@ call_site". Input that runs out inside a group is placed at the closing
// delimiter instead: `fn f(x: ) {}` gives 1:9.
std::string error_of(const std::string& text) {
  Source s(text);
  Arena arena;
  auto r = parse_item(s.tokens, Span::call_site(), arena);
  if (r.ok()) return "ok";
  return r.error().message + " @ " + s.pos(r.error().start);
}

// A row passes when the kind is right and the item also prints back to the tokens it came from, so
// a parser that drops or reorders tokens fails even if it classifies well. Forms with no kind of
// their own, such as a function without a body or `pub impl`, are kept as Verbatim and not
// refused.
TEST(ParseItem, EveryItemKind) {
  struct Case {
    const char* source;
    const char* kind;
  } cases[] = {
      {"pub fn f() {}", "Fn"},
      {"const unsafe extern \"C\" fn f() {}", "Fn"},
      {"async fn f() -> u8 { 0 }", "Fn"},
      {"extern fn f() {}", "Fn"},
      {"impl S {}", "Impl"},
      {"unsafe impl<T: Send> Send for S<T> {}", "Impl"},
      {"default impl<T> Tr for T {}", "Impl"},
      {"mod m;", "Mod"},
      {"pub(crate) mod m { fn f() {} }", "Mod"},
      {"unsafe mod m {}", "Mod"},
      {"pub const C: u32 = 1 + { 2 };", "Const"},
      {"const _: () = assert!(true);", "Const"},
      {"enum E<T> where T: Copy { A(T), B { x: u8 } }", "Enum"},
      {"extern crate alloc as a;", "ExternCrate"},
      {"extern crate self as me;", "ExternCrate"},
      {"extern \"C\" { fn g(); }", "ForeignMod"},
      {"unsafe extern { safe fn g(); }", "ForeignMod"},
      {"macro_rules! m { () => {} }", "Macro"},
      {"thread_local! { static X: u8 = 0; }", "Macro"},
      {"core::arch::global_asm!(\"nop\");", "Macro"},
      {"pub static mut X: [u8; 4] = [0; 4];", "Static"},
      {"struct S;", "Struct"},
      {"pub struct S<'a, T: ?Sized + 'a>(&'a T) where T: Debug;", "Struct"},
      {"struct S<const N: usize = 3> { a: [u8; N] }", "Struct"},
      {"pub unsafe auto trait Tr: Send + 'static where Self: Sized { fn f(&self); }", "Trait"},
      {"trait Alias<T> = Iterator<Item = T> + Send;", "TraitAlias"},
      {"type A<T> = Box<dyn Fn(T) -> T + Send + 'static>;", "Type"},
      {"union U { a: u8, b: u16 }", "Union"},
      {"pub use ::std::{self, collections::{HashMap as Map, *}, io::Write as _};", "Use"},
      {"fn f();", "Verbatim"},
      {"macro m($x:expr) { $x }", "Verbatim"},
      {"pub impl S {}", "Verbatim"},
  };
  for (const Case& c : cases) {
    Source s(c.source);
    Arena arena;
    Item item = parse_ok(s, arena);
    EXPECT_EQ(kind_name(item), c.kind) << c.source;
    EXPECT_TRUE(same_tokens(to_stream(item), s.tokens)) << c.source;
  }
}

// What the header of an item kept as tokens tells later code: the name it
// defines (none for `_`, nor for kinds whose name is not a definition of
// the module's, such as an `extern crate` alias) and the visibility.
TEST(ParseItem, OtherItemsKeepTheirNameAndVisibility) {
  struct Case {
    const char* source;
    const char* name;  // "" when none is kept
    const char* vis;   // as printed
  } cases[] = {
      {"#[repr(C)] pub struct S<T>(T);", "S", "pub"},
      {"pub(crate) enum E { A }", "E", "pub (crate)"},
      {"pub(in crate::a) union U { a: u8 }", "U", "pub (in crate :: a)"},
      {"union U { a: u8 }", "U", ""},
      {"type A<T> = Vec<T>;", "A", ""},
      {"pub unsafe auto trait Tr {}", "Tr", "pub"},
      {"unsafe trait Tr {}", "Tr", ""},
      {"pub(super) trait Alias = Send;", "Alias", "pub (super)"},
      {"pub const C: u8 = 1;", "C", "pub"},
      {"const _: () = ();", "", ""},
      {"pub static mut r#X: u8 = 0;", "r#X", "pub"},
      {"pub use a::b;", "", "pub"},
      {"extern crate alloc as a;", "", ""},
      {"pub extern crate alloc;", "", "pub"},
      {"macro_rules! m { () => {} }", "", ""},
      {"pub fn f();", "", ""},  // verbatim: no header read
  };
  for (const Case& c : cases) {
    Source s(c.source);
    Arena arena;
    // The Item from parse_ok is a temporary, gone after this statement. The reference is used
    // further down, so it has to refer to a node held by arena, and arena must stay alive as long
    // as o does.
    const ItemOther& o = get(parse_ok(s, arena).other);
    // A missing name is a null ident, turned into an empty string here so that it can be compared
    // with the table.
    EXPECT_EQ(o.ident ? std::string(o.ident->text()) : std::string(), c.name) << c.source;
    EXPECT_EQ(o.vis.tokens.to_stream().to_string(), c.vis) << c.source;
  }
}

TEST(ParseItem, OtherKindsKeepAttributesApartFromTheirTokens) {
  Source s("#[derive(Clone)] #[repr(C)] pub struct S(u8);");
  Arena arena;
  Item item = parse_ok(s, arena);
  const auto& o = get(item.other);
  ASSERT_EQ(o.attrs.size(), 2u);
  // rest begins at the visibility, right after the last attribute, and runs through the semicolon.
  // The printer sets its own spacing, hence `S (u8) ;` for `S(u8);`.
  EXPECT_EQ(o.rest.to_stream().to_string(), "pub struct S (u8) ;");
  // A verbatim item holds all of its tokens, attributes included.
  Source v("#[cfg(x)] fn f();");
  Item verbatim = parse_ok(v, arena);
  const auto& raw = get(verbatim.other);
  EXPECT_TRUE(raw.attrs.empty());
  EXPECT_TRUE(same_tokens(raw.rest.to_stream(), v.tokens));
}

// One signature carries each qualifier together, so their order is tested too. `const async`
// parses although Rust rejects the pair in a later check; the parser judges grammar alone.
TEST(ParseItem, FunctionSignature) {
  Source s(
      "pub(crate) const async unsafe extern \"C\" fn f<'a, T: Copy>(x: &'a T) -> impl "
      "Iterator<Item "
      "= T> + 'a where T: 'a { body }");
  Arena arena;
  const auto& f = get(parse_ok(s, arena).fn);
  EXPECT_EQ(f.vis.kind, VisKind::Restricted);
  EXPECT_TRUE(f.sig.constness && f.sig.asyncness && f.sig.unsafety);
  ASSERT_TRUE(f.sig.abi && f.sig.abi->name);
  EXPECT_EQ(f.sig.abi->name->text(), "\"C\"");
  EXPECT_EQ(f.sig.ident->text(), "f");
  EXPECT_EQ(f.sig.generics.params.size(), 2u);
  ASSERT_TRUE(f.sig.output);
  // The return type runs up to `where`: the `+ 'a` after the closing `>` is still a bound of the
  // `impl` type, not a leftover token.
  EXPECT_EQ(f.sig.output->ty.tokens.to_stream().to_string(), "impl Iterator < Item = T > + 'a");
  EXPECT_EQ(f.sig.output->ty.kind, TypeKind::ImplTrait);
  ASSERT_TRUE(f.sig.generics.where_clause);
  // The predicates are held without the `where` keyword itself.
  EXPECT_EQ(f.sig.generics.where_clause->predicates.to_stream().to_string(), "T : 'a");
  // The body is kept as an unparsed group, which is why the bare word `body` is enough for this
  // test.
  EXPECT_EQ(f.block.brace->stream().to_string(), "body");

  Source bare("extern fn g() {}");
  const auto& g = get(parse_ok(bare, arena).fn);
  ASSERT_TRUE(g.sig.abi);
  // A bare `extern` has an ABI but no name string. Code that reads the name must test for both,
  // since a present abi does not promise one.
  EXPECT_FALSE(g.sig.abi->name);
}

// Builds the text in source order: `ref`, `mut`, name, then subpattern. Patterns other than a name
// or `_` are reported by kind alone, so their contents are covered by the round trip in the test
// and not by this summary.
std::string pat_summary(const Pat& pat) {
  return visit(
      pat,
      [](const PatIdent& i) {
        std::string s = "ident";
        if (i.by_ref) s += " ref";
        if (i.mutability) s += " mut";
        s += " " + i.ident->text();
        // The subpattern's tokens include the `@`, so nothing is added for it: `z @ 1..=5` gives
        // "ident z", then a space and "@ 1 ..= 5".
        if (!i.subpat.empty()) s += " " + i.subpat.to_stream().to_string();
        return s;
      },
      [](const PatWild&) -> std::string { return "wild"; },
      [](const PatOther& o) { return std::string(name_of(o.kind)); });
}

// A receiver is spelled out part by part, whereas a typed parameter is summarised by its pattern
// and its type is left out.
std::string arg_summary(const FnArg& arg) {
  return visit(
      arg,
      [](const Receiver& r) {
        std::string s = "receiver";
        if (r.reference) s += " &";
        // The lifetime's ident holds the name without its apostrophe, so the apostrophe is put
        // back here: `&'a self` becomes "receiver & 'a".
        if (r.lifetime) s += " '" + r.lifetime->ident->text();
        if (r.mutability) s += " mut";
        // The type is read only behind a written colon; `self: Box<Self>` shows one, while `&self`
        // shows just its reference.
        if (r.colon) s += " : " + r.ty->tokens.to_stream().to_string();
        return s;
      },
      [](const PatType& p) { return pat_summary(p.pat); });
}

// Some rows sit close to a neighbouring rule. `self::Unit` starts like a receiver but is a path
// pattern. `(a)` is a parenthesised pattern, while `()` and `(a, b)` are tuples. `(A | B)` counts
// as Paren because the alternatives lie inside the parentheses.
TEST(ParseItem, ReceiversAndParameterPatterns) {
  struct Case {
    const char* param;
    const char* summary;
  } cases[] = {
      {"self", "receiver"},
      {"mut self", "receiver mut"},
      {"&self", "receiver &"},
      {"&mut self", "receiver & mut"},
      {"&'a self", "receiver & 'a"},
      {"&'a mut self", "receiver & 'a mut"},
      {"self: Box<Self>", "receiver : Box < Self >"},
      {"mut self: Rc<Self>", "receiver mut : Rc < Self >"},
      {"x: u32", "ident x"},
      {"mut x: u32", "ident mut x"},
      {"ref y: u32", "ident ref y"},
      {"ref mut y: u32", "ident ref mut y"},
      {"z @ 1..=5: u8", "ident z @ 1 ..= 5"},
      {"_: u64", "wild"},
      {"(a, b): (u32, u32)", "Tuple"},
      {"(): ()", "Tuple"},
      {"(a): u8", "Paren"},
      {"&x: &u32", "Reference"},
      {"&mut x: &mut u32", "Reference"},
      {"Point { x, ref y, z: _, .. }: Point", "Struct"},
      {"Pair { 0: a, 1: _ }: Pair", "Struct"},
      {"Wrapper(inner): Wrapper", "TupleStruct"},
      {"[a, b @ .., c]: [u8; 4]", "Slice"},
      {"self::Unit: Unit", "Path"},
      {"<S as Tr>::CONST: u8", "Path"},
      {"m!(x): u8", "Macro"},
      {"(A | B): E", "Paren"},
      {"-1..=1: i8", "Range"},
  };
  for (const Case& c : cases) {
    // The parameter stands alone in the list, so inputs[0] is the one under test and a size other
    // than 1 means it was split or lost.
    std::string text = std::string("fn f(") + c.param + ") {}";
    Source s(text);
    Arena arena;
    const auto& f = get(parse_ok(s, arena).fn);
    ASSERT_EQ(f.sig.inputs.size(), 1u) << text;
    EXPECT_EQ(arg_summary(f.sig.inputs[0]), c.summary) << text;
    EXPECT_TRUE(same_tokens(to_stream(f), s.tokens)) << text;
  }
}

TEST(ParseItem, VariadicParameters) {
  struct Case {
    const char* source;
    bool pat;
    size_t attrs;
  } cases[] = {
      {"unsafe extern \"C\" fn f(x: i32, ...) {}", false, 0},
      {"unsafe extern \"C\" fn f(x: i32, args: ...) {}", true, 0},
      {"unsafe extern \"C\" fn f(x: i32, #[attr] mut args: ..., ) {}", true, 1},
  };
  // The `...` is kept in sig.variadic and not among the inputs, so inputs holds one entry, `x`, in
  // these rows. Code that walks inputs alone does not see the variadic. Its pat is null for bare
  // dots and set for `args: ...`; attributes written before it belong to it as well.
  for (const Case& c : cases) {
    Source s(c.source);
    Arena arena;
    const auto& f = get(parse_ok(s, arena).fn);
    ASSERT_TRUE(f.sig.variadic) << c.source;
    EXPECT_EQ(f.sig.inputs.size(), 1u);
    EXPECT_EQ(f.sig.variadic->pat != nullptr, c.pat) << c.source;
    EXPECT_EQ(f.sig.variadic->attrs.size(), c.attrs) << c.source;
    EXPECT_EQ(f.sig.variadic->dots.to_stream().to_string(), "...");
    // The last row ends in a comma after the dots, which has to be stored for this comparison to
    // hold.
    EXPECT_TRUE(same_tokens(to_stream(f), s.tokens)) << c.source;
  }
}

TEST(ParseItem, InnerAttributesOfABodyFollowTheOuterOnes) {
  Source s("#[inline] #[doc = \"x\"] fn f() { #![allow(unused)] #![for_target_feature(\"a\")] 1 }");
  Arena arena;
  const auto& f = get(parse_ok(s, arena).fn);
  // Two attributes precede the function and two open its body. They share one list, outer ones
  // first, so indexes 2 and 3 are the inner ones and style is what tells the two groups apart.
  ASSERT_EQ(f.attrs.size(), 4u);
  EXPECT_EQ(f.attrs[1].style, AttrStyle::Outer);
  EXPECT_EQ(f.attrs[2].style, AttrStyle::Inner);
  EXPECT_EQ(f.attrs[3].style, AttrStyle::Inner);
  EXPECT_EQ(f.attrs[3].kind, MetaKind::List);
  // The body stays the group as received.
  EXPECT_TRUE(
      f.block.brace->stream().same_storage(s.tokens[s.tokens.size() - 1].group()->stream()));
  // The inner attributes are now reachable both from attrs and from the untouched body. This
  // comparison fails if the printer writes them from attrs as well as with the body.
  EXPECT_TRUE(same_tokens(to_stream(f), s.tokens));
}

// The kind follows what comes after the path: nothing gives Path, a group in parentheses, brackets
// or braces gives List, and `=` gives NameValue. A doc comment reaches the parser as a `doc`
// attribute with a value, so `/// text` is a NameValue too.
TEST(ParseItem, Attributes) {
  struct Case {
    const char* attr;
    MetaKind kind;
    const char* path;
  } cases[] = {
      {"#[inline]", MetaKind::Path, "inline"},
      {"#[::rustfmt::skip]", MetaKind::Path, "::rustfmt::skip"},
      {"#[cfg(all(unix, target_arch = \"x86_64\"))]", MetaKind::List, "cfg"},
      {"#[for_target_feature[\"avx2\"]]", MetaKind::List, "for_target_feature"},
      {"#[for_target_feature{\"avx2\"}]", MetaKind::List, "for_target_feature"},
      {"#[unsafe(no_mangle)]", MetaKind::List, "unsafe"},
      {"#[doc = \"text\"]", MetaKind::NameValue, "doc"},
      {"/// text", MetaKind::NameValue, "doc"},
      {"#[path = concat!(\"a\", \"b\")]", MetaKind::NameValue, "path"},
      {"#[a::b::<T>]", MetaKind::Path, "a::b::<T>"},
  };
  for (const Case& c : cases) {
    // The newline matters for the `/// text` row: on a single line the comment would swallow
    // `struct S;` and leave no item to parse.
    std::string text = std::string(c.attr) + "\nstruct S;";
    Source s(text);
    Arena arena;
    Item item = parse_ok(s, arena);
    const auto& o = get(item.other);
    ASSERT_EQ(o.attrs.size(), 1u) << text;
    EXPECT_EQ(o.attrs[0].kind, c.kind) << text;
    // display brings the expected path to the printer's spacing, so the table can write paths as
    // source code does.
    EXPECT_EQ(to_stream(o.attrs[0].path).to_string(), display(c.path)) << text;
    // list is set exactly when the kind is List, so code may use either one as the test before
    // reading the arguments.
    EXPECT_EQ(o.attrs[0].list != nullptr, c.kind == MetaKind::List) << text;
  }
  // These three errors lie inside the attribute's brackets. The empty `#[]` runs out of tokens
  // there and is reported at the closing bracket, column 3; the other two point at the first token
  // that does not fit.
  EXPECT_EQ(error_of("#[a b] struct S;"), "expected one of: `=`, `(`, `[`, `{` @ 1:5");
  EXPECT_EQ(error_of("#[] struct S;"), "unexpected end of input, expected identifier @ 1:3");
  EXPECT_EQ(error_of("#[a(x) y] struct S;"), "unexpected token @ 1:8");
}

// The parenthesised forms share the kind Restricted; `pub(crate)` and `pub(super)` differ only in
// the kept tokens, so code that cares about the scope must read those.
TEST(ParseItem, Visibility) {
  struct Case {
    const char* source;
    VisKind kind;
    const char* tokens;
  } cases[] = {
      {"fn f() {}", VisKind::Inherited, ""},
      {"pub fn f() {}", VisKind::Public, "pub"},
      {"pub(crate) fn f() {}", VisKind::Restricted, "pub (crate)"},
      {"pub(self) fn f() {}", VisKind::Restricted, "pub (self)"},
      {"pub(super) fn f() {}", VisKind::Restricted, "pub (super)"},
      {"pub(in crate::a::b) fn f() {}", VisKind::Restricted, "pub (in crate :: a :: b)"},
  };
  for (const Case& c : cases) {
    Source s(c.source);
    Arena arena;
    const auto& f = get(parse_ok(s, arena).fn);
    EXPECT_EQ(f.vis.kind, c.kind) << c.source;
    EXPECT_EQ(f.vis.tokens.to_stream().to_string(), c.tokens) << c.source;
  }
  // A `$vis` fragment: an invisible group holding the visibility, kept whole.
  Source s("pub(crate) fn f() {}");
  // The stream is put together by hand because source text cannot spell an invisible group. `pub`
  // and `(crate)` are two token trees, indexes 0 and 1, so the rest of the function is copied from
  // index 2.
  TokenStream ts;
  TokenStream vis;
  vis.push_back(s.tokens[0]);
  vis.push_back(s.tokens[1]);
  ts.push_back(Group(Delimiter::None, vis, Span::call_site()));
  for (size_t i = 2; i < s.tokens.size(); ++i) ts.push_back(s.tokens[i]);
  Arena arena;
  auto r = parse_item(ts, Span::call_site(), arena);
  ASSERT_TRUE(r.ok()) << r.error().message;
  const auto& f = get(r->fn);
  // The kind is read from inside the invisible group, while the tokens below remain one tree, the
  // group itself. Code that looks for `pub` as the first token has to allow for that.
  EXPECT_EQ(f.vis.kind, VisKind::Restricted);
  ASSERT_EQ(f.vis.tokens.size(), 1u);
  EXPECT_EQ(f.vis.tokens[0].group()->delimiter(), Delimiter::None);
}

TEST(ParseItem, ImplBlockParts) {
  Source s(
      "#[cfg(x)] impl<'a, T: Clone> !core::ops::Add<&'a T> for S<'a, T> where T: Default { "
      "#![allow(x)] type Output = S; fn add(self) -> S { x } default fn g() {} pub const C: u8 = "
      "1; m!(); fn decl(); }");
  Arena arena;
  const auto& im = get(parse_ok(s, arena).impl);
  // An impl block keeps outer and inner attributes in separate lists, unlike a function, whose
  // attrs hold both.
  EXPECT_EQ(im.attrs.size(), 1u);
  EXPECT_EQ(im.inner_attrs.size(), 1u);
  // The `default` in this source belongs to the method `g`, so the block's own flag must stay
  // unset.
  EXPECT_FALSE(im.defaultness || im.unsafety);
  EXPECT_EQ(im.generics.params.size(), 2u);
  ASSERT_TRUE(im.trait_);
  EXPECT_TRUE(im.trait_->bang);
  EXPECT_EQ(to_stream(im.trait_->path).to_string(), display("core::ops::Add<&'a T>"));
  ASSERT_EQ(im.trait_->path.segments.size(), 3u);
  EXPECT_EQ(im.trait_->path.segments[2].args_kind, PathArgsKind::AngleBracketed);
  EXPECT_EQ(im.self_ty.tokens.to_stream().to_string(), "S < 'a , T >");
  ASSERT_TRUE(im.generics.where_clause);
  // In source order: 0 is the type, 1 `add`, 2 `g`, 3 the constant, 4 the macro call and 5 `decl`,
  // which has no body and is therefore kept as Verbatim.
  ASSERT_EQ(im.items.size(), 6u);
  auto other_kind = [&](size_t i) {
    return visit(
        im.items[i], [](const ImplItemOther& o) { return o.kind; },
        [](const ImplItemFn&) -> ImplItemKind {
          // Verbatim is also the expected answer for index 5, so the returned value cannot signal
          // a mistake; the failure has to be recorded here.
          ADD_FAILURE() << "a function";
          return ImplItemKind::Verbatim;
        });
  };
  EXPECT_EQ(other_kind(0), ImplItemKind::Type);
  EXPECT_FALSE(get(im.items[1].fn).defaultness);
  EXPECT_TRUE(get(im.items[2].fn).defaultness);
  EXPECT_EQ(other_kind(3), ImplItemKind::Const);
  // As with items outside an impl block, rest includes the visibility.
  EXPECT_EQ(get(im.items[3].other).rest.to_stream().to_string(), "pub const C : u8 = 1 ;");
  EXPECT_EQ(other_kind(4), ImplItemKind::Macro);
  EXPECT_EQ(other_kind(5), ImplItemKind::Verbatim);

  Source markers("default unsafe impl<T> Tr for T {}");
  const auto& m = get(parse_ok(markers, arena).impl);
  EXPECT_TRUE(m.defaultness && m.unsafety);
  // Not generics: a qualified self type.
  Source qself("impl <S as Tr>::Assoc {}");
  const auto& q = get(parse_ok(qself, arena).impl);
  EXPECT_TRUE(q.generics.params.empty());
  EXPECT_EQ(q.self_ty.tokens.to_stream().to_string(), display("<S as Tr>::Assoc"));
  Source never("impl ! {}");
  // After `impl`, a `!` can mark a negative impl. With no trait path behind it, as here, it is the
  // never type and becomes the self type.
  EXPECT_EQ(get(parse_ok(never, arena).impl).self_ty.kind, TypeKind::Never);
}

TEST(ParseItem, Modules) {
  Source file_mod("#[path = \"x.rs\"] pub mod m;");
  Arena arena;
  const auto& a = get(parse_ok(file_mod, arena).mod);
  // A module has either a brace or a semicolon. Without a brace its contents live elsewhere, so
  // code must check brace before treating an empty items list as an empty module.
  EXPECT_FALSE(a.brace);
  EXPECT_TRUE(a.semi);
  EXPECT_EQ(a.ident->text(), "m");

  Source inline_mod("mod m { #![allow(x)] #![doc = \"d\"] fn f() {} mod n { struct S; } }");
  const auto& b = get(parse_ok(inline_mod, arena).mod);
  ASSERT_TRUE(b.brace);
  EXPECT_EQ(b.inner_attrs.size(), 2u);
  ASSERT_EQ(b.items.size(), 2u);
  EXPECT_EQ(kind_name(b.items[0]), "Fn");
  // Items of inline modules are parsed all the way down, so the inner module already has its
  // struct as an item.
  EXPECT_EQ(get(b.items[1].mod).items.size(), 1u);

  // parse_item_mod accepts nothing but a module. It reads past attributes, visibility and `unsafe`
  // before it asks for `mod`, so `pub unsafe fn f() {}` fails at `fn`, column 12, and not at the
  // start.
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"unsafe mod m {}", "ok"},
      {"#[a] pub struct S;", "expected `mod` @ 1:10"},
      {"pub unsafe fn f() {}", "expected `mod` @ 1:12"},
      {"impl S {}", "expected `mod` @ 1:1"},
      {"#[a]", "unexpected end of input, expected `mod` @ call_site"},
      {"mod m {} struct S;", "unexpected token @ 1:10"},
      {"mod m", "unexpected end of input, expected one of: `{`, `;` @ call_site"},
      {"mod m { fn }", "unexpected end of input, expected identifier @ 1:12"},
  };
  for (const Case& c : cases) {
    Source s(c.source);
    // error_of calls parse_item, so its result format is rebuilt here for the other entry point.
    auto r = parse_item_mod(s.tokens, Span::call_site(), arena);
    std::string got = r.ok() ? "ok" : r.error().message + " @ " + s.pos(r.error().start);
    EXPECT_EQ(got, c.expected) << c.source;
  }
}

TEST(ParseItem, TypesEndByTheirGrammar) {
  // Each type as a parameter type, followed by something that is not part of it.
  struct Case {
    const char* type;
    TypeKind kind;
  } cases[] = {
      {"a::B<C>", TypeKind::Path},
      {"::core::option::Option<Vec<Vec<u8>>>", TypeKind::Path},
      {"Self", TypeKind::Path},
      {"<T as Iterator>::Item", TypeKind::Path},
      {"<[T]>::Owned", TypeKind::Path},
      {"impl Iterator<Item = T, Assoc: Bound + 'a>", TypeKind::ImplTrait},
      {"Foo<'a, 3, { N + 1 }, -1>", TypeKind::Path},
      // Const arguments that do not look like types: `<-` opens the arguments.
      {"Off<-1>", TypeKind::Path},
      {"Flag<true, false>", TypeKind::Path},
      {"&'a mut T", TypeKind::Reference},
      {"&&T", TypeKind::Reference},
      {"*const *mut T", TypeKind::Ptr},
      {"[T]", TypeKind::Slice},
      {"[T; N * 2]", TypeKind::Array},
      {"(A, B,)", TypeKind::Tuple},
      {"(A,)", TypeKind::Tuple},
      {"()", TypeKind::Tuple},
      {"(T)", TypeKind::Paren},
      {"for<'a> unsafe extern \"C\" fn(&'a u8, x: u16, ...) -> u8", TypeKind::BareFn},
      {"fn()", TypeKind::BareFn},
      {"impl Fn(u8) -> u8 + Send", TypeKind::ImplTrait},
      {"impl Sized + use<'a, T>", TypeKind::ImplTrait},
      {"dyn for<'a> Tr<'a> + 'static", TypeKind::TraitObject},
      {"Box<dyn Error + Send + Sync>", TypeKind::Path},
      {"!", TypeKind::Never},
      {"_", TypeKind::Infer},
      {"m!(u8)", TypeKind::Macro},
      {"Option<fn(u8)>", TypeKind::Path},
      {"HashMap<K, V, S>", TypeKind::Path},
      {"Vec<<T as Tr>::X>", TypeKind::Path},
  };
  for (const Case& c : cases) {
    // The type appears twice, once before a comma and once before `where`, and must stop at both.
    // Angle brackets are not token groups, so the parser has to track them itself: in `HashMap<K,
    // V, S>` a parser that stopped at the first comma would cut the type after `K`.
    std::string text = std::string("fn f(x: ") + c.type + ", y: u8) -> " + c.type + " where {}";
    Source s(text);
    Arena arena;
    const auto& f = get(parse_ok(s, arena).fn);
    ASSERT_EQ(f.sig.inputs.size(), 2u) << text;
    const auto& ty = get(f.sig.inputs[0].typed).ty;
    EXPECT_EQ(ty.kind, c.kind) << text;
    EXPECT_EQ(ty.tokens.to_stream().to_string(), display(c.type)) << text;
    ASSERT_TRUE(f.sig.output) << text;
    EXPECT_EQ(f.sig.output->ty.tokens.to_stream().to_string(), display(c.type)) << text;
    // A `where` with no predicates still counts as a where clause.
    EXPECT_TRUE(f.sig.generics.where_clause) << text;
  }
}

// Where a type may be bare bounds with `+`, position by position: each row
// is what rustc 1.95 answers for the same item ("ok" where it parses; the
// same message and column where rustc refuses the `+`).
TEST(ParseItem, PlusInTypesByPosition) {
  // A reference, a raw pointer or a function pointer's return type takes no bare `+`, but
  // parentheses or generic arguments around the bounds allow it again. The ambiguity is reported
  // where the bounds begin, not at the `+`: in `type T = &'a dyn A + Send;` that is `dyn`, column
  // 14. `(A) + Send` is fine because `(A)` can be a bound, while `(dyn A)` is a finished type, so
  // there the `+` itself is the unexpected token.
  struct Case {
    const char* source;
    const char* result;
  } cases[] = {
      {"impl dyn A + Send {}", "ok"},
      {"impl<'a> dyn A + Send + 'a {}", "ok"},
      {"impl<'a> Tr<u8> for dyn A + Send + 'a {}", "ok"},
      {"impl fmt::Debug for dyn Shape + '_ {}", "ok"},
      {"impl Tr for (dyn A + Send) {}", "ok"},
      {"impl A + Send for S {}", "expected trait path @ 1:6"},
      {"impl Tr for &'a dyn A + Send {}", "ambiguous `+` in a type @ 1:17"},
      {"impl Tr for *const dyn A + Send {}", "ambiguous `+` in a type @ 1:20"},
      {"type T = dyn A + Send;", "ok"},
      {"type T = &'a (dyn A + Send);", "ok"},
      {"type T = &'a dyn A + Send;", "ambiguous `+` in a type @ 1:14"},
      {"type T = &'a impl A + Send;", "ambiguous `+` in a type @ 1:14"},
      {"type T = *const dyn A + Send;", "ambiguous `+` in a type @ 1:17"},
      {"type T = fn() -> dyn A + Send;", "ambiguous `+` in a type @ 1:18"},
      {"type T = fn() -> Box<dyn A + Send>;", "ok"},
      {"type T = fn(Box<dyn A + Send>, dyn A + Send);", "ok"},
      {"type T = Box<dyn Fn() -> dyn A + Send>;", "ambiguous `+` in a type @ 1:26"},
      {"type T = Box<dyn Fn() -> u8 + Send>;", "ok"},
      {"type T = [Box<dyn A + Send>; 2];", "ok"},
      {"type T = (u8, dyn A + Send);", "ok"},
      {"type T = Box<(A) + Send>;", "ok"},
      {"type T = Box<(dyn A) + Send>;", "expected one of: `,`, `>` @ 1:22"},
      {"type T = Box<(impl A) + Send>;", "expected one of: `,`, `>` @ 1:23"},
      {"type T = <dyn A + Send as Tr<u8>>::X;", "ok"},
      {"type T = Box<dyn Tr<u8, X = dyn A + Send>>;", "ok"},
      {"type T = Box<dyn for<'a> Tr<&'a u8> + Send>;", "ok"},
      {"fn f() -> impl A + Send {}", "ok"},
      {"fn f() -> fn() -> impl A + Send {}", "ambiguous `+` in a type @ 1:19"},
      {"fn f() -> &'static dyn A + Send {}", "ambiguous `+` in a type @ 1:20"},
      {"fn f(x: impl A + Send) {}", "ok"},
      {"fn f(x: &impl A + Send) {}", "ambiguous `+` in a type @ 1:10"},
      {"fn f(x: &mut dyn A + Send + 'static) {}", "ambiguous `+` in a type @ 1:14"},
      {"fn f(self: Box<dyn A + Send>) {}", "ok"},
      {"fn f() where dyn A + Send: Tr<u8> {}", "ok"},
      {"fn f<T: ?Sized = dyn A + Send>() {}", "ok"},
      {"fn f<const N: usize>() {}", "ok"},
      {"static S: &(dyn A + Sync) = &0;", "ok"},
      {"const C: Box<dyn A + Send> = 0;", "ok"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_EQ(error_of(c.source), c.result);
  }
}

TEST(ParseItem, AmbiguousPlusSpansTheWholeBounds) {
  Source s("fn f(x: &impl A + Send + 'a, y: u8) {}");
  Arena arena;
  auto r = parse_item(s.tokens, Span::call_site(), arena);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(s.pos(r.error().start), "1:10");
  // end is the span of the last token, and its position is where that token starts. Column 26 is
  // the `'a`, so the error covers both `+` signs and leaves out the comma at column 28.
  EXPECT_EQ(s.pos(r.error().end), "1:26");
}

TEST(ParseItem, GenericParameters) {
  Source s(
      "fn f<#[cfg(x)] 'a: 'b + 'c, 'b, T: ?Sized + Iterator<Item = &'a u8> = Vec<Vec<u8>>, const "
      "N: "
      "usize = { 2 }, const M: i8 = -1,>() where for<'x> &'x T: Into<u8>, 'a: 'b, {}");
  Arena arena;
  const auto& f = get(parse_ok(s, arena).fn);
  const Generics& g = f.sig.generics;
  ASSERT_EQ(g.params.size(), 5u);
  // Five parameters and five commas: the one after `-1` is trailing and is kept, so the list can
  // be printed as it was written.
  EXPECT_EQ(g.commas.size(), 5u);
  const auto& a = get(g.params[0].lifetime);
  EXPECT_EQ(a.attrs.size(), 1u);
  // Bounds are stored without the colon before them, and a default without its `=`.
  EXPECT_EQ(a.bounds.tokens.to_stream().to_string(), "'b + 'c");
  const auto& t = get(g.params[2].type);
  EXPECT_EQ(t.bounds.tokens.to_stream().to_string(), "? Sized + Iterator < Item = & 'a u8 >");
  ASSERT_TRUE(t.default_type);
  // The inner and the outer `>` stand next to each other here, yet each closes its own argument
  // list, and the comma after them ends the default.
  EXPECT_EQ(t.default_type->tokens.to_stream().to_string(), "Vec < Vec < u8 >>");
  const auto& n = get(g.params[3].konst);
  EXPECT_EQ(n.ty.tokens.to_stream().to_string(), "usize");
  EXPECT_EQ(n.default_value.to_stream().to_string(), "{ 2 }");
  // A negative default is two tokens, a minus and a literal, which the printer separates with a
  // space.
  EXPECT_EQ(get(g.params[4].konst).default_value.to_stream().to_string(), "- 1");
  ASSERT_TRUE(g.where_clause);
  // The predicates stay an unsplit run of tokens, trailing comma included, up to the body's brace.
  EXPECT_EQ(g.where_clause->predicates.to_stream().to_string(),
            display("for<'x> &'x T: Into<u8>, 'a: 'b,"));
}

// Where input runs out decides the position. In `fn f(x: Vec<u8) {}` the `<` opens no group, so
// the parameter list ends with the argument list still open, and the error lands on the `)`,
// column 15. `impl <T as X>::Y for S {}` points back to column 6: a qualified path may be a self
// type, and it is the `for` after it that makes it wrong.
TEST(ParseItem, ErrorsAndTheirPositions) {
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"", "unexpected end of input, expected item @ call_site"},
      {"fn 1() {}", "expected identifier @ 1:4"},
      {"fn match() {}", "expected identifier, found keyword `match` @ 1:4"},
      {"fn f() {} x", "unexpected token @ 1:11"},
      {"fn f() {} (x)", "unexpected token @ 1:11"},
      {"fn f()", "unexpected end of input, expected `{` @ call_site"},
      {"fn f(x) {}", "expected `:` @ 1:7"},
      {"fn f(S { 0: x }) {}", "expected `:` @ 1:16"},
      {"fn f(x: ) {}", "unexpected end of input, expected type @ 1:9"},
      {"fn f(x: u8 y: u8) {}", "expected `,` @ 1:12"},
      {"fn f<T U>() {}", "expected one of: `,`, `>` @ 1:8"},
      {"fn f() -> {}", "expected type @ 1:11"},
      {"fn f(x: Vec<u8) {}", "unexpected end of input, expected one of: `,`, `>` @ 1:15"},
      {"fn f(x: [u8; ]) {}", "unexpected end of input, expected expression @ 1:14"},
      {"fn f(x: *u8) {}", "expected one of: `const`, `mut` @ 1:10"},
      {"impl X for {}", "expected type @ 1:12"},
      {"impl <T as X>::Y for S {}", "expected trait path @ 1:6"},
      {"impl S", "unexpected end of input, expected `{` @ call_site"},
      {"impl S { x }", "expected one of: `fn`, `const`, `type`, macro invocation @ 1:10"},
      {"impl S { let x = 1; }", "expected one of: `fn`, `const`, `type`, macro invocation @ 1:10"},
      {"struct S", "unexpected end of input, expected one of: `{`, `(`, `;` @ call_site"},
      {"const X: u8 = ;", "expected expression @ 1:15"},
      {"use a::{b c};", "expected `,` @ 1:11"},
      {"m!()", "expected `;` @ call_site"},
      {"let x = 1;", "expected item @ 1:1"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.source), c.expected) << c.source;
}

using tfwrap::test::nested;
using tfwrap::test::repeat;

TEST(ParseItem, DeepNestingParsesAndPrints) {
  // 2,000 levels stay below the limit of 2,560, so these sources must parse; the next test goes
  // past it.
  const int n = 2000;
  // Unoptimised sanitizer frames are several times larger; the chains that
  // pass through the most rules per level are held to half the depth there.
  const int m = tfwrap::test::kSanitized ? 1000 : 2000;
  // Most entries drive one recursive rule on its own: generic arguments, parenthesised types,
  // slices, references, patterns, modules or `use` trees. The block body is the exception, since a
  // body is kept as a group and its depth weighs on the tokens and not on the item grammar.
  std::vector<std::string> sources = {
      "fn f(x: " + nested("Vec<", "u8", ">", n) + ") {}",
      "fn f(x: " + nested("(", "u8", ")", n) + ") {}",
      "fn f(x: " + nested("[", "u8", "]", n) + ") {}",
      "fn f(x: " + repeat("&", n) + "u8) {}",
      "fn f(x: " + repeat("&'a mut ", n) + "u8) {}",
      "fn f(x: " + repeat("impl Fn() -> ", m) + "u8) {}",
      "fn f(" + nested("(", "x", ")", n) + ": u8) {}",
      "fn f(" + nested("[", "x", "]", n) + ": u8) {}",
      "fn f(" + repeat("&", n) + "x: u8) {}",
      "fn f() { " + nested("{", "", "}", n) + " }",
      nested("mod m { ", "", "}", m),
      "use " + nested("a::{", "b", "}", n) + ";",
  };
  for (const std::string& text : sources) {
    // The lambda holds text by reference, so it has to finish before the loop moves to the next
    // source.
    tfwrap::test::on_rustc_sized_stack([&] {
      // Source and Arena are created inside the lambda so that reading the text and releasing the
      // nested data also take place on the small stack, not just parsing.
      Source s(text);
      Arena arena;
      auto r = parse_item(s.tokens, Span::call_site(), arena);
      // ASSERT_TRUE returns from the lambda alone, so the remaining sources still run. The text is
      // cut to 40 characters because a full one has thousands.
      ASSERT_TRUE(r.ok()) << r.error().message << " in " << text.substr(0, 40);
      // Printing is tested at full depth as well, since an item that parses must also be written
      // back.
      EXPECT_TRUE(same_tokens(to_stream(r.value()), s.tokens)) << text.substr(0, 40);
    });
  }
}

TEST(ParseItem, TooDeepNestingIsAnErrorNotACrash) {
  // About 39 times the limit, so a parser that recursed without counting would run out of stack
  // long before the end.
  const int n = 100000;
  // None of these sources nests a token group: `&`, `*const` and `Vec<` are plain tokens in a flat
  // stream. The depth arises in the parser's own recursion, so its own count has to stop it.
  std::vector<std::string> sources = {
      "fn f(x: " + repeat("&", n) + "u8) {}",
      "fn f(x: " + nested("Vec<", "u8", ">", n) + ") {}",
      "fn f(x: " + repeat("*const ", n) + "u8) {}",
      "fn f(" + repeat("&", n) + "x: u8) {}",
  };
  // The limit is reached only after 2,560 levels of the heaviest chain, whose
  // unoptimised sanitizer frames do not fit rustc's stack (optimised ones do).
  if (!tfwrap::test::kSanitized)
    sources.push_back("fn f<T: " + repeat("Fn() -> impl ", n) + "Sized>() {}");
  for (const std::string& text : sources) {
    tfwrap::test::on_rustc_sized_stack([&] {
      Source s(text);
      Arena arena;
      auto r = parse_item(s.tokens, Span::call_site(), arena);
      // Checked first because the next line reads the error, which a successful result does not
      // have.
      ASSERT_FALSE(r.ok()) << text.substr(0, 40);
      // Only the opening words are compared, so a change to the number in the message does not
      // break this test.
      EXPECT_NE(r.error().message.find("nesting too deep"), std::string::npos) << r.error().message;
    });
  }
}

}  // namespace
