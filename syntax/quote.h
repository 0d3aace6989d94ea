// Quasi-quotation: building output token streams. Fixed tokens carry the
// builder's span (the call site unless told otherwise); interpolated tokens
// and nodes keep their own spans.
//
//   Quote q(out);
//   q.punct('#').bracket([&](Quote& b) { b.ident("inline").paren([&](Quote& p) { p.ident("always");
//   }); }); q.ident("fn").append(name).op("::").append(generics_stream);
//
// Longer fixed Rust is a Template (syntax/template.h), emitted with `code`.
#pragma once

#include <string_view>
#include <utility>

#include "syntax/arena.h"
#include "syntax/print.h"
#include "syntax/template.h"
#include "syntax/tokens.h"

namespace tfwrap::syntax {

class Quote {
 public:
  explicit Quote(TokenStream& out, Span span = Span::call_site()) : out_(out), span_(span) {}

  Quote& ident(std::string_view text) {
    out_.push_back(Ident(std::string(text), span_));
    return *this;
  }
  Quote& ident(std::string_view text, Span span) {
    out_.push_back(Ident(std::string(text), span));
    return *this;
  }
  // One punctuation character, alone.
  Quote& punct(char c) {
    out_.push_back(Punct(c, Spacing::Alone, span_));
    return *this;
  }
  // A multi-character operator (`::`, `->`, `=>`): joint except the last.
  Quote& op(std::string_view chars) {
    for (size_t i = 0; i < chars.size(); ++i)
      out_.push_back(
          Punct(chars[i], i + 1 < chars.size() ? Spacing::Joint : Spacing::Alone, span_));
    return *this;
  }
  // A lifetime: a joint `'`, then the name.
  Quote& lifetime(std::string_view name) {
    out_.push_back(Punct('\'', Spacing::Joint, span_));
    return ident(name);
  }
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
