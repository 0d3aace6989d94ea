// The parsing machinery under the grammar (private to syntax/): token trees
// flattened once into a buffer in which every group knows where it ends, a
// copyable cursor over it, and the parser state the grammar files share.
//
// The rule for invisible (None-delimited) groups lives here: leaf and
// delimited queries step into them, `tree()` takes them whole, and the end of
// an invisible group that was stepped into is skipped transparently.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/ast.h"
#include "syntax/error.h"
#include "syntax/keywords.h"
#include "syntax/tokens.h"

namespace tfwrap::syntax::detail {

enum class EntryKind : uint8_t { Leaf, Group, End };

struct Entry {
  const TokenTree* tt;  // Leaf/Group: the tree; End: the group it closes (null for the last)
  uint32_t link;        // Group: index of its End; End: index of its Group
  EntryKind kind;
  // Group: a brace group, or one whose trees were not loaded yet: its trees
  // are not here (its End follows at once); a cursor that enters it gets a
  // buffer of its own.
  bool deferred = false;
};

// Owns a share of the token storage that the entries point into.
struct Buffer {
  TokenStream keep;
  std::vector<Entry> entries;
  explicit Buffer(const TokenStream& ts);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  // The buffer of the group at entry `p` that is entered apart (see
  // Entry::deferred), made (and loaded) the first time it is entered.
  const Buffer& inside(uint32_t p) const;

 private:
  // One slot per group entered apart, by entry index in increasing order; the
  // buffers are owned here.
  mutable std::vector<std::pair<uint32_t, Buffer*>> inside_;
};

struct Cursor {
  const Buffer* buf = nullptr;
  uint32_t pos = 0;
  uint32_t scope = 0;  // the End entry that closes this cursor's range
  Span scope_span;

  const Entry& at(uint32_t i) const { return buf->entries[i]; }
  // Past the ends of invisible groups that were stepped into.
  uint32_t norm(uint32_t p) const {
    while (p != scope && at(p).kind == EntryKind::End) ++p;
    return p;
  }
  // Position of the next leaf or delimited group, invisible groups entered.
  uint32_t leaf_pos() const;
  Cursor moved_to(uint32_t p) const {
    Cursor c = *this;
    c.pos = norm(p);
    return c;
  }

  bool eof() const { return leaf_pos() == scope; }
  // The queries look and never move; the position after what they found is
  // next() (next_tree() after tree()).
  const Ident* ident() const;
  const Punct* punct() const;
  const Literal* literal() const;
  // A group with a visible delimiter: `inside` ranges over its contents.
  const Group* group(Delimiter d, Cursor* inside = nullptr) const;
  // An invisible group at this very position, not looked through; its end
  // is next_tree().
  const Group* none_group(Cursor* inside = nullptr) const;
  // The next token tree as it stands (invisible groups not entered).
  const TokenTree* tree() const;
  // The next leaf or delimited group (invisible groups entered).
  const TokenTree* token() const;
  // After the next leaf or delimited group (invisible groups entered),
  // taken whole; at the end, this position.
  Cursor next() const;
  // After the next token tree as it stands; at the end, this position.
  Cursor next_tree() const;
  // Span of the next token (a delimited group: its opening delimiter), or the scope span.
  Span span() const;
  // Span of the first remaining token, a delimited group whole (for leftovers).
  Span leftover_span() const;
};

// The token trees between two positions of the same range, as written.
TokenStream collect(const Cursor& from, const Cursor& to);
// The same as a view: a slice of the stream they stand in, or, when the
// range leaves an invisible group it started in, a copy the arena keeps.
Tokens collect_tokens(const Cursor& from, const Cursor& to, Arena& arena);

// An error at the cursor, with the end-of-input prefix when nothing remains.
Error error_at(const Cursor& c, std::string_view message);
// "unexpected token" at the first remaining token, if any.
std::optional<Error> leftover(const Cursor& c);

// Small token tests that never consume; the position after a token is
// next() (a lifetime is two tokens, an operator one per character).
bool is_punct(const Cursor& c, char ch);
// A multi-character operator: every character but the last joint.
bool is_op(const Cursor& c, std::string_view op);
bool is_kw(const Cursor& c, Kw kw);
bool is_lifetime(const Cursor& c);

struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;
};

// The message for a missing group, by Delimiter (the invisible one is never expected).
inline constexpr std::string_view kExpectedGroup[] = {"expected parentheses", "expected `{`",
                                                      "expected `[`", "expected a group"};

// The message of the lists in angle brackets, after an element.
inline constexpr std::string_view kExpectedCommaOrGt = "expected one of: `,`, `>`";

