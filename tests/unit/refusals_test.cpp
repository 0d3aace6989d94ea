// The compile-error output: its tokens and their spans.
#include "src/refusals.h"

#include "tests/unit/support.h"

namespace {

using tfwrap::syntax::Delimiter;
using tfwrap::syntax::Error;
using tfwrap::syntax::Group;
using tfwrap::syntax::Spacing;
using tfwrap::syntax::Span;
using tfwrap::syntax::TokenStream;

// Pins the token shape of an error turned into tokens: the `::core::compile_error!` path, then one
// brace group that holds the message as a string literal. Text, punct spacing and spans are
// checked apart, because printed text shows no spans. The last part appends an error to a stream
// that already holds a token and expects that token to stay in front.
TEST(CompileError, EightTokensWithPathAtStartAndBracesAtEnd) {
  tfwrap::test::Source src("start end");
  const Span start = src.tokens[0].span();
  const Span end = src.tokens[1].span();
  TokenStream out = tfwrap::to_compile_error(Error("a \"quoted\" \\ message", start, end));
  EXPECT_EQ(out.to_string(),
            tfwrap::test::display("::core::compile_error!{\"a \\\"quoted\\\" \\\\ message\"}"));

  struct Expected {
    char punct;  // 0 for an identifier
    const char* ident;
    Spacing spacing;
  };
  const Expected head[] = {
      {':', nullptr, Spacing::Joint}, {':', nullptr, Spacing::Alone},
      {0, "core", Spacing::Alone},    {':', nullptr, Spacing::Joint},
      {':', nullptr, Spacing::Alone}, {0, "compile_error", Spacing::Alone},
      {'!', nullptr, Spacing::Alone},
  };
  ASSERT_EQ(out.size(), 8u);
  // Each `::` is two puncts, so the path and `!` make 2 + 1 + 2 + 1 + 1 = 7 tokens, and the group
  // is token 7.
  for (size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    // Resolved as in this crate's edition, at the error's start.
    EXPECT_EQ(out[i].span(), Span::mixed_site(start));
    if (head[i].punct) {
      // Must stop the test on failure, as the next line dereferences punct().
      ASSERT_TRUE(out[i].is_punct(head[i].punct));
      EXPECT_EQ(out[i].punct()->spacing(), head[i].spacing);
    } else {
      EXPECT_TRUE(out[i].is_ident(head[i].ident));
    }
  }
  const Group* braces = out[7].group();
  ASSERT_NE(braces, nullptr);
  EXPECT_EQ(braces->delimiter(), Delimiter::Brace);
  // The same context as the path, so that rustc joins the two into one range.
  EXPECT_EQ(braces->span(), Span::mixed_site(end));
  ASSERT_EQ(braces->stream().size(), 1u);
  ASSERT_TRUE(braces->stream()[0].literal());
  // The literal carries the plain end span, without mixed_site.
  EXPECT_EQ(braces->stream()[0].span(), end);
  EXPECT_EQ(braces->stream()[0].literal()->string_value(), "a \"quoted\" \\ message");

  TokenStream appended;
  appended.push_back(src.tokens[0]);
  tfwrap::append_compile_error(Error("m", start), appended);
  EXPECT_EQ(appended.to_string(), tfwrap::test::display("start ::core::compile_error!{\"m\"}"));
}

}  // namespace
