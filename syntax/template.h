// Fixed Rust written as Rust: a template is a string of Rust source, read
// once into tokens, with holes (`#name`) that each use fills by name.
//
//   static const Template kCall("return super::#copy::#name(#args);");
//   q.code(kCall, {{"copy", copy_ident}, {"name", fn_name}, {"args", args}});
//
// Fixed tokens take the span of the Quote that emits them; what fills a hole
// keeps its own spans. Spacing is the lexer's: a punctuation character is
// joint exactly when another one follows with nothing between, so `::` and
// `->` come out joint and `< &'a T` a lone `<`, a lone `&` and a joint `'`.
//
// The reader knows identifiers (ASCII), lifetimes, integers, string
// literals, punctuation and the three delimiters; `#[` and `#!` are
// punctuation, `#` before an identifier is a hole. A hole is filled by
// - a TokenStream, Tokens, TokenTree, Ident or Literal: those tokens;
// - a callable `void(Quote&)`: what it quotes there, at the fixed tokens' span;
// - a Span: the path that follows takes that span: identifiers joined by
//   each `::` that another identifier (or a hole) follows, as in
//   `#std ::core::mem::transmute:: <A, B>`, whose path must resolve at the
//   macro's own site and whose turbofish is the template's.
//
// Templates are constants of the code: a bad one (an unmatched delimiter, a
// character the reader does not know) or a hole that no argument fills is a
// programming error. A debug build asserts when it is emitted; a release
// build emits `::core::compile_error!("tfwrap: …")` in its place, so that
// the tests that reach every template see it in the output, and a crate
// never compiles without the missing tokens.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "syntax/arena.h"
#include "syntax/tokens.h"

namespace tfwrap::syntax {

class Quote;

// What fills the holes named `name`. It refers to its value, which lives
// until the end of the statement that emits the template.
class Hole {
 public:
  Hole(std::string_view name, const TokenStream& ts) : name_(name), kind_(Kind::Stream), p_(&ts) {}
  Hole(std::string_view name, const Tokens& ts) : name_(name), kind_(Kind::Range), p_(&ts) {}
  Hole(std::string_view name, const TokenTree& tt) : name_(name), kind_(Kind::Tree), p_(&tt) {}
  Hole(std::string_view name, const Ident& i) : name_(name), kind_(Kind::Ident), p_(&i) {}
  Hole(std::string_view name, const Literal& l) : name_(name), kind_(Kind::Literal), p_(&l) {}
  Hole(std::string_view name, Span s) : name_(name), kind_(Kind::Span), span_(s) {}
  template <class F>
  requires requires(const F& f, Quote& q) { f(q); }
  Hole(std::string_view name, const F& fill)
      : name_(name), kind_(Kind::Fill), p_(&fill), fill_(&call<F>) {}

 private:
  friend class Template;
  enum class Kind : uint8_t { Stream, Range, Tree, Ident, Literal, Span, Fill };
  template <class F>
  static void call(const void* f, Quote& q) {
    (*static_cast<const F*>(f))(q);
  }

  std::string_view name_;
  Kind kind_;
  const void* p_ = nullptr;
  Span span_;
  void (*fill_)(const void*, Quote&) = nullptr;
};

class Template {
 public:
  // Reads `text`, which must outlive the template (a string literal).
  explicit Template(std::string_view text);

  // Why the text could not be read, and where (a byte offset); null when it was.
  const char* error() const { return error_; }
  size_t error_offset() const { return error_at_; }

  // Appends the tokens to `out`, the fixed ones at `span`.
  void emit(TokenStream& out, Span span, std::initializer_list<Hole> holes) const;

 private:
  enum class OpKind : uint8_t { Ident, Punct, Literal, Open, Close, Hole };
  struct Op {
    OpKind kind;
    char ch;  // the punctuation character, or the delimiter's opening one
    bool joint;
    uint32_t at;         // the text of an identifier, literal or hole's name
    uint32_t len;        // its length; for Open, the index of its Close
    uint32_t trees = 0;  // for Open, the fixed trees directly inside; for Hole, its name's index
    // A `:` of a `::` that a path goes on after, the identifier after one,
    // or the identifier right after a hole: what a Span hole's path spans.
    bool path = false;
  };
  struct Emit;

  void read();
  bool fail(const char* why, size_t at);
  void emit_range(const Emit& e, TokenStream& out, uint32_t first, uint32_t last) const;

  std::string_view text_;
  std::vector<Op> ops_;
  uint32_t top_trees_ = 0;               // the fixed trees outside any group
  std::vector<std::string_view> names_;  // the holes' names, in the order they first stand
  const char* error_ = nullptr;
  size_t error_at_ = 0;
};

}  // namespace tfwrap::syntax
