// Item dispatch (which kinds are rewritten, refused or passed through) and
// attribute-path matching.
#include "src/dispatch.h"

#include <string>

#include "src/refusals.h"
#include "syntax/parse.h"
#include "syntax/print.h"
#include "tests/unit/support.h"

namespace {

using tfwrap::syntax::Literal;
using tfwrap::syntax::Span;
using tfwrap::syntax::TokenStream;

// The literal is given as source text, so its own quotes are part of it. Its call-site span keeps
// it apart from tokens that have a position in a test's source.
const Literal kAvx2("\"avx2\"", Span::call_site());

// Parses the source as one item and hands it to `process_item` with the fixed feature. The arena
// ends with this call, so the returned stream has to stand without it.
TokenStream dispatch(const tfwrap::test::Source& src, bool strict) {
  tfwrap::syntax::Arena arena;
  auto item = tfwrap::syntax::parse_item(src.tokens, Span::call_site(), arena);
  if (!item.ok()) {
    // The `ASSERT_*` macros work only in functions returning void, so a parse failure is recorded
    // here and the caller goes on with an empty stream.
    ADD_FAILURE() << "parse error: " << item.error().message;
    return {};
  }
  return tfwrap::process_item(kAvx2, item.value(), strict);
}

struct KindCase {
  const char* item;
  // Written as line:column, both counted from 1: two leading spaces give "1:3".
  const char* at;  // first token of the item
};

// Every kind that no rewriter handles, some indented so that the first
// token's position is not trivially 1:1.
const KindCase kOtherKinds[] = {
    {"struct S;", "1:1"},
    {"  pub static X: u8 = 0;", "1:3"},
    {"#[repr(C)] struct S;", "1:1"},
    {"    trait T { fn f() {} }", "1:5"},
    {"extern \"C\" { fn g(); }", "1:1"},
    {"  use a::b;", "1:3"},
    {"const C: u8 = 0;", "1:1"},
    {"   macro_rules! m { () => {} }", "1:4"},
    {"  m!();", "1:3"},
    {"enum E { A }", "1:1"},
    {"union U { a: u8 }", "1:1"},
    {"pub(crate) type T = u8;", "1:1"},
    {"extern crate core;", "1:1"},
    {" trait A = B;", "1:2"},
};

TEST(ProcessItem, StrictRefusesOtherKindsAtTheirFirstToken) {
  for (const auto& c : kOtherKinds) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    TokenStream out = dispatch(src, /*strict=*/true);
    const std::string text(c.item);
    // The expected text ends with the item as written but without its indentation: for "  use
    // a::b;" it closes with " @ 1:3 `use a::b;`".
    EXPECT_EQ(tfwrap::test::refusal_at(src, out),
              std::string(tfwrap::kUnsupported) + "\n" + tfwrap::why::kItemKind + " @ " + c.at +
                  " `" + text.substr(text.find_first_not_of(' ')) + "`");
    // The item follows as written, so that its uses report nothing more.
    TokenStream after;
    // The refusal takes up the first eight top-level tokens, so the item starts at index 8. A
    // shorter output leaves `after` empty and fails the comparison below.
    for (size_t i = 8; i < out.size(); ++i) after.push_back(out[i]);
    EXPECT_TRUE(tfwrap::syntax::same_tokens(after, src.tokens)) << out.to_string();
  }
}

TEST(ProcessItem, LenientPassesOtherKindsThroughWithTheirSpans) {
  for (const auto& c : kOtherKinds) {
    SCOPED_TRACE(c.item);
    tfwrap::test::Source src(c.item);
    TokenStream out = dispatch(src, /*strict=*/false);
    EXPECT_TRUE(tfwrap::syntax::same_tokens(out, src.tokens)) << out.to_string();
    // Must stop the test on a mismatch, because the loop below indexes both streams by the length
    // of `out`.
    ASSERT_EQ(out.size(), src.tokens.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].span(), src.tokens[i].span()) << i;
  }
}

TEST(ProcessItem, FunctionsGoToTheFunctionRewriterInEitherMode) {
  for (bool strict : {true, false}) {
    tfwrap::test::Source accepted("fn f() {}");
    // `_impl_f` is the name of the generated inner function, so finding it shows that a rewrite
    // took place.
    EXPECT_NE(dispatch(accepted, strict).to_string().find("_impl_f"), std::string::npos);
    // Qualifiers are the function rewriter's concern, not a pass-through.
    tfwrap::test::Source refused("  const fn f() {}");
    TokenStream out = dispatch(refused, strict);
    // Also guards `out[0]` below against an empty stream.
    ASSERT_TRUE(tfwrap::compile_error_at(out, 0)) << out.to_string();
    EXPECT_EQ(refused.pos(out[0].span()), "1:3");
  }
}

TEST(ProcessItem, ImplBlocksAndModulesAreRewritten) {
  tfwrap::test::Source impl("impl S { fn f(&self) {} }");
  // The helper trait's name appears only when a function is expanded as a method; a free function
  // would give just `_impl_f`.
  EXPECT_NE(dispatch(impl, true).to_string().find("__Impl_f__"), std::string::npos);
  // Inside a module, other kinds pass through while functions are rewritten.
  tfwrap::test::Source module("mod m { struct S; fn f() {} }");
  // Strict mode is on, yet the struct inside must survive: strictness refuses the item given to
  // `process_item`, not the members of a module.
  std::string out = dispatch(module, true).to_string();
  EXPECT_NE(out.find(tfwrap::test::display("struct S;")), std::string::npos) << out;
  EXPECT_NE(out.find("_impl_f"), std::string::npos) << out;
}

struct PathCase {
  const char* attr_path;  // as written inside `#[…]`
  const char* text;
  bool matches;
};

// The two sides are not treated alike: a leading `::` is ignored in the attribute's path but makes
// the text match nothing. An empty segment in the text, as in "a::::b" or "inline::", fails too,
// and `r#` counts as part of the name.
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
    // A struct carries the attribute because it parses into `other`, where the attributes can be
    // read without any rewriting.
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
  // The list refers to `seg` rather than holding a copy, so the later changes to `args_kind` are
  // seen through `path`, and `seg` must outlive it.
  path.segments = tfwrap::syntax::List<tfwrap::syntax::PathSegment>(&seg, 1);
  seg.args_kind = tfwrap::syntax::PathArgsKind::AngleBracketed;
  EXPECT_FALSE(tfwrap::syntax::is_path_eq(path, "inline"));
  seg.args_kind = tfwrap::syntax::PathArgsKind::Parenthesized;
  EXPECT_FALSE(tfwrap::syntax::is_path_eq(path, "inline"));
  // Same segment without arguments: the match shows that the arguments alone caused the two
  // failures above.
  seg.args_kind = tfwrap::syntax::PathArgsKind::None;
  EXPECT_TRUE(tfwrap::syntax::is_path_eq(path, "inline"));
}

}  // namespace
