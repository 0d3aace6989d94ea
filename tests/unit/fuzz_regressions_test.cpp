// Inputs that the fuzzers of fuzz/ brought up, kept as cases: each entry
// gives an expansion (not a compile error) and needs no more stack than
// rustc's thread has.

#include <string>
#include <vector>

#include "src/lib.h"
#include "syntax/parse.h"
#include "tests/unit/support.h"

namespace {

using tfwrap::syntax::kMaxNestingDepth;
using tfwrap::syntax::TokenStream;

using tfwrap::test::kOptimised;
using tfwrap::test::nested;

struct Case {
  bool specialize;
  std::string attr;
  std::string item;
};

// Every module level costs the rewriters a frame of process_mod and one of
// process_item. At the lexer's nesting limit that must still fit 8 MiB when
// optimised, as the core is for rustc; unoptimised and sanitizer frames are
// several times larger, so those builds check a shallower input.
TEST(FuzzRegressions, DeeplyNestedModulesExpand) {
  const int n = kOptimised && !tfwrap::test::kSanitized ? kMaxNestingDepth - 1 : 500;
  const std::vector<Case> cases = {
      {false, "\"avx2\"", nested("mod m { ", "fn f() {}", "}", n)},
      {false, "\"avx2\"", nested("mod m { ", "impl S { fn f(&self) {} }", "}", n - 1)},
      {true, "\"avx2\", conditional(\"sse2\", unix)", nested("mod m { ", "fn f() {}", "}", n)},
  };
  for (const Case& c : cases) {
    tfwrap::test::on_rustc_sized_stack([&] {
      tfwrap::test::Source attr(c.attr);
      tfwrap::test::Source item(c.item);
      TokenStream out = c.specialize
                            ? tfwrap::unsafe_target_feature_specialize(attr.tokens, item.tokens)
                            : tfwrap::unsafe_target_feature(attr.tokens, item.tokens);
      ASSERT_FALSE(out.empty());
      EXPECT_TRUE(out[0].is_ident("mod") || out[0].is_punct('#')) << out.to_string().substr(0, 80);
    });
  }
}

// An elided lifetime named after a `&` that was joint with the punctuation
// after it (`&?Sized`): the expansion, printed, must lex back to its tokens,
// which tfwrap-expand's output relies on.
TEST(FuzzRegressions, NamedElidedLifetimePrintsAsItLexes) {
  tfwrap::test::Source attr("\"sse2\"");
  tfwrap::test::Source item(
      "impl<'a, T: Dfa> Dfa for &?Sized { type ID = T::ID; "
      "fn start(&self) -> Self::ID { (**self).start() } }");
  TokenStream out = tfwrap::unsafe_target_feature(attr.tokens, item.tokens);
  tfwrap::test::Source again(out.to_string());
  EXPECT_EQ(again.tokens.to_string(), out.to_string());
  EXPECT_NE(out.to_string().find("& '__elided_0 ? Sized"), std::string::npos) << out.to_string();
}

}  // namespace
