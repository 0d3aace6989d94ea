// Token model: stream storage, literal helpers and rustc-style display text.
#include "syntax/tokens.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace tfwrap::syntax {

// The arena's blocks: each starts with a link to the one made before it.
struct TokenArena::Block {
  Block* prev;
  size_t size;
};

namespace {
constexpr size_t kFirstTokenBlock = 1024;
constexpr size_t kMaxTokenBlock = size_t(1) << 20;
// The arena new text goes to; null for the thread's own.
thread_local TokenArena* current_token_arena = nullptr;
}  // namespace

// Open addressing over the shared streams, by the hash of their trees.
struct TokenArena::Shared {
  struct Slot {
    uint64_t hash;
    detail::StreamStorage* storage;  // null: free
  };
  std::vector<Slot> slots = std::vector<Slot>(64, Slot{0, nullptr});
  size_t used = 0;
  // The texts stored, each once: a macro writes the same long names (lint
  // names, `target_feature`) for every function, and a source repeats its
  // identifiers. Open addressing by the text's hash; null: free.
  const char** texts = nullptr;  // by hand, as a second vector type costs compile time
  size_t texts_size = 0;
  size_t texts_used = 0;
  ~Shared() { std::free(texts); }
};

namespace {

// A table of `n` free slots.
const char** new_texts(size_t n) {
  void* mem = std::calloc(n, sizeof(const char*));
  if (!mem) throw std::bad_alloc();
  return static_cast<const char**>(mem);
}

}  // namespace

