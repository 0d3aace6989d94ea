// Walks over types and bounds kept as tokens.
#include "syntax/token_walk.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "syntax/arena.h"
#include "syntax/keywords.h"
#include "syntax/tokens.h"

namespace tfwrap::syntax {

// Only this stream's own trees are looked at, so a `;` inside a nested group, as in `[[u8; 2];
// 3]`, is passed over and the outer one is found.
size_t array_length_start(const TokenStream& ts) {
  for (size_t i = 0; i < ts.size(); ++i)
    if (ts[i].is_punct(';')) return i;
  return ts.size();
}

bool own_elision_scope(const TokenStream& ts, size_t i) {
  // With nothing before the group, or with punctuation such as `&` before it, it is a tuple or a
  // parenthesized type.
  if (i == 0 || !ts[i - 1].is_ident()) return false;
  for (Kw kw : {Kw::Mut, Kw::Const, Kw::Dyn, Kw::Impl, Kw::As, Kw::Where})
    if (is_kw_at(ts, i - 1, kw)) return false;
  return true;
}

size_t bounds_end(const TokenStream& ts, size_t i) {
  int depth = 0;
  for (; i < ts.size(); ++i) {
    if (ts[i].is_punct('<')) {
      ++depth;
    } else if (closes_angle(ts, i)) {
      // Tested before the count drops: at depth 0 this `>` belongs to arguments opened before the
      // start. From 0, `Vec<A, B>, C` passes the inner `,` at depth 1 and ends at 6.
      if (depth == 0) return i;
      --depth;
    } else if (ts[i].is_punct(',') && depth == 0) {
      return i;
    }
  }
  return ts.size();
}

std::pair<size_t, size_t> last_segment_args(const TokenStream& ts) {
  size_t open = 0;
  int depth = 0;
  for (size_t i = 0; i < ts.size(); ++i) {
    if (ts[i].is_punct('<')) {
      // Each outermost `<` replaces the one before, so `A<B>::C<D>` gives {7, 9}, not the pair at
      // 1 and 3.
      if (depth++ == 0) open = i;
    } else if (closes_angle(ts, i) && depth > 0) {
      if (--depth == 0 && i + 1 == ts.size()) return {open, i};
    }
  }
  return {0, 0};
}

std::vector<TokenStream> split_top_level(const Tokens& ts, char sep) {
  std::vector<TokenStream> parts(1);
  int depth = 0;
  for (size_t i = 0; i < ts.size(); ++i) {
    if (ts[i].is_punct('<')) {
      ++depth;
    } else if (closes_angle(ts, i) && depth > 0) {
      --depth;
    } else if (ts[i].is_punct(sep) && depth == 0) {
      parts.emplace_back();
      continue;
    }
    parts.back().push_back(ts[i]);
  }
  // Empty input gives no parts at all, while an empty part between two separators is kept.
  if (parts.back().empty()) parts.pop_back();
  return parts;
}

size_t predicate_colon(const TokenStream& ts) {
  int depth = 0;
  for (size_t i = 0; i < ts.size(); ++i) {
    if (ts[i].is_punct('<')) {
      ++depth;
    } else if (closes_angle(ts, i) && depth > 0) {
      --depth;
    } else if (is_path_sep_at(ts, i)) {
      // Steps over the second `:`, which would otherwise pass for the predicate's own: `T::Item:
      // Copy` gives 4.
      ++i;
    } else if (ts[i].is_punct(':') && depth == 0) {
      return i;
    }
  }
  return 0;
}

Tokens unwrapped(Tokens ts) {
  // Peels one layer a turn, and stops once other tokens stand beside the group or its contents are
  // empty.
  while (ts.size() == 1 && ts[0].group() && ts[0].group()->delimiter() == Delimiter::None)
    ts = Tokens(ts[0].group()->stream());
  return ts;
}

bool has_lifetime(const TokenStream& ts) {
  return find_at_any_depth(ts, Braces::Enter,
                           [](const TokenStream& s, size_t i) { return is_lifetime_at(s, i); });
}

bool names_lifetime(const TokenStream& ts, const std::vector<std::string>& lifetimes) {
  return find_at_any_depth(ts, Braces::Enter, [&](const TokenStream& s, size_t i) {
    if (!is_lifetime_at(s, i)) return false;
    for (const std::string& l : lifetimes)
      if (s[i + 1].ident()->text() == l) return true;
    return false;
  });
}

bool has_use_list(const TokenStream& ts) {
  return find_at_any_depth(ts, Braces::Skip, [](const TokenStream& s, size_t i) {
    // The `<` is required, so a `use` without a list does not count.
    return is_kw_at(s, i, Kw::Use) && i + 1 < s.size() && s[i + 1].is_punct('<');
  });
}

bool has_impl_trait(const TokenStream& ts) {
  return find_at_any_depth(ts, Braces::Skip,
                           [](const TokenStream& s, size_t i) { return is_kw_at(s, i, Kw::Impl); });
}

}  // namespace tfwrap::syntax
