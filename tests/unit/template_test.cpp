// The template reader: fixed Rust reads as the lexer reads the same text
// (tokens, spacing, groups), at one span; holes keep what fills them; a
// broken template or a hole without an argument emits nothing in a release
// build and stops a debug one.
#include "syntax/template.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "syntax/quote.h"
#include "tests/unit/support.h"

namespace {

using namespace tfwrap::syntax;
using tfwrap::test::Source;

constexpr Span kAt{7};

// Every span of every tree (a group's three), in order, as handles.
void spans_of(const TokenStream& ts, std::vector<uint32_t>& out) {
  for (const TokenTree& t : ts) {
    if (const Group* g = t.group()) {
      out.insert(out.end(),
                 {g->span().handle(), g->span_open().handle(), g->span_close().handle()});
      spans_of(g->stream(), out);
    } else {
      out.push_back(t.span().handle());
    }
  }
}

std::vector<uint32_t> spans_of(const TokenStream& ts) {
  std::vector<uint32_t> out;
  spans_of(ts, out);
  return out;
}

TokenStream emitted(const Template& t, std::initializer_list<Hole> holes = {}, Span at = kAt) {
  TokenStream out;
  Quote(out, at).code(t, holes);
  return out;
}

// Each joint `Punct` as `c~` and each alone one as `c_`, so that spacing
// shows, with the trees' text between.
std::string spacing(const TokenStream& ts) {
  std::string out;
  for (const TokenTree& t : ts) {
    if (const Punct* p = t.punct()) {
      out += p->ch();
      out += p->spacing() == Spacing::Joint ? '~' : '_';
    } else if (const Group* g = t.group()) {
      out += "(" + spacing(g->stream()) + ")";
    } else {
      TokenStream one;
      one.push_back(t);
      out += one.to_string() + " ";
    }
  }
  return out;
}

TEST(Template, ReadsAsTheLexer) {
  // The shapes the emitters write: paths, arrows, lifetimes after `&` and
  // `<`, a lone `<` before `&`, `$` repetitions, attributes, strings with
  // escapes, tuple fields, casts, turbofish with a lone `<`, line breaks.
  const char* cases[] = {
      "pub fn f() -> u32 { 0 }",
      "::core::option::Option< &'static Table>",
      "fn fmt(&self, f: &mut ::core::fmt::Formatter<'_>) -> ::core::fmt::Result",
      "macro_rules! m { ($($f:tt), *) => { true $(&& (cfg!(target_feature = $f) || x!($f)))* }; }",
      "#[inline(never)] #![allow(dead_code)] #[doc = \"\"]",
      "f.debug_struct(\"Table\").field(\"a\\\"b\\\\\", &self.x).finish_non_exhaustive()",
      "all[1].1 = ::core::option::Option::Some(&super::k::TABLE);",
      "::core::mem::transmute:: < *mut (), F>(chosen)",
      "x as *const T as *mut T; & *p; 'a: 'b",
      "let mut all: [(&'static str, u8); 2] =\n\t[(\"k_sse2\", 10u8), (\"b\", 0x1f)];",
      "a += b; c <<= 2; d ..= e; f?; g @ h; i ~ j % k ^ l",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const Template t(text);
    ASSERT_EQ(t.error(), nullptr) << "at " << t.error_offset();
    const TokenStream out = emitted(t);
    Source lexed(text);
    EXPECT_TRUE(same_tokens(out, lexed.tokens)) << out.to_string();
    EXPECT_EQ(spacing(out), spacing(lexed.tokens));
    EXPECT_EQ(out.to_string(), lexed.tokens.to_string());
    const std::vector<uint32_t> spans = spans_of(out);
    EXPECT_EQ(spans, std::vector<uint32_t>(spans.size(), kAt.handle()));
  }
}

TEST(Template, HolesKeepTheirTokens) {
  Source s("copy name <T> a, b x");
  const TokenStream& in = s.tokens;
  const Ident copy = *in[0].ident();
  TokenStream turbofish;
  turbofish.append(in.begin() + 2, in.begin() + 5);
  const Tokens args(in.begin() + 5, in.begin() + 8);
  const Literal lit("\"m\"", Span(3));
  static const Template t(
      "return super::#copy::#name #turbofish(#args); #tree #lit &#copy; ::#name; #copy");
  const TokenStream out = emitted(t, {{"copy", copy},
                                      {"name", in[1]},
                                      {"turbofish", turbofish},
                                      {"args", args},
                                      {"tree", in[8]},
                                      {"lit", lit}});
  EXPECT_EQ(out.to_string(),
            "return super :: copy :: name < T > (a , b) ; x \"m\" & copy ; :: name ; copy");
  // Fixed tokens at the template's span, the holes' at their own; a punct
  // before a hole is alone (`&`, the second `:` of `::`).
  EXPECT_EQ(spacing(out),
            "return super :~:_copy :~:_name <_T >_(a ,_b );_x \"m\" &_copy ;_:~:_name ;_copy ");
  auto pos = [&](size_t i) { return s.pos(out[i].span()); };
  EXPECT_EQ(out[0].span(), kAt);
  EXPECT_EQ(pos(4), "1:1");        // copy
  EXPECT_EQ(pos(7), "1:6");        // name
  EXPECT_EQ(pos(8), "1:11");       // <
  EXPECT_EQ(out[11].span(), kAt);  // the group of the arguments
  EXPECT_EQ(s.pos(out[11].group()->stream()[0].span()), "1:15");
  EXPECT_EQ(pos(13), "1:20");  // x
  EXPECT_EQ(out[14].span(), Span(3));
}

TEST(Template, AStreamThatFillsAGroupIsShared) {
  // A body handed on whole stays one storage (a deferred body stays unread).
  Source s("{ let x = 1; }");
  const TokenStream body = s.tokens[0].group()->stream();
  static const Template t("fn f() { #body }");
  const TokenStream out = emitted(t, {{"body", body}});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_TRUE(out[3].group()->stream().same_storage(body));
}

TEST(Template, ASpanHoleSpansThePathAfterIt) {
  // `#std` gives its span to `::core::mem::swap`, not to the arguments; a
  // path that a hole interrupts ends there, and so does one before a `::`
  // that no identifier follows or at an identifier that no `::` joins on.
  const Span mixed = Span::mixed_site(Span(9));
  const Ident b("b", Span(4));
  static const Template t(
      "#std ::core::mem::swap(a, #b); #at ::x::#b y #at ::z:: <T>: U #at fmt::Debug for T");
  const TokenStream out = emitted(t, {{"std", mixed}, {"b", b}, {"at", Span(5)}});
  EXPECT_EQ(out.to_string(),
            ":: core :: mem :: swap (a , b) ; :: x :: b y :: z :: < T >: U fmt :: Debug for T");
  std::vector<uint32_t> expected(9, mixed.handle());
  expected.insert(expected.end(), {7, 7, 7, 7, 7, 4, 7});  // (…), a, `,`, b, `;`
  expected.insert(expected.end(), {5, 5, 5, 5, 5, 4, 7});  // ::x:: b y
  // ::z, then a turbofish's `::`, which no identifier follows, and a `:`.
  expected.insert(expected.end(), {5, 5, 5, 7, 7, 7, 7, 7, 7, 7});
  // A path may start with an identifier, and ends at one that no `::` joins.
  expected.insert(expected.end(), {5, 5, 5, 5, 7, 7});
  EXPECT_EQ(spans_of(out), expected);
}

TEST(Template, AFillQuotesInPlaceAtTheTemplatesSpan) {
  static const Template t("if #cond { #then } else { #then }");
  int calls = 0;
  const TokenStream out = emitted(
      t, {{"cond", [](Quote& q) { q.ident("x").op("==").ident("y"); }},
          {"then", [&](Quote& q) { q.literal(Literal(std::to_string(++calls), Span(2))); }}});
  EXPECT_EQ(out.to_string(), "if x == y { 1 } else { 2 }");
  EXPECT_EQ(spans_of(out), (std::vector<uint32_t>{7, 7, 7, 7, 7, 7, 7, 7, 2, 7, 7, 7, 7, 2}));
}

TEST(Template, BrokenTemplatesSayWhere) {
  struct Case {
    const char* text;
    const char* error;
    size_t offset;
  };
  const Case cases[] = {
      {"fn f( { }", "unclosed delimiter", 4},
      {"a [ b ) ]", "unmatched closing delimiter", 6},
      {"x }", "unmatched closing delimiter", 2},
      {"f(\"abc)", "unterminated string literal", 2},
      {"f(\"abc\\\")", "unterminated string literal", 2},
      {"'a'", "a `'` that starts no lifetime", 0},
      {"& ' x", "a `'` that starts no lifetime", 2},
      {"a `b`", "a character that no token starts with", 2},
      {"a \\ b", "a character that no token starts with", 2},
      {"caf\xc3\xa9", "a character that no token starts with", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Template t(c.text);
    ASSERT_NE(t.error(), nullptr);
    EXPECT_STREQ(t.error(), c.error);
    EXPECT_EQ(t.error_offset(), c.offset);
  }
  const std::string deep = std::string(32, '(') + std::string(32, ')');
  EXPECT_EQ(Template(deep).error(), nullptr);
  const std::string deeper = "(" + deep + ")";
  EXPECT_STREQ(Template(deeper).error(), "groups nested too deep");
  EXPECT_EQ(Template(deeper).error_offset(), 32u);
  // One slot per distinct name: 32 names, each as often as wanted.
  std::string holes;
  for (int i = 0; i < 32; ++i) holes += "#h" + std::to_string(i) + " #h" + std::to_string(i) + " ";
  EXPECT_EQ(Template(holes).error(), nullptr);
  const std::string more = holes + "#h32";
  EXPECT_STREQ(Template(more).error(), "more holes than an emission can fill");
  EXPECT_EQ(Template(more).error_offset(), holes.size());
}

// A programming error stops a debug build where it is emitted; a release
// build emits a compile error in place of a broken template or of a hole
// without argument, and ignores an argument for no hole.
TEST(TemplateDeathTest, MistakesStopDebugBuildsAndFailTheCrateInRelease) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const Template broken("fn f( {");
  TokenStream out;
  EXPECT_DEBUG_DEATH(Quote(out, kAt).code(broken), "does not read");
#ifdef NDEBUG
  EXPECT_EQ(out.to_string(),
            ":: core :: compile_error ! (\"tfwrap: a template does not read: unclosed delimiter "
            "at byte 6 of `fn f( {`\")");
  EXPECT_EQ(spans_of(out), std::vector<uint32_t>(11, kAt.handle()));
  out = TokenStream();
#endif

  const Template hole("a #missing b");
  const Ident x("x", Span(1));
  auto unfilled = [&] { Quote(out).code(hole); };
  EXPECT_DEBUG_DEATH(unfilled(), "no argument fills");
#ifdef NDEBUG
  EXPECT_EQ(out.to_string(),
            "a :: core :: compile_error ! (\"tfwrap: no argument fills the hole `#missing`\") b");
#endif
  const Template plain("a b");
  auto extra = [&] {
    TokenStream o;
    Quote(o).code(plain, {{"x", x}});
  };
  EXPECT_DEBUG_DEATH(extra(), "does not have");
#ifdef NDEBUG
  TokenStream o;
  Quote(o).code(plain, {{"x", x}});
  EXPECT_EQ(o.to_string(), "a b");
#endif
}

}  // namespace

