// Fuzz target: arbitrary bytes through the lexer, the file parser and the
// printer. The lexer either fails with an error that has a position or gives
// tokens that print as text which lexes back to them; whatever parses prints
// back to exactly its tokens and spans.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"

using namespace tfwrap::syntax;

namespace {

// A carriage return inside a literal (`"a\r\nb"` keeps its CR) would read back
// as a line end; rustc refuses bare CRs in literals before any macro sees
// them, and the lexer, like rustc's tokenizer, leaves that check to it.
bool has_cr_in_literal(const TokenStream& ts) {
  std::vector<const TokenStream*> work{&ts};
  while (!work.empty()) {
    const TokenStream* s = work.back();
    work.pop_back();
    for (const TokenTree& tt : *s) {
      if (auto* g = tt.group()) work.push_back(&g->stream);
      if (auto* l = tt.literal(); l && l->text.find('\r') != std::string::npos) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SourceMap map;
  auto tokens = lex(text, map, "fuzz.rs");
  if (!tokens) {
    const Error& e = tokens.error();
    if (e.message.empty()) tfwrap::fuzz::fail("lex error without a message");
    // The positions are what tfwrap-expand prints; looking them up must be safe.
    if (!e.start.is_call_site()) (void)map.start(e.start);
    if (!e.end.is_call_site()) (void)map.end(e.end);
    return 0;
  }
  // tfwrap-expand prints tokens as text: that text lexes back to them. The
  // leading newline keeps a printed `#!` from reading as a shebang line.
  if (!has_cr_in_literal(*tokens)) {
    SourceMap again_map;
    auto again = lex("\n" + tokens->to_string(), again_map, "again.rs");
    if (!again || !same_tokens(*again, *tokens))
      tfwrap::fuzz::fail("printed text lexes differently");
  }
  auto file = parse_file(*tokens, Span::call_site());
  if (!file) {
    if (file.error().message.empty()) tfwrap::fuzz::fail("parse error without a message");
    return 0;
  }
  if (!tfwrap::fuzz::same_tokens_and_spans(to_stream(*file), *tokens))
    tfwrap::fuzz::fail("parsed file does not print back to its tokens");
  return 0;
}