// Context flags of the type grammar, named rather than bare booleans.
// Plus: whether a type here may be bare bounds with `+` (`dyn A + Send`).
// Disallow where rustc takes a type without bounds: behind `&` and `*`,
// after `->` of a function pointer or of `Fn(…)`. Allow everywhere else: an
// impl's self type, parameter and result types of functions, generic and
// associated arguments, tuples, slices, arrays, qualified paths, where
// clauses' bounded types, aliases, consts, statics and parameter defaults.
// `as` casts and `let` types are in bodies, which stay tokens.
enum class Plus : bool { Disallow, Allow };
enum class PathStyle : uint8_t { Type, Expr, Attr };

// The grammar's state: a cursor, the arena, and the nesting depth of the
// recursive rules. Every operation is named for what it does:
//
//   peek_*   looks and never moves: a bool, or the token found. The cursor
//            functions `is_*` above are the same for any cursor; the
//            position after what they found is the cursor's next().
//   eat_*    consumes the token if it is there: a pointer to it (true for a
//            construct of several tokens), or null (false) and the cursor
//            where it was.
//   expect_* one token that must be there: Result<T>, or "expected …" at
//            the cursor.
//   parse_*  a grammar rule that must succeed: Result<T>, or Result<void>
//            for a rule that only validates (types, bounds, paths and
//            patterns are kept as their tokens) or fills its node in place;
//            an out-parameter may be null when the caller does not need it.
//
// A rule advances `c` on success; after an error the position is unspecified
// (a caller that wants to try an alternative saves `c` first). The error
// always travels in the Result: the parser keeps none.
//
// The recursive rules return Result<void>, which is one pointer, so that a
// level of nesting costs a small frame; DepthGuard bounds the levels.
class Parser {
 public:
  Parser(Cursor cursor, Arena& a) : c(cursor), arena(&a) {}

  Cursor c;
  Arena* arena;  // where the nodes go
  int depth = 0;

  // Success, with `value` in `*out` when the caller asked for it.
  template <class K>
  static Result<void> succeed(K* out, K value) {
    if (out) *out = value;
    return {};
  }
  // `< elem, elem, … >`, a trailing comma allowed (kExpectedCommaOrGt after
  // an element). Inlined, as comma_separated is.
  template <class Elem>
  Result<void> angle_separated(Elem elem) {
    TFWRAP_TRY_VOID(expect_punct('<'));
    for (;;) {
      if (eat_punct('>')) return {};
      TFWRAP_TRY_VOID(elem());
      if (eat_punct('>')) return {};
      if (!eat_punct(',')) return err(kExpectedCommaOrGt);
    }
  }
  // `elem, elem, …` to the end of the group the cursor is in, a trailing
  // comma allowed. Inlined, so recursive rules keep their small frames.
  template <class Elem>
  Result<void> comma_separated(Elem elem) {
    while (!c.eof()) {
      TFWRAP_TRY_VOID(elem());
      if (c.eof()) break;
      TFWRAP_TRY_VOID(expect_comma());
    }
    return {};
  }

  // Basics.
  Error err(std::string_view message) const { return error_at(c, message); }
  Error too_deep() const;
  Tokens since(const Cursor& start) const { return collect_tokens(start, c, *arena); }
  bool peek_punct(char ch) const { return is_punct(c, ch); }
  bool peek_op(std::string_view op) const { return is_op(c, op); }
  bool peek_kw(Kw kw) const { return is_kw(c, kw); }
  // `:` that is not the start of `::`.
  bool peek_colon() const { return is_punct(c, ':') && !is_op(c, "::"); }
  const Punct* eat_punct(char ch);
  // A multi-character operator: its first character.
  const Punct* eat_op(std::string_view op);
  const Ident* eat_kw(Kw kw);
  // Any identifier, keywords included.
  const Ident* eat_ident_any();
  const Literal* eat_literal();
  // A lifetime: its name.
  const Ident* eat_lifetime();
  // "expected `c`" at the next token, or at the scope span at the end.
  Result<const Punct*> expect_punct(char ch);
  // `,` when the token is not kept: one word on the frame of a recursive rule.
  Result<void> expect_comma();
  Result<const Ident*> expect_kw(Kw kw);
  // An identifier that is not a keyword ("expected identifier").
  Result<const Ident*> expect_ident();
  // Any identifier, keywords included.
  Result<const Ident*> expect_ident_any();
  // An identifier that may be a path segment: not a keyword, or `self`,
  // `Self`, `super`, `crate` ("expected identifier").
  Result<const Ident*> expect_path_segment();
  Result<PathSep> expect_path_sep();
  Result<Lifetime> expect_lifetime();
  // Groups with a visible delimiter. `inside`, when given, receives the
  // contents (whose end-of-input errors point at the close delimiter); the
  // cursor moves past the group.
  const Group* eat_group(Delimiter d, Cursor* inside = nullptr);
  // The group or kExpectedGroup's message for `d`.
  Result<const Group*> expect_group(Delimiter d, Cursor* inside = nullptr);
  // `body(group)` parses the contents of the group (expect_group's error
  // when it is not there), with `c` inside it; on success the cursor is
  // after the group. What the body leaves unread is its own to report.
  // Written so that each body's copy is small: one Result, no Error moved.
  template <class Body>
  Result<void> in_group(Delimiter d, Body body) {
    Cursor inside;
    const Group* g = eat_group(d, &inside);
    if (!g) return err(kExpectedGroup[static_cast<int>(d)]);
    const Cursor after = c;
    c = inside;
    Result<void> r = body(*g);
    if (r.ok()) c = after;
    return r;
  }
  // An expression, kept as every token tree up to (not including) a `;` at
  // this level ("expected expression").
  Result<void> parse_expr();

