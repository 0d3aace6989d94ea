// The token model's storage: text in place or in the expansion's arena, a
// group's three spans in one, streams grown and shared in one block, fixed
// streams shared within an expansion, and the source map's compact spans.
#include "syntax/tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/lexer.h"
#include "syntax/quote.h"
#include "syntax/source_map.h"

namespace tfwrap::syntax {
namespace {

TEST(Tokens, TextOfEveryLengthReadsBackFromCopies) {
  // 7 bytes fit in place, 8 and more go to the arena.
  TokenArena arena;
  TokenArena::Scope scope(arena);
  const std::vector<std::string> texts = {"",
                                          "a",
                                          "r#match",
                                          "wrapping",
                                          "rotate_left",
                                          "\"a string literal that is long\"",
                                          std::string(300, 'x')};
  std::vector<TokenTree> trees;
  for (const std::string& t : texts) {
    trees.push_back(Ident(t, Span(1)));
    trees.push_back(Literal(t, Span(2)));
  }
  const std::vector<TokenTree> copies = trees;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string& want = texts[i];
    const Ident* id = copies[2 * i].ident();
    const Literal* lit = copies[2 * i + 1].literal();
    ASSERT_TRUE(id && lit) << want;
    EXPECT_EQ(id->text().size(), want.size());
    EXPECT_EQ(id->text().view(), want);
    EXPECT_TRUE(id->text() == want);
    EXPECT_EQ(std::string(lit->text()), want);
    EXPECT_TRUE(copies[2 * i].is_ident(want));
  }
  // Only the texts longer than 7 bytes took arena space, each once though
  // an identifier and a literal were made of it (as the same lint names are
  // written for every function), and distinct texts of one length apart.
  size_t long_bytes = 0;
  for (const std::string& t : texts)
    if (t.size() > 7) long_bytes += (4 + t.size() + 3) & ~size_t(3);
  EXPECT_EQ(arena.bytes(), long_bytes);
  const Ident a("same_len_a", Span()), b("same_len_b", Span()), again("same_len_a", Span());
  EXPECT_EQ(a.text().data(), again.text().data());
  EXPECT_NE(a.text().data(), b.text().data());
  EXPECT_EQ(b.text().view(), "same_len_b");
  EXPECT_TRUE(Ident("r#match", Span()).is_raw());
  EXPECT_EQ(Ident("r#match", Span()).unraw(), "match");
}

// Many texts, each made twice: the table that stores each once grows, and
// every text reads back as made, the second making the first's.
TEST(Tokens, ManyTextsStoredOnceReadBack) {
  TokenArena arena;
  TokenArena::Scope scope(arena);
  std::vector<Ident> first, second;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 5000; ++i)
      (round ? second : first).push_back(Ident("long_name_" + std::to_string(i * 7919), Span()));
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(first[i].text().view(), "long_name_" + std::to_string(i * 7919));
    ASSERT_EQ(second[i].text().data(), first[i].text().data()) << i;
  }
}

TEST(Tokens, AGroupKeepsAnyDelimiterSpansThroughCopiesAndNewContents) {
  struct Case {
    uint32_t whole, open, close;
  } cases[] = {
      {5, 5, 5},                                // made by the macro
      {5, 6, 7},                                // as the lexer and the bridge number them
      {0x80000005u, 0x80000006u, 0x80000007u},  // mixed-site, in a row
      {5, 9, 3},                                // no rule: kept in the storage
      {0, 0, 7},                                // call site with a close of its own
      {0xFFFFFFFFu, 0, 1},                      // a row that wraps
  };
  for (const Case& c : cases) {
    TokenStream contents;
    contents.push_back(Ident("x", Span(1)));
    Group g(Delimiter::Parenthesis, contents, Span(c.whole), Span(c.open), Span(c.close));
    const TokenTree tree(g);
    const Group& copy = *tree.group();
    EXPECT_EQ(copy.span().handle(), c.whole);
    EXPECT_EQ(copy.span_open().handle(), c.open) << c.whole << " " << c.open;
    EXPECT_EQ(copy.span_close().handle(), c.close) << c.whole << " " << c.close;
    Group changed = copy;
    TokenStream other;
    other.push_back(Punct(';', Spacing::Alone, Span(2)));
    changed.set_stream(other);
    EXPECT_EQ(changed.span_open().handle(), c.open);
    EXPECT_EQ(changed.span_close().handle(), c.close);
    EXPECT_EQ(changed.stream().to_string(), ";");
    // The stream the group was made from still reads as it was.
    EXPECT_EQ(contents.to_string(), "x");
  }
  // Two groups around one stream, each with spans of its own.
  TokenStream shared;
  shared.push_back(Ident("y", Span(1)));
  Group a(Delimiter::Brace, shared, Span(10), Span(20), Span(30));
  Group b(Delimiter::Brace, shared, Span(11), Span(21), Span(31));
  EXPECT_EQ(a.span_open().handle(), 20u);
  EXPECT_EQ(a.span_close().handle(), 30u);
  EXPECT_EQ(b.span_open().handle(), 21u);
  EXPECT_EQ(b.span_close().handle(), 31u);
}

