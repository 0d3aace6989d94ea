// Walks over types, bounds and where clauses kept as tokens (ast.h keeps
// them so): where a `>` closes generic arguments, where a list of bounds
// ends, which lifetimes a type names. The grammar validated these tokens,
// so the walks only need to find their way through them, not to check
// them; each says where it is a heuristic rather than the grammar's answer.
// Nothing here recurses: a walk into groups keeps its own stack, since
// input may nest groups thousands deep.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "syntax/arena.h"
#include "syntax/keywords.h"
#include "syntax/tokens.h"

namespace tfwrap::syntax {

// Whether `ts[i]` is the identifier `kw`.
template <class Trees>
bool is_kw_at(const Trees& ts, size_t i, Kw kw) {
  return i < ts.size() && ts[i].is_ident(text_of(kw));
}

// Whether `ts[i]`, `ts[i + 1]` are `::` (a joint `:`, then `:`).
template <class Trees>
bool is_path_sep_at(const Trees& ts, size_t i) {
  return i + 1 < ts.size() && ts[i].is_punct(':') && ts[i].punct()->spacing() == Spacing::Joint &&
         ts[i + 1].is_punct(':');
}

// Whether a lifetime (`'` then an identifier) starts at `ts[i]`.
template <class Trees>
bool is_lifetime_at(const Trees& ts, size_t i) {
  return i + 1 < ts.size() && ts[i].is_punct('\'') && ts[i + 1].is_ident();
}

// Whether `ts[i]` is a `>` that closes generic arguments, not the end of a
// `->`. In a type's tokens these are the only two: a comparison stands
// only inside a braced constant, which is a group of its own.
template <class Trees>
bool closes_angle(const Trees& ts, size_t i) {
  return ts[i].is_punct('>') &&
         !(i > 0 && ts[i - 1].is_punct('-') && ts[i - 1].punct()->spacing() == Spacing::Joint);
}

// Where the tokens of a bracket group stop being a type: after the `;` of an
// array type comes its length, an expression (the size when there is none).
size_t array_length_start(const TokenStream& ts);

// Whether a parenthesis group at `ts[i]` holds parameters with an elision
// scope of their own (`fn(&u8)`, `Fn(&u8) -> &u8`) rather than a tuple or a
// parenthesized type. A heuristic: it follows a name that is not one of the
// words a type may put before a parenthesis (`mut`, `const`, `dyn`, `impl`,
// `as`, `where`).
bool own_elision_scope(const TokenStream& ts, size_t i);

// The end of a type or of a list of bounds starting at `i`: a `,` or an
// unmatched `>` of enclosing generic arguments, or the end. A heuristic: it
// counts angle brackets (see `closes_angle`) and would run on past a `+` or
// `=` that ends the bounds in other places than generic arguments.
size_t bounds_end(const TokenStream& ts, size_t i);

// The generic arguments that end a path (`Tr<A, B>`): the indices of their
// `<` and `>`, or {0, 0} when the tokens do not end with them.
std::pair<size_t, size_t> last_segment_args(const TokenStream& ts);

// The parts of `ts` between the `sep` tokens outside generic arguments
// (`,` between predicates, `+` between bounds), each without its separator;
// an empty last part (a trailing `,`) is dropped. Angle brackets are counted
// as in `bounds_end`.
std::vector<TokenStream> split_top_level(const Tokens& ts, char sep);

// The index of a where predicate's `:` (not of a `::`, nor inside `for<…>`
// or generic arguments), or 0.
size_t predicate_colon(const TokenStream& ts);

// The tokens without the invisible groups around them (`$ty` from a macro).
Tokens unwrapped(Tokens ts);

// Whether braces are walked into: a type reaches a block only through a
// constant expression, which some walks must not read as a type.
enum class Braces : bool { Skip, Enter };

// The first tree, in source order and at any depth, at which `at(stream, i)`
// holds (`stream[i]` being the tree), or null. Groups whose delimiter is a
// brace are entered only with `Braces::Enter`.
template <class At>
const TokenTree* find_at_any_depth(const TokenStream& ts, Braces braces, At&& at) {
  // Types nest a few levels deep: the first frames in place, the rest in a
  // vector (a heap block per call cost more than most walks).
  using Frame = std::pair<const TokenStream*, size_t>;
  constexpr size_t kInPlace = 16;
  Frame in_place[kInPlace];
  std::vector<Frame> deeper;
  size_t depth = 0;
  auto push = [&](Frame f) {
    if (depth < kInPlace) {
      in_place[depth] = f;
    } else {
      deeper.push_back(f);
    }
    ++depth;
  };
  push({&ts, 0});
  while (depth > 0) {
    Frame& top = depth <= kInPlace ? in_place[depth - 1] : deeper.back();
    if (top.second == top.first->size()) {
      if (depth > kInPlace) deeper.pop_back();
      --depth;
      continue;
    }
    const TokenStream& s = *top.first;
    const size_t here = top.second++;
    if (at(s, here)) return &s[here];
    if (const Group* g = s[here].group();
        g && (braces == Braces::Enter || g->delimiter() != Delimiter::Brace))
      push({&g->stream(), 0});  // may reallocate `deeper`: `top` is not used after
  }
  return nullptr;
}

// Whether the tokens name a lifetime, at any depth.
bool has_lifetime(const TokenStream& ts);

// Whether the tokens name one of `lifetimes` (without `'`), at any depth.
bool names_lifetime(const TokenStream& ts, const std::vector<std::string>& lifetimes);

// Whether the tokens hold a `use<…>` list, at any depth outside braces.
bool has_use_list(const TokenStream& ts);

// Whether the tokens hold an `impl` keyword (`impl Trait`), at any depth
// outside braces.
bool has_impl_trait(const TokenStream& ts);

}  // namespace tfwrap::syntax
