// The token model: Rust token trees as a procedural macro receives them.
//
// Tokens are small values: 16 bytes, whose text lives in a TokenArena. A Span
// is an opaque handle whose meaning belongs to whoever produced the tokens
// (the lexer's source map, or the bridge's table of rustc spans); handle 0 is
// the call site. Every token also remembers whether it is an untouched input
// token (`original()`), so the bridge can hand rustc back the very token tree
// it received (span, hygiene and literal text).
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tfwrap::syntax {

class Span {
 public:
  constexpr Span() = default;
  constexpr explicit Span(uint32_t handle) : handle_(handle) {}
  static constexpr Span call_site() { return Span(); }
  constexpr bool is_call_site() const { return handle_ == 0; }
  constexpr uint32_t handle() const { return handle_; }
  friend constexpr bool operator==(Span, Span) = default;

  // A span that resolves names as the macro's own code does (mixed-site
  // hygiene and the macro crate's edition) while pointing at `at`: a path
  // the macro adds then means the same in a crate of any edition.
  static constexpr Span mixed_site(Span at) { return Span(at.handle_ | kMixedSiteBit); }
  constexpr bool is_mixed_site() const { return (handle_ & kMixedSiteBit) != 0; }
  // Where the span points, without its resolution flag.
  constexpr Span location() const { return Span(handle_ & ~kMixedSiteBit); }

  // Producers number their spans from 1 and stay far below this bit.
  static constexpr uint32_t kMixedSiteBit = 0x80000000u;

 private:
  uint32_t handle_ = 0;
};
static_assert(sizeof(Span) == 4);

enum class Spacing : uint8_t { Alone, Joint };
enum class Delimiter : uint8_t { Parenthesis, Brace, Bracket, None };

class TokenArena;

// The text of an identifier or literal: 8 bytes. Up to 7 bytes are held in
// place; longer text lives in the thread's current TokenArena, so copying a
// token never allocates and a token owns nothing.
class Text {
 public:
  Text() { b_[kTag] = 1; }
  // `s` in place when it fits, else copied into TokenArena::current().
  explicit Text(std::string_view s);

  const char* data() const { return is_inline() ? b_ + kChars : outside(); }
  size_t size() const { return is_inline() ? static_cast<uint8_t>(b_[kTag]) >> 1 : outside_size(); }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return std::string_view(data(), size()); }
  operator std::string_view() const { return view(); }
  // A copy, where a std::string was asked for (as the text once was one).
  operator std::string() const { return str(); }
  std::string str() const { return std::string(data(), size()); }

  char operator[](size_t i) const { return data()[i]; }
  char front() const { return data()[0]; }
  char back() const { return data()[size() - 1]; }
  const char* begin() const { return data(); }
  const char* end() const { return data() + size(); }
  std::string_view substr(size_t pos, size_t n = std::string_view::npos) const {
    return view().substr(pos, n);
  }
  bool starts_with(std::string_view s) const { return view().starts_with(s); }
  bool ends_with(std::string_view s) const { return view().ends_with(s); }
  size_t find(std::string_view s, size_t pos = 0) const { return view().find(s, pos); }
  size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
  size_t rfind(std::string_view s, size_t pos = std::string_view::npos) const {
    return view().rfind(s, pos);
  }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) { return a.view() == std::string_view(b); }
  friend bool operator==(const Text& a, const std::string& b) { return a.view() == b; }
  friend std::string operator+(const std::string& a, const Text& b) { return a + b.str(); }
  friend std::string operator+(const Text& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const char* a, const Text& b) { return a + b.str(); }
  friend std::string operator+(const Text& a, const char* b) { return a.str() + b; }

 private:
  // The tag byte holds the least significant byte of the word: odd for text
  // in place ((size << 1) | 1, the characters beside it), even for a pointer
  // into an arena (2-aligned, its size in the 4 bytes before it).
  static constexpr int kTag = std::endian::native == std::endian::little ? 0 : 7;
  static constexpr int kChars = kTag == 0 ? 1 : 0;
  bool is_inline() const { return (b_[kTag] & 1) != 0; }
  const char* outside() const {
    uint64_t word;
    std::memcpy(&word, b_, sizeof word);
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(word));
  }
  size_t outside_size() const {
    uint32_t n;
    std::memcpy(&n, outside() - sizeof n, sizeof n);
    return n;
  }

  alignas(8) char b_[8] = {};
};
static_assert(sizeof(Text) == 8);