TEST(Tokens, StreamsGrowCopyOnWriteAndAppendThemselves) {
  TokenStream ts;
  for (int i = 0; i < 100; ++i) ts.push_back(Ident("t" + std::to_string(i), Span(i + 1)));
  const TokenStream before = ts;
  ts.push_back(Punct(',', Spacing::Alone, Span()));
  EXPECT_EQ(before.size(), 100u);
  EXPECT_EQ(ts.size(), 101u);
  ts.append(ts);
  ASSERT_EQ(ts.size(), 202u);
  EXPECT_TRUE(ts[101].is_ident("t0"));
  EXPECT_TRUE(ts[201].is_punct(','));
  ts.append(ts.begin() + 1, ts.begin() + 3);
  ASSERT_EQ(ts.size(), 204u);
  EXPECT_TRUE(ts[202].is_ident("t1"));
  EXPECT_TRUE(ts[203].is_ident("t2"));
  EXPECT_EQ(before[99].ident()->text(), "t99");
  // A token of the stream itself, pushed while it grows.
  TokenStream one;
  one.push_back(Ident("first_of_many", Span(1)));
  for (int i = 0; i < 40; ++i) one.push_back(*one[0].ident());
  ASSERT_EQ(one.size(), 41u);
  EXPECT_TRUE(one[40].is_ident("first_of_many"));
}

// `#[allow(a, b)]`, as the rewriters write it.
TokenStream allow_attr(Span span) {
  TokenStream out;
  Quote q(out, span);
  q.punct('#').bracket([](Quote& b) {
    b.ident("allow").paren([](Quote& p) { p.ident("unused_unsafe").punct(',').ident("b"); });
  });
  return out;
}

const TokenStream& bracket_of(const TokenStream& attr) { return attr[1].group()->stream(); }

TEST(Tokens, FixedStreamsAreSharedWithinAnExpansionOnly) {
  {
    TokenArena arena;
    TokenArena::Scope scope(arena);
    TokenStream a = allow_attr(Span());
    TokenStream b = allow_attr(Span());
    EXPECT_TRUE(bracket_of(a).same_storage(bracket_of(b)));
    EXPECT_TRUE(
        bracket_of(a)[1].group()->stream().same_storage(bracket_of(b)[1].group()->stream()));
    // Tokens at a span of the input are the user's, never shared.
    TokenStream c = allow_attr(Span(7));
    EXPECT_FALSE(bracket_of(a).same_storage(bracket_of(c)));
    // Mixed-site at the call site is still fixed.
    TokenStream d = allow_attr(Span::mixed_site(Span()));
    TokenStream e = allow_attr(Span::mixed_site(Span()));
    EXPECT_TRUE(bracket_of(d).same_storage(bracket_of(e)));
    EXPECT_FALSE(bracket_of(a).same_storage(bracket_of(d)));
    // Changing one leaves the others as they were.
    TokenStream changed = bracket_of(a);
    changed.push_back(Ident("more", Span()));
    EXPECT_EQ(bracket_of(b).size(), 2u);
    EXPECT_EQ(changed.size(), 3u);
    EXPECT_EQ(a.to_string(), "# [allow (unused_unsafe , b)]");
  }
  // No scope, nothing shared: the thread's arena never holds streams.
  TokenStream a = allow_attr(Span());
  TokenStream b = allow_attr(Span());
  EXPECT_FALSE(bracket_of(a).same_storage(bracket_of(b)));
  EXPECT_TRUE(same_tokens(a, b));
}

