// Test helpers shared by the unit tests: lex a snippet, show a span's
// position, parse an item, drive the C ABI.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "bridge/capi.h"
#include "bridge/wire.h"
#include "src/lib.h"
#include "src/refusals.h"
#include "src/specialize.h"
#include "syntax/arena.h"
#include "syntax/lexer.h"
#include "syntax/parse.h"
#include "syntax/source_map.h"
#include "syntax/token_walk.h"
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

// "1:COL" of the first occurrence of `marker` in a one-line snippet.
inline std::string at(std::string_view text, std::string_view marker) {
  size_t i = text.find(marker);
  EXPECT_NE(i, std::string_view::npos) << marker << " not in " << text;
  return "1:" + std::to_string(i + 1);
}

// "message @ line:col" of the compile error whose tokens start at `out[from]`,
// else what `out` holds.
inline std::string error_at(const Source& s, const syntax::TokenStream& out, size_t from = 0) {
  std::optional<CompileError> e = compile_error_at(out, from);
  if (!e) return "not an error: " + out.to_string();
  return e->message + " @ " + s.pos(e->span);
}

// The same when `out` is exactly one compile error.
inline std::string error_of(const Source& s, const syntax::TokenStream& out) {
  if (out.size() != 8) return "not one error: " + out.to_string();
  return error_at(s, out);
}

// "message @ line:col `underlined`": a refusal as rustc shows it, with the
// text from the start of its start span to the end of its end span (both on
// one line), else what `out` holds from `from` on.
inline std::string refusal_at(const Source& s, const syntax::TokenStream& out, size_t from = 0) {
  std::optional<CompileError> e = compile_error_at(out, from);
  if (!e) return "not an error: " + out.to_string();
  const syntax::Span start = e->span.location();
  const syntax::Span end = out[from + 7].span().location();
  if (start.is_call_site() || end.is_call_site()) return e->message + " @ " + s.pos(start);
  const auto a = s.map.start(start), b = s.map.end(end);
  if (a.line != b.line)
    return e->message + " @ " + s.pos(start) + " (to line " + std::to_string(b.line) + ")";
  const std::string_view line = s.map.line_text(s.map.file_of(start), a.line);
  return e->message + " @ " + s.pos(start) + " `" +
         std::string(line.substr(a.column, b.column - a.column)) + "`";
}

// Whether `ts[i]` starts an `#[allow(…)]` or `#![allow(…)]` that names a
// `clippy::` lint; `end` is then just past it.
inline bool clippy_allow_at(const syntax::TokenStream& ts, size_t i, size_t& end) {
  if (!ts[i].is_punct('#')) return false;
  size_t j = i + 1;
  if (j < ts.size() && ts[j].is_punct('!')) ++j;
  const syntax::Group* g = j < ts.size() ? ts[j].group() : nullptr;
  if (!g || g->delimiter() != syntax::Delimiter::Bracket || g->stream().size() != 2 ||
      !g->stream()[0].is_ident("allow") || !g->stream()[1].group())
    return false;
  for (const syntax::TokenTree& tt : g->stream()[1].group()->stream())
    if (tt.is_ident("clippy")) {
      end = j + 1;
      return true;
    }
  return false;
}

// `ts` without the `#[allow(clippy::…)]` attributes the expansion gives its
// generated items, at any depth: the expansion tests pin everything else,
// and lints_test.cpp pins these.
inline syntax::TokenStream without_clippy_allows(const syntax::TokenStream& ts) {
  syntax::TokenStream out;
  for (size_t i = 0; i < ts.size(); ++i) {
    size_t end = 0;
    if (clippy_allow_at(ts, i, end)) {
      i = end - 1;
      continue;
    }
    const syntax::Group* g = ts[i].group();
    if (!g) {
      out.push_back(ts[i]);
      continue;
    }
    syntax::Group copy = *g;
    copy.set_stream(without_clippy_allows(g->stream()));
    out.push_back(std::move(copy));
  }
  return out;
}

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
  // The macro's entry, as rustc calls it, without the clippy allows (see
  // `without_clippy_allows`).
  syntax::TokenStream run() const {
    return without_clippy_allows(unsafe_target_feature_specialize(args.tokens, item));
  }
};

// The one item of a snippet, its nodes in `arena`; a parse error fails the
// test (and gives an empty verbatim item).
inline syntax::Item parse_ok(const Source& s, syntax::Arena& arena) {
  auto r = syntax::parse_item(s.tokens, syntax::Span::call_site(), arena);
  if (!r.ok()) {
    ADD_FAILURE() << r.error().message << " @ " << s.pos(r.error().start);
    syntax::Item item;
    item.other = arena.make(syntax::ItemOther{});
    return item;
  }
  return r.value();
}

// The alternative of kind T of an item (null when it holds another).
template <class T>
const T* node_of(const syntax::Item& item) {
  if constexpr (std::is_same_v<T, syntax::ItemFn>)
    return item.fn;
  else if constexpr (std::is_same_v<T, syntax::ItemImpl>)
    return item.impl;
  else if constexpr (std::is_same_v<T, syntax::ItemMod>)
    return item.mod;
  else
    return item.other;
}