// What the tokens of one expansion share: the text too long to keep in
// place, and one copy of each stream of fixed tokens that the macro writes
// again and again (`#[inline(always)]`, the lint lists; see
// TokenStream::shared_fixed). Whoever owns the token streams of one expansion
// owns one (the bridge per call, tfwrap-expand per run) and makes it current
// with a Scope; no token may outlive it. Without a Scope, text goes to an
// arena that lives as long as the thread (tests and tools that make tokens
// freely), and nothing is shared.
class TokenArena {
 public:
  TokenArena() = default;
  ~TokenArena();
  TokenArena(const TokenArena&) = delete;
  TokenArena& operator=(const TokenArena&) = delete;

  // `s`, copied, with its size before it; 2-aligned. Within a Scope, a
  // text already stored is not stored again.
  const char* store(std::string_view s);
  size_t bytes() const { return bytes_; }

  static TokenArena& current();

  struct Shared;

  class Scope {
   public:
    explicit Scope(TokenArena& arena);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    TokenArena* prev_;
  };

 private:
  struct Block;
  friend class TokenStream;
  const char* store_new(std::string_view s);
  Block* blocks_ = nullptr;
  char* next_ = nullptr;
  char* end_ = nullptr;
  size_t bytes_ = 0;
  Shared* shared_ = nullptr;
};

enum class TokenKind : uint8_t { Group, Ident, Punct, Literal };

// Every token starts with its kind and flags, so that TokenTree can tell which
// of them it holds (the classes share that initial sequence, all of their
// members private, so that they stay standard-layout).
//
// The flag says the token is untouched input, which the bridge may hand back
// to rustc as received (span, hygiene, literal text). Only a producer of
// input sets it, by making the token with `received` (the bridge's decoder);
// every setter clears it, so an edited copy of an input token is sent as the
// edited token, never as the input it came from.
namespace detail {
inline constexpr uint8_t kOriginal = 1;
}

// An identifier or keyword. Raw identifiers keep their `r#` prefix in `text`.
class Ident {
 public:
  Ident() = default;
  Ident(std::string_view t, Span s) : span_(s), text_(t) {}
  // An input token, as a producer of input received it.
  static Ident received(std::string_view t, Span s) {
    Ident i(t, s);
    i.bits_ = detail::kOriginal;
    return i;
  }

  Span span() const { return span_; }
  const Text& text() const { return text_; }
  void set_span(Span s) {
    span_ = s;
    bits_ = 0;
  }
  void set_text(std::string_view t) {
    text_ = Text(t);
    bits_ = 0;
  }

  // An untouched input token, which the bridge may hand back as received.
  bool original() const { return (bits_ & detail::kOriginal) != 0; }

  bool is_raw() const { return text_.size() > 2 && text_[0] == 'r' && text_[1] == '#'; }
  // The name without a raw prefix (`r#match` -> `match`).
  std::string_view unraw() const { return is_raw() ? text_.substr(2) : text_.view(); }
  bool operator==(std::string_view s) const { return text_ == s; }

 private:
  friend class TokenTree;
  // Read through TokenTree, which sees only the shared first members.
  [[maybe_unused]] TokenKind kind_ = TokenKind::Ident;
  uint8_t bits_ = 0;
  Span span_;
  Text text_;
};

class Punct {
 public:
  Punct() = default;
  Punct(char c, Spacing sp, Span s) : ch_(c), spacing_(sp), span_(s) {}
  // An input token, as a producer of input received it.
  static Punct received(char c, Spacing sp, Span s) {
    Punct p(c, sp, s);
    p.bits_ = detail::kOriginal;
    return p;
  }

