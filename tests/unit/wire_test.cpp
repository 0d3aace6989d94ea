// The bridge's C++ half: decoding requests as bridge/wire.rs writes them,
// encoding results, and the C ABI's refusal of bad input.
#include "bridge/wire.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/capi.h"
#include "tests/unit/support.h"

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

constexpr DelimiterCode kParen = DelimiterCode::Parenthesis;
constexpr DelimiterCode kBrace = DelimiterCode::Brace;
constexpr DelimiterCode kBracket = DelimiterCode::Bracket;

// Writes wire bytes the way bridge/wire.rs does.
struct Bytes {
  std::vector<uint8_t> b;
  // The comma operator pushes the byte and then yields the object, so that writes can be chained
  // in wire order.
  Bytes& u8(uint8_t v) { return b.push_back(v), *this; }
  Bytes& u32(uint32_t v) {
    // Lowest byte first whatever the host's byte order: 258 becomes 2, 1, 0, 0.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& text(std::string_view s) {
    // The length in bytes goes first and no terminator follows, so "x" takes five bytes: 1, 0, 0,
    // 0 and the letter.
    u32(static_cast<uint32_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& tag(Tag t) { return u8(static_cast<uint8_t>(t)); }
  Bytes& end() { return tag(Tag::End); }
  // Writes the header alone: the contents and an `end()` of their own must follow. The handles are
  // those of the whole group, its opening and its closing delimiter, so a group at 2 uses up 2 to
  // 4 and the next token is 5.
  Bytes& group(DelimiterCode delim, uint32_t h) {
    return tag(Tag::Group).u8(static_cast<uint8_t>(delim)).u32(h).u32(h + 1).u32(h + 2);
  }
  Bytes& ident(uint32_t h, std::string_view t) { return tag(Tag::Ident).u32(h).text(t); }
  Bytes& punct(uint32_t h, char c, bool joint) {
    return tag(Tag::Punct)
        .u32(h)
        .u8(c)
        .u8(static_cast<uint8_t>(joint ? SpacingCode::Joint : SpacingCode::Alone));
  }
  Bytes& literal(uint32_t h, std::string_view t) { return tag(Tag::Literal).u32(h).text(t); }
  // One handle stands for a whole tree, contents included. It belongs in results; a request or a
  // load that holds one is refused.
  Bytes& original(uint32_t h) { return tag(Tag::Original).u32(h); }
  // Laid out like a group's header but with no contents and no `end()` after it, so the next tree
  // or the enclosing End follows directly.
  Bytes& deferred(DelimiterCode delim, uint32_t h) {
    return tag(Tag::Deferred).u8(static_cast<uint8_t>(delim)).u32(h).u32(h + 1).u32(h + 2);
  }
};

// `pub(crate) x::y "s"` as a stream: handles 1, 2 (group) 3, 4 (delimiters), 5...
Bytes sample() {
  Bytes w;
  // This `end()` closes the parentheses, and the one after the literal closes the stream. Later
  // tests depend on these handles and on the seven top-level positions.
  w.ident(1, "pub").group(kParen, 2).ident(5, "crate").end();
  w.ident(6, "r#x").punct(7, ':', true).punct(8, ':', false).ident(9, "y");
  w.literal(10, "r#\"s\"#").end();
  return w;
}

TEST(Wire, DecodesEveryKindAsOriginalWithItsHandles) {
  Bytes w = sample();
  Decoder d(w.b.data(), w.b.size());
  auto ts = d.stream();
  ASSERT_TRUE(ts.ok()) << ts.error().message;
  // The stream's own End must be the last byte read, with nothing left over.
  EXPECT_TRUE(d.at_end());
  ASSERT_EQ(ts->size(), 7u);
  EXPECT_EQ(ts->to_string(), "pub (crate) r#x :: y r#\"s\"#");
  const Group* g = (*ts)[1].group();
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->delimiter(), Delimiter::Parenthesis);
  EXPECT_EQ(g->span(), Span(2));
  EXPECT_EQ(g->span_open(), Span(3));
  EXPECT_EQ(g->span_close(), Span(4));
  EXPECT_TRUE(g->original());
  EXPECT_TRUE(g->stream()[0].ident()->original());
  EXPECT_EQ(g->stream()[0].span(), Span(5));
  EXPECT_TRUE((*ts)[2].ident()->is_raw());
  EXPECT_EQ((*ts)[3].punct()->spacing(), Spacing::Joint);
  EXPECT_EQ((*ts)[5].span(), Span(9));
  EXPECT_TRUE((*ts)[6].literal()->original());
}

// Tests and tools write requests as the Rust half numbers them.
TEST(Wire, RequestEncoderWritesWhatTheRustHalfWrites) {
  Bytes w = sample();
  TokenStream ts = Decoder(w.b.data(), w.b.size()).stream().value();
  std::vector<uint8_t> again;
  // Numbering starts at 1 because handle 0 means the call site. The ten handles of the sample,
  // three of them for the group, leave the counter at 11.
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
  // Token 5 is `y` with handle 9, so the new identifier is written with 9 while its text travels
  // in full.
  out.push_back(Ident("new", in[5].span()));          // new, at an input token's span
  out.push_back(Punct('=', Spacing::Joint, Span()));  // new, at the call site
  TokenStream inner;
  // An original tree keeps its identity inside a new group: the brackets are written out, but
  // `pub` within them goes back as a reference to 1.
  inner.push_back(in[0]);
  inner.push_back(Literal("1u8", Span()));
  // A group made from one span uses it for the whole and for both delimiters. That is why the
  // expected bytes below spell out 3, 3, 3 rather than use `group()`, which would write 3, 4, 5.
  out.push_back(Group(Delimiter::Bracket, inner, in[1].group()->span_open()));
  // No table entry to refer to: sent as new.
  const Ident lost = Ident::received("lost", Span());
  out.push_back(lost);

  std::vector<uint8_t> bytes;
  encode_result(out, bytes);
  Bytes want;
  want.original(2).ident(9, "new").punct(0, '=', true);
  want.tag(Tag::Group).u8(static_cast<uint8_t>(kBracket)).u32(3).u32(3).u32(3);  // all at `[`
  want.original(1).literal(0, "1u8").end();
  want.ident(0, "lost").end();
  EXPECT_EQ(bytes, want.b);
}

// An input token edited through any setter is new: were it still original,
// the result would refer rustc to the input tree and the edit would be lost.
TEST(Wire, EditedCopiesOfOriginalTreesGoBackInFull) {
  Bytes w = sample();
  const TokenStream in = Decoder(w.b.data(), w.b.size()).stream().value();
  using syntax::TokenTree;
  // Each row applies one setter to a copy of one sample token and gives the bytes that copy must
  // produce, without the stream's End. A new setter on a token type needs a row here.
  struct Case {
    const char* name;
    size_t index;  // in `sample()`
    // A plain function pointer suffices, as the lambdas in the rows capture nothing.
    void (*edit)(TokenTree&);
    Bytes want;
  };
  const Case cases[] = {
      {"untouched", 0, [](TokenTree&) {}, Bytes().original(1)},
      {"Ident::set_text", 0, [](TokenTree& t) { t.ident()->set_text("priv"); },
       Bytes().ident(1, "priv")},
      {"Ident::set_span", 0, [](TokenTree& t) { t.ident()->set_span(Span(9)); },
       Bytes().ident(9, "pub")},
      {"Punct::set_spacing", 3, [](TokenTree& t) { t.punct()->set_spacing(Spacing::Alone); },
       Bytes().punct(7, ':', false)},
      {"Punct::set_span", 4, [](TokenTree& t) { t.punct()->set_span(Span(7)); },
       Bytes().punct(7, ':', false)},
      {"Literal::set_text", 6, [](TokenTree& t) { t.literal()->set_text("1u8"); },
       Bytes().literal(10, "1u8")},
      {"Literal::set_span", 6, [](TokenTree& t) { t.literal()->set_span(Span(1)); },
       Bytes().literal(1, "r#\"s\"#")},
      {"Group::set_stream", 1, [](TokenTree& t) { t.group()->set_stream(TokenStream()); },
       Bytes().group(kParen, 2).end()},
      // The contents are still the input's own.
      {"Group::set_delimiter_spans", 1,
       [](TokenTree& t) { t.group()->set_delimiter_spans(Span(7), Span(8)); },
       Bytes()
           .tag(Tag::Group)
           .u8(static_cast<uint8_t>(kParen))
           .u32(2)
           .u32(7)
           .u32(8)
           .original(5)
           .end()},
  };
  for (const Case& c : cases) {
    TokenTree copy = in[c.index];
    c.edit(copy);
    // The name of the first row is also its switch: it is the one row expected to stay original,
    // so renaming it means changing this line too.
    EXPECT_EQ(copy.original(), std::string_view(c.name) == "untouched") << c.name;
    EXPECT_TRUE(in[c.index].original()) << c.name << ": the input itself is untouched";
    TokenStream out;
    out.push_back(std::move(copy));
    std::vector<uint8_t> bytes;
    encode_result(out, bytes);
    // `end()` appends to the object it is called on, so the row's constant bytes are copied first.
    EXPECT_EQ(bytes, Bytes(c.want).end().b) << c.name;
  }
}

TEST(Wire, MalformedRequestsAreInternalErrors) {
  const std::vector<Bytes> cases = {
      Bytes(),                                            // nothing
      Bytes().u8(9),                                      // unknown tag
      Bytes().original(1).end(),                          // a reference never comes from rustc
      Bytes().group(DelimiterCode{4}, 1).end().end(),     // unknown delimiter
      Bytes().punct(1, ':', false).u8(2).end(),           // spacing out of range
      Bytes().ident(1, "").end(),                         // empty identifier
      Bytes().tag(Tag::Ident).u32(1).u32(100).u8('x'),    // text longer than the buffer
      Bytes().ident(Span::kMixedSiteBit | 1, "x").end(),  // the result-only mixed-site flag
      Bytes().group(kBrace, Span::kMixedSiteBit | 2).end().end(),
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Decoder d(cases[i].b.data(), cases[i].b.size());
    auto ts = d.stream();
    ASSERT_FALSE(ts.ok()) << "case " << i;
    // `rfind` with position 0 can match at the start alone, which makes this a prefix test.
    EXPECT_EQ(ts.error().message.rfind(kInternalError, 0), 0u) << ts.error().message;
    EXPECT_TRUE(ts.error().start.is_call_site());
  }
  // Every cut of a valid request fails cleanly too.
  Bytes w = sample();
  // The full length is left out, as that one is valid. The longest cut drops just the last End, so
  // all trees are complete and the stream must still be refused.
  for (size_t n = 0; n < w.b.size(); ++n) {
    Decoder d(w.b.data(), n);
    EXPECT_FALSE(d.stream().ok()) << "cut at " << n;
  }
}

// Brace groups as bridge/wire.rs sends them: only their handles, their trees
// when asked for, numbered on from the last handle sent.
TEST(Wire, DeferredGroupsRoundTrip) {
  tfwrap::test::DeferringSender sender;
  std::vector<uint8_t> request = sender.request("", "f { a { b } } (c)");
  Bytes want;
  // A request is two streams in a row. The first is empty here and so is a lone End; the item
  // comes second.
  want.end();
  // The braces take handles 2 to 4 although their contents are not sent, so the parentheses start
  // at 5 and `c` is 8. Of the two Ends, one closes the parentheses and the other the item.
  want.ident(1, "f").deferred(kBrace, 2).group(kParen, 5).ident(8, "c").end().end();
  EXPECT_EQ(request, want.b);
  // The inner braces have no entry yet, because they get handles when the outer group is loaded.
  ASSERT_EQ(sender.groups.size(), 1u);
  EXPECT_EQ(sender.groups.at(2).to_string(), "a { b }");

  // The fetcher and the sender behind it are still called on after decoding, when contents are
  // first read, so both must outlive those reads.
  Fetcher fetch(&tfwrap::test::DeferringSender::load, &sender);
  Decoder d(request.data(), request.size(), &fetch);
  // Reads the empty first stream. The next call continues where this one stopped, so the order of
  // the two matters.
  ASSERT_TRUE(d.stream().ok());
  TokenStream item = d.stream().value();
  const Group* g = item[1].group();
  ASSERT_NE(g, nullptr);
  EXPECT_TRUE(g->original());
  EXPECT_EQ(g->span_close(), Span(4));
  // Looking at the group's flag and spans above has asked for nothing; it is the contents that
  // need a load.
  EXPECT_FALSE(g->stream().loaded());
  EXPECT_TRUE(sender.loads.empty());

  // An original group goes back as a reference, loaded or not.
  std::vector<uint8_t> result;
  encode_result(item, result);
  EXPECT_EQ(result, Bytes().original(1).original(2).original(5).end().b);
  EXPECT_TRUE(sender.loads.empty());

  EXPECT_EQ(item.to_string(), "f { a { b } } (c)");
  // Printing reads all contents and so loads the outer group by handle 2. Its answer is numbered
  // `a` 9 and inner braces 10 to 12, so the second load is for 10 and `b` becomes 13.
  EXPECT_EQ(sender.loads, (std::vector<uint32_t>{2, 10}));
  EXPECT_EQ(g->stream()[0].span(), Span(9));  // after the 8 handles of the request
  const Group* inner = g->stream()[1].group();
  EXPECT_TRUE(inner->original());
  EXPECT_EQ(inner->span(), Span(10));
  EXPECT_EQ(inner->stream()[0].span(), Span(13));
  EXPECT_FALSE(fetch.failure());
}

TEST(Wire, DeferredGroupsThatCannotBeReadAreErrors) {
  // Refused by the decoder of the request.
  struct Refused {
    Bytes request;
    bool loader;
  };
  const Refused refused[] = {
      {Bytes().deferred(kBrace, 1).end(), false},  // no loader to read it with
      {Bytes().deferred(kParen, 1).end(), true},   // only braces are deferred
      {Bytes().deferred(kBrace, 0).end(), true},   // no handle to load it by
  };
  struct Answer {
    const uint8_t* data;
    size_t len;
    int status;
  };
  // The callback ignores which group and mode are asked for and hands out the bytes and status in
  // its context. Having no captures, it converts to the function pointer the fetcher takes.
  auto answer = [](void* ctx, uint32_t, uint32_t, const uint8_t** data, size_t* len) {
    auto* a = static_cast<Answer*>(ctx);
    *data = a->data;
    *len = a->len;
    return a->status;
  };
  for (const Refused& r : refused) {
    Answer none{nullptr, 0, 1};
    Fetcher fetch(answer, &none);
    Decoder d(r.request.b.data(), r.request.b.size(), r.loader ? &fetch : nullptr);
    auto ts = d.stream();
    ASSERT_FALSE(ts.ok());
    EXPECT_EQ(ts.error().message.rfind(kInternalError, 0), 0u) << ts.error().message;
  }
  // Failures of a load: the stream reads as empty, the first reason is kept.
  struct Failed {
    Bytes answer;
    int status;
    const char* message;
  };
  const std::string unreadable =
      std::string(kInternalError) + "the contents of a group could not be read";
  const std::string malformed =
      std::string(kInternalError) + "malformed token data from the compiler";
  // The first row pairs well-formed bytes with a failing status, so the status must decide before
  // the bytes are believed. The others succeed as calls but hold bytes that do not decode to
  // exactly one stream.
  const Failed failed[] = {
      {Bytes().ident(9, "x").end(), 1, unreadable.c_str()},  // the callback failed
      {Bytes().ident(9, "x"), 0, malformed.c_str()},         // no End
      {Bytes().end().end(), 0, malformed.c_str()},           // bytes after it
      {Bytes().original(1).end(), 0, malformed.c_str()},
  };
  for (const Failed& f : failed) {
    Answer a{f.answer.b.data(), f.answer.b.size(), f.status};
    Fetcher fetch(answer, &a);
    // Two groups, at handles 1 and 4, give two separate loads through the same fetcher.
    Bytes request = Bytes().deferred(kBrace, 1).deferred(kBrace, 4).end();
    // Decoding the request succeeds in each row, since the failure arises when the contents are
    // read.
    TokenStream ts = Decoder(request.b.data(), request.b.size(), &fetch).stream().value();
    EXPECT_TRUE(ts[0].group()->stream().empty()) << f.message;
    ASSERT_TRUE(fetch.failure()) << f.message;
    EXPECT_EQ(fetch.failure()->message, f.message);
    EXPECT_TRUE(fetch.failure()->start.is_call_site()) << f.message;
    // Makes the second load fail in the callback. For the malformed rows that would be a different
    // message, so the check below would notice if it replaced the first.
    a.status = 1;
    EXPECT_TRUE(ts[1].group()->stream().empty());
    EXPECT_EQ(fetch.failure()->message, f.message) << "the first failure is kept";
  }
}

// A whole tree that cannot be had is asked for again as usual, and only that
// answer's failure counts: the walk that asked reads what it would have read.
TEST(Wire, AWholeLoadThatFailsIsAskedForAgainAsUsual) {
  struct Asker {
    std::vector<uint8_t> whole, deferred;
    int whole_status = 0;
    std::vector<uint32_t> modes;
    static int load(void* ctx, uint32_t, uint32_t mode, const uint8_t** data, size_t* len) {
      auto& a = *static_cast<Asker*>(ctx);
      // Recording each mode lets the test check both how many loads were made and in what order.
      a.modes.push_back(mode);
      const bool whole = mode == static_cast<uint32_t>(LoadMode::Whole);
      // The pointers handed back lead into the context's own vectors, which stay alive after the
      // callback returns.
      const std::vector<uint8_t>& b = whole ? a.whole : a.deferred;
      *data = b.data();
      *len = b.size();
      return whole ? a.whole_status : 0;
    }
  };
  const uint32_t kWhole = static_cast<uint32_t>(LoadMode::Whole);
  const uint32_t kDeferred = static_cast<uint32_t>(LoadMode::Deferred);
  struct Case {
    const char* name;
    Bytes whole;
    int whole_status;
    std::vector<uint32_t> modes;
    std::string text;
  };
  const Case cases[] = {
      {"answered whole", Bytes().group(kBrace, 9).ident(12, "y").end().end(), 0, {kWhole}, "{ y }"},
      {"the callback failed", Bytes().end(), 1, {kWhole, kDeferred}, "x"},
      {"malformed", Bytes().ident(9, "y"), 0, {kWhole, kDeferred}, "x"},
  };
  for (const Case& c : cases) {
    // The whole answer holds `y` and the usual one `x`, so the printed text tells which of them
    // the stream was built from.
    Asker a{c.whole.b, Bytes().ident(9, "x").end().b, c.whole_status, {}};
    Fetcher fetch(&Asker::load, &a);
    Bytes request = Bytes().deferred(kBrace, 1).end();
    TokenStream ts = Decoder(request.b.data(), request.b.size(), &fetch).stream().value();
    const TokenStream& body = ts[0].group()->stream();
    body.load_whole();
    EXPECT_EQ(a.modes, c.modes) << c.name;
    EXPECT_EQ(body.to_string(), c.text) << c.name;
    // The failed whole load leaves no trace in the fetcher, because the usual load that followed
    // it succeeded.
    EXPECT_FALSE(fetch.failure()) << c.name;
    body.load_whole();  // loaded: asks nothing
    EXPECT_EQ(a.modes.size(), c.modes.size()) << c.name;
  }
}

// A load noting `Self` reads the byte after the stream; an answer without a
// well-formed one is asked for again as usual, and tells nothing.
TEST(Wire, ALoadNotingSelfReadsTheByteAfterTheTrees) {
  struct Asker {
    std::vector<uint8_t> noting, deferred;
    std::vector<uint32_t> modes;
    static int load(void* ctx, uint32_t, uint32_t mode, const uint8_t** data, size_t* len) {
      auto& a = *static_cast<Asker*>(ctx);
      a.modes.push_back(mode);
      const bool noting = mode == static_cast<uint32_t>(LoadMode::NotingSelf);
      const std::vector<uint8_t>& b = noting ? a.noting : a.deferred;
      *data = b.data();
      *len = b.size();
      return 0;
    }
  };
  const uint32_t kNoting = static_cast<uint32_t>(LoadMode::NotingSelf);
  const uint32_t kDeferred = static_cast<uint32_t>(LoadMode::Deferred);
  struct Case {
    const char* name;
    Bytes noting;
    std::vector<uint32_t> modes;
    std::string text;
    // Three states: `Self` is present, absent, or nothing is known. The last must not be read as
    // absent.
    std::optional<bool> self;
  };
  const Case cases[] = {
      {"holds one", Bytes().ident(9, "y").end().u8(1), {kNoting}, "y", true},
      {"holds none", Bytes().ident(9, "y").end().u8(0), {kNoting}, "y", false},
      {"no byte", Bytes().ident(9, "y").end(), {kNoting, kDeferred}, "x", std::nullopt},
      {"a byte of no meaning",
       Bytes().ident(9, "y").end().u8(2),
       {kNoting, kDeferred},
       "x",
       std::nullopt},
      {"two bytes",
       Bytes().ident(9, "y").end().u8(0).u8(1),
       {kNoting, kDeferred},
       "x",
       std::nullopt},
  };
  for (const Case& c : cases) {
    Asker a{c.noting.b, Bytes().ident(9, "x").end().b, {}};
    Fetcher fetch(&Asker::load, &a);
    Bytes request = Bytes().deferred(kBrace, 1).end();
    TokenStream ts = Decoder(request.b.data(), request.b.size(), &fetch).stream().value();
    const TokenStream& body = ts[0].group()->stream();
    // Before any load the answer is unknown, and asking for it does not itself cause one: the
    // modes checked below hold just the loads made afterwards.
    EXPECT_EQ(body.holds_self(), std::nullopt) << c.name;
    body.load_noting_self();
    EXPECT_EQ(a.modes, c.modes) << c.name;
    EXPECT_EQ(body.to_string(), c.text) << c.name;
    EXPECT_EQ(body.holds_self(), c.self) << c.name;
    EXPECT_FALSE(fetch.failure()) << c.name;
    // An edit of the trees forgets it.
    TokenStream edited = body;
    // The added `z` is not `Self`, yet the note is dropped: any change makes the answer unknown
    // rather than having it worked out again. The edit is made on a copy, as `body` is constant.
    edited.push_back(Ident("z", Span(1)));
    EXPECT_EQ(edited.holds_self(), std::nullopt) << c.name;
  }
}

TEST(Wire, NestingThroughLoadsIsBoundedAsInOneRequest) {
  // Every group holds one deferred group, the next handle: as deep as asked.
  struct Chain {
    // Holds the latest answer, because a buffer local to the callback would be gone by the time
    // its bytes are decoded. Each load overwrites the one before.
    std::vector<uint8_t> bytes;
    static int load(void* ctx, uint32_t handle, uint32_t, const uint8_t** data, size_t* len) {
      auto& c = *static_cast<Chain*>(ctx);
      // Each group uses three handles, so the chain runs 1, 4, 7 and so on, and never ends by
      // itself.
      c.bytes = Bytes().deferred(kBrace, handle + 3).end().b;
      *data = c.bytes.data();
      *len = c.bytes.size();
      return 0;
    }
  } chain;
  Fetcher fetch(&Chain::load, &chain);
  Bytes request = Bytes().deferred(kBrace, 1).end();
  TokenStream ts = Decoder(request.b.data(), request.b.size(), &fetch).stream().value();
  int groups = 0;
  // `empty()` is what triggers each load. The walk stops when the group past the limit is refused
  // and the contents read as empty, so the count is the number of groups accepted.
  for (const TokenStream* at = &ts; !at->empty(); at = &(*at)[0].group()->stream()) ++groups;
  EXPECT_EQ(groups, syntax::kMaxNestingDepth);
  ASSERT_TRUE(fetch.failure());
  EXPECT_EQ(fetch.failure()->message, "token trees nested too deeply (more than 2560 groups)");
  // With a limit of 2560 this is 7681, the handle of group 2561.
  EXPECT_EQ(fetch.failure()->start, Span(3 * syntax::kMaxNestingDepth + 1));  // the group too many
}

TEST(Wire, NestingIsBoundedWithoutRecursion) {
  auto nested = [](int depth) {
    Bytes w;
    for (int i = 0; i < depth; ++i) w.group(kBrace, static_cast<uint32_t>(3 * i + 1));
    w.ident(999999, "x");
    // One End for each group and one more for the stream itself, hence `<=`.
    for (int i = 0; i <= depth; ++i) w.end();
    return w;
  };
  // Exactly at the limit must still decode; one group more, below, must not.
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
    // Bad input still returns 0: the error is delivered as tokens in `out`, for the caller to
    // compile.
    ASSERT_EQ(tfwrap_expand(tfwrap::test::kFeature, c.b.data(), c.b.size(), nullptr, nullptr, &out),
              0);
    // The result is wire bytes, not plain text, but texts are stored unbroken after their length,
    // so searching for part of one works.
    std::string result(reinterpret_cast<const char*>(out.data), out.len);
    EXPECT_NE(result.find("compile_error"), std::string::npos);
    EXPECT_NE(result.find("internal error in tfwrap: malformed"), std::string::npos) << result;
    // The buffer belongs to the library and is given back through `owner`, also when it carries an
    // error.
    tfwrap_buffer_free(out.owner);
  }
  TfwrapBuffer out{};
  EXPECT_EQ(tfwrap_expand(7, sample().b.data(), 0, nullptr, nullptr, &out),
            0);  // unknown entry, empty input
  tfwrap_buffer_free(out.owner);
  // With no `out` there is nowhere to put an error, so the return value has to tell. There is also
  // nothing to free.
  EXPECT_NE(tfwrap_expand(tfwrap::test::kFeature, nullptr, 0, nullptr, nullptr, nullptr), 0);
}

}  // namespace
}  // namespace tfwrap::bridge
