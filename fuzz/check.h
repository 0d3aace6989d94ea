// Invariants shared by the fuzz targets: token streams compared with their
// spans, and the spans and original tokens of an expansion traced back to
// its inputs. A broken invariant aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "syntax/tokens.h"

namespace tfwrap::fuzz {

[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

// Token trees in all, group contents included.
inline size_t count_trees(const syntax::TokenStream& ts) {
  std::vector<const syntax::TokenStream*> work{&ts};
  size_t n = 0;
  while (!work.empty()) {
    const syntax::TokenStream* s = work.back();
    work.pop_back();
    n += s->size();
    for (const syntax::TokenTree& tt : *s)
      if (auto* g = tt.group()) work.push_back(&g->stream());
  }
  return n;
}

// A carriage return inside a literal (`"a\r\nb"` keeps its CR) would read back
// as a line end; rustc refuses bare CRs in literals before any macro sees
// them, and the lexer, like rustc's tokenizer, leaves that check to it.
inline bool has_cr_in_literal(const syntax::TokenStream& ts) {
  std::vector<const syntax::TokenStream*> work{&ts};
  while (!work.empty()) {
    const syntax::TokenStream* s = work.back();
    work.pop_back();
    for (const syntax::TokenTree& tt : *s) {
      if (auto* g = tt.group()) work.push_back(&g->stream());
      if (auto* l = tt.literal(); l && l->text().find('\r') != std::string::npos) return true;
    }
  }
  return false;
}

// Every token tree of some inputs, by the handle of its span (for a group,
// its whole span), and every span handle seen (delimiters included).
class InputIndex {
 public:
  void add(const syntax::TokenStream& ts) {
    std::vector<const syntax::TokenStream*> work{&ts};
    while (!work.empty()) {
      const syntax::TokenStream* s = work.back();
      work.pop_back();
      for (const syntax::TokenTree& tt : *s) {
        trees_.emplace(tt.span().handle(), &tt);
        spans_.emplace(tt.span().handle(), nullptr);
        if (auto* g = tt.group()) {
          spans_.emplace(g->span_open().handle(), nullptr);
          spans_.emplace(g->span_close().handle(), nullptr);
          work.push_back(&g->stream());
        }
      }
    }
  }
  bool has_span(syntax::Span s) const {
    s = s.location();
    return s.is_call_site() || spans_.count(s.handle());
  }
  bool has_tree_span(syntax::Span s) const { return trees_.count(s.handle()) != 0; }
  // Whether some input tree with span `s` has exactly these tokens.
  bool has_tree(const syntax::TokenTree& tt) const {
    auto [lo, hi] = trees_.equal_range(tt.span().handle());
    for (auto it = lo; it != hi; ++it)
      if (same_tree(*it->second, tt)) return true;
    return false;
  }

 private:
  static bool same_tree(const syntax::TokenTree& a, const syntax::TokenTree& b) {
    syntax::TokenStream x, y;
    x.push_back(a);
    y.push_back(b);
    return syntax::same_tokens(x, y);
  }
  std::unordered_multimap<uint32_t, const syntax::TokenTree*> trees_;
  std::unordered_map<uint32_t, const void*> spans_;
};

// An expansion invents no spans, and a token it still marks original is an
// input token as it was received: the bridge sends such a token back to
// rustc by reference, so any change to it would be lost.
inline void check_expansion(const syntax::TokenStream& out, const InputIndex& in) {
  std::vector<const syntax::TokenStream*> work{&out};
  while (!work.empty()) {
    const syntax::TokenStream* s = work.back();
    work.pop_back();
    for (const syntax::TokenTree& tt : *s) {
      if (!in.has_span(tt.span())) fail("output span not taken from the input");
      bool original = tt.original();
      if (original && !tt.span().is_call_site() && !in.has_tree(tt))
        fail("token marked original differs from the input token with its span");
      if (auto* g = tt.group()) {
        if (!in.has_span(g->span_open()) || !in.has_span(g->span_close()))
          fail("output delimiter span not taken from the input");
        // An original group goes back whole; its contents are not sent.
        if (!original || tt.span().is_call_site()) work.push_back(&g->stream());
      }
    }
  }
}

}  // namespace tfwrap::fuzz