  // Attributes and paths (parse_attr_path.cpp).
  bool peek_outer_attr() const;
  bool peek_inner_attr() const;
  Result<Attribute> parse_attribute(AttrStyle style);
  Result<void> parse_outer_attrs(ListBuilder<Attribute>& out);
  // Outer attributes validated and dropped.
  Result<void> parse_outer_attrs();
  Result<void> parse_inner_attrs(ListBuilder<Attribute>& out);
  // A path (`out` may be null). Expression and attribute paths need `::<`
  // for generic arguments; attribute paths take any identifier as a segment.
  Result<void> parse_path(Path* out, PathStyle style);
  // Path segments after a leading `::` or a qualified self type.
  Result<void> parse_path_segments(Path* out, PathStyle style);
  // A qualified path, at `<`: `<T as Trait>::` then its segments.
  Result<void> parse_qself_path(PathStyle style);
  Result<void> parse_fn_sugar_args();
  Result<Visibility> parse_visibility();
  bool peek_path_start() const;

  // Types (parse_type.cpp). `path_out`, when given, receives the path of a plain path type.
  Result<void> parse_type_kind(Plus plus, TypeKind* out_kind = nullptr, Path* path_out = nullptr);
  Result<Type> parse_type(Plus plus);
  Result<void> parse_angle_args();  // at `<`
  Result<void> parse_bounds(Plus plus);
  Result<void> parse_bounds_opt();
  Result<void> parse_lifetime_bounds();
  Result<void> parse_bound_lifetimes();  // `for<…>`
  bool peek_type_start() const;
  bool peek_bound_start() const;

  // Generics (parse_generics.cpp).
  Result<Generics> parse_generics();  // `<…>` when present
  Result<const WhereClause*> parse_where_clause();

  // Patterns (parse_pat.cpp).
  Result<Pat> parse_pat();                                   // one pattern, no top-level `|`
  Result<void> parse_pat_kind(PatKind* out_kind = nullptr);  // validation only
  Result<void> parse_pat_top(PatKind* out_kind = nullptr);   // with `|` alternatives

  // Items (parse_item.cpp).
  bool peek_fn() const;
  Result<Signature> parse_signature();
  // Items are parsed into their place, which keeps the frames of nested
  // modules small.
  Result<void> parse_item(Item& out);
  Result<void> parse_item_mod(ItemMod& out);
  Result<void> parse_items(ListBuilder<Item>& out);
  Result<ImplItem> parse_impl_item();
};

// The alternatives a rule looks for at one position, gathered for its error
// as they are peeked: when none is there, error() lists them in that order,
// at the cursor ("unexpected end of input, " first at the end):
// "expected X", "expected X or Y", "expected one of: X, Y, Z".
class Expected {
 public:
  explicit Expected(const Parser& p) : c_(p.c) {}
  bool punct(char ch);  // `ch`
  bool kw(Kw kw);
  bool group(Delimiter d);  // `(`, `[` or `{`
  // Any other test, under the name the message gives it (as written: a token
  // is quoted by the caller).
  bool peek(bool found, std::string_view what);
  Error error() const;

 private:
  struct Alternative {
    std::string_view text;  // as the message shows it, when `ch` is 0
    char ch;                // punctuation, shown quoted
  };
  static constexpr int kMax = 8;
  void add(Alternative a);

  const Cursor& c_;
  Alternative alts_[kMax];
  int count_ = 0;
};

}  // namespace tfwrap::syntax::detail
