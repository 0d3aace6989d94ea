// The `unsafe_target_feature` entry: argument and item parses, their errors
// and spans.
#include "src/lib.h"

#include <string>
#include <vector>

#include "src/refusals.h"
#include "tests/unit/support.h"

namespace {

using tfwrap::syntax::Delimiter;
using tfwrap::syntax::Error;
using tfwrap::syntax::Group;
using tfwrap::syntax::Span;
using tfwrap::syntax::TokenStream;
using tfwrap::test::error_of;

// `(ATTR)` on line 1 and the item from line 2, lexed as one file so that every
// span of both inputs has a position.
struct Invocation {
  tfwrap::test::Source src;
  TokenStream attr;
  TokenStream item;

  Invocation(std::string_view attr_text, std::string_view item_text)
      : src("(" + std::string(attr_text) + ")\n" + std::string(item_text)) {
    // Without a leading group both streams stay empty, and run() then passes empty input.
    if (src.tokens.empty() || !src.tokens[0].group()) return;
    attr = src.tokens[0].group()->stream();
    for (size_t i = 1; i < src.tokens.size(); ++i) item.push_back(src.tokens[i]);
  }

  TokenStream run() const { return tfwrap::unsafe_target_feature(attr, item); }
};

struct ArgCase {
  const char* attr;
  const char* message;
  const char* at;
};

TEST(UnsafeTargetFeatureArgument, MalformedArgumentIsTheOnlyError) {
  // Columns include the added parenthesis: in `("avx2",)` the literal fills columns 2 to 7, so the
  // comma is at 1:8. An empty argument has no token to point at, hence call_site.
  const ArgCase cases[] = {
      {"", "unexpected end of input, expected string literal", "call_site"},
      {"\"avx2\",", "unexpected token", "1:8"},
      {"\"avx2\" \"fma\"", "unexpected token", "1:9"},
      {"\"avx2\" (x)", "unexpected token", "1:9"},
      {"avx2", "expected string literal", "1:2"},
      {"enable = \"avx2\"", "expected string literal", "1:2"},
      {"(\"avx2\")", "expected string literal", "1:2"},
      {"b\"avx2\"", "expected string literal", "1:2"},
      {"c\"avx2\"", "expected string literal", "1:2"},
      {"'a'", "expected string literal", "1:2"},
      {"2", "expected string literal", "1:2"},
      {"-1", "expected string literal", "1:2"},
      {"true", "expected string literal", "1:2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.attr);
    // The item is malformed too: only the argument is reported.
    for (const char* item : {"pub fn f() {}", "fn {}"}) {
      Invocation inv(c.attr, item);
      EXPECT_EQ(error_of(inv.src, inv.run()), std::string(c.message) + " @ " + c.at);
    }
  }
}

TEST(UnsafeTargetFeatureArgument, StringLiteralFormsAreReEmittedAsWritten) {
  for (const char* lit : {"\"avx2\"", "r\"avx2\"", "r#\"avx2\"#", "\"av\\x78\""}) {
    SCOPED_TRACE(lit);
    Invocation inv(lit, "unsafe fn f() {}");
    TokenStream out = inv.run();
    EXPECT_EQ(out.to_string(),
              tfwrap::test::display("#[target_feature(enable = " + std::string(lit) +
                                    ")] #[allow(unused_unsafe)] unsafe fn f() {}"));
    // The literal is the argument's own token, span included.
    ASSERT_GE(out.size(), 2u);
    // Path to the literal: out[0] is `#` and out[1] the bracket group; in that, index 1 is the
    // parenthesised group after `target_feature`, whose tokens are `enable`, `=` and the literal.
    const auto& args = out[1].group()->stream()[1].group()->stream();
    EXPECT_EQ(inv.src.pos(args[2].span()), "1:2");
  }
}

TEST(UnsafeTargetFeatureArgument, LiteralInsideInvisibleGroupIsAccepted) {
  Invocation inv("\"avx2\"", "unsafe fn f() {}");
  TokenStream wrapped;
  // A None-delimited group prints no delimiters of its own, but the parser still meets a group
  // token where it expects a literal and has to look inside.
  wrapped.push_back(Group(Delimiter::None, inv.attr, Span::call_site()));
  TokenStream out = tfwrap::unsafe_target_feature(wrapped, inv.item);
  EXPECT_EQ(out.to_string(),
            tfwrap::test::display(
                "#[target_feature(enable = \"avx2\")] #[allow(unused_unsafe)] unsafe fn f() {}"));
}

TEST(UnsafeTargetFeatureItem, MalformedItemGivesOnlyTheParseError) {
  for (const char* item : {"fn f() -> {}", "pub", "struct S"}) {
    SCOPED_TRACE(item);
    Invocation inv("\"avx2\"", item);
    TokenStream out = inv.run();
    // The error expansion is 8 tokens long, so the size check proves that nothing, such as the
    // item itself, is emitted after it.
    EXPECT_TRUE(tfwrap::compile_error_at(out, 0) && out.size() == 8) << out.to_string();
  }
  Invocation two("\"avx2\"", "fn f() {}\nfn g() {}");
  EXPECT_EQ(error_of(two.src, two.run()), "unexpected token @ 3:1");
}

TEST(CompileError, LaterFailuresCarryTheErrorSpanOnEveryToken) {
  // The two leading spaces put `const` at column 3, so its position can't be mistaken for the
  // start of the item.
  Invocation inv("\"avx2\"", "  const fn f() {}");
  TokenStream out = inv.run();
  ASSERT_EQ(tfwrap::test::error_at(inv.src, out), std::string(tfwrap::kUnsupported) + "\n" +
                                                      tfwrap::why::kConstFn +
                                                      tfwrap::why::kInFunction + " @ 2:3");
  // From `const` to the end of the signature.
  for (size_t i = 0; i < 7; ++i) EXPECT_EQ(inv.src.pos(out[i].span()), "2:3") << i;
  // Token 7 is the group that holds the message. It carries the end of the error's range: column
  // 13 is the `()` of `f()`, the signature's last token.
  EXPECT_EQ(inv.src.pos(out[7].span()), "2:13");
  EXPECT_EQ(inv.src.pos(out[7].group()->stream()[0].span()), "2:13");
}

}  // namespace
