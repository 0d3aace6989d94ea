// The token model: Rust token trees as a procedural macro receives them.
//
// Tokens are small values. A Span is an opaque handle whose meaning belongs to
// whoever produced the tokens (the lexer's source map, or the bridge's table of
// rustc spans); handle 0 is the call site. Every token also remembers whether
// it is an untouched input token (`original`), so the bridge can hand rustc
// back the very token tree it received (span, hygiene and literal text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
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

// An identifier or keyword. Raw identifiers keep their `r#` prefix in `text`.
struct Ident {
  std::string text;
  Span span;
  bool original = false;

  Ident() = default;
  Ident(std::string t, Span s) : text(std::move(t)), span(s) {}

  bool is_raw() const { return text.size() > 2 && text[0] == 'r' && text[1] == '#'; }
  // The name without a raw prefix (`r#match` -> `match`).
  std::string_view unraw() const {
    return is_raw() ? std::string_view(text).substr(2) : std::string_view(text);
  }
  bool operator==(std::string_view s) const { return text == s; }
};

struct Punct {
  char ch = 0;
  Spacing spacing = Spacing::Alone;
  Span span;
  bool original = false;

  Punct() = default;
  Punct(char c, Spacing sp, Span s) : ch(c), spacing(sp), span(s) {}
  bool is(char c) const { return ch == c; }
};

// A literal token, kept as its exact source text (`"a\n"`, `r#"x"#`, `1u8`, `'c'`).
struct Literal {
  std::string text;
  Span span;
  bool original = false;

  Literal() = default;
  Literal(std::string t, Span s) : text(std::move(t)), span(s) {}

  // A string literal holding `value`, escaped as an ordinary string literal.
  static Literal string(std::string_view value, Span span);

  // Ordinary (`"…"`) or raw (`r"…"`, `r#"…"#`) string literal, suffix allowed.
  bool is_string() const;
  // The value of a string literal with escapes resolved (suffix dropped), or
  // nothing when this is not a well-formed string literal.
  std::optional<std::string> string_value() const;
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
  // stays within kMaxNestingDepth. False when they cannot be had: the stream
  // reads as empty, and the loader keeps the reason for its owner to report.
  virtual bool load(uint32_t key, uint32_t depth, TokenStream& out) = 0;

 protected:
  ~StreamLoader() = default;
};

namespace detail {
// A stream's shared storage. While `loader` is set the trees are still with
// the producer; the first access by any copy loads them, once, for all.
struct StreamStorage {
  std::vector<TokenTree> trees;
  StreamLoader* loader = nullptr;
  uint32_t key = 0;
  uint32_t depth = 0;
  // The streams that share it. Not atomic: a stream belongs to one
  // expansion, on one thread.
  uint32_t refs = 1;
};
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

  // A stream whose trees `loader` gives on first access (see StreamLoader).
  static TokenStream deferred(StreamLoader& loader, uint32_t key, uint32_t depth);
  // False while the trees are still with the loader; never loads.
  bool loaded() const { return !trees_ || !trees_->loader; }

  size_t size() const;
  bool empty() const { return size() == 0; }
  const TokenTree& operator[](size_t i) const;
  const TokenTree* begin() const;
  const TokenTree* end() const;

  void push_back(TokenTree tt);
  void append(const TokenStream& other);
  void append(const TokenTree* first, const TokenTree* last);
  void reserve(size_t n);

  // Text in rustc's `Display` style (tokens separated by spaces where needed).
  std::string to_string() const;

  // True when both streams share the same storage (cheap identity test).
  bool same_storage(const TokenStream& o) const { return trees_ == o.trees_; }

 private:
  // The trees, loaded first if need be; null for a stream never written.
  const std::vector<TokenTree>* trees() const {
    if (!trees_) return nullptr;
    if (trees_->loader) [[unlikely]]
      load();
    return &trees_->trees;
  }
  void load() const;
  std::vector<TokenTree>& mut();
  void release() {
    if (trees_ && --trees_->refs == 0) destroy(trees_);
  }
  // Frees the storage and, without recursion, every group's storage that
  // only it held: a deeply nested stream is dropped in constant stack.
  static void destroy(detail::StreamStorage* storage);

  detail::StreamStorage* trees_ = nullptr;
};

class Group {
 public:
  Delimiter delimiter = Delimiter::None;
  TokenStream stream;
  Span span;        // the whole group
  Span span_open;   // its opening delimiter
  Span span_close;  // its closing delimiter
  bool original = false;

  Group() = default;
  Group(Delimiter d, TokenStream s, Span whole)
      : delimiter(d), stream(std::move(s)), span(whole), span_open(whole), span_close(whole) {}
  Group(Delimiter d, TokenStream s, Span whole, Span open, Span close)
      : delimiter(d), stream(std::move(s)), span(whole), span_open(open), span_close(close) {}
};

class TokenTree {
 public:
  using Variant = std::variant<Group, Ident, Punct, Literal>;

  TokenTree(Group g) : v_(std::move(g)) {}
  TokenTree(Ident i) : v_(std::move(i)) {}
  TokenTree(Punct p) : v_(p) {}
  TokenTree(Literal l) : v_(std::move(l)) {}
  // Out of line (tokens.cpp): token trees are made and dropped everywhere,
  // and each inline copy of the variant's special members cost compile time.
  TokenTree(const TokenTree&);
  TokenTree(TokenTree&&) noexcept;
  TokenTree& operator=(const TokenTree&);
  TokenTree& operator=(TokenTree&&) noexcept;
  ~TokenTree();

  bool is_group() const { return v_.index() == 0; }
  bool is_ident() const { return v_.index() == 1; }
  bool is_punct() const { return v_.index() == 2; }
  bool is_literal() const { return v_.index() == 3; }

  const Group* group() const { return std::get_if<Group>(&v_); }
  const Ident* ident() const { return std::get_if<Ident>(&v_); }
  const Punct* punct() const { return std::get_if<Punct>(&v_); }
  const Literal* literal() const { return std::get_if<Literal>(&v_); }
  Group* group() { return std::get_if<Group>(&v_); }
  Ident* ident() { return std::get_if<Ident>(&v_); }
  Punct* punct() { return std::get_if<Punct>(&v_); }
  Literal* literal() { return std::get_if<Literal>(&v_); }

  bool is_ident(std::string_view text) const { return is_ident() && ident()->text == text; }
  bool is_punct(char c) const { return is_punct() && punct()->ch == c; }

  // The span of the whole tree (for a group, the span of the whole group).
  Span span() const;

  const Variant& variant() const { return v_; }
  Variant& variant() { return v_; }

 private:
  Variant v_;
};

// Defined here, where TokenTree is complete (clang instantiates vector members eagerly).
inline size_t TokenStream::size() const {
  const auto* v = trees();
  return v ? v->size() : 0;
}
inline const TokenTree& TokenStream::operator[](size_t i) const { return (*trees())[i]; }
inline const TokenTree* TokenStream::begin() const {
  const auto* v = trees();
  return v ? v->data() : nullptr;
}
inline const TokenTree* TokenStream::end() const {
  const auto* v = trees();
  return v ? v->data() + v->size() : nullptr;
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
