// Lexer and source map: the tokens, spacing, literal text and spans that the
// lexer gives for source text, and its errors with their positions.
#include "syntax/lexer.h"

#include <string>
#include <vector>

#include "support.h"
#include "syntax/source_map.h"

namespace tfwrap::syntax {
namespace {

// Tokens in a compact form: `id(x)`, `lit(1u8)`, a punct as its character
// (followed by `j` when joint), groups as their delimiters around their tokens.
void show(const TokenStream& ts, std::string& out) {
  for (const TokenTree& tt : ts) {
    if (!out.empty() && out.back() != '(' && out.back() != '[' && out.back() != '{') out += ' ';
    if (auto* g = tt.group()) {
      const char* d = g->delimiter() == Delimiter::Parenthesis ? "()"
                      : g->delimiter() == Delimiter::Bracket   ? "[]"
                                                               : "{}";
      out += d[0];
      show(g->stream(), out);
      out += d[1];
    } else if (auto* i = tt.ident()) {
      out += "id(" + i->text() + ")";
    } else if (auto* p = tt.punct()) {
      out += p->ch();
      if (p->spacing() == Spacing::Joint) out += 'j';
    } else {
      out += "lit(" + tt.literal()->text() + ")";
    }
  }
}

std::string lexed(std::string_view src, LexOptions options = {}) {
  SourceMap map;
  auto r = lex(src, map, "t.rs", options);
  if (!r.ok()) {
    auto lc = map.start(r.error().start);
    return "error at " + std::to_string(lc.line) + ":" + std::to_string(lc.column + 1) + ": " +
           r.error().message;
  }
  std::string out;
  show(r.value(), out);
  return out;
}

struct Case {
  const char* source;
  const char* tokens;
};

TEST(Lexer, TokensAndSpacing) {
  const Case cases[] = {
      // Identifiers, raw identifiers, `_`, non-ASCII identifiers.
      {"fn r#match _ _x self ünï Δ 变量",
       "id(fn) id(r#match) id(_) id(_x) id(self) id(ünï) id(Δ) id(变量)"},
      // Letters new in Unicode 15 (Kawi), 16 (Todhri) and 17 (Tolong Siki), and a
      // Kawi sign that may only continue one: rustc follows Unicode 17.
      {"\U00011F04 \U000105C0\U00011DB0 x\U00011F00",
       "id(\U00011F04) id(\U000105C0\U00011DB0) id(x\U00011F00)"},
      // Lifetimes are a joint `'` and an identifier; the punct before one is alone.
      {"'a 'static 'r#a '_", "'j id(a) 'j id(static) 'j id(r#a) 'j id(_)"},
      {"&'a <'b>", "& 'j id(a) < 'j id(b) >"},
      // Joint exactly when another punctuation character follows directly.
      {"a::<b>>=c", "id(a) :j :j < id(b) >j >j = id(c)"},
      {"(x+) -> => ..= ...", "(id(x) +) -j > =j > .j .j = .j .j ."},
      {"+/**/+ -// c\n-", "+ + - -"},
      {"#![a] $crate ?~@", "#j ! [id(a)] $ id(crate) ?j ~j @"},
      {"x;;y", "id(x) ;j ; id(y)"},
      // Groups.
      {"(a [b] {c}) ((()))", "(id(a) [id(b)] {id(c)}) ((()))"},
      // Numbers, and where a `.` is not part of one.
      {"1e10 1.0f32 0x1F_u8 1. 0b1010 0o17 1_000i64 2.5E-3 1f64 1e+5 0xdead_BEEF",
       "lit(1e10) lit(1.0f32) lit(0x1F_u8) lit(1.) lit(0b1010) lit(0o17) lit(1_000i64) lit(2.5E-3) "
       "lit(1f64) lit(1e+5) lit(0xdead_BEEF)"},
      {"1..2 1.foo() 1.e3 x.0.1 1.0.max",
       "lit(1) .j . lit(2) lit(1) . id(foo) () lit(1) . id(e3) "
       "id(x) . lit(0.1) lit(1.0) . id(max)"},
      // Chars, bytes, strings of every kind, with suffixes.
      {R"('a' '\'' '\\' '\u{1F600}' 'é' b'x' b'\'')",
       R"(lit('a') lit('\'') lit('\\') lit('\u{1F600}') lit('é') lit(b'x') lit(b'\''))"},
      {R"("a\"b" "\\" r"x\" r#"a"b"# r##"#"##)",
       R"(lit("a\"b") lit("\\") lit(r"x\") lit(r#"a"b"#) lit(r##"#"##))"},
      {R"(b"x" br"y" br#"z"# c"c" cr"d" cr#"e"#)",
       R"(lit(b"x") lit(br"y") lit(br#"z"#) lit(c"c") lit(cr"d") lit(cr#"e"#))"},
      {R"("s"sfx 'c'sfx 1sfx r"r"sfx)", R"(lit("s"sfx) lit('c'sfx) lit(1sfx) lit(r"r"sfx))"},
      {"\"multi\nline\"", "lit(\"multi\nline\")"},
      // A literal's text is what rustc sees: CRLF line ends read as LF.
      {"\"a\r\nb\"", "lit(\"a\nb\")"},
      // Ordinary comments, nested block comments.
      {"a /* x /* y */ z */ b // c\nd //// e\nf /***/ g /**/ h",
       "id(a) id(b) id(d) id(f) id(g) id(h)"},
      // Doc comments become `#[doc = "…"]` (inner: `#![…]`), text escaped as rustc does.
      {"/// d\nx", R"(# [id(doc) = lit(" d")] id(x))"},
      {"//! d", R"(# ! [id(doc) = lit(" d")])"},
      {"/** d */ /*! e */", R"(# [id(doc) = lit(" d ")] # ! [id(doc) = lit(" e ")])"},
      {"/** a /* b */ c */", R"(# [id(doc) = lit(" a /* b */ c ")])"},
      {"///\t\"q\" \\ 'x'", R"(# [id(doc) = lit("\t\"q\" \\ \'x\'")])"},
      {"/// e\xCC\x81 \xC2\xA0 \xC3\xA9\r\n", R"(# [id(doc) = lit(" e\u{301} \u{a0} é")])"},
      // std's escapes are Unicode 17's: a Kannada vowel sign extends graphemes since 16,
      // a Kawi letter is printable since 15.
      {"/// \u0CC0 \U00011F04", "# [id(doc) = lit(\" \\u{cc0} \U00011F04\")]"},
      {"/**\n * x\n */", R"(# [id(doc) = lit("\n * x\n ")])"},
      // A shebang line and a BOM are skipped; `#![` starts an inner attribute.
      {"#!/usr/bin/env x\nfn", "id(fn)"},
      {"#! /* c */ [a]", "#j ! [id(a)]"},
      {"#! //// c\n[a]", "#j ! [id(a)]"},
      {"#! /// c\n[a]", "[id(a)]"},
      {"\xEF\xBB\xBF"
       "fn",
       "id(fn)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lexed(c.source), c.tokens) << "source: " << c.source;
}

// Where editions lex differently, each row as rustc lexes it with `--edition`.
TEST(Lexer, Editions) {
  struct EditionCase {
    Edition edition;
    const char* source;
    const char* tokens;
  };
  using enum Edition;
  const EditionCase cases[] = {
      // Reserved prefixes are ordinary tokens before 2021: `quote!` input
      // in a 2018 crate writes `#kind#value`.
      {E2018, "#kind#value", "# id(kind) # id(value)"},
      {E2015, "k#x f'c' foo\"s\" x##y",
       R"(id(k) # id(x) id(f) lit('c') id(foo) lit("s") id(x) #j # id(y))"},
      {E2021, "#kind#value", "error at 1:2: prefix `kind` is unknown"},
      // C strings since 2021; raw and byte strings in every edition.
      {E2018, R"(c"c" cr"d" cr#"e"#)", R"(id(c) lit("c") id(cr) lit("d") id(cr) # lit("e") #)"},
      {E2021, R"(c"c" cr"d" cr#"e"#)", R"(lit(c"c") lit(cr"d") lit(cr#"e"#))"},
      {E2015, R"(r"a" r#"b"# br##"c"## b"d")", R"(lit(r"a") lit(r#"b"#) lit(br##"c"##) lit(b"d"))"},
      // Raw lifetimes since 2021; before, `'r#a` is `'r` and `#` and `a`.
      {E2018, "'r#a 'a#b", "'j id(r) # id(a) 'j id(a) # id(b)"},
      {E2021, "'r#a", "'j id(r#a)"},
      {E2021, "'a#b", "error at 1:1: prefix `'a` is unknown"},
      // Keywords of later editions are identifiers, like any keyword;
      // raw identifiers exist in every edition.
      {E2015, "async dyn try await r#async r#try",
       "id(async) id(dyn) id(try) id(await) id(r#async) id(r#try)"},
      // 2024 reserves guarded strings and runs of `#`.
      {E2021, R"(#"x"# ## #)", R"(# lit("x") # #j # #)"},
      {E2024, R"(a #"x"#)", "error at 1:3: invalid string literal"},
      {E2024, R"(##"x"##)", "error at 1:1: invalid string literal"},
      {E2024, "#[a]###", "error at 1:5: reserved multi-hash token is forbidden"},
      {E2024, R"(#![a] # # r##"b"## #'c' #r"d")",
       R"(#j ! [id(a)] # # lit(r##"b"##) # lit('c') # lit(r"d"))"},
  };
  for (const EditionCase& c : cases)
    EXPECT_EQ(lexed(c.source, {c.edition}), c.tokens)
        << "edition " << static_cast<int>(c.edition) << ", source: " << c.source;
}

// Positions of every token: `text@line:col` (1-based column), groups as
// `(open@pos close@pos`.
void positions(const test::Source& s, const TokenStream& ts, std::string& out) {
  for (const TokenTree& tt : ts) {
    if (!out.empty() && out.back() != '{') out += ' ';
    if (auto* g = tt.group()) {
      out += "group@" + s.pos(g->span()) + " open@" + s.pos(g->span_open()) + " close@" +
             s.pos(g->span_close()) + " {";
      positions(s, g->stream(), out);
      out += "}";
    } else {
      std::string text = std::string(s.map.source_text(tt.span()));
      out += text + "@" + s.pos(tt.span()) + "-" + std::to_string(s.map.end(tt.span()).column + 1);
    }
  }
}

TEST(Lexer, Spans) {
  const Case cases[] = {
      {"fn f() {}",
       "fn@1:1-3 f@1:4-5 group@1:5 open@1:5 close@1:6 {} group@1:8 open@1:8 close@1:9 {}"},
      // Columns count characters, not bytes.
      {"éü x\n  \"😀\" y", "éü@1:1-3 x@1:4-5 \"😀\"@2:3-6 y@2:7-8"},
      // Both halves of a lifetime span the whole lifetime.
      {"'ab", "'ab@1:1-4 'ab@1:1-4"},
      // Every token of a doc comment spans the comment (a CRLF's CR excluded).
      {"  /// d\r\nx",
       "/// d@1:3-8 group@1:3 open@1:3 close@1:3 {/// d@1:3-8 /// d@1:3-8 /// d@1:3-8} x@2:1-2"},
      {"a\n(\n  b\n)", "a@1:1-2 group@2:1 open@2:1 close@4:1 {b@3:3-4}"},
  };
  for (const Case& c : cases) {
    test::Source s(c.source);
    std::string out;
    positions(s, s.tokens, out);
    EXPECT_EQ(out, c.tokens) << "source: " << c.source;
  }
}

struct ErrorCase {
  const char* source;
  const char* message;
  const char* at;
};

TEST(Lexer, Errors) {
  const ErrorCase cases[] = {
      {"x \"abc", "unterminated double quote string", "1:3"},
      {"b\"abc", "unterminated double quote byte string", "1:1"},
      {"c\"abc", "unterminated C string", "1:1"},
      {"a\n  r#\"x\"", "unterminated raw string", "2:3"},
      {"r##x", "found invalid character; only `#` is allowed in raw string delimitation: x", "1:4"},
      {"x r#", "found invalid character; only `#` is allowed in raw string delimitation", "1:5"},
      {"'", "unterminated character literal", "1:1"},
      {"'\\n", "unterminated character literal", "1:1"},
      {"b'x", "unterminated byte constant", "1:1"},
      {"a /* /* */", "unterminated block comment", "1:3"},
      {"/** x", "unterminated block doc-comment", "1:1"},
      {"0x", "no valid digits found for number", "1:1"},
      {"1e+", "expected at least one digit in exponent", "1:1"},
      {"'1a", "lifetimes cannot start with a number", "1:1"},
      {"a k#x", "prefix `k` is unknown", "1:3"},
      {"foo\"s\"", "prefix `foo` is unknown", "1:1"},
      {"f'c'", "prefix `f` is unknown", "1:1"},
      {"'a#b", "prefix `'a` is unknown", "1:1"},
      {"r#crate", "`crate` cannot be a raw identifier", "1:1"},
      {"(]", "mismatched closing delimiter: `]`", "1:2"},
      {"{ ( }", "mismatched closing delimiter: `}`", "1:5"},
      {"a)", "unexpected closing delimiter: `)`", "1:2"},
      {"fn f() {\n  (\n", "this file contains an unclosed delimiter", "2:3"},
      {"a \\ b", "unknown start of token: \\", "1:3"},
      {"é €", "unknown start of token: \\u{20ac}", "1:3"},
      {"\U00011F00x", "unknown start of token: \\u{11f00}", "1:1"},
      {"\x01", "unknown start of token: \\u{1}", "1:1"},
      {"x \xff", "stream did not contain valid UTF-8", "1:3"},
  };
  for (const ErrorCase& c : cases) {
    SourceMap map;
    auto r = lex(c.source, map, "t.rs");
    if (r.ok()) {
      ADD_FAILURE() << "no error for: " << c.source;
      continue;
    }
    auto lc = map.start(r.error().start);
    EXPECT_EQ(r.error().message, c.message) << "source: " << c.source;
    EXPECT_EQ(std::to_string(lc.line) + ":" + std::to_string(lc.column + 1), c.at)
        << "source: " << c.source;
    EXPECT_EQ(map.file_name(r.error().start), "t.rs");
    EXPECT_LE(map.hi(r.error().end), std::string_view(c.source).size()) << "source: " << c.source;
  }
}

std::string nested(size_t depth) { return std::string(depth, '(') + "x" + std::string(depth, ')'); }

TEST(Lexer, DeepNesting) {
  {
    // Deep but allowed: lexes, and the stream is destroyed without trouble.
    SourceMap map;
    auto r = lex(nested(2000), map);
    ASSERT_TRUE(r.ok());
    const TokenStream* ts = &r.value();
    for (int i = 0; i < 2000; ++i) {
      ASSERT_EQ(ts->size(), 1u);
      ts = &(*ts)[0].group()->stream();
    }
    EXPECT_TRUE((*ts)[0].is_ident("x"));
  }
  SourceMap map;
  EXPECT_TRUE(lex(nested(kMaxNestingDepth), map).ok());
  for (size_t depth : {static_cast<size_t>(kMaxNestingDepth) + 1, size_t{100000}}) {
    auto r = lex(nested(depth), map);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "delimiters nested too deeply (more than " +
                                     std::to_string(kMaxNestingDepth) + " levels)");
    EXPECT_EQ(map.start(r.error().start).column, static_cast<uint32_t>(kMaxNestingDepth));
  }
}

TEST(SourceMap, PositionsAndText) {
  SourceMap map;
  uint32_t a = map.add_file("a.rs", "one\ntwö x\r\n\nlast");
  uint32_t b = map.add_file("b.rs", "zz");
  Span s = map.make_span(a, 9, 10);  // `x`
  Span t = map.make_span(b, 1, 2);
  EXPECT_EQ(map.file_name(s), "a.rs");
  EXPECT_EQ(map.file_name(t), "b.rs");
  EXPECT_EQ(map.source_text(s), "x");
  EXPECT_EQ(map.start(s).line, 2u);
  EXPECT_EQ(map.start(s).column, 4u);  // `ö` is one column
  EXPECT_EQ(map.end(s).column, 5u);
  EXPECT_EQ(map.start(t).column, 1u);
  EXPECT_EQ(map.line_text(a, 2), "twö x");
  EXPECT_EQ(map.line_text(a, 3), "");
  EXPECT_EQ(map.line_text(a, 4), "last");
  EXPECT_EQ(map.line_text(a, 5), "");
  // The call site has no file and no position.
  EXPECT_TRUE(map.is_call_site(Span::call_site()));
  EXPECT_EQ(map.file_name(Span::call_site()), "");
  EXPECT_EQ(map.start(Span::call_site()).line, 0u);
  EXPECT_EQ(map.source_text(Span::call_site()), "");
}

// A span's start is held as a short offset within its block of handles, its
// length in 8 bits; starts and ends beyond those (a group's whole span made
// at its close, far back; a long literal; a jump to another file) must come
// back exact, across many blocks.
TEST(SourceMap, StartsAndEndsOutOfShortRange) {
  const std::string big(200000, 'x');
  SourceMap map;
  const uint32_t a = map.add_file("a.rs", big);
  const uint32_t b = map.add_file("b.rs", big);
  struct Made {
    Span span;
    uint32_t file, lo, hi;
  };
  std::vector<Made> made;
  auto make = [&](uint32_t file, uint32_t lo, uint32_t hi) {
    made.push_back({map.make_span(file, lo, hi), file, lo, hi});
  };
  for (uint32_t i = 0; i < 1000; ++i) {
    const uint32_t at = i * 150;
    make(a, at, at + 1);                    // forward, in order
    make(a, at / 7, at + 2);                // back, as a group's whole span
    make(a, 199000 - at, 199000 - at + 3);  // far ahead, then back again
    if (i % 10 == 0) make(a, 0, 199999);    // longer than 16 bits
    if (i % 97 == 0) make(b, at + 5, at + 6);
  }
  make(a, 32767, 32768);
  make(a, 0, 1);
  make(a, 65535, 65536);
  for (uint32_t len : {254u, 255u, 256u}) make(a, 100, 100 + len);  // around 8 bits
  for (const Made& m : made) {
    ASSERT_EQ(map.lo(m.span), m.lo) << m.lo << ".." << m.hi;
    ASSERT_EQ(map.hi(m.span), m.hi) << m.lo << ".." << m.hi;
    ASSERT_EQ(map.file_of(m.span), m.file) << m.lo << ".." << m.hi;
  }
}

}  // namespace
}  // namespace tfwrap::syntax
