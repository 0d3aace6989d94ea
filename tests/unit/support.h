// Test helpers shared by the unit tests: lex a snippet, show a span's
// position, parse an item, drive the C ABI.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <string_view>
#include <vector>

#include "bridge/capi.h"
#include "bridge/wire.h"
#include "src/specialize.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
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
  // Where `s` points (a mixed-site span points where its location does).
  std::string pos(syntax::Span s) const {
    s = s.location();
    if (s.is_call_site()) return "call_site";
    auto lc = map.start(s);
    return std::to_string(lc.line) + ":" + std::to_string(lc.column + 1);
  }
};

// One call of module specialization: the argument tokens and the item
// lexed into one source map, so that positions in either can be read.
struct SpecializeCall {
  Source args;
  std::string item_text;
  syntax::TokenStream item;
  SpecializeCall(std::string_view args_text, std::string_view item)
      : args(args_text), item_text(item) {
    auto r = syntax::lex(item_text, args.map, "item.rs");
    if (r.ok())
      this->item = std::move(r).value();
    else
      ADD_FAILURE() << r.error().message;
  }
  syntax::TokenStream run() const { return specialize(args.tokens, item); }
};

// The one item of a snippet; a parse error fails the test.
inline syntax::Item parse_ok(const Source& s) {
  auto r = syntax::parse_item(s.tokens, syntax::Span::call_site());
  if (!r.ok()) {
    ADD_FAILURE() << r.error().message << " @ " << s.pos(r.error().start);
    return syntax::Item{syntax::ItemOther{}};
  }
  return std::move(r).value();
}

// A C ABI request for an attribute's and an item's source text.
inline std::vector<uint8_t> wire_request(std::string_view attr, std::string_view item) {
  syntax::SourceMap map;
  std::vector<uint8_t> out;
  uint32_t next = 1;
  for (std::string_view text : {attr, item}) {
    auto ts = syntax::lex(text, map);
    EXPECT_TRUE(ts.ok()) << ts.error().message;
    if (ts) bridge::encode_request_stream(*ts, next, out);
  }
  return out;
}

// The result bytes of one tfwrap_expand call (empty if it failed).
inline std::vector<uint8_t> call_capi(uint32_t entry, const std::vector<uint8_t>& request) {
  TfwrapBuffer buf{};
  if (tfwrap_expand(entry, request.data(), request.size(), nullptr, nullptr, &buf) != 0) return {};
  std::vector<uint8_t> out(buf.data, buf.data + buf.len);
  tfwrap_buffer_free(buf.owner);
  return out;
}

// Tokens of `text` printed in rustc's Display style, for comparing expansions.
inline std::string display(std::string_view text) {
  Source s(text);
  return s.tokens.to_string();
}

// `s` written `n` times.
inline std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// `n` openings, the middle, `n` closings: input nested `n` levels deep.
inline std::string nested(std::string_view open, std::string_view middle, std::string_view close,
                          int n) {
  return repeat(open, n) + std::string(middle) + repeat(close, n);
}

#if defined(__OPTIMIZE__)
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif

// Sanitizer frames are larger: deep-nesting tests scale down under ASan and TSan.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Runs `f` on a thread with an 8 MiB stack, as rustc's expansion thread has.
template <class F>
void on_rustc_sized_stack(F f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t t;
  auto run = [](void* p) -> void* {
    (*static_cast<F*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&t, &attr, run, &f), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

}  // namespace tfwrap::test