TEST(Tokens, OriginalTokensAreNeverShared) {
  TokenArena arena;
  TokenArena::Scope scope(arena);
  auto make = [] {
    TokenStream inner;
    inner.push_back(Ident::received("x", Span()));
    return TokenStream::shared_fixed(inner);
  };
  TokenStream a = make();
  TokenStream b = make();
  EXPECT_FALSE(a.same_storage(b));
  EXPECT_TRUE(a[0].original());
}

// `#[target_feature(enable = "avx2")]` with the literal as given: at `span`,
// received from the input or not.
TokenStream feature_attr(Span span, bool received) {
  const Literal feature =
      received ? Literal::received("\"avx2\"", span) : Literal("\"avx2\"", span);
  TokenStream out;
  Quote(out).recurring_attr("target_feature", [&](Quote& p) { p.assign("enable", feature); });
  return out;
}

TEST(Tokens, RecurringStreamsAreSharedWhenEqualToTheSpanAndOriginFlag) {
  TokenArena arena;
  TokenArena::Scope scope(arena);
  TokenStream a = feature_attr(Span(7), true);
  TokenStream b = feature_attr(Span(7), true);
  // The bracket too: its group is shared, the rest is fixed.
  EXPECT_TRUE(bracket_of(a).same_storage(bracket_of(b)));
  const TokenStream& args = bracket_of(a)[1].group()->stream();
  EXPECT_TRUE(args[2].original());
  EXPECT_EQ(args[2].span(), Span(7));
  EXPECT_EQ(a.to_string(), "# [target_feature (enable = \"avx2\")]");
  // Another span, or the same literal made rather than received: kept apart.
  struct Case {
    Span span;
    bool received;
  };
  for (const Case& c : {Case{Span(8), true}, Case{Span(7), false}, Case{Span(), true}}) {
    TokenStream other = feature_attr(c.span, c.received);
    EXPECT_FALSE(bracket_of(a).same_storage(bracket_of(other)));
    const TokenStream& o = bracket_of(other)[1].group()->stream();
    EXPECT_EQ(o[2].span(), c.span);
    EXPECT_EQ(o[2].original(), c.received);
    EXPECT_TRUE(same_tokens(a, other));
  }
  // Changing a share leaves the others as they were.
  TokenStream changed = bracket_of(a)[1].group()->stream();
  changed.push_back(Punct(',', Spacing::Alone, Span()));
  EXPECT_EQ(bracket_of(b)[1].group()->stream().size(), 3u);
  // A fixed stream is not taken for a recurring one with the user's tokens.
  TokenStream fixed = feature_attr(Span(), false);
  EXPECT_FALSE(bracket_of(fixed).same_storage(bracket_of(a)));
}

TEST(SourceMap, SpansOfAnyLengthInSeveralFiles) {
  SourceMap map;
  const std::string big = "(" + std::string(70000, ' ') + "x)";
  auto first = lex(big, map, "big.rs");
  auto second = lex("fn f() {}", map, "small.rs");
  ASSERT_TRUE(first.ok() && second.ok());
  const Group* g = first.value()[0].group();
  ASSERT_TRUE(g);
  EXPECT_EQ(map.lo(g->span()), 0u);
  EXPECT_EQ(map.hi(g->span()), big.size());
  EXPECT_EQ(map.file_name(g->span()), "big.rs");
  EXPECT_EQ(map.hi(g->span_close()), big.size());
  EXPECT_EQ(map.lo(g->span_close()), big.size() - 1);
  EXPECT_EQ(map.hi(g->span_open()), 1u);
  EXPECT_EQ(map.source_text(g->stream()[0].span()), "x");
  const TokenStream& small = second.value();
  EXPECT_EQ(map.file_name(small[1].span()), "small.rs");
  EXPECT_EQ(map.source_text(small[1].span()), "f");
  EXPECT_EQ(map.source_text(small[3].group()->span()), "{}");
  EXPECT_EQ(map.start(small[3].group()->span_close()).column, 8u);
  EXPECT_EQ(map.file_name(Span()), "");
}

}  // namespace
}  // namespace tfwrap::syntax
