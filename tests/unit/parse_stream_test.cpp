// The parse stream and the string-literal argument: lookahead through
// invisible groups, end-of-input and punctuation errors with their spans, the
// leftover rule, forks; the messages of the grammar's expected alternatives.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "syntax/parse.h"
#include "syntax/parse_cursor.h"
#include "tests/unit/support.h"

namespace {

using namespace tfwrap::syntax;
using tfwrap::test::Source;

// "ok TEXT" or "MESSAGE @ line:col".
template <class T>
std::string outcome(const Source& s, const Result<T>& r, std::string ok_text) {
  if (r.ok()) return "ok " + ok_text;
  return r.error().message + " @ " + s.pos(r.error().start);
}

std::string lit_arg(const Source& s, const TokenStream& tokens, Span scope) {
  auto r = parse_string_literal_arg(tokens, scope);
  return outcome(s, r, r.ok() ? r->text().str() : "");
}

// Trees [from, to) of `ts` wrapped in one invisible group, as a declarative
// macro passes on a captured fragment.
TokenStream wrap_invisible(const TokenStream& ts, size_t from, size_t to) {
  TokenStream inner, out;
  for (size_t i = from; i < to; ++i) inner.push_back(ts[i]);
  for (size_t i = 0; i < from; ++i) out.push_back(ts[i]);
  out.push_back(Group(Delimiter::None, inner, Span::call_site()));
  for (size_t i = to; i < ts.size(); ++i) out.push_back(ts[i]);
  return out;
}

TEST(StringLiteralArg, AcceptsOnlyOrdinaryAndRawStrings) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {R"("avx2")", R"(ok "avx2")"},
      {R"("avx2,fma")", R"(ok "avx2,fma")"},
      {R"(r"avx2")", R"(ok r"avx2")"},
      {R"(r#"avx2"#)", R"(ok r#"avx2"#)"},
      {R"("avx2"suffix)", R"(ok "avx2"suffix)"},
      {R"(b"avx2")", "expected string literal @ 1:1"},
      {R"(c"avx2")", "expected string literal @ 1:1"},
      {"'a'", "expected string literal @ 1:1"},
      {"b'a'", "expected string literal @ 1:1"},
      {"2", "expected string literal @ 1:1"},
      {"-1", "expected string literal @ 1:1"},
      {"true", "expected string literal @ 1:1"},
      {"false", "expected string literal @ 1:1"},
      {"avx2", "expected string literal @ 1:1"},
      {R"(enable = "avx2")", "expected string literal @ 1:1"},
      {R"(  ("avx2"))", "expected string literal @ 1:3"},
      {R"([ "avx2" ])", "expected string literal @ 1:1"},
      {",", "expected string literal @ 1:1"},
      {"", "unexpected end of input, expected string literal @ call_site"},
      {R"("avx2",)", "unexpected token @ 1:7"},
      {R"("avx2" "fma")", "unexpected token @ 1:8"},
      {R"("avx2" (x))", "unexpected token @ 1:8"},
  };
  for (const Case& c : cases) {
    Source s(c.input);
    EXPECT_EQ(lit_arg(s, s.tokens, Span::call_site()), c.expected) << c.input;
  }
}

TEST(StringLiteralArg, LooksThroughInvisibleGroups) {
  Source s(R"("avx2" x)");
  // `$lit` passed on by a declarative macro, then a leftover after it.
  EXPECT_EQ(lit_arg(s, wrap_invisible(s.tokens, 0, 1), Span::call_site()),
            "unexpected token @ 1:8");
  Source one(R"("avx2")");
  EXPECT_EQ(lit_arg(one, wrap_invisible(one.tokens, 0, 1), Span::call_site()), R"(ok "avx2")");
  // An empty invisible group is no leftover.
  TokenStream with_empty = one.tokens;
  with_empty.push_back(Group(Delimiter::None, TokenStream(), Span::call_site()));
  EXPECT_EQ(lit_arg(one, with_empty, Span::call_site()), R"(ok "avx2")");
}

