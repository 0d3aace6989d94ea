// Syntax trees of Rust items, as far as the rewriters look into them.
//
// Nodes own their parts and keep every token they were parsed from, so that
// printing (print.h) gives back exactly the input tokens with their spans.
// Parts that no rewriter looks into (types, most patterns, bodies, the
// contents of structs, traits, …) are validated by the grammar and kept as
// the token trees they span.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "syntax/tokens.h"

namespace tfwrap::syntax {

// The copy, move and destroy of the larger nodes are defined once, in
// ast.cpp, rather than inline in every file that uses them: instantiating and
// optimising them again in each translation unit was most of the core's build
// time. Copy assignment is rare, so it stays inline and is made only where
// used. Nodes built as aggregates (`Item{ItemOther{…}}`) keep the implicit ones.
#define TFWRAP_SYNTAX_NODE(T)         \
  T();                                \
  ~T();                               \
  T(const T&);                        \
  T(T&&) noexcept;                    \
  T& operator=(const T&) = default;   \
  T& operator=(T&&) noexcept

// `::` as two punctuation tokens (joint `:`, alone `:`).
struct PathSep {
  Punct first;
  Punct second;
};

// A lifetime: joint `'` then an identifier.
struct Lifetime {
  Punct apostrophe;
  Ident ident;
};

enum class PathArgsKind { None, AngleBracketed, Parenthesized };

struct PathSegment {
  Ident ident;
  PathArgsKind args_kind = PathArgsKind::None;
  // `::<…>`, `<…>` or `(…) -> T` exactly as written (empty for None).
  TokenStream args;
};

struct Path {
  std::optional<PathSep> leading_colon;
  std::vector<PathSegment> segments;
  std::vector<PathSep> separators;  // separators[i] stands between segments[i] and [i+1]

  TFWRAP_SYNTAX_NODE(Path);
};

enum class AttrStyle { Outer, Inner };
enum class MetaKind { Path, List, NameValue };

struct Attribute {
  Punct pound;
  std::optional<Punct> bang;  // present for inner attributes (`#![…]`)
  Group bracket;              // the `[…]` group as received
  AttrStyle style = AttrStyle::Outer;
  Path path;
  MetaKind kind = MetaKind::Path;
  // List form: the argument group (any delimiter) after the path.
  std::optional<Group> list;
  // Name-value form: the `=` and the value tokens after it.
  std::optional<Punct> eq;
  TokenStream value;

  TFWRAP_SYNTAX_NODE(Attribute);
};

enum class VisKind { Inherited, Public, Restricted };

struct Visibility {
  VisKind kind = VisKind::Inherited;
  TokenStream tokens;  // as written (`pub`, `pub(crate)`, a `$vis` group, or nothing)
};

enum class TypeKind {
  Path,          // `a::B<C>`, `Self`, `<T as Tr>::X` (qself)
  Reference,     // `&'a mut T`
  Ptr,           // `*const T`
  Slice,         // `[T]`
  Array,         // `[T; N]`
  Tuple,         // `(A, B)`, `()`
  Paren,         // `(T)`
  BareFn,        // `for<'a> unsafe extern "C" fn(A) -> B`
  ImplTrait,     // `impl A + B`
  TraitObject,   // `dyn A + 'a`, or a bare `A + B`
  Never,         // `!`
  Infer,         // `_`
  Macro,         // `m!(…)`
  Group,         // an invisible group (`$ty`)
};

struct Type {
  TypeKind kind = TypeKind::Path;
  TokenStream tokens;  // the type exactly as written
};

// Type and lifetime bounds, `+`-separated, as written (`Clone + 'a`).
struct Bounds {
  TokenStream tokens;
};

struct LifetimeParam {
  std::vector<Attribute> attrs;
  Lifetime lifetime;
  std::optional<Punct> colon;
  Bounds bounds;

  TFWRAP_SYNTAX_NODE(LifetimeParam);
};

struct TypeParam {
  std::vector<Attribute> attrs;
  Ident ident;
  std::optional<Punct> colon;
  Bounds bounds;
  std::optional<Punct> eq;
  std::optional<Type> default_type;

  TFWRAP_SYNTAX_NODE(TypeParam);
};

struct ConstParam {
  std::vector<Attribute> attrs;
  Ident const_token;
  Ident ident;
  Punct colon;
  Type ty;
  std::optional<Punct> eq;
  TokenStream default_value;  // the default expression as written, when `eq` is present

  TFWRAP_SYNTAX_NODE(ConstParam);
};

using GenericParam = std::variant<LifetimeParam, TypeParam, ConstParam>;

struct WhereClause {
  Ident where_token;
  // The predicates with their separating commas, exactly as written.
  TokenStream predicates;
};

struct Generics {
  std::optional<Punct> lt;
  std::vector<GenericParam> params;
  std::vector<Punct> commas;  // commas[i] follows params[i] (a trailing one included)
  std::optional<Punct> gt;
  std::optional<WhereClause> where_clause;

  TFWRAP_SYNTAX_NODE(Generics);
};

struct PatIdent {
  std::vector<Attribute> attrs;
  std::optional<Ident> by_ref;      // `ref`
  std::optional<Ident> mutability;  // `mut`
  Ident ident;
  // `@` and the subpattern, as written (empty when absent).
  TokenStream subpat;

  TFWRAP_SYNTAX_NODE(PatIdent);
};

struct PatWild {
  std::vector<Attribute> attrs;
  Ident underscore;  // `_` is an identifier token

