// Quasi-quotation: building output token streams. Fixed tokens carry the
// builder's span (the call site unless told otherwise); interpolated tokens
// and nodes keep their own spans.
//
//   Quote q(out);
//   q.attr("inline", [](Quote& p) { p.ident("always"); });
//   q.ident("fn").append(name).op("::").append(generics_stream);
//
// Longer fixed Rust is a Template (syntax/template.h), emitted with `code`.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>

#include "syntax/arena.h"
#include "syntax/print.h"
#include "syntax/template.h"
#include "syntax/tokens.h"

namespace tfwrap::syntax {

// A lifetime's `'`: joint, so that it and the name after it are one lifetime.
inline Punct lifetime_apostrophe(Span at) { return Punct('\'', Spacing::Joint, at); }

class Quote {
 public:
  explicit Quote(TokenStream& out, Span span = Span::call_site()) : out_(out), span_(span) {}

  // The plain forms are out of line (template.cpp): they are called from
  // hundreds of places, and each inline copy cost compile time.
  Quote& ident(std::string_view text);
  Quote& ident(std::string_view text, Span span);
  // One punctuation character, alone.
  Quote& punct(char c) {
    out_.push_back(Punct(c, Spacing::Alone, span_));
    return *this;
  }
  // A multi-character operator (`::`, `->`, `=>`): joint except the last.
  Quote& op(std::string_view chars);
  // A lifetime: a joint `'`, then the name (without its `'`).
  Quote& lifetime(std::string_view name) { return lifetime(name, span_); }
  Quote& lifetime(std::string_view name, Span span);
  // `::core::a::b`, one segment after each `::`: a path that means the same
  // in every crate (a crate may have a `core` of its own, never `::core`).
  Quote& core_path(std::initializer_list<std::string_view> segments);
  // `key = value`, as in `enable = "avx2"`.
  Quote& assign(std::string_view key, Literal value);
  Quote& literal(Literal lit) {
    out_.push_back(std::move(lit));
    return *this;
  }

  template <class F>
  Quote& group(Delimiter d, F&& fill) {
    TokenStream inner;
    Quote q(inner, span_);
    fill(q);
    // Fixed tokens (`(always)`, a lint list) are shared by every function
    // of one expansion that writes them.
    out_.push_group(d, std::move(inner), span_);
    return *this;
  }
  template <class F>
  Quote& paren(F&& fill) {
    return group(Delimiter::Parenthesis, std::forward<F>(fill));
  }
  template <class F>
  Quote& brace(F&& fill) {
    return group(Delimiter::Brace, std::forward<F>(fill));
  }
  template <class F>
  Quote& bracket(F&& fill) {
    return group(Delimiter::Bracket, std::forward<F>(fill));
  }

  // Attributes: `#[…]` and `#![…]` with what `fill` writes inside, and the
  // common forms `#[name]` and `#[name(…)]`.
  template <class F>
  Quote& attribute(F&& fill) {
    punct('#');
    return bracket(std::forward<F>(fill));
  }
  template <class F>
  Quote& inner_attribute(F&& fill) {
    punct('#').punct('!');
    return bracket(std::forward<F>(fill));
  }
  Quote& attr(std::string_view name) {
    return attribute([&](Quote& b) { b.ident(name); });
  }
  template <class F>
  Quote& attr(std::string_view name, F&& args) {
    return attribute([&](Quote& b) { b.ident(name).paren(args); });
  }
  // `#[name(…)]` whose parenthesized part, interpolated tokens included, is
  // shared by every function of the expansion that writes the same tokens at
  // the same spans: for an argument that recurs unchanged, as a module's
  // feature does in each of its functions' `#[target_feature(enable = …)]`.
  template <class F>
  Quote& recurring_attr(std::string_view name, F&& args) {
    return attribute([&](Quote& b) {
      b.ident(name);
      TokenStream inner;
      Quote q(inner, span_);
      args(q);
      b.out_.push_group(Delimiter::Parenthesis, TokenStream::shared_recurring(std::move(inner)),
                        span_);
    });
  }
  template <class F>
  Quote& inner_attr(std::string_view name, F&& args) {
    return inner_attribute([&](Quote& b) { b.ident(name).paren(args); });
  }

  // Interpolation.
  Quote& append(const TokenStream& ts) {
    out_.append(ts);
    return *this;
  }
  Quote& append(const Tokens& ts) {
    out_.append(ts.begin(), ts.end());
    return *this;
  }
  Quote& append(TokenTree tt) {
    out_.push_back(std::move(tt));
    return *this;
  }
  Quote& append(const Ident& i) {
    out_.push_back(i);
    return *this;
  }
  Quote& append(const Literal& l) {
    out_.push_back(l);
    return *this;
  }
  template <class Node>
  Quote& node(const Node& n) {
    to_tokens(n, out_);
    return *this;
  }
  // Each element through `emit`, with a `,` between neighbours (none after the last).
  template <class Range, class F>
  Quote& separated(const Range& items, F&& emit, char sep = ',') {
    bool first = true;
    for (const auto& it : items) {
      if (!first) punct(sep);
      first = false;
      emit(*this, it);
    }
    return *this;
  }

  // The template's tokens, the fixed ones at this Quote's span.
  Quote& code(const Template& t, std::initializer_list<Hole> holes = {}) {
    t.emit(out_, span_, holes);
    return *this;
  }

  TokenStream& out() { return out_; }
  Span span() const { return span_; }

 private:
  TokenStream& out_;
  Span span_;
};

}  // namespace tfwrap::syntax
