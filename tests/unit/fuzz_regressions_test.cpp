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

// A chain of references with distinct lifetimes, `&'a0 &'a1 … T`: each
// reference bounds only what it names directly (`'a1: 'a0`), so the helper's
// where clause grows with the chain, not with its square.
TEST(FuzzRegressions, ReferenceChainBoundsGrowLinearly) {
  auto expanded_size = [](int n) {
    std::string params, self_ty;
    for (int k = 0; k < n; ++k) {
      params += "'a" + std::to_string(k) + ", ";
      self_ty += "&'a" + std::to_string(k) + " ";
    }
    tfwrap::test::Source attr("\"sse2\"");
    tfwrap::test::Source item("impl<" + params + "T> Tr for " + self_ty + "T { fn f(&self) {} }");
    return tfwrap::unsafe_target_feature(attr.tokens, item.tokens).to_string().size();
  };
  const size_t small = expanded_size(20), big = expanded_size(160);
  EXPECT_LT(big, small * 12) << small << " -> " << big;
  tfwrap::test::Source attr("\"sse2\"");
  tfwrap::test::Source item("impl<'a, 'b, T> Tr for &'a (T, &'b mut Vec<T>) { fn f(&self) {} }");
  const std::string out = tfwrap::unsafe_target_feature(attr.tokens, item.tokens).to_string();
  EXPECT_NE(out.find("where 'b : 'a , T : 'a , T : 'b ,"), std::string::npos) << out;
}

}  // namespace