TEST(StringLiteralArg, EndOfInputInsideAGroupPointsAtItsCloseDelimiter) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"x(  )", "unexpected end of input, expected string literal @ 1:5"},
      {"x[42]", "expected string literal @ 1:3"},
      {R"(x{"a" "b"})", "unexpected token @ 1:7"},
  };
  for (const Case& c : cases) {
    Source s(c.input);
    const Group& g = *s.tokens[1].group();
    EXPECT_EQ(lit_arg(s, g.stream(), g.span_close()), c.expected) << c.input;
  }
}

TEST(ParseStream, PunctuationErrorsCarryNoEndOfInputPrefix) {
  Source s(R"(("avx2") ("avx2" x))");
  const Group& first = *s.tokens[0].group();
  ParseStream a(first.stream(), first.span_close());
  ASSERT_TRUE(a.expect_lit_str().ok());
  auto comma = a.expect_punct(',');
  ASSERT_FALSE(comma.ok());
  EXPECT_EQ(comma.error().message, "expected `,`");
  EXPECT_EQ(s.pos(comma.error().start), "1:8");

  const Group& second = *s.tokens[1].group();
  ParseStream b(second.stream(), second.span_close());
  ASSERT_TRUE(b.expect_lit_str().ok());
  auto at_x = b.expect_punct(',');
  ASSERT_FALSE(at_x.ok());
  EXPECT_EQ(at_x.error().message + " @ " + s.pos(at_x.error().start), "expected `,` @ 1:18");
}

TEST(ParseStream, ErrorsAtTokensAndAtTheEnd) {
  Source s("conditional [x] ");
  ParseStream in(s.tokens, Span::call_site());
  ASSERT_TRUE(in.peek_ident());
  EXPECT_EQ(in.eat_ident()->text(), "conditional");
  auto paren = in.expect_group(Delimiter::Parenthesis);
  ASSERT_FALSE(paren.ok());
  EXPECT_EQ(paren.error().message + " @ " + s.pos(paren.error().start),
            "expected parentheses @ 1:13");
  auto leftover = in.finish();
  ASSERT_FALSE(leftover.ok());
  EXPECT_EQ(leftover.error().message, "unexpected token");
  // A delimited group as a leftover is reported at its whole span.
  EXPECT_EQ(leftover.error().start, s.tokens[1].group()->span());
  in.rest();
  EXPECT_TRUE(in.is_empty());
  auto end = in.expect_group(Delimiter::Parenthesis);
  ASSERT_FALSE(end.ok());
  EXPECT_EQ(end.error().message, "unexpected end of input, expected parentheses");
  EXPECT_TRUE(end.error().start.is_call_site());
  EXPECT_EQ(in.error("expected `,`").message, "unexpected end of input, expected `,`");
}

TEST(ParseStream, ParenthesizedContentsEndAtTheCloseParenthesis) {
  Source s(R"(conditional("avx2", any(unix, x), y))");
  ParseStream in(s.tokens, Span::call_site());
  ASSERT_TRUE(in.eat_ident());
  auto contents = in.expect_group(Delimiter::Parenthesis);
  ASSERT_TRUE(contents.ok());
  EXPECT_TRUE(in.finish().ok());
  ParseStream& inner = *contents;
  EXPECT_EQ(inner.scope(), s.tokens[1].group()->span_close());
  ASSERT_TRUE(inner.expect_lit_str().ok());
  ASSERT_TRUE(inner.expect_punct(',').ok());
  EXPECT_EQ(inner.rest().to_string(), "any (unix , x) , y");
  EXPECT_TRUE(inner.is_empty());
  auto lit = inner.expect_lit_str();
  ASSERT_FALSE(lit.ok());
  EXPECT_EQ(lit.error().message + " @ " + s.pos(lit.error().start),
            "unexpected end of input, expected string literal @ 1:36");
}

// A grammar parser over a snippet's tokens.
struct ParserOver {
  explicit ParserOver(const TokenStream& ts)
      : buf(ts),
        p({&buf, 0, static_cast<uint32_t>(buf.entries.size() - 1), Span::call_site()}, arena) {}
  std::string rest() const {
    detail::Cursor end = p.c;
    end.pos = end.scope;
    return detail::collect(p.c, end).to_string();
  }
  detail::Buffer buf;
  Arena arena;
  detail::Parser p;
};