namespace {

// Each Quote helper against the tokens it stands for, written out: spacing
// (`::` joint then alone, a lifetime's `'` joint) and every span included.
TEST(Quote, HelpersWriteTheTokensTheyStandFor) {
  const Span at(7), name_at(9);
  auto one = [](TokenStream inner, Span s) {
    TokenStream g;
    g.push_back(Group(Delimiter::Parenthesis, std::move(inner), s));
    return g;
  };
  auto pound_bracket = [](TokenStream inner, Span s, bool inner_attr) {
    TokenStream out;
    out.push_back(Punct('#', Spacing::Alone, s));
    if (inner_attr) out.push_back(Punct('!', Spacing::Alone, s));
    out.push_back(Group(Delimiter::Bracket, std::move(inner), s));
    return out;
  };
  auto idents = [](std::initializer_list<const char*> names, Span s) {
    TokenStream out;
    for (const char* n : names) out.push_back(Ident(n, s));
    return out;
  };
  const Literal feature("\"avx2\"", name_at);
  struct Case {
    const char* name;
    TokenStream quoted, written;
  };
  auto quote = [&](auto fill) {
    TokenStream out;
    Quote q(out, at);
    fill(q);
    return out;
  };
  auto cat = [](TokenStream a, const TokenStream& b) {
    a.append(b);
    return a;
  };
  TokenStream enable = idents({"enable"}, at);
  enable.push_back(Punct('=', Spacing::Alone, at));
  enable.push_back(feature);
  TokenStream core;
  for (const char* seg : {"core", "marker", "PhantomData"}) {
    core.push_back(Punct(':', Spacing::Joint, at));
    core.push_back(Punct(':', Spacing::Alone, at));
    core.push_back(Ident(seg, at));
  }
  TokenStream life;
  life.push_back(Punct('\'', Spacing::Joint, name_at));
  life.push_back(Ident("a", name_at));
  const Case cases[] = {
      {"attr(name)", quote([](Quote& q) { q.attr("inline"); }),
       pound_bracket(idents({"inline"}, at), at, false)},
      {"attr(name, args)",
       quote([](Quote& q) { q.attr("inline", [](Quote& p) { p.ident("always"); }); }),
       pound_bracket(cat(idents({"inline"}, at), one(idents({"always"}, at), at)), at, false)},
      {"inner_attr", quote([](Quote& q) { q.inner_attr("allow", [](Quote& p) { p.ident("x"); }); }),
       pound_bracket(cat(idents({"allow"}, at), one(idents({"x"}, at), at)), at, true)},
      {"assign", quote([&](Quote& q) {
         q.attr("target_feature", [&](Quote& p) { p.assign("enable", feature); });
       }),
       pound_bracket(cat(idents({"target_feature"}, at), one(enable, at)), at, false)},
      {"core_path", quote([](Quote& q) {
         q.core_path({"marker", "PhantomData"});
       }),
       core},
      {"lifetime", quote([&](Quote& q) { q.lifetime("a", name_at); }), life},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(same_tokens(c.quoted, c.written))
        << c.name << ": " << c.quoted.to_string() << " against " << c.written.to_string();
    EXPECT_FALSE(first_difference(c.quoted, c.written).has_value()) << c.name;
  }
}

}  // namespace
