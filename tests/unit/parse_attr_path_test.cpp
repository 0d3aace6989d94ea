// Attribute-path matching.
#include <string>

#include "syntax/ast.h"
#include "syntax/parse.h"
#include "tests/unit/support.h"

namespace {

using tfwrap::syntax::Span;

// attr_path is parsed as a real attribute, while text goes to is_path_eq as a plain string, so it
// can hold malformed spellings such as `a::::b`; those must compare unequal.
struct PathCase {
  const char* attr_path;  // as written inside `#[…]`
  const char* text;
  bool matches;
};

TEST(IsPathEq, ComparesSegmentsByIdentifierText) {
  const PathCase cases[] = {
      {"rustfmt::skip", "rustfmt::skip", true},
      {"::rustfmt::skip", "rustfmt::skip", true},
      {"skip", "rustfmt::skip", false},
      {"rustfmt::skip::x", "rustfmt::skip", false},
      {"rustfmt::skip", "rustfmt", false},
      {"inline", "inline", true},
      {"Inline", "inline", false},
      {"a::inline", "inline", false},
      {"r#test", "test", false},
      {"r#test", "r#test", true},
      {"inline", "", false},
      {"inline", "::inline", false},
      {"inline", "inline::", false},
      {"a::b", "a::::b", false},
      {"a::b", "a:b", false},
      {"for_target_feature", "for_target_feature", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.attr_path) + " vs " + c.text);
    // A unit struct carries the attribute because its item is held in `other`, whose attrs keep
    // the parsed path.
    tfwrap::test::Source src("#[" + std::string(c.attr_path) + "] struct S;");
    tfwrap::syntax::Arena arena;
    auto item = tfwrap::syntax::parse_item(src.tokens, Span::call_site(), arena);
    ASSERT_TRUE(item.ok()) << item.error().message;
    const auto& other = tfwrap::test::get(item->other);
    ASSERT_EQ(other.attrs.size(), 1u);
    EXPECT_EQ(tfwrap::syntax::is_path_eq(other.attrs[0].path, c.text), c.matches);
  }
}

TEST(IsPathEq, SegmentWithGenericArgumentsNeverMatches) {
  tfwrap::test::Source src("inline");
  // A path built on the stack: one segment, whose arguments kind changes.
  tfwrap::syntax::PathSegment seg;
  seg.ident = src.tokens[0].ident();
  tfwrap::syntax::Path path;
  // The list points at seg and holds no copy, so the later writes to seg.args_kind show through
  // path, and seg must outlive it.
  path.segments = tfwrap::syntax::List<tfwrap::syntax::PathSegment>(&seg, 1);
  seg.args_kind = tfwrap::syntax::PathArgsKind::AngleBracketed;
  EXPECT_FALSE(tfwrap::syntax::is_path_eq(path, "inline"));
  seg.args_kind = tfwrap::syntax::PathArgsKind::Parenthesized;
  EXPECT_FALSE(tfwrap::syntax::is_path_eq(path, "inline"));
  seg.args_kind = tfwrap::syntax::PathArgsKind::None;
  // With the same identifier and no arguments the path matches, which proves that the two refusals
  // above came from args_kind alone.
  EXPECT_TRUE(tfwrap::syntax::is_path_eq(path, "inline"));
}

}  // namespace
