// Fuzz target: arbitrary bytes through the lexer, the file parser and the
// printer: whatever parses prints back to exactly its tokens and spans, and
// whatever does not gets an error with a message. (fuzz/lex.cpp holds the
// lexer's own invariants.)
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/print.h"

using namespace tfwrap::syntax;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // This input's token text, freed with it, as rustc's call frees its own.
  tfwrap::syntax::TokenArena texts;
  tfwrap::syntax::TokenArena::Scope text_scope(texts);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SourceMap map;
  auto tokens = lex(text, map, "fuzz.rs");
  if (!tokens) return 0;
  Arena arena;
  auto file = parse_file(*tokens, Span::call_site(), arena);
  if (!file) {
    if (file.error().message.empty()) tfwrap::fuzz::fail("parse error without a message");
    return 0;
  }
  if (tfwrap::syntax::first_difference(to_stream(*file), *tokens))
    tfwrap::fuzz::fail("parsed file does not print back to its tokens");
  return 0;
}