namespace {

uint64_t text_hash(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

std::string_view stored_text(const char* chars) {
  uint32_t n;
  std::memcpy(&n, chars - sizeof n, sizeof n);
  return std::string_view(chars, n);
}

}  // namespace

TokenArena::~TokenArena() {
  if (shared_) {
    // The arena's own share of each; the streams go before the text they hold.
    for (const Shared::Slot& slot : shared_->slots) {
      if (!slot.storage) continue;
      TokenStream ts;
      ts.trees_ = slot.storage;
    }
    delete shared_;
  }
  for (Block* b = blocks_; b;) {
    Block* prev = b->prev;
    std::free(b);
    b = prev;
  }
}

const char* TokenArena::store(std::string_view s) {
  // Within a Scope, each text is stored once (the thread's own arena, for
  // tests and tools, stores every text as it comes).
  if (current_token_arena != this) return store_new(s);
  if (!shared_) shared_ = new Shared;
  Shared& sh = *shared_;
  if (!sh.texts) {
    sh.texts_size = 256;
    sh.texts = new_texts(sh.texts_size);
  }
  const char** texts = sh.texts;
  size_t mask = sh.texts_size - 1;
  size_t at = text_hash(s) & mask;
  for (; texts[at]; at = (at + 1) & mask)
    if (stored_text(texts[at]) == s) return texts[at];
  if ((sh.texts_used + 1) * 2 > sh.texts_size) {
    const char** old = texts;
    const size_t old_size = sh.texts_size;
    sh.texts_size *= 2;
    sh.texts = texts = new_texts(sh.texts_size);
    mask = sh.texts_size - 1;
    for (size_t k = 0; k < old_size; ++k) {
      const char* t = old[k];
      if (!t) continue;
      size_t to = text_hash(stored_text(t)) & mask;
      while (texts[to]) to = (to + 1) & mask;
      texts[to] = t;
    }
    std::free(old);
    at = text_hash(s) & mask;
    while (texts[at]) at = (at + 1) & mask;
  }
  const char* chars = store_new(s);
  texts[at] = chars;
  ++sh.texts_used;
  return chars;
}

const char* TokenArena::store_new(std::string_view s) {
  // The size before the characters, both 4-aligned: the pointer is even.
  const size_t need = (sizeof(uint32_t) + s.size() + 3) & ~size_t(3);
  if (static_cast<size_t>(end_ - next_) < need || !next_) {
    size_t size = blocks_ ? blocks_->size * 2 : kFirstTokenBlock;
    if (size > kMaxTokenBlock) size = kMaxTokenBlock;
    if (size < need + sizeof(Block)) size = need + sizeof(Block);
    void* mem = std::malloc(size);
    if (!mem) throw std::bad_alloc();
    Block* b = static_cast<Block*>(mem);
    b->prev = blocks_;
    b->size = size;
    blocks_ = b;
    next_ = static_cast<char*>(mem) + ((sizeof(Block) + 3) & ~size_t(3));
    end_ = static_cast<char*>(mem) + size;
  }
  const uint32_t n = static_cast<uint32_t>(s.size());
  std::memcpy(next_, &n, sizeof n);
  char* chars = next_ + sizeof n;
  if (!s.empty()) std::memcpy(chars, s.data(), s.size());
  next_ += need;
  bytes_ += need;
  return chars;
}

TokenArena& TokenArena::current() {
  if (current_token_arena) return *current_token_arena;
  thread_local TokenArena own;
  return own;
}

TokenArena::Scope::Scope(TokenArena& arena) : prev_(current_token_arena) {
  current_token_arena = &arena;
}
TokenArena::Scope::~Scope() { current_token_arena = prev_; }

Text::Text(std::string_view s) {
  if (s.size() < sizeof b_) {
    b_[kTag] = static_cast<char>((s.size() << 1) | 1);
    if (!s.empty()) std::memcpy(b_ + kChars, s.data(), s.size());
    return;
  }
  const uint64_t word = reinterpret_cast<uintptr_t>(TokenArena::current().store(s));
  std::memcpy(b_, &word, sizeof word);
}

namespace {

using detail::StreamStorage;

// A header with room for `capacity` trees after it.
StreamStorage* new_storage(size_t capacity) {
  void* mem = ::operator new(sizeof(StreamStorage) + capacity * sizeof(TokenTree));
  auto* s = ::new (mem) StreamStorage;
  s->capacity = static_cast<uint32_t>(capacity);
  return s;
}

// Moves `n` trees to uninitialised `to`, leaving `from` without them.
void relocate(TokenTree* from, size_t n, TokenTree* to) {
  for (size_t i = 0; i < n; ++i) {
    ::new (to + i) TokenTree(std::move(from[i]));
    from[i].~TokenTree();
  }
}

// Frees a storage whose trees are gone.
void free_storage(StreamStorage* s) {
  if (s->extra) {
    if (s->state == StreamStorage::kOutside) ::operator delete(s->extra->outside);
    delete s->extra;
  }
  s->~StreamStorage();
  ::operator delete(s);
}

}  // namespace

void TokenStream::destroy(StreamStorage* storage) {
  // Empty until a group's storage is left to free: most streams dropped
  // leave none, and make no heap block for the list.
  std::vector<StreamStorage*> pending;
  for (StreamStorage* s = storage; s;) {
    // Take over the storage of each group that only this one holds, so that
    // freeing `s` finds no storage left to free beneath it.
    TokenTree* trees = s->trees();
    for (uint32_t i = 0; i < s->size; ++i) {
      if (Group* g = trees[i].group()) {
        StreamStorage*& child = g->stream_.trees_;
        if (child && child->refs == 1) {
          pending.push_back(child);
          child = nullptr;
        }
      }
      trees[i].~TokenTree();
    }
    free_storage(s);
    s = nullptr;
    if (!pending.empty()) {
      s = pending.back();
      pending.pop_back();
    }
  }
}

TokenStream TokenStream::deferred(StreamLoader& loader, uint32_t key, uint32_t depth) {
  TokenStream ts;
  ts.trees_ = new_storage(0);
  ts.trees_->state = StreamStorage::kDeferred;
  StreamStorage::Extra& e = ts.trees_->more();
  e.loader = &loader;
  e.key = key;
  e.depth = depth;
  return ts;
}

void TokenStream::load(bool whole, bool note_self) const {
  StreamStorage& s = *trees_;
  StreamStorage::Extra& d = *s.extra;
  // Cleared first: whatever the loader does, this storage asks it once.
  s.state = StreamStorage::kInline;
  TokenStream got;
  if (!d.loader->load(d.key, d.depth, whole, got, note_self ? &d.self : nullptr) || got.empty()) {
    // No trees outside to be edited first: no note either (see mut).
    d.self.reset();
    return;
  }
  // The trees go out of line: the copies share this header where it is.
  const size_t n = got.size();
  auto* trees = static_cast<TokenTree*>(::operator new(n * sizeof(TokenTree)));
  if (got.trees_->refs == 1) {
    relocate(got.trees_->trees(), n, trees);
    got.trees_->size = 0;
  } else {
    const TokenTree* from = got.begin();
    for (size_t i = 0; i < n; ++i) ::new (trees + i) TokenTree(from[i]);
  }
  d.outside = trees;
  s.state = StreamStorage::kOutside;
  s.size = s.capacity = static_cast<uint32_t>(n);
}

StreamStorage& TokenStream::mut(size_t more) {
  if (!trees_) {
    trees_ = new_storage(more > 0 ? more : 1);
    return *trees_;
  }
  if (trees_->refs > 1) {
    // A copy is made to be changed, most often to be pushed onto: leave room
    // for a few trees, so the first push does not reallocate it again.
    const StreamStorage& was = *trees();
    StreamStorage* copy = new_storage(was.size + (more > 8 ? more : 8));
    const TokenTree* from = was.trees();
    TokenTree* to = copy->trees();
    for (uint32_t i = 0; i < was.size; ++i) ::new (to + i) TokenTree(from[i]);
    copy->size = was.size;
    if (was.open() != Span() || was.close() != Span()) {
      copy->more().open = was.open();
      copy->more().close = was.close();
    }
    release();
    trees_ = copy;
    return *copy;
  }
  if (trees_->state != StreamStorage::kInline) [[unlikely]] {
    if (trees_->state == StreamStorage::kDeferred) load();
    // Edited, the trees are no longer what the loader told of them. Only a
    // loaded stream keeps a note, and its trees stay outside until this.
    if (trees_->extra) trees_->extra->self.reset();
  }
  StreamStorage& s = *trees_;
  if (s.size + more > s.capacity) {
    // Doubling, as a vector grows, but in one block with the header.
    size_t cap = s.capacity * size_t(2);
    if (cap < s.size + more) cap = s.size + more;
    StreamStorage* grown = new_storage(cap);
    relocate(s.trees(), s.size, grown->trees());
    grown->size = s.size;
    s.size = 0;
    // The extra goes with the trees, which are inline now.
    if (s.state == StreamStorage::kOutside) {
      ::operator delete(s.extra->outside);
      s.extra->outside = nullptr;
      s.state = StreamStorage::kInline;
    }
    grown->extra = s.extra;
    s.extra = nullptr;
    free_storage(&s);
    trees_ = grown;
  }
  return *trees_;
}

// TokenTree reads the kind and the flags of whichever token it holds through
// `Head`: allowed for the common initial sequence of standard-layout classes
// only, which the tokens stay while all of their members are private.
static_assert(std::is_standard_layout_v<Ident> && std::is_standard_layout_v<Punct> &&
              std::is_standard_layout_v<Literal> && std::is_standard_layout_v<Group>);

TokenTree::TokenTree(const TokenTree& o) { copy_from(o); }
TokenTree::TokenTree(TokenTree&& o) noexcept { move_from(o); }
TokenTree& TokenTree::operator=(const TokenTree& o) {
  if (this != &o) {
    TokenTree tmp(o);
    destroy();
    move_from(tmp);
  }
  return *this;
}
TokenTree& TokenTree::operator=(TokenTree&& o) noexcept {
  if (this != &o) {
    destroy();
    move_from(o);
  }
  return *this;
}
TokenTree::~TokenTree() { destroy(); }

void TokenTree::copy_from(const TokenTree& o) {
  if (o.is_group())
    ::new (&g_) Group(o.g_);
  else
    std::memcpy(static_cast<void*>(this), &o, sizeof *this);
}
void TokenTree::move_from(TokenTree& o) noexcept {
  if (o.is_group())
    ::new (&g_) Group(std::move(o.g_));
  else
    std::memcpy(static_cast<void*>(this), &o, sizeof *this);
}
void TokenTree::destroy() {
  if (is_group()) g_.~Group();
}

void Group::keep_delimiter_spans(Span open, Span close) {
  if (open == span_ && close == span_) {
    spans_ = kSpansSame;
  } else if (open.handle() == span_.handle() + 1 && close.handle() == span_.handle() + 2) {
    spans_ = kSpansNext;
  } else {
    spans_ = kSpansStored;
    stream_.set_delimiter_spans(open, close);
  }
}

void TokenStream::set_delimiter_spans(Span open, Span close) {
  if (!trees_) {
    trees_ = new_storage(0);
  } else if (trees_->refs > 1 && (trees_->open() != open || trees_->close() != close)) {
    mut(0);  // a storage of this stream's own
  }
  if (!trees_->extra && open == Span() && close == Span()) return;
  trees_->more().open = open;
  trees_->more().close = close;
}

void TokenStream::push_back(TokenTree tt) {
  StreamStorage& s = mut(1);
  ::new (s.trees() + s.size) TokenTree(std::move(tt));
  ++s.size;
}

void TokenStream::push_back(const Ident& t) {
  const Ident copy = t;  // `t` may be in this stream, which growing moves
  StreamStorage& s = mut(1);
  ::new (s.trees() + s.size) TokenTree(copy);
  ++s.size;
}

void TokenStream::push_back(const Punct& t) {
  const Punct copy = t;  // `t` may be in this stream, which growing moves
  StreamStorage& s = mut(1);
  ::new (s.trees() + s.size) TokenTree(copy);
  ++s.size;
}

void TokenStream::push_back(const Literal& t) {
  const Literal copy = t;  // `t` may be in this stream, which growing moves
  StreamStorage& s = mut(1);
  ::new (s.trees() + s.size) TokenTree(copy);
  ++s.size;
}

void TokenStream::push_group(Delimiter d, TokenStream&& inner, Span span) {
  share(inner, false);
  Group g(d, std::move(inner), span);
  StreamStorage& s = mut(1);
  ::new (s.trees() + s.size) TokenTree(std::move(g));
  ++s.size;
}

void TokenStream::append(const TokenStream& other) {
  if (!other.trees_) return;
  if (!trees_ ||
      (loaded() && trees_->size == 0 && trees_->open() == Span() && trees_->close() == Span())) {
    // Share: concatenating onto nothing is free, and a deferred stream
    // stays deferred.
    *this = other;
    return;
  }
  if (other.empty()) return;
  // A share of `other` keeps its trees where they are while this one grows
  // (they may be this stream's own).
  const TokenStream hold(other);
  append(hold.begin(), hold.end());
}

void TokenStream::append(const TokenTree* first, const TokenTree* last) {
  if (first == last) return;
  const size_t n = static_cast<size_t>(last - first);
  // Addresses compared as std::less compares pointers (it casts them too),
  // without <functional>: that header costs a unity file more than this one.
  const auto at = [](const TokenTree* p) { return reinterpret_cast<std::uintptr_t>(p); };
  if (trees_ && at(first) >= at(begin()) && at(first) < at(end())) {
    // Trees of this very stream, which growing it would move.
    TokenStream copy;
    copy.append(first, last);
    append(copy);
    return;
  }
  StreamStorage& s = mut(n);
  TokenTree* to = s.trees() + s.size;
  for (size_t i = 0; i < n; ++i) ::new (to + i) TokenTree(first[i]);
  s.size += static_cast<uint32_t>(n);
}

void TokenStream::reserve(size_t n) {
  const size_t have = size();
  mut(n > have ? n - have : 0);
}

namespace {

// A tree's part of a shared stream's hash; false when it may not be shared
// (unless `any`, only fixed tokens at the call site may).
bool hash_fixed(const TokenTree& tt, uint64_t& h, bool any) {
  if (!any && (tt.original() || !tt.span().location().is_call_site())) return false;
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  mix(static_cast<uint64_t>(tt.kind()) << 40 | static_cast<uint64_t>(tt.original()) << 32 |
      tt.span().handle());
  switch (tt.kind()) {
    case TokenKind::Group: {
      const Group* g = tt.group();
      mix(static_cast<uint64_t>(g->delimiter()) << 8 |
          (g->span_open() != g->span() || g->span_close() != g->span()));
      return true;
    }
    case TokenKind::Punct:
      mix(static_cast<uint64_t>(static_cast<unsigned char>(tt.punct()->ch())) << 8 |
          static_cast<uint64_t>(tt.punct()->spacing()));
      return true;
    default: {
      const Text& text = tt.is_ident() ? tt.ident()->text() : tt.literal()->text();
      for (char c : text) mix(static_cast<unsigned char>(c));
      return true;
    }
  }
}

bool same_fixed(const TokenTree& a, const TokenTree& b) {
  if (!same_token(a, b) || a.span() != b.span() || a.original() != b.original()) return false;
  const Group* g = a.group();
  const Group* h = b.group();
  return !g || (g->span_open() == h->span_open() && g->span_close() == h->span_close() &&
                g->stream().same_storage(h->stream()));
}

}  // namespace

TokenStream TokenStream::shared_fixed(TokenStream ts) {
  share(ts, false);
  return ts;
}

TokenStream TokenStream::shared_recurring(TokenStream ts) {
  share(ts, true);
  return ts;
}

void TokenStream::share(TokenStream& ts, bool any) {
  TokenArena* arena = current_token_arena;
  StreamStorage* s = ts.trees_;
  if (!arena || !s || s->refs != 1 || s->state != StreamStorage::kInline || s->size == 0 ||
      s->size > 64 || s->open() != Span() || s->close() != Span())
    return;
  uint64_t h = 1469598103934665603ull;
  const TokenTree* trees = s->trees();
  for (uint32_t i = 0; i < s->size; ++i) {
    if (!hash_fixed(trees[i], h, any)) return;
    // A group inside is shared only when its contents are.
    if (const Group* g = trees[i].group()) {
      const StreamStorage* inner = g->stream_.trees_;
      if (inner && !inner->shared) return;
      h = (h ^ reinterpret_cast<uintptr_t>(inner)) * 1099511628211ull;
    }
  }
  if (!arena->shared_) arena->shared_ = new TokenArena::Shared;
  TokenArena::Shared& table = *arena->shared_;
  const size_t mask = table.slots.size() - 1;
  for (size_t at = h & mask;; at = (at + 1) & mask) {
    TokenArena::Shared::Slot& slot = table.slots[at];
    if (!slot.storage) break;
    StreamStorage* c = slot.storage;
    if (slot.hash != h || c->size != s->size) continue;
    bool same = true;
    for (uint32_t i = 0; same && i < s->size; ++i) same = same_fixed(c->trees()[i], trees[i]);
    if (!same) continue;
    ++c->refs;
    ts.release();
    ts.trees_ = c;
    return;
  }
  if ((table.used + 1) * 2 > table.slots.size()) {
    std::vector<TokenArena::Shared::Slot> old(table.slots.size() * 2, {0, nullptr});
    old.swap(table.slots);
    const size_t m = table.slots.size() - 1;
    for (const auto& slot : old) {
      if (!slot.storage) continue;
      size_t at = slot.hash & m;
      while (table.slots[at].storage) at = (at + 1) & m;
      table.slots[at] = slot;
    }
  }
  const size_t m = table.slots.size() - 1;
  size_t at = h & m;
  while (table.slots[at].storage) at = (at + 1) & m;
  table.slots[at] = {h, s};
  ++table.used;
  s->shared = true;
  ++s->refs;  // the arena's
}

Literal Literal::string(std::string_view value, Span span) {
  std::string t;
  t.reserve(value.size() + 2);
  t.push_back('"');
  for (unsigned char c : value) {
    switch (c) {
      case '"': t += "\\\""; break;
      case '\\': t += "\\\\"; break;
      case '\n': t += "\\n"; break;
      case '\r': t += "\\r"; break;
      case '\t': t += "\\t"; break;
      case '\0': t += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          t += buf;
        } else {
          t.push_back(static_cast<char>(c));
        }
    }
  }
  t.push_back('"');
  return Literal(std::move(t), span);
}