// The node that one alternative points at. When it is not set the test
// fails with an exception, as taking the wrong alternative of a variant did.
template <class T>
const T& get(const T* node) {
  if (!node) throw std::runtime_error("the node holds another alternative");
  return *node;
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

// The two macros, as the C ABI numbers them.
inline constexpr uint32_t kFeature = static_cast<uint32_t>(bridge::Entry::UnsafeTargetFeature);
inline constexpr uint32_t kSpecialize =
    static_cast<uint32_t>(bridge::Entry::UnsafeTargetFeatureSpecialize);

// The result bytes of one tfwrap_expand call (empty if it failed).
inline std::vector<uint8_t> call_capi(uint32_t entry, const std::vector<uint8_t>& request) {
  TfwrapBuffer buf{};
  if (tfwrap_expand(entry, request.data(), request.size(), nullptr, nullptr, &buf) != 0) return {};
  std::vector<uint8_t> out(buf.data, buf.data + buf.len);
  tfwrap_buffer_free(buf.owner);
  return out;
}

// The Rust half of a call as bridge/wire.rs plays it: requests whose brace
// groups go deferred, and the load callback that sends one group's trees
// (its own brace groups deferred again, or inline when the whole tree is
// asked for), numbered on from the last handle, and whether `Self` is in them
// when that is asked too.
struct DeferringSender {
  std::map<uint32_t, syntax::TokenStream> groups;  // every deferred group, by handle
  std::vector<uint32_t> loads;                     // the handles asked for, in order
  std::vector<uint32_t> modes;                     // the LoadMode of each
  bool refuse = false;                             // answer every load with a failure
  bool refuse_whole = false;                       // ... every load of a whole tree
  bool refuse_noting = false;                      // ... every load noting `Self`
  uint32_t next = 1;
  std::vector<uint8_t> answer;

  void send(const syntax::TokenStream& ts, std::vector<uint8_t>& out, bool whole = false) {
    bridge::DeferredGroups deferred;
    bridge::encode_request_stream(ts, next, out, whole ? nullptr : &deferred);
    for (auto& [handle, trees] : deferred) groups.emplace(handle, std::move(trees));
  }

  // A request for an attribute's and an item's source text.
  std::vector<uint8_t> request(std::string_view attr, std::string_view item) {
    syntax::SourceMap map;
    std::vector<uint8_t> out;
    for (std::string_view text : {attr, item}) {
      auto ts = syntax::lex(text, map);
      EXPECT_TRUE(ts.ok()) << ts.error().message;
      if (ts) send(*ts, out);
    }
    return out;
  }

  // The text of each group loaded so far, in order, after "whole: " when
  // the whole tree was asked for, "Self? " when whether it holds `Self`.
  std::vector<std::string> loaded() const {
    std::vector<std::string> out;
    for (size_t i = 0; i < loads.size(); ++i) {
      std::string mode = modes[i] == static_cast<uint32_t>(bridge::LoadMode::Whole) ? "whole: "
                         : modes[i] == static_cast<uint32_t>(bridge::LoadMode::NotingSelf)
                             ? "Self? "
                             : "";
      out.push_back(mode + groups.at(loads[i]).to_string());
    }
    return out;
  }

  // Whether `Self` is an identifier anywhere in `ts`, as bridge/wire.rs tells.
  static bool holds_self(const syntax::TokenStream& ts) {
    auto is_self = [](const syntax::TokenStream& s, size_t i) { return s[i].is_ident("Self"); };
    return syntax::find_at_any_depth(ts, syntax::Braces::Enter, is_self) != nullptr;
  }

  static int load(void* ctx, uint32_t handle, uint32_t mode, const uint8_t** data, size_t* len) {
    auto& self = *static_cast<DeferringSender*>(ctx);
    self.loads.push_back(handle);
    self.modes.push_back(mode);
    const bool whole = mode == static_cast<uint32_t>(bridge::LoadMode::Whole);
    const bool noting = mode == static_cast<uint32_t>(bridge::LoadMode::NotingSelf);
    auto it = self.groups.find(handle);
    if (self.refuse || (whole && self.refuse_whole) || (noting && self.refuse_noting) ||
        it == self.groups.end())
      return 1;
    const syntax::TokenStream trees = it->second;
    self.answer.clear();
    self.send(trees, self.answer, whole);
    if (noting) self.answer.push_back(holds_self(trees) ? 1 : 0);
    *data = self.answer.data();
    *len = self.answer.size();
    return 0;
  }
};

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

// The last item of an output (a dispatching module's place); its nodes
// live in `arena`.
inline syntax::Item last_item(const syntax::TokenStream& out, syntax::Arena& arena) {
  auto file = syntax::parse_file(out, syntax::Span::call_site(), arena);
  if (!file.ok() || file->items.empty()) {
    ADD_FAILURE() << "unparsable output: " << out.to_string();
    syntax::Item none;
    none.other = arena.make(syntax::ItemOther{});
    return none;
  }
  return file->items.back();
}

// Runs `f` on a thread with a stack of `bytes`.
template <class F>
void on_stack_of(size_t bytes, F f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t t;
  auto run = [](void* p) -> void* {
    (*static_cast<F*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&t, &attr, run, &f), 0);
  pthread_join(t, nullptr);
  pthread_attr_destroy(&attr);
}

// Runs `f` on a thread with an 8 MiB stack, as rustc's expansion thread has.
template <class F>
void on_rustc_sized_stack(F f) {
  on_stack_of(8u << 20, std::move(f));
}

}  // namespace tfwrap::test