  char ch() const { return ch_; }
  Spacing spacing() const { return spacing_; }
  Span span() const { return span_; }
  void set_spacing(Spacing sp) {
    spacing_ = sp;
    bits_ = 0;
  }
  void set_span(Span s) {
    span_ = s;
    bits_ = 0;
  }

  bool original() const { return (bits_ & detail::kOriginal) != 0; }
  bool is(char c) const { return ch_ == c; }

 private:
  friend class TokenTree;
  // Read through TokenTree, which sees only the shared first members.
  [[maybe_unused]] TokenKind kind_ = TokenKind::Punct;
  uint8_t bits_ = 0;
  char ch_ = 0;
  Spacing spacing_ = Spacing::Alone;
  Span span_;
};

// A literal token, kept as its exact source text (`"a\n"`, `r#"x"#`, `1u8`, `'c'`).
class Literal {
 public:
  Literal() = default;
  Literal(std::string_view t, Span s) : span_(s), text_(t) {}
  // An input token, as a producer of input received it.
  static Literal received(std::string_view t, Span s) {
    Literal l(t, s);
    l.bits_ = detail::kOriginal;
    return l;
  }

  Span span() const { return span_; }
  const Text& text() const { return text_; }
  void set_span(Span s) {
    span_ = s;
    bits_ = 0;
  }
  void set_text(std::string_view t) {
    text_ = Text(t);
    bits_ = 0;
  }

  bool original() const { return (bits_ & detail::kOriginal) != 0; }

  // A string literal holding `value`, escaped as an ordinary string literal.
  static Literal string(std::string_view value, Span span);

  // Ordinary (`"…"`) or raw (`r"…"`, `r#"…"#`) string literal, suffix allowed.
  bool is_string() const;
  // The value of a string literal with escapes resolved (suffix dropped), or
  // nothing when this is not a well-formed string literal.
  std::optional<std::string> string_value() const;

 private:
  friend class TokenTree;
  // Read through TokenTree, which sees only the shared first members.
  [[maybe_unused]] TokenKind kind_ = TokenKind::Literal;
  uint8_t bits_ = 0;
  Span span_;
  Text text_;
};

class Group;
class TokenTree;
class TokenStream;

// Where the contents of a deferred stream come from. The bridge leaves brace
// groups with rustc until something looks inside (a function body is passed
// through unread); the lexer never defers.
class StreamLoader {
 public:
  // The contents of the deferred stream `key`, into `out` (empty on entry).
  // `depth` is the number of groups around them, so that the whole tree
  // stays within kMaxNestingDepth. With `whole`, whoever will walk the
  // entire tree asks for it in one load: the nested groups may come with
  // their trees (the loader may also defer them as usual). With `self`
  // non-null, the loader may also tell whether the identifier `Self` is
  // anywhere in the trees, nested groups included, into `*self`. False when
  // they cannot be had: the stream reads as empty, and the loader keeps the
  // reason for its owner to report.
  virtual bool load(uint32_t key, uint32_t depth, bool whole, TokenStream& out,
                    std::optional<bool>* self) = 0;

 protected:
  ~StreamLoader() = default;
};

namespace detail {
// A stream's shared storage: this header, then its trees, in one block. A
// deferred stream's trees are still with the producer; the first access by
// any copy loads them, once, for all, into a block of their own (the header's
// address is what the copies share).
struct StreamStorage {
  enum State : uint8_t { kInline, kDeferred, kOutside };

  // What few streams need, kept apart so that every other header is 24 bytes.
  struct Extra {
    // The delimiter spans of the groups around it whose spans follow no
    // rule (see Group); all of the groups that share it have the same.
    Span open, close;
    // kDeferred: where the trees are.
    StreamLoader* loader = nullptr;
    uint32_t key = 0;
    uint32_t depth = 0;
    // What the loader told of `Self` in the trees (see holds_self).
    std::optional<bool> self;
    // kOutside: the loaded trees.
    TokenTree* outside = nullptr;
  };

  // The streams that share it. Not atomic: a stream belongs to one
  // expansion, on one thread.
  uint32_t refs = 1;
  uint32_t size = 0;
  uint32_t capacity = 0;
  State state = kInline;
  // Held by the current TokenArena as a stream of fixed tokens.
  bool shared = false;
  Extra* extra = nullptr;

