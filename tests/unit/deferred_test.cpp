// Deferred token streams: the storage loads once for every copy, a failed
// load reads as empty, and an expansion of input whose brace groups stay with
// the Rust half loads only the groups it looks into and gives what the same
// input sent whole gives.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/lib.h"
#include "src/refusals.h"
#include "tests/unit/support.h"

namespace {

using tfwrap::bridge::Decoder;
using tfwrap::bridge::Fetcher;
using tfwrap::syntax::Ident;
using tfwrap::syntax::Span;
using tfwrap::syntax::StreamLoader;
using tfwrap::syntax::TokenStream;
using tfwrap::test::DeferringSender;

// Serves the streams it holds, and notes what it was asked.
struct Loader final : StreamLoader {
  std::map<uint32_t, TokenStream> streams;
  std::vector<std::pair<uint32_t, uint32_t>> asked;  // key, depth
  bool load(uint32_t key, uint32_t depth, bool, TokenStream& out, std::optional<bool>*) override {
    asked.emplace_back(key, depth);
    auto it = streams.find(key);
    if (it == streams.end()) return false;
    out = it->second;
    return true;
  }
};

TokenStream idents(std::initializer_list<const char*> names) {
  TokenStream ts;
  for (const char* n : names) ts.push_back(Ident(n, Span(1)));
  return ts;
}

TEST(Deferred, EveryAccessLoadsOnceForAllCopies) {
  // Each access on a fresh stream `t` that has a copy beside it: what it
  // gave, and `t` after (the copy must still read `a b`).
  struct Case {
    const char* name;
    std::function<std::string(TokenStream&)> access;
    const char* gave;
    const char* after;
  };
  const Case cases[] = {
      {"size", [](TokenStream& t) { return std::to_string(t.size()); }, "2", "a b"},
      {"empty", [](TokenStream& t) { return std::string(t.empty() ? "yes" : "no"); }, "no", "a b"},
      {"index", [](TokenStream& t) { return t[1].ident()->text(); }, "b", "a b"},
      {"begin", [](TokenStream& t) { return t.begin()->ident()->text(); }, "a", "a b"},
      {"end", [](TokenStream& t) { return (t.end() - 1)->ident()->text(); }, "b", "a b"},
      {"text", [](TokenStream& t) { return t.to_string(); }, "a b", "a b"},
      {"push_back",
       [](TokenStream& t) {
         t.push_back(Ident("c", Span(2)));
         return std::string();
       },
       "", "a b c"},
      {"append",
       [](TokenStream& t) {
         t.append(idents({"c"}));
         return std::string();
       },
       "", "a b c"},
      {"appended to",
       [](TokenStream& t) {
         TokenStream front = idents({"z"});
         front.append(t);
         return front.to_string();
       },
       "z a b", "a b"},
      {"reserve",
       [](TokenStream& t) {
         t.reserve(10);
         return std::string();
       },
       "", "a b"},
  };
  for (const Case& c : cases) {
    Loader loader;
    loader.streams[7] = idents({"a", "b"});
    TokenStream t = TokenStream::deferred(loader, 7, 3);
    const TokenStream copy = t;
    EXPECT_FALSE(t.loaded()) << c.name;
    EXPECT_EQ(c.access(t), c.gave) << c.name;
    EXPECT_TRUE(copy.loaded()) << c.name;
    EXPECT_EQ(t.to_string(), c.after) << c.name;
    EXPECT_EQ(copy.to_string(), "a b") << c.name;
    ASSERT_EQ(loader.asked.size(), 1u) << c.name;
    EXPECT_EQ(loader.asked[0], std::make_pair(7u, 3u)) << c.name;
  }
}

TEST(Deferred, AppendingOntoNothingDoesNotLoad) {
  Loader loader;
  loader.streams[1] = idents({"a"});
  TokenStream t = TokenStream::deferred(loader, 1, 0);
  TokenStream out;
  out.append(t);
  EXPECT_FALSE(out.loaded());
  EXPECT_TRUE(out.same_storage(t));
  EXPECT_TRUE(loader.asked.empty());
  EXPECT_EQ(out.to_string(), "a");
  EXPECT_EQ(loader.asked.size(), 1u);
}

TEST(Deferred, AFailedLoadReadsEmptyAndIsNotRetried) {
  Loader loader;  // holds nothing: every load fails
  TokenStream t = TokenStream::deferred(loader, 5, 0);
  TokenStream copy = t;
  EXPECT_TRUE(t.empty());
  EXPECT_EQ(copy.size(), 0u);
  EXPECT_EQ(copy.begin(), copy.end());
  EXPECT_EQ(loader.asked.size(), 1u);
}

// Decodes a request of the sender through a Fetcher, as capi.cpp does.
struct Call {
  DeferringSender sender;
  std::vector<uint8_t> bytes;
  Fetcher fetch{&DeferringSender::load, &sender};
  TokenStream attr, item;

