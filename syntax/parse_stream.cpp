// The parse stream: the flattened token buffer, the cursor's queries, the
// error wording shared by every grammar ("unexpected end of input, ", the
// leftover rule), the public ParseStream, and the string-literal argument.
#include <string>
#include <string_view>
#include <utility>

#include "syntax/error.h"
#include "syntax/parse.h"
#include "syntax/parse_cursor.h"

namespace tfwrap::syntax {
namespace detail {

namespace {

// Brace groups, and those whose trees are still with the producer, get a
// buffer of their own when a cursor enters them: the parser enters a body
// only to read its inner attributes, and never the blocks nested in it (as
// the bridge leaves them with rustc), so they are never flattened at all.
bool entered_apart(const Group& g) {
  return g.delimiter() == Delimiter::Brace || !g.stream().loaded();
}

// A walk's place in one stream; the count and the flattening share the type,
// so that one vector of it is compiled.
struct FlattenFrame {
  const TokenTree* next;
  const TokenTree* end;
  uint32_t group_entry;
};

// The entries `ts` flattens into: one per tree, and an End per group
// flattened and for the whole. Counted first so that the buffer is made at
// its size, never grown to twice that. `pending` is the flattening's stack,
// empty, lent with its room.
size_t entries_of(const TokenStream& ts, std::vector<FlattenFrame>& pending) {
  size_t n = 0;
  pending.push_back({ts.begin(), ts.end(), 0});
  while (!pending.empty()) {
    const FlattenFrame s = pending.back();
    pending.pop_back();
    n += static_cast<size_t>(s.end - s.next) + 1;
    for (const TokenTree* tt = s.next; tt != s.end; ++tt) {
      const Group* g = tt->group();
      if (!g) continue;
      if (entered_apart(*g))
        ++n;
      else
        pending.push_back({g->stream().begin(), g->stream().end(), 0});
    }
  }
  return n;
}

}  // namespace

Buffer::Buffer(const TokenStream& ts) : keep(ts) {
  // Iterative, so that deeply nested input cannot exhaust the stack here.
  std::vector<FlattenFrame> stack;
  entries.reserve(entries_of(keep, stack));
  stack.push_back({keep.begin(), keep.end(), UINT32_MAX});
  while (!stack.empty()) {
    FlattenFrame& f = stack.back();
    if (f.next == f.end) {
      uint32_t g = f.group_entry;
      uint32_t here = static_cast<uint32_t>(entries.size());
      entries.push_back({g == UINT32_MAX ? nullptr : entries[g].tt, g, EntryKind::End});
      if (g != UINT32_MAX) entries[g].link = here;
      stack.pop_back();
      continue;
    }
    const TokenTree& tt = *f.next++;
    if (const Group* grp = tt.group()) {
      uint32_t here = static_cast<uint32_t>(entries.size());
      if (entered_apart(*grp)) {
        // Left unloaded and unflattened until a cursor enters it: most are never entered.
        entries.push_back({&tt, here + 1, EntryKind::Group, true});
        entries.push_back({&tt, here, EntryKind::End});
        inside_.push_back({here, nullptr});
        continue;
      }
      entries.push_back({&tt, 0, EntryKind::Group});
      stack.push_back({grp->stream().begin(), grp->stream().end(), here});  // `f` is dangling now
    } else {
      entries.push_back({&tt, 0, EntryKind::Leaf});
    }
  }
}

Buffer::~Buffer() {
  for (auto& slot : inside_) delete slot.second;
}

const Buffer& Buffer::inside(uint32_t p) const {
  // The slots are sorted by entry: a binary search, so that a module of many
  // bodies costs no quadratic scan.
  size_t lo = 0, hi = inside_.size();
  while (hi - lo > 1) {
    size_t mid = lo + (hi - lo) / 2;
    if (inside_[mid].first <= p)
      lo = mid;
    else
      hi = mid;
  }
  Buffer*& b = inside_[lo].second;
  if (!b) b = new Buffer(entries[p].tt->group()->stream());
  return *b;
}

namespace {

// The contents of the group at `p` (whose End is `end`), as a cursor.
Cursor contents(const Cursor& c, uint32_t p, uint32_t end, Span close) {
  if (!c.at(p).deferred) return Cursor{c.buf, p + 1, end, close};
  const Buffer& b = c.buf->inside(p);
  return Cursor{&b, 0, static_cast<uint32_t>(b.entries.size() - 1), close};
}

}  // namespace

uint32_t Cursor::leaf_pos() const {
  uint32_t p = norm(pos);
  while (p != scope && at(p).kind == EntryKind::Group &&
         at(p).tt->group()->delimiter() == Delimiter::None)
    p = norm(p + 1);
  return p;
}

const Ident* Cursor::ident() const {
  uint32_t p = leaf_pos();
  if (p == scope || at(p).kind != EntryKind::Leaf) return nullptr;
  return at(p).tt->ident();
}

const Punct* Cursor::punct() const {
  uint32_t p = leaf_pos();
  if (p == scope || at(p).kind != EntryKind::Leaf) return nullptr;
  return at(p).tt->punct();
}

const Literal* Cursor::literal() const {
  uint32_t p = leaf_pos();
  if (p == scope || at(p).kind != EntryKind::Leaf) return nullptr;
  return at(p).tt->literal();
}

const Group* Cursor::group(Delimiter d, Cursor* inside) const {
  if (d == Delimiter::None) return none_group(inside);
  uint32_t p = leaf_pos();
  if (p == scope || at(p).kind != EntryKind::Group) return nullptr;
  const Group* g = at(p).tt->group();
  if (g->delimiter() != d) return nullptr;
  if (inside) *inside = contents(*this, p, at(p).link, g->span_close());
  return g;
}

const Group* Cursor::none_group(Cursor* inside) const {
  uint32_t p = norm(pos);
  if (p == scope || at(p).kind != EntryKind::Group) return nullptr;
  const Group* g = at(p).tt->group();
  if (g->delimiter() != Delimiter::None) return nullptr;
  if (inside) *inside = contents(*this, p, at(p).link, g->span_close());
  return g;
}

const TokenTree* Cursor::tree() const {
  uint32_t p = norm(pos);
  return p == scope ? nullptr : at(p).tt;
}

const TokenTree* Cursor::token() const {
  uint32_t p = leaf_pos();
  return p == scope ? nullptr : at(p).tt;
}

namespace {

// Past the entry at `p` (a group whole), or `p` itself at the end.
Cursor past(const Cursor& c, uint32_t p) {
  if (p == c.scope) return c.moved_to(p);
  const Entry& e = c.at(p);
  return c.moved_to(e.kind == EntryKind::Group ? e.link + 1 : p + 1);
}

}  // namespace

Cursor Cursor::next() const { return past(*this, leaf_pos()); }
Cursor Cursor::next_tree() const { return past(*this, norm(pos)); }

Span Cursor::span() const {
  uint32_t p = leaf_pos();
  if (p == scope) return scope_span;
  const TokenTree* tt = at(p).tt;
  if (const Group* g = tt->group()) return g->span_open();
  return tt->span();
}

Span Cursor::leftover_span() const {
  uint32_t p = leaf_pos();
  if (p == scope) return scope_span;
  return at(p).tt->span();
}

TokenStream collect(const Cursor& from, const Cursor& to) {
  TokenStream out;
  uint32_t p = from.pos;
  uint32_t end = to.pos;
  const Buffer& b = *from.buf;
  while (p < end) {
    const Entry& e = b.entries[p];
    switch (e.kind) {
      case EntryKind::Leaf:
        out.push_back(*e.tt);
        ++p;
        break;
      case EntryKind::Group:
        if (e.link < end) {
          out.push_back(*e.tt);
          p = e.link + 1;
        } else {
          ++p;  // the range ends inside this (invisible) group: take its part only
        }
        break;
      case EntryKind::End: ++p; break;
    }
  }
  return out;
}

Tokens collect_tokens(const Cursor& from, const Cursor& to, Arena& arena) {
  // A slice when every tree taken stands in one stream, side by side: no
  // invisible group is entered or left after the first.
  const TokenTree* first = nullptr;
  const TokenTree* last = nullptr;
  uint32_t p = from.pos;
  const uint32_t end = to.pos;
  const Buffer& b = *from.buf;
  while (p < end) {
    const Entry& e = b.entries[p];
    if (e.kind == EntryKind::End || (e.kind == EntryKind::Group && e.link >= end)) {
      if (first) return arena.keep(collect(from, to));
      ++p;
      continue;
    }
    if (!first) first = e.tt;
    last = e.tt + 1;
    p = e.kind == EntryKind::Group ? e.link + 1 : p + 1;
  }
  return Tokens(first, last);
}

namespace {

// "expected `c`" at `at`.
Error expected_punct(char ch, Span at) {
  const char quoted[] = {'`', ch, '`'};
  return Error(concat({"expected ", std::string_view(quoted, 3)}), at);
}

}  // namespace

Error error_at(const Cursor& c, std::string_view message) {
  if (c.eof()) return Error(concat({"unexpected end of input, ", message}), c.scope_span);
  return Error(std::string(message), c.span());
}

std::optional<Error> leftover(const Cursor& c) {
  if (c.eof()) return std::nullopt;
  return Error("unexpected token", c.leftover_span());
}

bool is_punct(const Cursor& c, char ch) {
  const Punct* p = c.punct();
  return p && p->ch() == ch;
}

bool is_op(const Cursor& c, std::string_view op) {
  Cursor cur = c;
  for (size_t i = 0; i < op.size(); ++i) {
    const Punct* p = cur.punct();
    if (!p || p->ch() != op[i]) return false;
    if (i + 1 < op.size() && p->spacing() != Spacing::Joint) return false;
    cur = cur.next();
  }
  return true;
}

bool is_kw(const Cursor& c, Kw kw) {
  const Ident* i = c.ident();
  return i && i->text() == text_of(kw);
}

bool is_lifetime(const Cursor& c) {
  const Punct* p = c.punct();
  return p && p->ch() == '\'' && p->spacing() == Spacing::Joint && c.next().ident();
}

Error Parser::too_deep() const {
  return Error(
      concat({"nesting too deep (more than ", std::to_string(kMaxNestingDepth), " levels)"}),
      c.span());
}

const Punct* Parser::eat_punct(char ch) {
  const Punct* p = c.punct();
  if (!p || p->ch() != ch) return nullptr;
  c = c.next();
  return p;
}

const Punct* Parser::eat_op(std::string_view op) {
  if (!is_op(c, op)) return nullptr;
  const Punct* first = c.punct();
  for (size_t i = 0; i < op.size(); ++i) c = c.next();
  return first;
}

const Ident* Parser::eat_kw(Kw kw) {
  const Ident* i = c.ident();
  if (!i || i->text() != text_of(kw)) return nullptr;
  c = c.next();
  return i;
}

const Ident* Parser::eat_ident_any() {
  const Ident* i = c.ident();
  if (i) c = c.next();
  return i;
}

const Literal* Parser::eat_literal() {
  const Literal* l = c.literal();
  if (l) c = c.next();
  return l;
}

const Ident* Parser::eat_lifetime() {
  if (!is_lifetime(c)) return nullptr;
  eat_punct('\'');
  return eat_ident_any();
}

Result<const Punct*> Parser::expect_punct(char ch) {
  if (const Punct* p = eat_punct(ch)) return p;
  return expected_punct(ch, c.span());
}

[[gnu::noinline]] Result<void> Parser::expect_comma() {
  if (eat_punct(',')) return {};
  return Error("expected `,`", c.span());
}

const Group* Parser::eat_group(Delimiter d, Cursor* inside) {
  const Group* g = c.group(d, inside);
  if (g) c = c.next();
  return g;
}

Result<const Group*> Parser::expect_group(Delimiter d, Cursor* inside) {
  if (const Group* g = eat_group(d, inside)) return g;
  return err(kExpectedGroup[static_cast<int>(d)]);
}

Result<const Ident*> Parser::expect_kw(Kw kw) {
  if (const Ident* i = eat_kw(kw)) return i;
  return err(concat({"expected ", display_of(kw)}));
}

namespace {

// An identifier at the cursor that `accept` takes: consumed, or the error.
Result<const Ident*> expect_word(Cursor& c, bool (*accept)(std::string_view)) {
  const Ident* i = c.ident();
  if (!i) return error_at(c, "expected identifier");
  if (!accept(i->text()))
    return Error(concat({"expected identifier, found keyword `", i->text(), "`"}), i->span());
  c = c.next();
  return i;
}

bool not_keyword(std::string_view text) { return !is_keyword(text); }

}  // namespace

Result<const Ident*> Parser::expect_ident() { return expect_word(c, not_keyword); }

[[gnu::noinline]] Result<const Ident*> Parser::expect_path_segment() {
  return expect_word(c, is_path_segment);
}

Result<const Ident*> Parser::expect_ident_any() {
  if (const Ident* i = eat_ident_any()) return i;
  return err("expected identifier");
}

Result<PathSep> Parser::expect_path_sep() {
  if (!is_op(c, "::")) return Error("expected `::`", c.span());
  PathSep sep;
  sep.first = eat_punct(':');
  sep.second = eat_punct(':');
  return sep;
}

Result<Lifetime> Parser::expect_lifetime() {
  if (!is_lifetime(c)) return err("expected lifetime");
  Lifetime l;
  l.apostrophe = eat_punct('\'');
  l.ident = eat_ident_any();
  return l;
}

Result<void> Parser::parse_expr() {
  Cursor start = c;
  while (!c.eof() && !peek_punct(';')) c = c.next_tree();
  if (start.leaf_pos() == c.leaf_pos()) return err("expected expression");
  return {};
}

void Expected::add(Alternative a) {
  // Rules try a handful of alternatives; more would only lengthen the message.
  if (count_ < kMax) alts_[count_++] = a;
}

bool Expected::punct(char ch) {
  add({{}, ch});
  return is_punct(c_, ch);
}

bool Expected::kw(Kw kw) {
  add({display_of(kw), 0});
  return is_kw(c_, kw);
}

bool Expected::group(Delimiter d) {
  static constexpr char kOpen[] = {'(', '{', '[', ' '};  // by Delimiter
  add({{}, kOpen[static_cast<int>(d)]});
  return c_.group(d) != nullptr;
}

bool Expected::peek(bool found, std::string_view what) {
  add({what, 0});
  return found;
}

Error Expected::error() const {
  std::string list;
  for (int i = 0; i < count_; ++i) {
    const Alternative& a = alts_[i];
    if (i > 0) list += count_ == 2 ? " or " : ", ";
    if (a.ch) {
      list += '`';
      list += a.ch;
      list += '`';
    } else {
      list += a.text;
    }
  }
  return error_at(c_, concat({count_ > 2 ? "expected one of: " : "expected ", list}));
}

}  // namespace detail

using detail::Buffer;
using detail::Cursor;

// The stream made from tokens owns their buffer; its forks borrow it.
struct ParseStream::Impl {
  const Buffer* buf;
  bool owns_buf;
  Cursor c;
};

ParseStream::ParseStream(const TokenStream& tokens, Span scope)
    : impl_(new Impl{new Buffer(tokens), true, {}}) {
  uint32_t last = static_cast<uint32_t>(impl_->buf->entries.size() - 1);
  impl_->c = Cursor{impl_->buf, 0, last, scope};
  impl_->c.pos = impl_->c.norm(0);
}

ParseStream::~ParseStream() {
  if (impl_ && impl_->owns_buf) delete impl_->buf;
  delete impl_;
}

ParseStream ParseStream::fork() const { return ParseStream(new Impl{impl_->buf, false, impl_->c}); }

void ParseStream::advance_to(const ParseStream& fork) { impl_->c = fork.impl_->c; }

Span ParseStream::scope() const { return impl_->c.scope_span; }
bool ParseStream::is_empty() const { return impl_->c.eof(); }
const Ident* ParseStream::peek_ident() const { return impl_->c.ident(); }
const Group* ParseStream::peek_group(Delimiter d) const { return impl_->c.group(d); }

const Ident* ParseStream::eat_ident() {
  const Ident* i = impl_->c.ident();
  if (i) impl_->c = impl_->c.next();
  return i;
}

Result<Literal> ParseStream::expect_lit_str() {
  const Literal* l = impl_->c.literal();
  if (!l || !l->is_string()) return error("expected string literal");
  impl_->c = impl_->c.next();
  return *l;
}

Result<Punct> ParseStream::expect_punct(char c) {
  const Punct* p = impl_->c.punct();
  if (!p || p->ch() != c) return detail::expected_punct(c, impl_->c.span());
  impl_->c = impl_->c.next();
  return *p;
}

Result<ParseStream> ParseStream::expect_group(Delimiter d) {
  Cursor inside;
  if (!impl_->c.group(d, &inside)) return error(detail::kExpectedGroup[static_cast<int>(d)]);
  impl_->c = impl_->c.next();
  return ParseStream(new Impl{impl_->buf, false, inside});
}

Error ParseStream::error(std::string_view message) const {
  return detail::error_at(impl_->c, message);
}

TokenStream ParseStream::rest() {
  Cursor end = impl_->c;
  end.pos = end.scope;
  TokenStream out = detail::collect(impl_->c, end);
  impl_->c = end;
  return out;
}

Result<void> ParseStream::finish() const {
  if (auto e = detail::leftover(impl_->c)) return *e;
  return {};
}

Result<Literal> parse_string_literal_arg(const TokenStream& tokens, Span scope) {
  Buffer buf(tokens);
  Cursor c{&buf, 0, static_cast<uint32_t>(buf.entries.size() - 1), scope};
  const char* const kExpected = "expected string literal";
  if (c.eof()) return detail::error_at(c, kExpected);
  // Every rejection points at the first token, whatever kind of literal it starts.
  Span at = c.span();
  const Literal* lit = c.literal();
  if (!lit || !lit->is_string()) return Error(kExpected, at);
  if (auto e = detail::leftover(c.next())) return *e;
  return *lit;
}

}  // namespace tfwrap::syntax