bool Literal::is_string() const {
  const std::string_view text = this->text().view();
  if (text.empty()) return false;
  if (text[0] == '"') return true;
  if (text[0] == 'r' && text.size() > 1 && (text[1] == '"' || text[1] == '#')) return true;
  return false;
}

namespace {

void push_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_ws(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::optional<std::string> Literal::string_value() const {
  if (!is_string()) return std::nullopt;
  const std::string_view text = this->text().view();
  std::string out;
  if (text[0] == 'r') {
    size_t hashes = 0;
    size_t i = 1;
    while (i < text.size() && text[i] == '#') ++hashes, ++i;
    if (i >= text.size() || text[i] != '"') return std::nullopt;
    size_t start = i + 1;
    // The closing quote is the last `"` followed by `hashes` hashes.
    size_t close = text.rfind(std::string(1, '"') + std::string(hashes, '#'));
    if (close == std::string_view::npos || close < start) return std::nullopt;
    return std::string(text.substr(start, close - start));
  }
  size_t i = 1;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') return out;  // anything after is the suffix
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out.push_back('\n');  // CRLF in a string literal reads as LF
      i += 2;
      continue;
    }
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return std::nullopt;
    char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case '0': out.push_back('\0'); break;
      case '\'': out.push_back('\''); break;
      case '"': out.push_back('"'); break;
      case 'x': {
        if (i + 2 > text.size()) return std::nullopt;
        int h = hex_digit(text[i]), l = hex_digit(text[i + 1]);
        if (h < 0 || l < 0 || h > 7) return std::nullopt;
        out.push_back(static_cast<char>(h * 16 + l));
        i += 2;
        break;
      }
      case 'u': {
        if (i >= text.size() || text[i] != '{') return std::nullopt;
        ++i;
        uint32_t cp = 0;
        int digits = 0;
        while (i < text.size() && text[i] != '}') {
          if (text[i] != '_') {
            int d = hex_digit(text[i]);
            if (d < 0 || ++digits > 6) return std::nullopt;
            cp = cp * 16 + static_cast<uint32_t>(d);
          }
          ++i;
        }
        if (i >= text.size() || digits == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
          return std::nullopt;
        ++i;
        push_utf8(out, cp);
        break;
      }
      case '\n':
      case '\r':
        // Line continuation: skip the newline and the following whitespace.
        while (i < text.size() && is_ws(text[i])) ++i;
        break;
      default: return std::nullopt;
    }
  }
  return std::nullopt;
}