  Call(std::string_view attr_text, std::string_view item_text)
      : bytes(sender.request(attr_text, item_text)) {
    Decoder d(bytes.data(), bytes.size(), &fetch);
    attr = d.stream().value();
    item = d.stream().value();
    EXPECT_TRUE(d.at_end());
  }
};

// Input sent whole, for the expansion to compare with.
struct WholeCall {
  std::vector<uint8_t> bytes;
  TokenStream attr, item;
  WholeCall(std::string_view attr_text, std::string_view item_text)
      : bytes(tfwrap::test::wire_request(attr_text, item_text)) {
    Decoder d(bytes.data(), bytes.size());
    attr = d.stream().value();
    item = d.stream().value();
  }
};

TEST(Deferred, ParsingLoadsOnlyTheGroupsItEnters) {
  struct Case {
    const char* item;
    std::vector<std::string> loaded;
  };
  const Case cases[] = {
      // A body is entered for its inner attributes, not its blocks; a free
      // function's is loaded noting whether `Self` is in it.
      {"fn f() { let x = { 1 }; loop {} }", {"Self? let x = { 1 } ; loop {}"}},
      {"struct S { a: u8 }", {}},
      {"impl S { fn g(&self) { if x { y } } const C: u8 = { 0 }; }",
       {"fn g (& self) { if x { y } } const C : u8 = { 0 } ;", "if x { y }"}},
      {"mod m { enum E { A } fn h() { {} } }", {"enum E { A } fn h () { {} }", "Self? {}"}},
  };
  for (const Case& c : cases) {
    Call call("", c.item);
    tfwrap::syntax::Arena arena;
    auto parsed = tfwrap::syntax::parse_item(call.item, Span::call_site(), arena);
    ASSERT_TRUE(parsed.ok()) << c.item << ": " << parsed.error().message;
    EXPECT_EQ(call.sender.loaded(), c.loaded) << c.item;
    EXPECT_FALSE(call.fetch.failure()) << c.item;
  }
}

TEST(Deferred, ExpansionsLoadWhatTheyLookIntoAndMatchWholeInput) {
  struct Case {
    const char* name;
    bool specialize;
    const char* attr;
    const char* item;
    std::vector<std::string> loaded;  // during the expansion and its encoding
  };
  const Case cases[] = {
      // A free function's body is scanned for a `Self` of an enclosing impl:
      // its load tells there is none, and its blocks are never sent.
      {"a free function's blocks, scanned for Self",
       false,
       "\"avx2\"",
       "pub fn f(a: u32) -> u32 { let b = { a + 1 }; if b > 2 { b } else { 0 } }",
       {"Self? let b = { a + 1 } ; if b > 2 { b } else { 0 }"}},
      // There is one: the walk asks for each block it enters whole.
      {"a Self found, in a block",
       false,
       "\"avx2\"",
       "fn f() { if x { Self::g() } else { 0 } }",
       {"Self? if x { Self :: g () } else { 0 }", "whole: Self :: g ()"}},
      {"inner attributes of a body",
       false,
       "\"avx2\"",
       "fn f() { #![allow(unused)] let x = { 1 }; }",
       {"Self? #! [allow (unused)] let x = { 1 } ;"}},
      {"a refused inner attribute",
       false,
       "\"avx2\"",
       "fn f() { #![no_mangle] }",
       {"Self? #! [no_mangle]"}},
      // The helper trait's supertrait depends on `Self::Item` anywhere in the body.
      {"a method body scanned for Self paths",
       false,
       "\"sse2\"",
       "impl Iterator for C { type Item = u8; fn next(&mut self) -> Option<u8> { "
       "if true { let x: Option<Self::Item> = None; return x; } None } }",
       {"type Item = u8 ; fn next (& mut self) -> Option < u8 > { if true { let x : Option < "
        "Self :: Item > = None ; return x ; } None }",
        "if true { let x : Option < Self :: Item > = None ; return x ; } None",
        "let x : Option < Self :: Item > = None ; return x ;"}},
      {"a module",
       false,
       "\"avx2\"",
       "mod m { struct S { a: u8 } pub fn f() { { } } }",
       {"struct S { a : u8 } pub fn f () { {} }", "Self? {}"}},
      // Both copies emit the same body: loaded once.
      {"specialized copies",
       true,
       "\"sse2\", \"avx2\"",
       "mod m { pub fn f(x: u8) -> u8 { match x { 0 => 1, _ => x } } }",
       {"pub fn f (x : u8) -> u8 { match x { 0 => 1 , _ => x } }",
        "Self? match x { 0 => 1 , _ => x }"}},
  };
  auto run = [](const Case& c, const TokenStream& attr, const TokenStream& item) {
    return c.specialize ? tfwrap::unsafe_target_feature_specialize(attr, item)
                        : tfwrap::unsafe_target_feature(attr, item);
  };
  for (const Case& c : cases) {
    // And with every whole tree and every load noting `Self` refused: each
    // is asked for again as usual, and the expansion is the same.
    for (bool refuse_whole : {false, true}) {
      Call call(c.attr, c.item);
      call.sender.refuse_whole = refuse_whole;
      call.sender.refuse_noting = refuse_whole;
      std::vector<uint8_t> bytes;
      {
        TokenStream out = run(c, call.attr, call.item);
        tfwrap::bridge::encode_result(out, bytes);
        if (!refuse_whole) {
          EXPECT_EQ(call.sender.loaded(), c.loaded) << c.name;
        }
        WholeCall whole(c.attr, c.item);
        EXPECT_EQ(out.to_string(), run(c, whole.attr, whole.item).to_string()) << c.name;
      }
      EXPECT_FALSE(call.fetch.failure()) << c.name;
      EXPECT_FALSE(bytes.empty());
    }
  }
}

// The same original body in two copies goes back as two references to it,
// each of which bridge/wire.rs clones.
TEST(Deferred, SpecializedCopiesReferToTheOneBody) {
  DeferringSender sender;
  std::vector<uint8_t> req =
      sender.request("\"sse2\", \"avx2\"", "mod m { pub fn f() -> u8 { loop { } } }");
  TfwrapBuffer out{};
  ASSERT_EQ(tfwrap_expand(tfwrap::test::kSpecialize, req.data(), req.size(), &DeferringSender::load,
                          &sender, &out),
            0);
  // The body is the deferred group of the module's contents: the second one sent.
  uint32_t body = 0;
  for (const auto& [handle, trees] : sender.groups)
    if (trees.to_string() == "loop {}") body = handle;
  ASSERT_NE(body, 0u);
  const std::vector<uint8_t> want = {uint8_t(tfwrap::bridge::Tag::Original), uint8_t(body),
                                     uint8_t(body >> 8), uint8_t(body >> 16), uint8_t(body >> 24)};
  int refs = 0;
  for (const uint8_t* p = out.data; p + want.size() <= out.data + out.len; ++p)
    refs += std::equal(want.begin(), want.end(), p);
  EXPECT_EQ(refs, 2);
  tfwrap_buffer_free(out.owner);
}

// What the C ABI gives when loads fail: one internal error, nothing else.
TEST(Deferred, AFailedLoadMakesTheCallsResultAnError) {
  struct Case {
    const char* item;
    const char* error;
    size_t loads;  // a load noting `Self` that fails is asked for again as usual
  };
  const Case cases[] = {
      {"fn f() { 1 }", "internal error in tfwrap: the contents of a group could not be read", 2},
      {"mod m { fn f() {} }", "internal error in tfwrap: the contents of a group could not be read",
       1},
  };
  for (const Case& c : cases) {
    DeferringSender sender;
    std::vector<uint8_t> req = sender.request("\"avx2\"", c.item);
    sender.refuse = true;
    TfwrapBuffer out{};
    ASSERT_EQ(tfwrap_expand(tfwrap::test::kFeature, req.data(), req.size(), &DeferringSender::load,
                            &sender, &out),
              0);
    std::string result(reinterpret_cast<const char*>(out.data), out.len);
    tfwrap_buffer_free(out.owner);
    EXPECT_EQ(sender.loads.size(), c.loads) << c.item;
    EXPECT_NE(result.find("compile_error"), std::string::npos) << c.item;
    EXPECT_NE(result.find(c.error), std::string::npos) << c.item;
    // Only the error: no token of the item went back.
    EXPECT_EQ(result.find("fn"), std::string::npos) << c.item;
    EXPECT_EQ(result.find("mod"), std::string::npos) << c.item;
  }
}

}  // namespace
