// Test helpers shared by the unit tests: lex a snippet, show a span's position.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "syntax/lexer.h"
#include "syntax/source_map.h"
#include "syntax/tokens.h"

namespace tfwrap::test {

// A snippet lexed into tokens whose spans resolve through `map`.
struct Source {
  syntax::SourceMap map;
  syntax::TokenStream tokens;

  explicit Source(std::string_view text) {
    auto r = syntax::lex(text, map, "test.rs");
    if (!r.ok()) {
      ADD_FAILURE() << "lex error: " << r.error().message << " in: " << text;
    } else {
      tokens = std::move(r).value();
    }
  }

  // "line:col" of a span's start (1-based column, as rustc prints), or "call_site".
  std::string pos(syntax::Span s) const {
    if (s.is_call_site()) return "call_site";
    auto lc = map.start(s);
    return std::to_string(lc.line) + ":" + std::to_string(lc.column + 1);
  }
};

// Tokens of `text` printed in rustc's Display style, for comparing expansions.
inline std::string display(std::string_view text) {
  Source s(text);
  return s.tokens.to_string();
}

}  // namespace tfwrap::test
