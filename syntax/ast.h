// Syntax trees of Rust items, as far as the rewriters look into them.
//
// Nodes live in an arena (arena.h) owned by one expansion: they are trivially
// destructible and copyable, and refer to their tokens and to each other by
// plain pointers. A pointer that may be null stands for a part that may be
// absent (`unsafety`, `bang`, …); the larger optional parts (a where clause,
// an ABI, a return type, a default type, …) are such pointers too, so that a
// node without them does not carry their room (a large module holds one
// `ItemFn` a function). Every token they were parsed from is kept, so that
// printing (print.h) gives back exactly the input tokens with their spans.
// Parts that no rewriter looks into (types, most patterns, bodies, the
// contents of structs, traits, …) are validated by the grammar and kept as
// the token trees they span.
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "syntax/arena.h"
#include "syntax/tokens.h"

namespace tfwrap::syntax {

// `::` as two punctuation tokens (joint `:`, alone `:`).
struct PathSep {
  const Punct* first = nullptr;
  const Punct* second = nullptr;
};

// A lifetime: joint `'` then an identifier.
struct Lifetime {
  const Punct* apostrophe = nullptr;
  const Ident* ident = nullptr;
};

enum class PathArgsKind { None, AngleBracketed, Parenthesized };

struct PathSegment {
  const Ident* ident = nullptr;
  PathArgsKind args_kind = PathArgsKind::None;
  // `::<…>`, `<…>` or `(…) -> T` exactly as written (empty for None).
  Tokens args;
};

struct Path {
  const PathSep* leading_colon = nullptr;
  List<PathSegment> segments;
  List<PathSep> separators;  // separators[i] stands between segments[i] and [i+1]
};

// Whether `path` names the `::`-separated `text` (identifier text only; no
// segment may carry generic arguments; a leading `::` is ignored).
bool is_path_eq(const Path& path, std::string_view text);

enum class AttrStyle { Outer, Inner };
enum class MetaKind { Path, List, NameValue };

struct Attribute {
  const Punct* pound = nullptr;
  const Punct* bang = nullptr;     // present for inner attributes (`#![…]`)
  const Group* bracket = nullptr;  // the `[…]` group as received
  AttrStyle style = AttrStyle::Outer;
  Path path;
  MetaKind kind = MetaKind::Path;
  // List form: the argument group (any delimiter) after the path.
  const Group* list = nullptr;
  // Name-value form: the `=` and the value tokens after it.
  const Punct* eq = nullptr;
  Tokens value;
};

enum class VisKind { Inherited, Public, Restricted };

struct Visibility {
  VisKind kind = VisKind::Inherited;
  Tokens tokens;  // as written (`pub`, `pub(crate)`, a `$vis` group, or nothing)
};

// The kinds: rows of ast_kinds.def (`name_of` gives their names).
enum class TypeKind {
#define TFWRAP_TYPE_KIND(name) name,
#include "syntax/ast_kinds.def"
};

struct Type {
  TypeKind kind = TypeKind::Path;
  Tokens tokens;  // the type exactly as written
};

// Type and lifetime bounds, `+`-separated, as written (`Clone + 'a`).
struct Bounds {
  Tokens tokens;
};

struct LifetimeParam {
  List<Attribute> attrs;
  Lifetime lifetime;
  const Punct* colon = nullptr;
  Bounds bounds;
};

struct TypeParam {
  List<Attribute> attrs;
  const Ident* ident = nullptr;
  const Punct* colon = nullptr;
  Bounds bounds;
  const Punct* eq = nullptr;
  const Type* default_type = nullptr;
};

struct ConstParam {
  List<Attribute> attrs;
  const Ident* const_token = nullptr;
  const Ident* ident = nullptr;
  const Punct* colon = nullptr;
  Type ty;
  const Punct* eq = nullptr;
  Tokens default_value;  // the default expression as written, when `eq` is present
};

// Exactly one of the three is set.
struct GenericParam {
  const LifetimeParam* lifetime = nullptr;
  const TypeParam* type = nullptr;
  const ConstParam* konst = nullptr;