// One message per delimiter, for the parse stream and the grammar alike; a
// group of another delimiter is no match.
TEST(ParseStream, MissingGroupMessageByDelimiter) {
  struct Case {
    const char* input;
    Delimiter d;
    const char* expected;
  } cases[] = {
      {"[x]", Delimiter::Parenthesis, "expected parentheses @ 1:1"},
      {"(x)", Delimiter::Brace, "expected `{` @ 1:1"},
      {"{x}", Delimiter::Bracket, "expected `[` @ 1:1"},
      {"", Delimiter::Bracket, "unexpected end of input, expected `[` @ call_site"},
      {"", Delimiter::Brace, "unexpected end of input, expected `{` @ call_site"},
      {"{x} y", Delimiter::Brace, "ok y"},
  };
  for (const Case& c : cases) {
    Source s(c.input);
    ParseStream in(s.tokens, Span::call_site());
    auto g = in.expect_group(c.d);
    EXPECT_EQ(
        g.ok() ? "ok " + in.rest().to_string() : g.error().message + " @ " + s.pos(g.error().start),
        c.expected)
        << c.input;

    ParserOver g2(s.tokens);
    auto pg = g2.p.expect_group(c.d);
    EXPECT_EQ(pg.ok() ? "ok " + g2.rest() : pg.error().message + " @ " + s.pos(pg.error().start),
              c.expected)
        << c.input;
  }
}

// The body parses inside the group with the group's end as its end; the
// cursor ends after the group, and the body's errors stand.
TEST(Parser, InGroupLeavesTheCursorAfterTheGroup) {
  struct Case {
    const char* input;
    const char* expected;
  } cases[] = {
      {"(a, b) c", "ok 2 c"},
      {"(a b) c", "expected `,` @ 1:4"},
      {"(a,) c", "ok 1 c"},
      {"(a, 1)", "expected identifier @ 1:5"},
      {"[a] c", "expected parentheses @ 1:1"},
  };
  for (const Case& c : cases) {
    Source s(c.input);
    ParserOver g(s.tokens);
    detail::Parser& p = g.p;
    int seen = 0;
    auto r = p.in_group(Delimiter::Parenthesis, [&](const Group& grp) {
      EXPECT_EQ(grp.delimiter(), Delimiter::Parenthesis);
      return p.comma_separated([&]() -> Result<void> {
        ++seen;
        TFWRAP_TRY_VOID(p.expect_ident());
        return {};
      });
    });
    EXPECT_EQ(r.ok() ? "ok " + std::to_string(seen) + " " + g.rest()
                     : r.error().message + " @ " + s.pos(r.error().start),
              c.expected)
        << c.input;
  }
}

// The queries only look; next() steps into an invisible group and over a
// delimited one whole, next_tree() over either whole, and both stay put at
// the end.
TEST(Cursor, NextStepsAsTheQueriesLook) {
  Source s("a b ( c ) d");
  TokenStream ts = wrap_invisible(s.tokens, 1, 3);  // a ⟦b (c)⟧ d
  ParserOver g(ts);
  detail::Cursor c = g.p.c;
  ASSERT_TRUE(c.ident());
  EXPECT_EQ(c.ident()->text(), "a");
  EXPECT_EQ(c.ident()->text(), "a");  // looking never moves
  c = c.next();
  EXPECT_TRUE(c.none_group());
  EXPECT_EQ(c.next_tree().ident()->text(), "d");  // the invisible group whole
  c = c.next();                                   // over `b`, inside it
  ASSERT_TRUE(c.group(Delimiter::Parenthesis));
  c = c.next();  // `(c)` whole, then out of the invisible group
  ASSERT_TRUE(c.ident());
  EXPECT_EQ(c.ident()->text(), "d");
  c = c.next();
  EXPECT_TRUE(c.eof());
  EXPECT_EQ(c.next().pos, c.pos);
  EXPECT_EQ(c.next_tree().pos, c.pos);
}