  TokenTree* trees() {
    return state == kOutside ? extra->outside : reinterpret_cast<TokenTree*>(this + 1);
  }
  const TokenTree* trees() const {
    return state == kOutside ? extra->outside : reinterpret_cast<const TokenTree*>(this + 1);
  }
  Span open() const { return extra ? extra->open : Span(); }
  Span close() const { return extra ? extra->close : Span(); }
  Extra& more() {
    if (!extra) extra = new Extra;
    return *extra;
  }
};
static_assert(sizeof(StreamStorage) % 8 == 0, "trees follow the header aligned");
}  // namespace detail

// An ordered, immutable-by-sharing sequence of token trees. Copies share their
// storage; mutation copies first when the storage is shared.
class TokenStream {
 public:
  TokenStream() = default;
  // A reference count by hand rather than std::shared_ptr: <memory> cost
  // every file of the core a good part of its compile time.
  TokenStream(const TokenStream& o) noexcept : trees_(o.trees_) {
    if (trees_) ++trees_->refs;
  }
  TokenStream(TokenStream&& o) noexcept : trees_(o.trees_) { o.trees_ = nullptr; }
  TokenStream& operator=(const TokenStream& o) noexcept {
    if (o.trees_) ++o.trees_->refs;
    release();
    trees_ = o.trees_;
    return *this;
  }
  TokenStream& operator=(TokenStream&& o) noexcept {
    if (this != &o) {
      release();
      trees_ = o.trees_;
      o.trees_ = nullptr;
    }
    return *this;
  }
  ~TokenStream() { release(); }

  // `ts`, or an equal stream made before in this expansion, whose storage it
  // then shares: for a stream of fixed tokens at the call site (none
  // original, its groups shared the same way), which the macro writes once
  // per function. Only under a TokenArena::Scope.
  static TokenStream shared_fixed(TokenStream ts);
  // The same for a stream that the caller knows recurs token for token,
  // spans and `original` included, whatever they are: a feature attribute's
  // argument, which carries the module attribute's literal in each of the
  // module's functions. Only under a TokenArena::Scope.
  static TokenStream shared_recurring(TokenStream ts);

  // A stream whose trees `loader` gives on first access (see StreamLoader).
  static TokenStream deferred(StreamLoader& loader, uint32_t key, uint32_t depth);
  // False while the trees are still with the loader; never loads.
  bool loaded() const { return !trees_ || trees_->state != detail::StreamStorage::kDeferred; }
  // Loads a deferred stream with its nested groups' trees at once (see
  // StreamLoader), for a walk of the whole tree; nothing if it is loaded.
  void load_whole() const {
    if (!loaded()) load(true);
  }
  // Loads a deferred stream, asking the loader also whether `Self` is in
  // its trees at any depth (see holds_self); nothing if it is loaded.
  void load_noting_self() const {
    if (!loaded()) load(false, true);
  }
  // What the loader told when the stream was loaded with load_noting_self:
  // whether the identifier `Self` is anywhere in its trees, nested groups
  // included; nullopt when it did not tell, and after an edit.
  std::optional<bool> holds_self() const {
    return trees_ && trees_->extra ? trees_->extra->self : std::nullopt;
  }

  size_t size() const;
  bool empty() const { return size() == 0; }
  const TokenTree& operator[](size_t i) const;
  const TokenTree* begin() const;
  const TokenTree* end() const;

  void push_back(TokenTree tt);
  // The same for one token, without a tree made at the caller: these are
  // pushed from hundreds of places, and each inline tree cost compile time.
  void push_back(const Ident& t);
  void push_back(const Punct& t);
  void push_back(const Literal& t);
  // A group of `d` around `inner` at `span`, its contents shared when they
  // are fixed tokens (see shared_fixed).
  void push_group(Delimiter d, TokenStream&& inner, Span span);
  void append(const TokenStream& other);
  void append(const TokenTree* first, const TokenTree* last);
  void reserve(size_t n);

  // Text in rustc's `Display` style (tokens separated by spaces where needed).
  std::string to_string() const;