  // The parameter's name: the lifetime's identifier (without `'`), the type's, the const's.
  const Ident& name() const {
    return lifetime ? *lifetime->lifetime.ident : type ? *type->ident : *konst->ident;
  }
};

struct WhereClause {
  const Ident* where_token = nullptr;
  // The predicates with their separating commas, exactly as written.
  Tokens predicates;
};

struct Generics {
  const Punct* lt = nullptr;
  List<GenericParam> params;
  List<const Punct*> commas;  // commas[i] follows params[i] (a trailing one included)
  const Punct* gt = nullptr;
  const WhereClause* where_clause = nullptr;
};

struct PatIdent {
  List<Attribute> attrs;
  const Ident* by_ref = nullptr;      // `ref`
  const Ident* mutability = nullptr;  // `mut`
  const Ident* ident = nullptr;
  // `@` and the subpattern, as written (empty when absent).
  Tokens subpat;
};

struct PatWild {
  List<Attribute> attrs;
  const Ident* underscore = nullptr;  // `_` is an identifier token
};

// The kinds: rows of ast_kinds.def (`name_of` gives their names).
enum class PatKind {
#define TFWRAP_PAT_KIND(name) name,
#include "syntax/ast_kinds.def"
};

struct PatOther {
  PatKind kind = PatKind::Other;
  List<Attribute> attrs;
  Tokens tokens;  // the pattern as written
};

// Exactly one of the three is set.
struct Pat {
  const PatIdent* ident = nullptr;
  const PatWild* wild = nullptr;
  const PatOther* other = nullptr;
};

struct Receiver {
  List<Attribute> attrs;
  const Punct* reference = nullptr;  // `&`
  const Lifetime* lifetime = nullptr;
  const Ident* mutability = nullptr;  // `mut`
  const Ident* self_token = nullptr;
  const Punct* colon = nullptr;  // explicit type: `self: Type`
  const Type* ty = nullptr;
};

struct PatType {
  List<Attribute> attrs;
  Pat pat;
  const Punct* colon = nullptr;
  Type ty;
};

// Exactly one of the two is set.
struct FnArg {
  const Receiver* receiver = nullptr;
  const PatType* typed = nullptr;
};

struct Variadic {
  List<Attribute> attrs;
  const Pat* pat = nullptr;  // `args: ...` has a pattern and a colon
  const Punct* colon = nullptr;
  Tokens dots;                   // the three `.` tokens
  const Punct* comma = nullptr;  // a trailing comma
};

struct Abi {
  const Ident* extern_token = nullptr;
  const Literal* name = nullptr;
};

struct ReturnType {
  const Punct* arrow_dash = nullptr;  // `-` (joint)
  const Punct* arrow_gt = nullptr;    // `>`
  Type ty;
};

struct Signature {
  const Ident* constness = nullptr;
  const Ident* asyncness = nullptr;
  const Ident* unsafety = nullptr;
  const Abi* abi = nullptr;
  const Ident* fn_token = nullptr;
  const Ident* ident = nullptr;
  Generics generics;             // its where clause stands after the return type
  const Group* paren = nullptr;  // the parameter group as received (for its spans)
  List<FnArg> inputs;
  List<const Punct*> input_commas;  // input_commas[i] follows inputs[i] (null: none)
  const Variadic* variadic = nullptr;
  const ReturnType* output = nullptr;
};

struct Block {
  const Group* brace = nullptr;  // the body as received, inner attributes included
};

struct ItemFn {
  // Outer attributes, then the inner attributes at the top of the body
  // (style Inner). Printing emits only the outer ones before the signature;
  // the inner ones stay inside `block`.
  List<Attribute> attrs;
  Visibility vis;
  Signature sig;
  Block block;
};

// Items of an impl block other than functions: rows of ast_kinds.def
// (`name_of` gives their names).
enum class ImplItemKind {
#define TFWRAP_IMPL_ITEM_KIND(name) name,
#include "syntax/ast_kinds.def"
};

struct ImplItemFn {
  List<Attribute> attrs;  // as in ItemFn
  Visibility vis;
  const Ident* defaultness = nullptr;
  Signature sig;
  Block block;
};

struct ImplItemOther {
  ImplItemKind kind = ImplItemKind::Verbatim;
  List<Attribute> attrs;  // outer attributes (empty for Verbatim)
  Tokens rest;            // everything after the outer attributes
};

// Exactly one of the two is set.
struct ImplItem {
  const ImplItemFn* fn = nullptr;
  const ImplItemOther* other = nullptr;
};

struct TraitPart {
  const Punct* bang = nullptr;  // `!` of a negative impl
  Path path;
  const Ident* for_token = nullptr;
};

struct ItemImpl {
  List<Attribute> attrs;        // outer
  List<Attribute> inner_attrs;  // `#![…]` at the start of the braces
  const Ident* defaultness = nullptr;
  const Ident* unsafety = nullptr;
  const Ident* impl_token = nullptr;
  Generics generics;  // its where clause stands after the self type
  std::optional<TraitPart> trait_;
  Type self_ty;
  const Group* brace = nullptr;  // for the spans of the braces
  List<ImplItem> items;
};

struct Item;

struct ItemMod {
  List<Attribute> attrs;        // outer
  List<Attribute> inner_attrs;  // `#![…]` at the start of the braces
  Visibility vis;
  const Ident* unsafety = nullptr;
  const Ident* mod_token = nullptr;
  const Ident* ident = nullptr;
  // Content: present for `mod m { … }`; `brace` keeps the spans of the braces.
  const Group* brace = nullptr;
  List<Item> items;
  const Punct* semi = nullptr;  // `mod m;`
};

// The kinds: rows of ast_kinds.def (`name_of` gives their names).
enum class ItemKind {
#define TFWRAP_ITEM_KIND(name) name,
#include "syntax/ast_kinds.def"
};

// Every item kind that no rewriter rewrites. Its header is read by the
// grammar, which keeps what later code asks of it: the visibility and the
// name the item defines.
struct ItemOther {
  ItemKind kind = ItemKind::Verbatim;
  List<Attribute> attrs;  // outer attributes (empty for Verbatim)
  // The visibility as parsed: the first tokens of `rest` (inherited and
  // empty for Verbatim, whose `rest` holds the whole item).
  Visibility vis;
  // The name a struct, enum, union, type alias, trait, trait alias, const
  // or static defines; null for `const _` and for the other kinds.
  const Ident* ident = nullptr;
  Tokens rest;  // everything after the outer attributes, the visibility included
};

// Exactly one of the four is set.
struct Item {
  const ItemFn* fn = nullptr;
  const ItemImpl* impl = nullptr;
  const ItemMod* mod = nullptr;
  const ItemOther* other = nullptr;