TEST(ParseStream, InvisibleGroupsAreLookedThroughByLeafQueriesOnly) {
  Source s("a b ( c )");
  TokenStream ts = wrap_invisible(s.tokens, 1, 3);  // a ⟦b (c)⟧
  ParseStream in(ts, Span::call_site());
  ASSERT_TRUE(in.eat_ident());
  ASSERT_TRUE(in.peek_ident());
  EXPECT_EQ(in.peek_ident()->text(), "b");
  EXPECT_EQ(s.pos(in.error("x").start), "1:3");

  ParseStream fork = in.fork();  // speculation: the fork moves, the original does not
  EXPECT_EQ(fork.eat_ident()->text(), "b");
  EXPECT_TRUE(fork.peek_group(Delimiter::Parenthesis));
  EXPECT_TRUE(fork.expect_group(Delimiter::Parenthesis).ok());
  EXPECT_TRUE(fork.is_empty());
  EXPECT_FALSE(in.is_empty());

  TokenStream whole = in.rest();  // taken whole, invisible delimiters included
  ASSERT_EQ(whole.size(), 1u);
  ASSERT_TRUE(whole[0].group());
  EXPECT_EQ(whole[0].group()->delimiter(), Delimiter::None);
  EXPECT_TRUE(in.is_empty());
  EXPECT_TRUE(in.finish().ok());
}

// A copy would fork silently; a fork is asked for by name.
static_assert(!std::is_copy_constructible_v<ParseStream>);
static_assert(!std::is_copy_assignable_v<ParseStream>);

TEST(ParseStream, EatMissesWithoutMovingAndForksAreAdoptedOnlyOnRequest) {
  Source s("a , b");
  ParseStream in(s.tokens, Span::call_site());
  ASSERT_TRUE(in.eat_ident());
  EXPECT_EQ(in.eat_ident(), nullptr);  // at `,`: a miss, and the stream stays there
  EXPECT_EQ(s.pos(in.error("x").start), "1:3");
  {
    ParseStream fork = in.fork();
    ASSERT_TRUE(fork.expect_punct(',').ok());
    EXPECT_EQ(fork.peek_ident()->text(), "b");
    EXPECT_EQ(s.pos(in.error("x").start), "1:3");  // the original has not moved
    in.advance_to(fork);
  }  // the fork is gone; the position it gave stays
  const Ident* b = in.eat_ident();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->text(), "b");
  EXPECT_TRUE(in.is_empty());
  EXPECT_EQ(in.eat_ident(), nullptr);
}

TEST(Expected, MessageByNumberOfAlternatives) {
  struct Case {
    const char* input;
    int tried;  // of `;`, `fn`, `{`, item, in this order
    const char* expected;
  } cases[] = {
      {"x", 1, "expected `;` @ 1:1"},
      {"x", 2, "expected `;` or `fn` @ 1:1"},
      {"x", 3, "expected one of: `;`, `fn`, `{` @ 1:1"},
      {"x", 4, "expected one of: `;`, `fn`, `{`, item @ 1:1"},
      {"", 2, "unexpected end of input, expected `;` or `fn` @ call_site"},
  };
  for (const Case& c : cases) {
    Source s(c.input);
    detail::Buffer buf(s.tokens);
    Arena arena;
    detail::Parser p({&buf, 0, static_cast<uint32_t>(buf.entries.size() - 1), Span::call_site()},
                     arena);
    detail::Expected alternatives(p);
    bool found = alternatives.punct(';');
    if (c.tried > 1) found |= alternatives.kw(Kw::Fn);
    if (c.tried > 2) found |= alternatives.group(Delimiter::Brace);
    if (c.tried > 3) found |= alternatives.peek(false, "item");
    EXPECT_FALSE(found) << c.expected;
    Error e = alternatives.error();
    EXPECT_EQ(e.message + " @ " + s.pos(e.start), c.expected);
  }
  // A peek that finds its alternative says so.
  Source s("fn {}");
  detail::Buffer buf(s.tokens);
  Arena arena;
  detail::Parser p({&buf, 0, static_cast<uint32_t>(buf.entries.size() - 1), Span::call_site()},
                   arena);
  detail::Expected alternatives(p);
  EXPECT_FALSE(alternatives.punct(';'));
  EXPECT_TRUE(alternatives.kw(Kw::Fn));
}

}  // namespace