  TFWRAP_SYNTAX_NODE(PatWild);
};

enum class PatKind {
  Tuple, Struct, TupleStruct, Slice, Reference, Literal, Range, Path, Or, Paren, Macro, Rest,
  Group, Other
};

struct PatOther {
  PatKind kind = PatKind::Other;
  std::vector<Attribute> attrs;
  TokenStream tokens;  // the pattern as written

  TFWRAP_SYNTAX_NODE(PatOther);
};

struct Pat {
  std::variant<PatIdent, PatWild, PatOther> v;

  TFWRAP_SYNTAX_NODE(Pat);
};

struct Receiver {
  std::vector<Attribute> attrs;
  std::optional<Punct> reference;  // `&`
  std::optional<Lifetime> lifetime;
  std::optional<Ident> mutability;  // `mut`
  Ident self_token;
  std::optional<Punct> colon;  // explicit type: `self: Type`
  std::optional<Type> ty;

  TFWRAP_SYNTAX_NODE(Receiver);
};

struct PatType {
  std::vector<Attribute> attrs;
  Pat pat;
  Punct colon;
  Type ty;

  TFWRAP_SYNTAX_NODE(PatType);
};

using FnArg = std::variant<Receiver, PatType>;

struct Variadic {
  std::vector<Attribute> attrs;
  std::optional<Pat> pat;        // `args: ...` has a pattern and a colon
  std::optional<Punct> colon;
  TokenStream dots;              // the three `.` tokens
  std::optional<Punct> comma;    // a trailing comma

  TFWRAP_SYNTAX_NODE(Variadic);
};

struct Abi {
  Ident extern_token;
  std::optional<Literal> name;
};

struct ReturnType {
  Punct arrow_dash;  // `-` (joint)
  Punct arrow_gt;    // `>`
  Type ty;
};

struct Signature {
  std::optional<Ident> constness;
  std::optional<Ident> asyncness;
  std::optional<Ident> unsafety;
  std::optional<Abi> abi;
  Ident fn_token;
  Ident ident;
  Generics generics;  // its where clause stands after the return type
  Group paren;        // the parameter group as received (for its spans)
  std::vector<FnArg> inputs;
  std::vector<std::optional<Punct>> input_commas;  // input_commas[i] follows inputs[i]
  std::optional<Variadic> variadic;
  std::optional<ReturnType> output;

  TFWRAP_SYNTAX_NODE(Signature);
};

struct Block {
  Group brace;  // the body as received, inner attributes included
};

struct ItemFn {
  // Outer attributes, then the inner attributes at the top of the body
  // (style Inner). Printing emits only the outer ones before the signature;
  // the inner ones stay inside `block`.
  std::vector<Attribute> attrs;
  Visibility vis;
  Signature sig;
  Block block;
};

// Items of an impl block other than functions.
enum class ImplItemKind { Const, Type, Macro, Verbatim };

struct ImplItemFn {
  std::vector<Attribute> attrs;  // as in ItemFn
  Visibility vis;
  std::optional<Ident> defaultness;
  Signature sig;
  Block block;

  TFWRAP_SYNTAX_NODE(ImplItemFn);
};

struct ImplItemOther {
  ImplItemKind kind = ImplItemKind::Verbatim;
  std::vector<Attribute> attrs;  // outer attributes (empty for Verbatim)
  TokenStream rest;              // everything after the outer attributes
};

using ImplItem = std::variant<ImplItemFn, ImplItemOther>;

struct TraitPart {
  std::optional<Punct> bang;  // `!` of a negative impl
  Path path;
  Ident for_token;

  TFWRAP_SYNTAX_NODE(TraitPart);
};

struct ItemImpl {
  std::vector<Attribute> attrs;        // outer
  std::vector<Attribute> inner_attrs;  // `#![…]` at the start of the braces
  std::optional<Ident> defaultness;
  std::optional<Ident> unsafety;
  Ident impl_token;
  Generics generics;  // its where clause stands after the self type
  std::optional<TraitPart> trait_;
  Type self_ty;
  Group brace;  // for the spans of the braces
  std::vector<ImplItem> items;

  TFWRAP_SYNTAX_NODE(ItemImpl);
};

struct Item;

struct ItemMod {
  std::vector<Attribute> attrs;        // outer
  std::vector<Attribute> inner_attrs;  // `#![…]` at the start of the braces
  Visibility vis;
  std::optional<Ident> unsafety;
  Ident mod_token;
  Ident ident;
  // Content: present for `mod m { … }`; `brace` keeps the spans of the braces.
  std::optional<Group> brace;
  std::vector<Item> items;
  std::optional<Punct> semi;  // `mod m;`

  TFWRAP_SYNTAX_NODE(ItemMod);
};

enum class ItemKind {
  Const, Enum, ExternCrate, ForeignMod, Macro, Static, Struct, Trait, TraitAlias, Type, Union,
  Use, Verbatim
};

// Every item kind that no rewriter rewrites.
struct ItemOther {
  ItemKind kind = ItemKind::Verbatim;
  std::vector<Attribute> attrs;  // outer attributes (empty for Verbatim)
  TokenStream rest;              // everything after the outer attributes
};

struct Item {
  std::variant<ItemFn, ItemImpl, ItemMod, ItemOther> v;
};

// A source file: inner attributes, then items.
struct File {
  std::vector<Attribute> attrs;
  std::vector<Item> items;

  TFWRAP_SYNTAX_NODE(File);
};

}  // namespace tfwrap::syntax