  // The outer attributes (for a verbatim item: none).
  List<Attribute> attrs() const;
};

// A source file: inner attributes, then items.
struct File {
  List<Attribute> attrs;
  List<Item> items;
};

// The sum types (`Item`, `ImplItem`, `FnArg`, `Pat`), visited:
// `visit(node, callables…)` calls the callable that takes the alternative
// that is set, chosen by overloading as `std::visit` does (a generic lambda
// takes any), and gives what it gives; every alternative must give the same
// type. One place knows which pointers a sum type has. Not on a path that
// recurses as items nest (a module's items): its frames would be paid at
// every level, which deep input multiplies (measured: more than twice the stack).
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

template <class... F>
decltype(auto) visit(const Item& item, F&&... f) {
  Overloaded<std::decay_t<F>...> call{std::forward<F>(f)...};
  if (item.fn) return call(*item.fn);
  if (item.impl) return call(*item.impl);
  if (item.mod) return call(*item.mod);
  return call(*item.other);
}

template <class... F>
decltype(auto) visit(const ImplItem& item, F&&... f) {
  Overloaded<std::decay_t<F>...> call{std::forward<F>(f)...};
  if (item.fn) return call(*item.fn);
  return call(*item.other);
}

template <class... F>
decltype(auto) visit(const FnArg& arg, F&&... f) {
  Overloaded<std::decay_t<F>...> call{std::forward<F>(f)...};
  if (arg.receiver) return call(*arg.receiver);
  return call(*arg.typed);
}

template <class... F>
decltype(auto) visit(const Pat& pat, F&&... f) {
  Overloaded<std::decay_t<F>...> call{std::forward<F>(f)...};
  if (pat.ident) return call(*pat.ident);
  if (pat.wild) return call(*pat.wild);
  return call(*pat.other);
}

inline List<Attribute> Item::attrs() const {
  return visit(*this, [](const auto& node) { return node.attrs; });
}

// The kinds' names as written in ast_kinds.def (`TupleStruct`), for tests
// and tools; each length given, not found by constant evaluation in every
// file that includes this.
namespace detail {
inline constexpr std::string_view kItemKindNames[] = {
#define TFWRAP_ITEM_KIND(name) std::string_view(#name, sizeof(#name) - 1),
#include "syntax/ast_kinds.def"
};
inline constexpr std::string_view kImplItemKindNames[] = {
#define TFWRAP_IMPL_ITEM_KIND(name) std::string_view(#name, sizeof(#name) - 1),
#include "syntax/ast_kinds.def"
};
inline constexpr std::string_view kPatKindNames[] = {
#define TFWRAP_PAT_KIND(name) std::string_view(#name, sizeof(#name) - 1),
#include "syntax/ast_kinds.def"
};
inline constexpr std::string_view kTypeKindNames[] = {
#define TFWRAP_TYPE_KIND(name) std::string_view(#name, sizeof(#name) - 1),
#include "syntax/ast_kinds.def"
};
}  // namespace detail

constexpr std::string_view name_of(ItemKind k) {
  return detail::kItemKindNames[static_cast<int>(k)];
}
constexpr std::string_view name_of(ImplItemKind k) {
  return detail::kImplItemKindNames[static_cast<int>(k)];
}
constexpr std::string_view name_of(PatKind k) { return detail::kPatKindNames[static_cast<int>(k)]; }
constexpr std::string_view name_of(TypeKind k) {
  return detail::kTypeKindNames[static_cast<int>(k)];
}

static_assert(std::is_trivially_destructible_v<Item> && std::is_trivially_copyable_v<ItemFn> &&
                  std::is_trivially_copyable_v<ItemImpl> && std::is_trivially_copyable_v<ItemMod> &&
                  std::is_trivially_copyable_v<ItemOther> &&
                  std::is_trivially_destructible_v<ItemOther> &&
                  std::is_trivially_copyable_v<Attribute>,
              "nodes live in the arena, which runs no destructors");

}  // namespace tfwrap::syntax
