/*
 * Turns a piece of Rust text with named `#holes` into a flat list of ops once, then plays that
 * list into token streams with the holes filled. Constructing a `Template` runs `read`, which
 * checks the text and records ops as offsets into it; a group is an Open op that knows the index
 * of its Close. `emit` matches the given arguments to the hole names and hands over to
 * `emit_range`, which walks the ops and recurses into groups. A text that does not read leaves no
 * ops, and emitting it reports the mistake instead. The plain `Quote` writers are here too, and a
 * Fill hole writes through a `Quote`.
 */
#include "syntax/template.h"

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "syntax/arena.h"
#include "syntax/error.h"
#include "syntax/quote.h"
#include "syntax/tokens.h"
#include "syntax/unicode.h"

namespace tfwrap::syntax {

namespace template_reader {

// A template nests no deeper than this: emitting recurses once per group.
constexpr size_t kMaxDepth = 32;
// Distinct hole names in one template; an emission keeps one slot per name.
constexpr size_t kMaxHoles = 32;

// Hole names are short: compared inline, without a call.
inline bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_ident_char(char c) { return is_ident_start(c) || (c >= '0' && c <= '9'); }

// `::core::compile_error!("…")` at `span`: where a release build has a
// template mistake, the crate fails to compile rather than compile without
// those tokens. The message is `parts` joined, here rather than by `+` at
// each caller.
void emit_mistake(TokenStream& out, Span span, std::initializer_list<std::string_view> parts) {
  std::string message = "tfwrap: " + concat(parts);
  for (const char* segment : {"core", "compile_error"}) {
    out.push_back(Punct(':', Spacing::Joint, span));
    out.push_back(Punct(':', Spacing::Alone, span));
    out.push_back(Ident(segment, span));
  }
  out.push_back(Punct('!', Spacing::Alone, span));
  TokenStream args;
  args.push_back(Literal::string(message, span));
  out.push_back(Group(Delimiter::Parenthesis, std::move(args), span));
}

// Anything but `(` and `[` is taken for `{`, so the argument must be an opening delimiter, as it
// is when it comes from an Open op.
char closing(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

Delimiter delimiter(char open) {
  return open == '(' ? Delimiter::Parenthesis : open == '[' ? Delimiter::Bracket : Delimiter::Brace;
}

}  // namespace template_reader

Quote& Quote::ident(std::string_view text) {
  out_.push_back(Ident(text, span_));
  return *this;
}
Quote& Quote::ident(std::string_view text, Span span) {
  out_.push_back(Ident(text, span));
  return *this;
}
Quote& Quote::op(std::string_view chars) {
  // For `->` this pushes a joint `-` and a lone `>`. Empty text pushes nothing.
  for (size_t i = 0; i < chars.size(); ++i)
    out_.push_back(Punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone, span_));
  return *this;
}
Quote& Quote::lifetime(std::string_view name, Span span) {
  out_.push_back(lifetime_apostrophe(span));
  return ident(name, span);
}
Quote& Quote::core_path(std::initializer_list<std::string_view> segments) {
  op("::").ident("core");
  for (std::string_view s : segments) op("::").ident(s);
  return *this;
}
Quote& Quote::assign(std::string_view key, Literal value) {
  ident(key).punct('=');
  return literal(std::move(value));
}

Template::Template(std::string_view text) : text_(text) {
  read();
  // Ops read before the mistake are dropped, so no half template can be emitted. `error_` stays
  // set for `emit` to report.
  if (error_) {
    ops_.clear();
    top_trees_ = 0;
  }
}

// This only records the mistake; the reader has to return by itself to stop.
bool Template::fail(const char* why, size_t at) {
  error_ = why;
  error_at_ = at;
  return false;
}

void Template::read() {
  const std::string_view t = text_;
  // Ops hold offsets and lengths in 32 bits, so a longer text could not be addressed.
  if (t.size() >= UINT32_MAX) {
    fail("template too long", 0);
    return;
  }
  // Reading past the end gives a NUL, which lets the look-ahead below skip its own bounds checks.
  auto at = [&](size_t i) { return i < t.size() ? t[i] : '\0'; };
  auto ident_end = [&](size_t i) {
    while (i < t.size() && template_reader::is_ident_char(t[i])) ++i;
    return i;
  };
  auto hole_at = [&](size_t i) {
    // A `#` is a hole only right before a name, so the `#` of `#[inline]` stays punctuation.
    return at(i) == '#' && template_reader::is_ident_start(at(i + 1));
  };
  // Counts one token tree for the innermost open group, or for the top level. `emit` and
  // `emit_range` reserve room by these counts. Holes are left out, since what fills them is not
  // known yet.
  auto count = [&](std::vector<uint32_t>& open) {
    ++(open.empty() ? top_trees_ : ops_[open.back()].trees);
  };
  auto push = [&](OpKind kind, char ch, bool joint, size_t from, size_t len) {
    ops_.push_back(Op{kind, ch, joint, static_cast<uint32_t>(from), static_cast<uint32_t>(len)});
  };
  std::vector<uint32_t> open;  // the Open ops not closed yet
  bool path_colon = false;     // the `:` read last was the first of a path's `::`
  size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
      ++i;
    } else if (template_reader::is_ident_start(c)) {
      const size_t end = ident_end(i);
      // On a path: after its `::`, or first after a hole (a Span hole's path).
      const bool in_path =
          !ops_.empty() && (ops_.back().kind == OpKind::Hole ||
                            (ops_.back().kind == OpKind::Punct && ops_.back().ch == ':' &&
                             ops_.back().path && !ops_.back().joint));
      count(open);
      push(OpKind::Ident, 0, false, i, end - i);
      ops_.back().path = in_path;
      i = end;
    } else if (c >= '0' && c <= '9') {
      // Letters, digits and underscores continue a number, so `0x1F` and `4usize` are each one
      // literal, while a `.` ends it.
      const size_t end = ident_end(i);
      count(open);
      push(OpKind::Literal, 0, false, i, end - i);
      i = end;
    } else if (c == '"') {
      size_t end = i + 1;
      while (end < t.size() && t[end] != '"') end += t[end] == '\\' ? 2 : 1;
      // A backslash skips the character after it, so `\"` does not end the string. A backslash as
      // the last character moves `end` one past the size, hence `>=`.
      if (end >= t.size()) {
        fail("unterminated string literal", i);
        return;
      }
      count(open);
      push(OpKind::Literal, 0, false, i, end + 1 - i);
      i = end + 1;
    } else if (c == '\'') {
      const size_t end = ident_end(i + 1);
      // A quote right after the name would make a character literal such as `'a'`, which is
      // refused.
      if (!template_reader::is_ident_start(at(i + 1)) || at(end) == '\'') {
        fail("a `'` that starts no lifetime", i);
        return;
      }
      // Counted twice because a lifetime becomes two trees, the joint `'` and the name.
      count(open);
      count(open);
      push(OpKind::Punct, '\'', true, i, 1);
      push(OpKind::Ident, 0, false, i + 1, end - i - 1);
      i = end;
    } else if (hole_at(i)) {
      const size_t end = ident_end(i + 1);
      const std::string_view name = t.substr(i + 1, end - i - 1);
      size_t k = 0;
      while (k < names_.size() && names_[k] != name) ++k;
      if (k == names_.size()) {
        // The limit is also the size of the slot array in `Emit`, so each index handed out here
        // fits in it.
        if (k == template_reader::kMaxHoles) {
          fail("more holes than an emission can fill", i);
          return;
        }
        names_.push_back(name);
      }
      push(OpKind::Hole, 0, false, i + 1, end - i - 1);
      // For a hole, `trees` holds the index of its name, not a count. A name that stands twice
      // gets the same index, so one argument fills both places.
      ops_.back().trees = static_cast<uint32_t>(k);
      i = end;
    } else if (is_op_char(c)) {
      count(open);
      // The `-` of `->` is joint, but the `&` of `&#x` is alone: the `#` there begins a hole and
      // is no operator character.
      push(OpKind::Punct, c, is_op_char(at(i + 1)) && !hole_at(i + 1), i, 1);
      // A `::` that a path goes on after: a Span hole's run goes through it.
      if (c == ':' && at(i + 1) == ':' &&
          (template_reader::is_ident_start(at(i + 2)) || hole_at(i + 2))) {
        ops_.back().path = path_colon = true;
      } else if (c == ':' && path_colon) {
        ops_.back().path = true;
        path_colon = false;
      }
      ++i;
    } else if (c == '(' || c == '[' || c == '{') {
      if (open.size() == template_reader::kMaxDepth) {
        fail("groups nested too deep", i);
        return;
      }
      // Counted before the group is opened, so that it adds to its parent's trees and not to its
      // own.
      count(open);
      open.push_back(static_cast<uint32_t>(ops_.size()));
      push(OpKind::Open, c, false, i, 0);
      ++i;
    } else if (c == ')' || c == ']' || c == '}') {
      if (open.empty() || template_reader::closing(ops_[open.back()].ch) != c) {
        fail("unmatched closing delimiter", i);
        return;
      }
      // The Open op's length becomes the index of its Close. `(a)` gives Open at 0 with length 2,
      // the name at 1 and Close at 2.
      ops_[open.back()].len = static_cast<uint32_t>(ops_.size());
      open.pop_back();
      push(OpKind::Close, c, false, i, 1);
      ++i;
    } else {
      fail("a character that no token starts with", i);
      return;
    }
  }
  if (!open.empty()) fail("unclosed delimiter", ops_[open.back()].at);
}