namespace {

void display(const TokenStream& ts, std::string& out);

void display_tree(const TokenTree& tt, std::string& out) {
  if (auto* g = tt.group()) {
    const char* open = "";
    const char* close = "";
    switch (g->delimiter()) {
      case Delimiter::Parenthesis:
        open = "(";
        close = ")";
        break;
      case Delimiter::Brace:
        open = "{";
        close = "}";
        break;
      case Delimiter::Bracket:
        open = "[";
        close = "]";
        break;
      case Delimiter::None: break;
    }
    out += open;
    if (g->delimiter() == Delimiter::Brace && !g->stream().empty()) out += ' ';
    display(g->stream(), out);
    if (g->delimiter() == Delimiter::Brace && !g->stream().empty()) out += ' ';
    out += close;
  } else if (auto* i = tt.ident()) {
    out += i->text();
  } else if (auto* p = tt.punct()) {
    out.push_back(p->ch());
  } else {
    out += tt.literal()->text();
  }
}

void display(const TokenStream& ts, std::string& out) {
  bool first = true;
  bool joint_before = false;
  for (const TokenTree& tt : ts) {
    if (!first && !joint_before) out += ' ';
    display_tree(tt, out);
    first = false;
    auto* p = tt.punct();
    // `'` before an identifier never takes a space, as in rustc's printing.
    joint_before = p && (p->spacing() == Spacing::Joint || p->ch() == '\'');
  }
}

}  // namespace

