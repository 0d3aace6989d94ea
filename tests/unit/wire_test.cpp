// The bridge's C++ half: decoding requests as bridge/wire.rs writes them,
// encoding results, and the C ABI's refusal of bad input.
#include "bridge/wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/capi.h"

namespace tfwrap::bridge {
namespace {

using syntax::Delimiter;
using syntax::Group;
using syntax::Ident;
using syntax::Literal;
using syntax::Punct;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;

// Writes wire bytes the way bridge/wire.rs does.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) { return b.push_back(v), *this; }
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& text(std::string_view s) {
    u32(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& end() { return u8(0); }
  Bytes& group(uint8_t delim, uint32_t h) { return u8(1).u8(delim).u32(h).u32(h + 1).u32(h + 2); }
  Bytes& ident(uint32_t h, std::string_view t) { return u8(2).u32(h).text(t); }
  Bytes& punct(uint32_t h, char c, bool joint) { return u8(3).u32(h).u8(c).u8(joint); }
  Bytes& literal(uint32_t h, std::string_view t) { return u8(4).u32(h).text(t); }
  Bytes& original(uint32_t h) { return u8(5).u32(h); }
};

// `pub(crate) x::y "s"` as a stream: handles 1, 2 (group) 3, 4 (delimiters), 5...
Bytes sample() {
  Bytes w;
  w.ident(1, "pub").group(0, 2).ident(5, "crate").end();
  w.ident(6, "r#x").punct(7, ':', true).punct(8, ':', false).ident(9, "y");
  w.literal(10, "r#\"s\"#").end();
  return w;
}

TEST(Wire, DecodesEveryKindAsOriginalWithItsHandles) {
  Bytes w = sample();
  Decoder d(w.b.data(), w.b.size());
  auto ts = d.stream();
  ASSERT_TRUE(ts.ok()) << ts.error().message;
  EXPECT_TRUE(d.at_end());
  ASSERT_EQ(ts->size(), 7u);
  EXPECT_EQ(ts->to_string(), "pub (crate) r#x :: y r#\"s\"#");
  const Group* g = (*ts)[1].group();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->delimiter, Delimiter::Parenthesis);
  EXPECT_EQ(g->span, Span(2));
  EXPECT_EQ(g->span_open, Span(3));
  EXPECT_EQ(g->span_close, Span(4));
  EXPECT_TRUE(g->original);
  EXPECT_TRUE(g->stream[0].ident()->original);
  EXPECT_EQ(g->stream[0].span(), Span(5));
  EXPECT_TRUE((*ts)[2].ident()->is_raw());
  EXPECT_EQ((*ts)[3].punct()->spacing, Spacing::Joint);
  EXPECT_EQ((*ts)[5].span(), Span(9));
  EXPECT_TRUE((*ts)[6].literal()->original);
}

// Tests and tools write requests as the Rust half numbers them.
TEST(Wire, RequestEncoderWritesWhatTheRustHalfWrites) {
  Bytes w = sample();
  TokenStream ts = Decoder(w.b.data(), w.b.size()).stream().value();
  std::vector<uint8_t> again;
  uint32_t next = 1;
  encode_request_stream(ts, next, again);
  EXPECT_EQ(again, w.b);
  EXPECT_EQ(next, 11u);
}

TEST(Wire, OriginalTreesGoBackAsReferencesNewOnesInFull) {
  Bytes w = sample();
  Decoder d(w.b.data(), w.b.size());
  TokenStream in = d.stream().value();

  TokenStream out;
  out.push_back(in[1]);                               // an original group: one reference
  out.push_back(Ident("new", in[5].span()));          // new, at an input token's span
  out.push_back(Punct('=', Spacing::Joint, Span()));  // new, at the call site
  TokenStream inner;
  inner.push_back(in[0]);
  inner.push_back(Literal("1u8", Span()));
  out.push_back(Group(Delimiter::Bracket, inner, in[1].group()->span_open));
  Ident lost("lost", Span());
  lost.original = true;  // no table entry to refer to: sent as new
  out.push_back(lost);

  std::vector<uint8_t> bytes;
  encode_result(out, bytes);
  Bytes want;
  want.original(2).ident(9, "new").punct(0, '=', true);
  want.u8(1).u8(2).u32(3).u32(3).u32(3).original(1).literal(0, "1u8").end();
  want.ident(0, "lost").end();
  EXPECT_EQ(bytes, want.b);
}

TEST(Wire, MalformedRequestsAreInternalErrors) {
  const std::vector<Bytes> cases = {
      Bytes(),                                   // nothing
      Bytes().u8(9),                             // unknown tag
      Bytes().original(1).end(),                 // a reference never comes from rustc
      Bytes().group(4, 1).end().end(),           // unknown delimiter
      Bytes().punct(1, ':', false).u8(2).end(),  // spacing out of range
      Bytes().ident(1, "").end(),                // empty identifier
      Bytes().u8(2).u32(1).u32(100).u8('x'),     // text longer than the buffer
      Bytes().ident(0x80000001u, "x").end(),     // the result-only mixed-site flag
      Bytes().group(1, 0x80000002u).end().end(),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Decoder d(cases[i].b.data(), cases[i].b.size());
    auto ts = d.stream();
    ASSERT_FALSE(ts.ok()) << "case " << i;
    EXPECT_EQ(ts.error().message.rfind(kInternalError, 0), 0u) << ts.error().message;
    EXPECT_TRUE(ts.error().start.is_call_site());
  }
  // Every cut of a valid request fails cleanly too.
  Bytes w = sample();
  for (size_t n = 0; n < w.b.size(); ++n) {
    Decoder d(w.b.data(), n);
    EXPECT_FALSE(d.stream().ok()) << "cut at " << n;
  }
}

TEST(Wire, NestingIsBoundedWithoutRecursion) {
  auto nested = [](int depth) {
    Bytes w;
    for (int i = 0; i < depth; ++i) w.group(1, static_cast<uint32_t>(3 * i + 1));
    w.ident(999999, "x");
    for (int i = 0; i <= depth; ++i) w.end();
    return w;
  };
  Bytes deepest = nested(syntax::kMaxNestingDepth);
  Decoder ok(deepest.b.data(), deepest.b.size());
  ASSERT_TRUE(ok.stream().ok());

  Bytes too_deep = nested(syntax::kMaxNestingDepth + 1);
  Decoder bad(too_deep.b.data(), too_deep.b.size());
  auto r = bad.stream();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message, "token trees nested too deeply (more than 2560 groups)");
  EXPECT_EQ(r.error().start, Span(3 * syntax::kMaxNestingDepth + 1));  // the group too many
}

TEST(Wire, CApiTurnsBadInputIntoACompileError) {
  const std::vector<Bytes> cases = {
      Bytes().u8(7),              // malformed
      Bytes().end(),              // only one stream
      Bytes().end().end().u8(0),  // trailing bytes
  };
  for (const Bytes& c : cases) {
    TfwrapBuffer out{};
    ASSERT_EQ(tfwrap_expand(0, c.b.data(), c.b.size(), nullptr, nullptr, &out), 0);
    std::string result(reinterpret_cast<const char*>(out.data), out.len);
    EXPECT_NE(result.find("compile_error"), std::string::npos);
    EXPECT_NE(result.find("internal error in tfwrap: malformed"), std::string::npos) << result;
    tfwrap_buffer_free(out.owner);
  }
  TfwrapBuffer out{};
  EXPECT_EQ(tfwrap_expand(7, sample().b.data(), 0, nullptr, nullptr, &out),
            0);  // unknown entry, empty input
  tfwrap_buffer_free(out.owner);
  EXPECT_NE(tfwrap_expand(0, nullptr, 0, nullptr, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace tfwrap::bridge