  // True when both streams share the same storage (cheap identity test).
  bool same_storage(const TokenStream& o) const { return trees_ == o.trees_; }

  // The delimiter spans a group keeps here (see Group).
  Span delimiter_span(bool close) const {
    return trees_ ? (close ? trees_->close() : trees_->open()) : Span();
  }

 private:
  friend class Group;
  friend class TokenArena;
  // Sets the delimiter spans kept here, first copying storage that is shared
  // with streams whose groups keep others.
  void set_delimiter_spans(Span open, Span close);
  // shared_fixed (fixed tokens only) and shared_recurring (`any` tokens).
  static void share(TokenStream& ts, bool any);

 public:
 private:
  // The storage, loaded first if need be; null for a stream never written.
  const detail::StreamStorage* trees() const {
    if (!trees_) return nullptr;
    if (trees_->state == detail::StreamStorage::kDeferred) [[unlikely]]
      load();
    return trees_;
  }
  void load(bool whole = false, bool note_self = false) const;
  // The storage, this stream's own and loaded, with room for `more` trees.
  detail::StreamStorage& mut(size_t more);
  void release() {
    if (trees_ && --trees_->refs == 0) destroy(trees_);
  }
  // Frees the storage and, without recursion, every group's storage that
  // only it held: a deeply nested stream is dropped in constant stack.
  static void destroy(detail::StreamStorage* storage);

  detail::StreamStorage* trees_ = nullptr;
};

// A delimited group. Its three spans take 4 bytes: the delimiters' spans are
// either the whole span (as for a group the macro makes), or the two handles
// after it (as both the lexer and the bridge number them); any others are
// kept in the stream's storage, which is then the group's own.
class Group {
 public:
  Group() = default;
  Group(Delimiter d, TokenStream s, Span whole)
      : delimiter_(d), span_(whole), stream_(std::move(s)) {}
  Group(Delimiter d, TokenStream s, Span whole, Span open, Span close)
      : delimiter_(d), span_(whole), stream_(std::move(s)) {
    keep_delimiter_spans(open, close);
  }
  // An input group, as a producer of input received it.
  static Group received(Delimiter d, TokenStream s, Span whole, Span open, Span close) {
    Group g(d, std::move(s), whole, open, close);
    g.bits_ = detail::kOriginal;
    return g;
  }

  Delimiter delimiter() const { return delimiter_; }
  // The span of the whole group.
  Span span() const { return span_; }
  const TokenStream& stream() const { return stream_; }

  // Its opening and its closing delimiter.
  Span span_open() const {
    return spans_ == kSpansSame   ? span_
           : spans_ == kSpansNext ? Span(span_.handle() + 1)
                                  : stream_.delimiter_span(false);
  }
  Span span_close() const {
    return spans_ == kSpansSame   ? span_
           : spans_ == kSpansNext ? Span(span_.handle() + 2)
                                  : stream_.delimiter_span(true);
  }
  void set_delimiter_spans(Span open, Span close) {
    keep_delimiter_spans(open, close);
    bits_ = 0;
  }
  // New contents, the delimiter spans kept.
  void set_stream(TokenStream s) {
    const Span open = span_open(), close = span_close();
    stream_ = std::move(s);
    keep_delimiter_spans(open, close);
    bits_ = 0;
  }

  bool original() const { return (bits_ & detail::kOriginal) != 0; }

 private:
  friend class TokenStream;
  friend class TokenTree;
  void keep_delimiter_spans(Span open, Span close);
  static constexpr uint8_t kSpansSame = 0, kSpansNext = 1, kSpansStored = 2;

  // Read through TokenTree, which sees only the shared first members.
  [[maybe_unused]] TokenKind kind_ = TokenKind::Group;
  uint8_t bits_ = 0;
  Delimiter delimiter_ = Delimiter::None;
  uint8_t spans_ = kSpansSame;
  Span span_;
  TokenStream stream_;
};