// One emission: the fixed tokens' span, and what fills each hole name.
struct Template::Emit {
  Span span;
  // The slots point into the caller's argument list and are used only during one `emit`. Those
  // past the number of names are never set or read.
  const Hole* slot[template_reader::kMaxHoles];
};

void Template::emit(TokenStream& out, Span span, std::initializer_list<Hole> holes) const {
  assert(!error_ && "a template that does not read");
  if (error_) {
    template_reader::emit_mistake(out, span,
                                  {"a template does not read: ", error_, " at byte ",
                                   std::to_string(error_at_), " of `", text_, "`"});
    return;
  }
  // Each name to its argument, found once: most often in the order in
  // which the names first stand.
  Emit e;
  e.span = span;
  const Hole* given = holes.begin();
  const size_t count = holes.size();
  size_t found = 0;
  for (size_t k = 0; k < names_.size(); ++k) {
    const Hole* h = nullptr;
    // Arguments in the order of the names match at the first try. Given `b, a` for the names `a,
    // b`, each is found by the scan below, which takes the first match.
    if (k < count && template_reader::same_name(given[k].name_, names_[k])) {
      h = &given[k];
    } else {
      for (size_t j = 0; j < count && !h; ++j)
        if (template_reader::same_name(given[j].name_, names_[k])) h = &given[j];
    }
    found += h != nullptr;
    e.slot[k] = h;
  }
  // A name given twice also makes the two counts differ, since a hole name takes one argument.
  assert(found == count && "a hole given that the template does not have");
  (void)found;
  // A new stream (a group's contents) gets room for the fixed trees at once.
  if (top_trees_ > 1 && out.loaded() && out.empty()) out.reserve(top_trees_);
  emit_range(e, out, 0, static_cast<uint32_t>(ops_.size()));
}

