// The walks over types and bounds kept as tokens: where each stops on real
// types (`->` against a closing `>`, nested generic arguments, `::`), and
// that the walks into groups keep no frame per level.
#include "syntax/token_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "syntax/arena.h"
#include "syntax/tokens.h"
#include "tests/unit/support.h"

namespace {

using namespace tfwrap::syntax;
using tfwrap::test::Source;

// Cuts out the tokens from `from` up to, not including, `to`, and prints them with the stream's
// own spacing. The expected strings therefore follow the printer: `Tr<A>::B` reads back as "Tr < A
// >:: B".
std::string text_of_range(const TokenStream& ts, size_t from, size_t to) {
  return Tokens(ts.begin() + from, ts.begin() + to).to_stream().to_string();
}

TEST(TokenWalk, WhereBoundsAndArgumentsEnd) {
  struct Case {
    const char* tokens;
    const char* bounds;  // what bounds_end(·, 0) keeps
    const char* args;    // last_segment_args, or "" for none
    const char* colon;   // what stands before predicate_colon, or "" for none
  } cases[] = {
      {"Tr<A, B>, C", "Tr < A , B >", "", ""},
      {"impl Fn() -> u8 + Send, T", "impl Fn () -> u8 + Send", "", ""},
      {"Fn(A) -> Vec<u8> > rest", "Fn (A) -> Vec < u8 >", "", ""},
      {"a::Tr<A, Fn() -> B>", "a :: Tr < A , Fn () -> B >", "< A , Fn () -> B >", ""},
      {"Tr<A>::B", "Tr < A >:: B", "", ""},
      {"<T as Tr<'a>>::X: Send", "< T as Tr < 'a >>:: X : Send", "", "< T as Tr < 'a >>:: X"},
      {"for<'a> &'a T: Fn(&'a u8) -> &'a u8", "for < 'a > & 'a T : Fn (& 'a u8) -> & 'a u8", "",
       "for < 'a > & 'a T"},
  };
  for (const Case& c : cases) {
    Source s(c.tokens);
    const TokenStream& ts = s.tokens;
    // bounds_end returns the index just past the bounds. For `Tr<A, B>, C` that is 6, the outer
    // comma, because the comma between `A` and `B` stands inside the angle brackets. A `:` does
    // not stop it, so the two predicate rows are kept whole.
    EXPECT_EQ(text_of_range(ts, 0, bounds_end(ts, 0)), c.bounds) << c.tokens;
    // Both results are indexes of the brackets themselves, hence `close + 1` to include the `>`.
    // In `a::Tr<A, Fn() -> B>` they are 4 and 12, and a `close` of 0 means no arguments.
    const auto [open, close] = last_segment_args(ts);
    EXPECT_EQ(close ? text_of_range(ts, open, close + 1) : "", c.args) << c.tokens;
    // An index of 0 doubles as "none", since a predicate needs something before its colon. The
    // colons of `::` are passed over, as the `<T as Tr<'a>>::X: Send` row shows.
    const size_t colon = predicate_colon(ts);
    EXPECT_EQ(colon ? text_of_range(ts, 0, colon) : "", c.colon) << c.tokens;
  }
}

TEST(TokenWalk, SplitsOutsideGenericArguments) {
  // The trailing comma ends the third part without starting an empty fourth. Commas inside
  // parentheses are hidden in a group token, but those inside `<...>` lie at the same level as the
  // separators and must be told apart by depth.
  Source s("T: Iterator<Item = (A, B)>, F: Fn(A, B) -> Map<A, B>, for<'a> &'a T: Tr<'a, C>,");
  std::vector<std::string> parts;
  for (const TokenStream& p : split_top_level(Tokens(s.tokens), ','))
    parts.push_back(p.to_string());
  EXPECT_EQ(parts, (std::vector<std::string>{"T : Iterator < Item = (A , B) >",
                                             "F : Fn (A , B) -> Map < A , B >",
                                             "for < 'a > & 'a T : Tr < 'a , C >"}));
  Source b("Clone + Fn() -> u8 + Into<(A, B)> + 'a");
  // The four are `Clone`, `Fn() -> u8`, `Into<(A, B)>` and `'a`.
  EXPECT_EQ(split_top_level(Tokens(b.tokens), '+').size(), 4u);
}

TEST(TokenWalk, ParenthesesWithAnElisionScopeOfTheirOwn) {
  struct Case {
    const char* tokens;
    bool own;  // of the last group
  } cases[] = {
      {"fn(&u8)", true},         {"Fn(&u8) -> &u8", true}, {"FnMut(&u8)", true},
      {"&mut (u8, &u8)", false}, {"(&u8, u8)", false},     {"dyn (Tr)", false},
      {"impl (Tr)", false},
  };
  // A word before the group is not enough to give it a scope: `mut`, `dyn` and `impl` stand there
  // too and must answer false. In `(&u8, u8)` the group is token 0, with nothing before it to look
  // at.
  for (const Case& c : cases) {
    Source s(c.tokens);
    size_t i = 0;
    for (size_t k = 0; k < s.tokens.size(); ++k)
      if (s.tokens[k].group()) i = k;
    EXPECT_EQ(own_elision_scope(s.tokens, i), c.own) << c.tokens;
  }
}

TEST(TokenWalk, FindsAtAnyDepthAsAsked) {
  struct Case {
    const char* tokens;
    bool lifetime, impl_trait, use_list, names_a;
  } cases[] = {
      {"Vec<(u8, [&'a u8; 2])>", true, false, false, true},
      {"[u8; { let _: &'b u8; 1 }]", true, false, false, false},
      {"[u8; { impl Tr for S {} 1 }]", false, false, false, false},
      {"Box<(impl Tr + use<'a>, u8)>", true, true, true, true},
      {"Option<r#impl>", false, false, false, false},
  };
  for (const Case& c : cases) {
    Source s(c.tokens);
    EXPECT_EQ(has_lifetime(s.tokens), c.lifetime) << c.tokens;
    EXPECT_EQ(has_impl_trait(s.tokens), c.impl_trait) << c.tokens;
    EXPECT_EQ(has_use_list(s.tokens), c.use_list) << c.tokens;
    // The names are given without their apostrophe, and one match is enough: no row uses `'x`, so
    // the true answers come from `a` alone.
    EXPECT_EQ(names_lifetime(s.tokens, {"x", "a"}), c.names_a) << c.tokens;
  }
}

// `depth` groups of `delim`, the innermost holding `inner`.
TokenStream nested(Delimiter delim, TokenStream inner, int depth) {
  for (int i = 0; i < depth; ++i) {
    TokenStream outer;
    // `inner` is moved from here and given the new outer stream on the next line, so its emptied
    // state is not read. With a `depth` of 0 the stream comes back as given.
    outer.push_back(Group(delim, std::move(inner), Span::call_site()));
    inner = std::move(outer);
  }
  return inner;
}

TEST(TokenWalk, DeepNestingKeepsNoFramePerLevel) {
  Source bottom("&'a u8");
  const int depth = 10000;
  const TokenStream parens = nested(Delimiter::Parenthesis, bottom.tokens, depth);
  const TokenStream invisible = nested(Delimiter::None, bottom.tokens, depth);
  // Each starting value is the opposite of what is expected below, so a body that did not run
  // would fail the test. The streams are built, and the results checked, outside the small stack.
  bool lifetime = false, named = false, impl_trait = true;
  size_t unwrapped_size = 0;
  // A stack that a frame per level would overflow.
  tfwrap::test::on_stack_of(128u << 10, [&] {
    lifetime = has_lifetime(parens);
    named = names_lifetime(parens, {"a"});
    impl_trait = has_impl_trait(parens);
    unwrapped_size = unwrapped(Tokens(invisible)).size();
  });
  EXPECT_TRUE(lifetime);
  EXPECT_TRUE(named);
  EXPECT_FALSE(impl_trait);
  EXPECT_EQ(unwrapped_size, bottom.tokens.size());
}

}  // namespace