// One token tree in 16 bytes: a union of the four tokens, which share their
// first two members (the kind and the flags).
class TokenTree {
 public:
  TokenTree(const Group& g) : g_(g) {}
  TokenTree(Group&& g) : g_(std::move(g)) {}
  TokenTree(const Ident& i) : i_(i) {}
  TokenTree(const Punct& p) : p_(p) {}
  TokenTree(const Literal& l) : l_(l) {}
  // Out of line (tokens.cpp): token trees are made and dropped everywhere,
  // and each inline copy of them cost every file compile time.
  TokenTree(const TokenTree& o);
  TokenTree(TokenTree&& o) noexcept;
  TokenTree& operator=(const TokenTree& o);
  TokenTree& operator=(TokenTree&& o) noexcept;
  ~TokenTree();

  TokenKind kind() const { return head_.kind_; }
  bool is_group() const { return kind() == TokenKind::Group; }
  bool is_ident() const { return kind() == TokenKind::Ident; }
  bool is_punct() const { return kind() == TokenKind::Punct; }
  bool is_literal() const { return kind() == TokenKind::Literal; }

  const Group* group() const { return is_group() ? &g_ : nullptr; }
  const Ident* ident() const { return is_ident() ? &i_ : nullptr; }
  const Punct* punct() const { return is_punct() ? &p_ : nullptr; }
  const Literal* literal() const { return is_literal() ? &l_ : nullptr; }
  Group* group() { return is_group() ? &g_ : nullptr; }
  Ident* ident() { return is_ident() ? &i_ : nullptr; }
  Punct* punct() { return is_punct() ? &p_ : nullptr; }
  Literal* literal() { return is_literal() ? &l_ : nullptr; }

  bool is_ident(std::string_view text) const { return is_ident() && i_.text_ == text; }
  bool is_punct(char c) const { return is_punct() && p_.ch_ == c; }

  // An untouched input tree (see `received` above).
  bool original() const { return (head_.bits_ & detail::kOriginal) != 0; }
  // The span of the whole tree (for a group, the span of the whole group).
  Span span() const {
    switch (kind()) {
      case TokenKind::Group: return g_.span_;
      case TokenKind::Ident: return i_.span_;
      case TokenKind::Punct: return p_.span_;
      default: return l_.span_;
    }
  }

 private:
  struct Head {
    TokenKind kind_;
    uint8_t bits_;
  };
  void copy_from(const TokenTree& o);
  void move_from(TokenTree& o) noexcept;
  void destroy();

  union {
    Head head_;
    Group g_;
    Ident i_;
    Punct p_;
    Literal l_;
  };
};
static_assert(sizeof(TokenTree) == 16 || sizeof(void*) != 8);

// Defined here, where TokenTree is complete (clang instantiates vector members eagerly).
inline size_t TokenStream::size() const {
  const auto* v = trees();
  return v ? v->size : 0;
}
inline const TokenTree& TokenStream::operator[](size_t i) const { return trees()->trees()[i]; }
inline const TokenTree* TokenStream::begin() const {
  const auto* v = trees();
  return v ? v->trees() : nullptr;
}
inline const TokenTree* TokenStream::end() const {
  const auto* v = trees();
  return v ? v->trees() + v->size : nullptr;
}

// Deepest nesting of groups accepted anywhere (lexer, wire decoder, parser).
// Deeper input is refused with an error rather than risking the stack.
inline constexpr int kMaxNestingDepth = 2048 + 512;

// Structural equality of streams: same kinds, texts, spacing and delimiters
// (spans and `original` are not compared).
bool same_tokens(const TokenStream& a, const TokenStream& b);
// One tree against another: the same kind and text, character and spacing,
// or delimiter. Neither spans nor a group's contents are compared.
bool same_token(const TokenTree& a, const TokenTree& b);
// The same spans, a group's delimiters included.
bool same_spans(const TokenTree& a, const TokenTree& b);
// Where two streams first differ in tokens or spans: the span of the first
// tree that differs, or of the first one that the shorter stream lacks.
// Nothing when they are equal. Walked with an explicit stack, so input
// nested thousands of groups deep is fine.
std::optional<Span> first_difference(const TokenStream& a, const TokenStream& b);

}  // namespace tfwrap::syntax