std::string TokenStream::to_string() const {
  std::string out;
  display(*this, out);
  return out;
}

bool same_token(const TokenTree& a, const TokenTree& b) {
  if (a.kind() != b.kind()) return false;
  if (const Group* g = a.group()) return g->delimiter() == b.group()->delimiter();
  if (const Ident* i = a.ident()) return i->text() == b.ident()->text();
  if (const Punct* p = a.punct())
    return p->ch() == b.punct()->ch() && p->spacing() == b.punct()->spacing();
  return a.literal()->text() == b.literal()->text();
}

bool same_spans(const TokenTree& a, const TokenTree& b) {
  if (a.span() != b.span()) return false;
  const Group* g = a.group();
  const Group* h = b.group();
  return !g || !h || (g->span_open() == h->span_open() && g->span_close() == h->span_close());
}

bool same_tokens(const TokenStream& a, const TokenStream& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!same_token(a[i], b[i])) return false;
    if (const Group* g = a[i].group())
      if (!same_tokens(g->stream(), b[i].group()->stream())) return false;
  }
  return true;
}

std::optional<Span> first_difference(const TokenStream& a, const TokenStream& b) {
  struct Frame {
    const TokenStream* a;
    const TokenStream* b;
    size_t i;
  };
  std::vector<Frame> stack{{&a, &b, 0}};
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.i == f.a->size() || f.i == f.b->size()) {
      if (f.a->size() != f.b->size()) return (f.a->size() > f.b->size() ? *f.a : *f.b)[f.i].span();
      stack.pop_back();
      continue;
    }
    const TokenTree& x = (*f.a)[f.i];
    const TokenTree& y = (*f.b)[f.i];
    ++f.i;
    if (!same_token(x, y) || !same_spans(x, y)) return x.span();
    if (const Group* g = x.group()) stack.push_back({&g->stream(), &y.group()->stream(), 0});
  }
  return std::nullopt;
}

}  // namespace tfwrap::syntax
