// Fuzz target: arbitrary bytes through the lexer alone. It either fails with
// an error that has a message and a position inside the text, or gives
// tokens whose spans lie in the text, in source order, covering exactly the
// token's own text (doc comments become `#[doc = …]` tokens that all carry
// the comment's span); and those tokens print as text that lexes back to them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "syntax/lexer.h"

using namespace tfwrap::syntax;
using tfwrap::fuzz::fail;

namespace {

bool is_comment(std::string_view text) { return text.starts_with("//") || text.starts_with("/*"); }

// Walks the trees in source order: each span starts no earlier than the
// previous one ended, except that some tokens share one span, as rustc gives
// it: those made from one doc comment, and a lifetime's `'` and name.
void check_spans(const TokenStream& ts, const SourceMap& map, size_t size) {
  struct Frame {
    const TokenStream* s;
    size_t i;
    Span close;
  };
  std::vector<Frame> work{{&ts, 0, Span::call_site()}};
  uint32_t last_lo = 0, last_hi = 0;
  // Whether `s` is a well-placed span of source text (not of a comment).
  auto place = [&](Span s) {
    if (s.is_call_site()) fail("lexed token without a position");
    uint32_t lo = map.lo(s), hi = map.hi(s);
    if (lo > hi || hi > size) fail("span outside the text");
    if (lo < last_hi && !(lo == last_lo && hi == last_hi)) fail("spans out of source order");
    last_lo = lo;
    last_hi = hi;
    return !is_comment(map.source_text(s));
  };
  while (!work.empty()) {
    Frame& f = work.back();
    if (f.i == f.s->size()) {
      Span close = f.close;
      work.pop_back();
      if (!close.is_call_site()) place(close);
      continue;
    }
    const TokenTree& tt = (*f.s)[f.i++];
    if (const Group* g = tt.group()) {
      if (map.lo(g->span()) != map.lo(g->span_open()) ||
          map.hi(g->span()) != map.hi(g->span_close()))
        fail("group span does not run from its opening to its closing delimiter");
      place(g->span_open());
      work.push_back({&g->stream(), 0, g->span_close()});
      continue;
    }
    if (!place(tt.span())) continue;
    std::string_view text;
    std::string punct;
    if (auto* i = tt.ident()) text = i->text();
    if (auto* l = tt.literal()) text = l->text();
    if (auto* p = tt.punct()) text = punct.assign(1, p->ch());
    // Like rustc, the lexer reads a CRLF line end inside a literal as LF.
    std::string source;
    std::string_view raw = map.source_text(tt.span());
    for (size_t k = 0; k < raw.size(); ++k)
      if (!(raw[k] == '\r' && k + 1 < raw.size() && raw[k + 1] == '\n')) source += raw[k];
    bool lifetime = source.starts_with('\'') && (text == "'" || source.substr(1) == text);
    if (source != text && !lifetime) fail("token text differs from the source text under its span");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // This input's token text, freed with it, as rustc's call frees its own.
  tfwrap::syntax::TokenArena texts;
  tfwrap::syntax::TokenArena::Scope text_scope(texts);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SourceMap map;
  auto tokens = lex(text, map, "fuzz.rs");
  if (!tokens) {
    const Error& e = tokens.error();
    if (e.message.empty()) fail("lex error without a message");
    // tfwrap-expand prints these positions; they must lie in the text.
    for (Span s : {e.start, e.end})
      if (!s.is_call_site() && (map.lo(s) > map.hi(s) || map.hi(s) > size))
        fail("error position outside the text");
    return 0;
  }
  check_spans(*tokens, map, size);
  // tfwrap-expand prints tokens as text: that text lexes back to them. The
  // leading newline keeps a printed `#!` from reading as a shebang line.
  if (!tfwrap::fuzz::has_cr_in_literal(*tokens)) {
    SourceMap again_map;
    auto again = lex("\n" + tokens->to_string(), again_map, "again.rs");
    if (!again || !same_tokens(*again, *tokens)) fail("printed text lexes differently");
  }
  return 0;
}