void Template::emit_range(const Emit& e, TokenStream& out, uint32_t first, uint32_t last) const {
  // The span of a Span hole, while the path after it lasts.
  Span run = e.span;
  const char* text = text_.data();
  for (uint32_t i = first; i < last; ++i) {
    const Op& op = ops_[i];
    // In `#at::core::x;` the hole sets `run`, the `::`, `core` and `x` are path ops and keep it,
    // and the `;` puts the fixed span back. A group's contents start from the fixed span again.
    if (!op.path) run = e.span;
    switch (op.kind) {
      case OpKind::Ident: out.push_back(Ident(std::string_view(text + op.at, op.len), run)); break;
      case OpKind::Punct:
        out.push_back(Punct(op.ch, op.joint ? Spacing::Joint : Spacing::Alone, run));
        break;
      case OpKind::Literal:
        out.push_back(Literal(std::string_view(text + op.at, op.len), e.span));
        break;
      case OpKind::Open: {
        TokenStream inner;
        if (op.trees > 1) inner.reserve(op.trees);
        // The contents are the ops between Open and Close. Moving `i` to the Close lets the loop's
        // increment go on after the group.
        emit_range(e, inner, i + 1, op.len);
        out.push_back(Group(template_reader::delimiter(op.ch), std::move(inner), e.span));
        i = op.len;
        break;
      }
      case OpKind::Close: break;  // only as the end of a range
      case OpKind::Hole: {
        const Hole* filled = e.slot[op.trees];
        // Without asserts the build goes on, and a compile error stands in the hole's place while
        // the other tokens are still written.
        if (!filled) {
          assert(false && "a hole that no argument fills");
          template_reader::emit_mistake(
              out, e.span, {"no argument fills the hole `#", text_.substr(op.at, op.len), "`"});
          break;
        }
        const Hole& hole = *filled;
        switch (hole.kind_) {
          case Hole::Kind::Stream: out.append(*static_cast<const TokenStream*>(hole.p_)); break;
          case Hole::Kind::Range: {
            const Tokens& ts = *static_cast<const Tokens*>(hole.p_);
            out.append(ts.begin(), ts.end());
            break;
          }
          case Hole::Kind::Tree: out.push_back(*static_cast<const TokenTree*>(hole.p_)); break;
          case Hole::Kind::Ident: out.push_back(*static_cast<const Ident*>(hole.p_)); break;
          case Hole::Kind::Literal: out.push_back(*static_cast<const Literal*>(hole.p_)); break;
          // A Span hole writes no token; it only sets the span for the path right after it.
          case Hole::Kind::Span: run = hole.span_; break;
          case Hole::Kind::Fill: {
            // The callback writes straight to the same stream, so its tokens land where the hole
            // stands, at the fixed span unless it gives another.
            Quote q(out, e.span);
            hole.fill_(hole.p_, q);
            break;
          }
        }
        break;
      }
    }
  }
}

}  // namespace tfwrap::syntax
