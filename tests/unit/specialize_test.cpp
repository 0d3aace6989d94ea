// Module specialization: the argument grammar with its errors, and the
// copies (names, `cfg` gates, attributes, order) that one call emits.
#include "src/specialize.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "src/levels.h"
#include "src/lib.h"
#include "src/refusals.h"
#include "syntax/lexer.h"
#include "tests/unit/support.h"

namespace {

using namespace tfwrap;
using namespace tfwrap::syntax;
using tfwrap::test::at;
using tfwrap::test::error_at;
using tfwrap::test::Source;

using Call = tfwrap::test::SpecializeCall;

// ---- arguments -------------------------------------------------------------

TEST(SpecializeArgs, Errors) {
  // Markers are searched for in `args`, so some run past the offending token to single out one
  // occurrence. In `dispatch(static, dot, static)` the marker `static)` fits only the second
  // `static`, and in `"avx2",, "fma"` the marker `, "fma"` fits only the second comma.
  struct Case {
    const char* args;
    const char* message;
    const char* marker;  // nullptr: the call site
  };
  // This text is complete for a token that is not an identifier, such as `1` or `(`. An identifier
  // outside `conditional(…)` gets the longer `ident` text built on it, and `true` counts as an
  // identifier here.
  const char* kLit = "expected string literal";
  const char* kComma = "expected `,`";
  // An identifier: the second line says what an argument may be, and
  // names the keyword it is nearest to.
  const std::string ident = std::string(kLit) +
                            "\nan argument is a feature string (\"avx2,fma\"), "
                            "`conditional(\"feature\", cfg)` or `dispatch`";
  // The hint is a suffix of the general text, so a near miss like `dispach` gets both. `cnd` is
  // too far from either keyword and `r#dispatch` is a raw name, so those two expect the text
  // without a hint, while a mere difference in case, `Dispatch`, does get one.
  const std::string dispatch = ident + "; did you mean `dispatch`?";
  const std::string conditional = ident + "; did you mean `conditional`?";
  // The suggested call repeats the literal that was written, here `"avx2"`, so the expected text
  // depends on the case's argument.
  const std::string no_condition =
      std::string(kComma) +
      "\n`conditional` needs a condition after the feature string: "
      "`conditional(\"avx2\", feature = \"…\")`, which keeps the copy where it holds";
  // For `conditional("a" as v4)` the suggestion repeats `"a"` but leaves the name `v4` out.
  const std::string no_condition_named =
      std::string(kComma) +
      "\n`conditional` needs a condition after the feature string: "
      "`conditional(\"a\", feature = \"…\")`, which keeps the copy where it holds";
  // The two keywords treat a wrong delimiter differently. `conditional` must have parentheses, so
  // `conditional[…]` asks for them; `dispatch` may stand alone, so in `dispatch[dot]` the argument
  // is already complete and the bracket is reported as a missing comma.
  const Case cases[] = {
      {"avx2", ident.c_str(), "avx2"},
      {"dispach", dispatch.c_str(), "dispach"},
      {"\"sse2\", Dispatch", dispatch.c_str(), "Dispatch"},
      {"dispatchh(static)", dispatch.c_str(), "dispatchh"},
      {"conditonal(\"avx2\", x)", conditional.c_str(), "conditonal"},
      {"cnd(\"avx2\", x)", ident.c_str(), "cnd"},
      {"1", kLit, "1"},
      {"b\"avx2\"", kLit, "b"},
      {"'a'", kLit, "'a'"},
      {"true", ident.c_str(), "true"},
      {"-1", kLit, "-"},
      {"(\"avx2\")", kLit, "("},
      {", \"avx2\"", kLit, ","},
      {"\"avx2\",, \"fma\"", kLit, ", \"fma\""},
      {"\"avx2\" \"fma\"", kComma, "\"fma\""},
      {"\"avx2\"; \"fma\"", kComma, ";"},
      {"conditional(\"avx2\", x) \"fma\"", kComma, "\"fma\""},
      {"conditional", "unexpected end of input, expected parentheses", nullptr},
      {"\"sse2\", conditional", "unexpected end of input, expected parentheses", nullptr},
      {"conditional \"avx2\"", "expected parentheses", "\"avx2\""},
      {"conditional[\"avx2\", x]", "expected parentheses", "["},
      {"conditional{\"avx2\", x}", "expected parentheses", "{"},
      {"conditional()", "unexpected end of input, expected string literal", ")"},
      {"conditional(avx2, x)", kLit, "avx2"},
      {"conditional(\"avx2\")", no_condition.c_str(), ")"},
      {"conditional(\"avx2\" x)", kComma, "x)"},
      {"conditional(\"avx2\"; x)", kComma, ";"},
      {"r#conditional(\"avx2\", x)", ident.c_str(), "r#conditional"},
      {"Conditional(\"avx2\", x)", conditional.c_str(), "Conditional"},
      {"dispatch()", "unexpected end of input, expected `static` or a function name", ")"},
      {"dispatch(\"dot\")", "expected `static` or a function name", "\"dot\""},
      {"dispatch(1)", "expected `static` or a function name", "1"},
      {"dispatch(dot sum)", kComma, "sum"},
      {"dispatch(dot, r#dot)", "`dot` is named twice", "r#dot"},
      {"dispatch(static, dot, static)", "`static` is given twice", "static)"},
      {"dispatch(static), \"sse2\", dispatch(f)", "`dispatch` is given twice", "dispatch(f)"},
      {"dispatch[dot]", kComma, "["},
      {"\"sse2\", dispatch \"avx2\"", kComma, "\"avx2\""},
      {"r#dispatch", ident.c_str(), "r#dispatch"},
      {"Dispatch", dispatch.c_str(), "Dispatch"},
      // `as NAME` after a literal.
      {"\"sse4.1\" as", "unexpected end of input, expected identifier", nullptr},
      {"\"sse4.1\" as \"sse41\"", "expected identifier", "\"sse41\""},
      {"\"sse4.1\" as sse41 as x", kComma, "as x"},
      {"\"sse4.1\" r#as sse41", kComma, "r#as"},
      {"\"sse4.1\" sse41", kComma, "sse41"},
      {"as sse41", ident.c_str(), "as"},
      {"conditional(\"a\" as, x)", "expected identifier", ", x"},
      {"conditional(\"a\" as)", "unexpected end of input, expected identifier", ")"},
      {"conditional(\"a\" as v4)", no_condition_named.c_str(), ")"},
      {"conditional(\"a\", x) as v4",
       "expected `,`\nname a conditional copy after its literal: `conditional(\"…\" as NAME, …)`",
       "as v4"},
  };
  for (const Case& c : cases) {
    // Input that ends at the top level leaves no token to point at, so the error falls back to the
    // call site passed to the parser. Inside parentheses the closing one is available:
    // `conditional` alone expects `call_site`, but `conditional()` expects the position of `)`.
    std::string where = c.marker ? at(c.args, c.marker) : "call_site";
    // Message and position are joined into one string, the same shape that `error_at` is compared
    // with below, so one expected value serves both the parser and the macro entry.
    std::string expected = std::string(c.message) + " @ " + where;

    Source s(c.args);
    auto parsed = parse_specialize_args(s.tokens, Span::call_site());
    ASSERT_FALSE(parsed.ok()) << c.args;
    EXPECT_EQ(parsed.error().message + " @ " + s.pos(parsed.error().start), expected) << c.args;

    // The entry reports the argument error alone, before looking at the item.
    Call call(c.args, "fn not_a_module() {}");
    // The item would be an error of its own (ItemErrors pins "expected `mod`" for a function), so
    // seeing the argument's message here shows which of the two is reported.
    TokenStream out = call.run();
    // Eight token trees are exactly one `::core::compile_error!{…}`: four colons, `core`,
    // `compile_error`, `!` and the brace group. Other tests in this file count errors in the same
    // unit.
    EXPECT_EQ(out.size(), 8u) << c.args;
    EXPECT_EQ(error_at(call.args, out), expected) << c.args;
  }
}

TEST(SpecializeArgs, AcceptedForms) {
  // The two null pointers carry meaning: a null condition is a plain argument, while an empty
  // string is a `conditional` whose condition holds no tokens, as in `conditional("avx2",)`.
  struct Case {
    const char* args;
    // Per argument: the literal as written, the condition as text or
    // nullptr for a plain argument, and the name after `as` or nullptr.
    std::vector<std::tuple<const char*, const char*, const char*>> expected;
  };
  // A condition is everything from the first comma to the closing parenthesis, further commas
  // included: `any(unix, nightly), x` stays one condition. The `as` in `x as y` therefore belongs
  // to the condition, while the one before that comma gives the name `r#v3`.
  const Case cases[] = {
      {"", {}},
      {"\"avx2\",", {{"\"avx2\"", nullptr, nullptr}}},
      {"\"avx2\", conditional(\"avx512ifma\", nightly)",
       {{"\"avx2\"", nullptr, nullptr}, {"\"avx512ifma\"", "nightly", nullptr}}},
      {"conditional(\"avx2\",)", {{"\"avx2\"", "", nullptr}}},
      {"conditional(\"avx2\", any(unix, nightly), x),",
       {{"\"avx2\"", "any(unix, nightly), x", nullptr}}},
      {"r#\"avx2, fma\"#, \" a\\tb \"",
       {{"r#\"avx2, fma\"#", nullptr, nullptr}, {"\" a\\tb \"", nullptr, nullptr}}},
      {"\"sse4.1\" as sse41, conditional(\"avx2,fma\" as r#v3, x as y), \"avx2\" as r#as,",
       {{"\"sse4.1\"", nullptr, "sse41"},
        {"\"avx2,fma\"", "x as y", "r#v3"},
        {"\"avx2\"", nullptr, "r#as"}}},
  };
  for (const Case& c : cases) {
    Source s(c.args);
    auto parsed = parse_specialize_args(s.tokens, Span::call_site());
    ASSERT_TRUE(parsed.ok()) << c.args << ": " << parsed.error().message;
    // This must stop the test on a mismatch, because the loop below indexes the parsed arguments
    // by the expected count.
    ASSERT_EQ(parsed->args.size(), c.expected.size()) << c.args;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      const SpecializeArg& arg = parsed->args[i];
      const auto& [lit, condition, name] = c.expected[i];
      EXPECT_EQ(arg.lit().text(), lit) << c.args;
      // The quotes are part of the search text, which keeps the lookup exact: `"avx2"` with its
      // closing quote does not match inside the earlier `"avx2,fma"`.
      EXPECT_EQ(s.pos(arg.lit().span()), at(c.args, lit)) << c.args;
      if (condition == nullptr) {
        EXPECT_EQ(arg.condition(), nullptr) << c.args;
      } else {
        // Fatal, since the next line dereferences the condition.
        ASSERT_NE(arg.condition(), nullptr) << c.args;
        EXPECT_EQ(arg.condition()->to_string(), test::display(condition)) << c.args;
      }
      if (name == nullptr) {
        EXPECT_FALSE(arg.name) << c.args;
      } else {
        ASSERT_TRUE(arg.name) << c.args;
        // The name keeps its raw prefix at this stage, so `r#v3` is expected as written; the
        // prefix is dropped only when the copy's name is put together.
        EXPECT_EQ(arg.name->text(), name) << c.args;
        EXPECT_EQ(s.pos(arg.name->span()), at(c.args, name)) << c.args;
      }
    }
  }
}

TEST(SpecializeArgs, DispatchForms) {
  struct Case {
    // `copies` counts the feature arguments alone. `dispatch` is stored apart from them, so `"a",
    // dispatch(static), conditional("b", x)` gives 2.
    const char* args;
    size_t copies;
    bool dispatch;
    bool compile_time;
    std::vector<std::string> names;
  };
  // `static` inside the parentheses sets `compile_time` and is not a function name, wherever it
  // stands: `dispatch(dot, static, r#match,)` leaves the names `dot` and `r#match`, in the order
  // written and with the raw prefix kept.
  const Case cases[] = {
      {"\"sse2\", \"avx2\"", 2, false, false, {}},
      {"\"sse2\", dispatch", 1, true, false, {}},
      // Anywhere in the list, a trailing comma after it or inside.
      {"dispatch, \"sse2\",", 1, true, false, {}},
      {"\"a\", dispatch(static), conditional(\"b\", x)", 2, true, true, {}},
      {"\"a\", dispatch(dot, static, r#match,)", 1, true, true, {"dot", "r#match"}},
  };
  for (const Case& c : cases) {
    Source s(c.args);
    auto parsed = parse_specialize_args(s.tokens, Span::call_site());
    ASSERT_TRUE(parsed.ok()) << c.args << ": " << parsed.error().message;
    EXPECT_EQ(parsed->args.size(), c.copies) << c.args;
    // Fatal on a mismatch, because the checks after the `continue` dereference `dispatch`.
    ASSERT_EQ(parsed->dispatch.has_value(), c.dispatch) << c.args;
    if (!c.dispatch) continue;
    EXPECT_EQ(s.pos(parsed->dispatch->span), at(c.args, "dispatch")) << c.args;
    EXPECT_EQ(parsed->dispatch->compile_time, c.compile_time) << c.args;
    std::vector<std::string> names;
    for (const Ident& id : parsed->dispatch->names) names.push_back(id.text());
    EXPECT_EQ(names, c.names) << c.args;
  }
}

TEST(SpecializeArgs, LooksThroughInvisibleGroups) {
  // What a declarative macro's `$lit` and `$cond` substitutions deliver.
  TokenStream lit;
  // Every tree gets its own span number so that the result shows which one was used. The literal
  // has 7, and the invisible groups wrapped around it have 1 and 6.
  lit.push_back(Literal("\"avx2\"", Span(7)));
  TokenStream inner;
  inner.push_back(Group(Delimiter::None, lit, Span(6)));
  inner.push_back(Punct(',', Spacing::Alone, Span(5)));
  inner.push_back(Ident("unix", Span(4)));
  TokenStream args;
  args.push_back(Group(Delimiter::None, lit, Span(1)));
  args.push_back(Punct(',', Spacing::Alone, Span(2)));
  args.push_back(Ident("conditional", Span(3)));
  // Only this group has a visible delimiter. It is the argument list that `conditional` requires,
  // whereas the `None` groups must be seen through both at the top level and inside these
  // parentheses.
  args.push_back(Group(Delimiter::Parenthesis, inner, Span(8)));

  auto parsed = parse_specialize_args(args, Span::call_site());
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  ASSERT_EQ(parsed->args.size(), 2u);
  // Span 7 and not 1: the argument must hold the literal itself rather than the group around it,
  // or later errors would point at the wrong tree.
  EXPECT_EQ(parsed->args[0].lit().span(), Span(7));
  EXPECT_EQ(parsed->args[1].lit().span(), Span(7));
  ASSERT_NE(parsed->args[1].condition(), nullptr);
  // The comma that separates the literal from the condition is not part of the condition.
  EXPECT_EQ(parsed->args[1].condition()->to_string(), "unix");
}

TEST(ConditionalKeyword, PeekAndParse) {
  // The raw spelling is a different token from the keyword, so the second word must be rejected
  // although it names the same identifier.
  Source s("conditional r#conditional");
  ParseStream input(s.tokens, Span::call_site());
  ASSERT_TRUE(kw::conditional::peek(input));
  auto kw = kw::conditional::parse(input);
  ASSERT_TRUE(kw.ok());
  EXPECT_EQ(s.pos(kw->span), "1:1");
  // The successful parse consumed the first word, so `peek` now looks at `r#conditional`.
  EXPECT_FALSE(kw::conditional::peek(input));
  auto not_kw = kw::conditional::parse(input);
  ASSERT_FALSE(not_kw.ok());
  EXPECT_EQ(not_kw.error().message, "expected `conditional`");
  // `conditional` fills columns 1 to 11 and the space is column 12, so the rejected word starts at
  // 13.
  EXPECT_EQ(s.pos(not_kw.error().start), "1:13");
}

// ---- copies ----------------------------------------------------------------

TEST(Specialize, EndToEndExample) {
  const char* args = "\"sse2\", conditional(\"avx2\", nightly)";
  Call call(args,
            "mod simd { #[for_target_feature(\"sse2\")] pub const C: u32 = 1; "
            "#[for_target_feature(\"avx2\")] pub const C: u32 = 2; pub fn f() {} }");
  // The copies' text is a golden file (tests/expand/specialize.rs); here their spans.
  TokenStream out = call.run();

  // Spans: the new name at the module's name; `#[cfg(…)]` at the call site
  // except `cfg` (the feature literal) and the condition (as written).
  ASSERT_EQ(out.size(), 8u);
  // The eight trees are two copies here, not an error: `mod simd_sse2 {…}` takes indices 0 to 2,
  // and `#`, `[…]`, `mod`, `simd_avx2`, `{…}` take 3 to 7.
  EXPECT_EQ(call.args.pos(out[1].span()), "1:5");  // simd_sse2 -> `simd` in item.rs
  ASSERT_TRUE(out[3].is_punct('#'));
  EXPECT_TRUE(out[3].span().is_call_site());
  const Group* bracket = out[4].group();
  // Fatal, because `group()` gives null for a tree that is no group and `bracket` is dereferenced
  // from here on.
  ASSERT_TRUE(bracket && bracket->delimiter() == Delimiter::Bracket);
  EXPECT_TRUE(bracket->span().is_call_site());
  ASSERT_EQ(bracket->stream().size(), 2u);
  // `cfg` borrows the span of the feature literal, so a message about the gate lands on the
  // argument that caused it.
  EXPECT_EQ(call.args.pos(bracket->stream()[0].span()), at(args, "\"avx2\""));
  const Group* paren = bracket->stream()[1].group();
  ASSERT_TRUE(paren && paren->delimiter() == Delimiter::Parenthesis);
  EXPECT_TRUE(paren->span().is_call_site());
  ASSERT_EQ(paren->stream().size(), 1u);
  // The condition's tokens keep the user's own spans, so whatever rustc says about the condition
  // shows where it was written.
  EXPECT_EQ(call.args.pos(paren->stream()[0].span()), at(args, "nightly"));
  EXPECT_EQ(call.args.pos(out[7].span()), "1:10");  // the copy's braces are the module's
}

TEST(Specialize, NamesAttributesAndOrder) {
  struct Case {
    const char* args;
    const char* item;
    const char* expected;
  };
  // A copy's name is the module's name followed by `_` and each comma-separated piece of the
  // literal's value, with whitespace removed. Empty pieces still add their `_`: `""` is one empty
  // piece and gives `simd_`, `","` is two and gives `simd__`. Escapes are resolved first, so
  // `"\x61vx"` gives `simd_avx`. Repeated pieces and repeated names are kept as they are, and an
  // empty argument list emits nothing at all.
  const Case cases[] = {
      {"", "mod simd { fn f() {} }", ""},
      {"\"avx2\", \"avx2, fma\"", "mod simd {}", "mod simd_avx2 {} mod simd_avx2_fma {}"},
      {"\" avx2 , fma \"", "mod simd {}", "mod simd_avx2_fma {}"},
      {"\"a v x 2\"", "mod simd {}", "mod simd_avx2 {}"},
      {"\"avx2,\"", "mod simd {}", "mod simd_avx2_ {}"},
      {"\"\"", "mod simd {}", "mod simd_ {}"},
      {"\",\"", "mod simd {}", "mod simd__ {}"},
      {"\"avx2,avx2\"", "mod simd {}", "mod simd_avx2_avx2 {}"},
      {"\"avx2\", \" avx2\"", "mod simd {}", "mod simd_avx2 {} mod simd_avx2 {}"},
      {"r\"avx2\", \"\\x61vx\"", "mod simd {}", "mod simd_avx2 {} mod simd_avx {}"},
      {"\"caf\u00e9\"", "mod simd {}", "mod simd_caf\u00e9 {}"},
      // Any XID_Continue character: Devanagari with its virama, a mark no name may start with.
      {"\"\u0915\u094D\u0937\"", "mod simd {}", "mod simd_\u0915\u094D\u0937 {}"},
      {"conditional(\"avx2\",)", "mod simd {}", "#[cfg()] mod simd_avx2 {}"},
      {"conditional(\"avx2\", any(unix, windows))", "mod simd {}",
       "#[cfg(any(unix, windows))] mod simd_avx2 {}"},
      // Every copy repeats the module's attributes; the gate comes last.
      {"\"sse2\", conditional(\"avx2\", unix)",
       "/// doc\n#[allow(x)] pub(crate) mod simd { #![allow(y)] }",
       "/// doc\n#[allow(x)] pub(crate) mod simd_sse2 { #![allow(y)] } "
       "/// doc\n#[allow(x)] #[cfg(unix)] pub(crate) mod simd_avx2 { #![allow(y)] }"},
      // A raw name drops its prefix: the suffix already keeps it from being a keyword.
      {"\"avx2\"", "mod r#type {}", "mod type_avx2 {}"},
      // `as NAME` names the copy; the features are the literal's, as written.
      {"\"sse4.1\" as sse41, conditional(\"avx2,fma\" as v3, x)", "mod simd {}",
       "mod simd_sse41 {} #[cfg(x)] mod simd_v3 {}"},
      {"\"sse4.1\" as r#type", "mod r#mod {}", "mod mod_type {}"},
      {"\"sse4.1\" as _", "mod simd {}", "mod simd__ {}"},
      {"\"avx2\" as avx2_only", "mod simd { #[for_target_feature(\"avx2\")] pub const C: u8 = 2; }",
       "mod simd_avx2_only { pub const C: u8 = 2; }"},
      {"\"sse4.1\" as sse41", "mod simd { pub fn f() {} }",
       "mod simd_sse41 { #[inline(always)] pub fn f() { #[target_feature(enable = \"sse4.1\")] "
       "#[allow(unused_unsafe, non_snake_case)] unsafe fn _impl_f() {} unsafe { _impl_f() } } }"},
      // The literal reaches the rewriter as written, spaces and all; where
      // it would stand in a `#[target_feature]`, which rustc refuses with a
      // space, our error says what to write.
      {"\"avx2, fma\"", "mod simd { pub fn f() {} }",
       "mod simd_avx2_fma { #[inline(always)] pub fn f() { ::core::compile_error!{\"the feature "
       "list `avx2, fma` has a space, which rustc would read as part of a feature's name; write "
       "\\\"avx2,fma\\\"\"} #[allow(unused_unsafe, non_snake_case)] unsafe fn _impl_f() {} "
       "unsafe { _impl_f() } } }"},
  };
  // A mark is matched against the literal's features and not against the name: the copy named
  // `avx2_only` still keeps the item marked `"avx2"`.
  for (const Case& c : cases) {
    Call call(c.args, c.item);
    EXPECT_EQ(call.run().to_string(), test::display(c.expected)) << c.args << " on " << c.item;
  }
}

TEST(Specialize, ItemErrors) {
  struct Case {
    const char* args;
    const char* item;
    const char* message;
    const char* marker;  // in the item
  };
  // Attributes and visibility are passed over before `mod` is required, so the error sits on
  // `struct` or `impl` and not on the first token. The last case has no arguments and so no
  // copies, yet the item is still checked.
  const Case cases[] = {
      {"\"avx2\"", "fn f() {}", "expected `mod`", "fn"},
      {"\"avx2\"", "pub struct S;", "expected `mod`", "struct"},
      {"", "#[a] pub(crate) impl S {}", "expected `mod`", "impl"},
  };
  for (const Case& c : cases) {
    Call call(c.args, c.item);
    TokenStream out = call.run();
    EXPECT_EQ(out.size(), 8u) << c.item;
    EXPECT_EQ(error_at(call.args, out), std::string(c.message) + " @ " + at(c.item, c.marker))
        << c.item;
  }
}

TEST(Specialize, VerbatimItemErrorPointsAtTheCopysFirstToken) {
  // A body-less function is kept as raw tokens; a gated copy starts with
  // its `cfg` attribute, whose `#` is at the call site.
  struct Case {
    const char* args;
    const char* item;
    const char* where;
  };
  // The position follows whatever token the copy begins with. Without attributes of its own, the
  // gated copy begins with the generated `#`. The module's attributes come before the gate, so
  // with `#[doc = "x"]` the first token is the user's again, at 1:1.
  const Case cases[] = {
      {"conditional(\"avx2\", unix)", "mod simd { fn f(); }", "call_site"},
      {"conditional(\"avx2\", unix)", "#[doc = \"x\"] mod simd { fn f(); }", "1:1"},
      {"\"avx2\"", "pub mod simd { fn f(); }", "1:1"},
  };
  for (const Case& c : cases) {
    Call call(c.args, c.item);
    TokenStream out = call.run();
    // Eight trees mean that the error stands in place of the whole copy: a gated copy's `cfg`
    // attribute is not emitted in front of it.
    EXPECT_EQ(out.size(), 8u) << out.to_string();
    // The second line names the macro written.
    EXPECT_EQ(error_at(call.args, out),
              std::string(kUnsupported) +
                  "\na copy of #[unsafe_target_feature_specialize(...)] keeps an item by its "
                  "marks, and this module holds one it cannot read them from (a `macro` item, a "
                  "function without a body); move that item out of the module @ " +
                  c.where)
        << c.args << " on " << c.item;
  }
}

// `mod simd;`: one error instead of a missing file per copy, spanning the
// declaration, with the layout that works.
TEST(Specialize, FileModuleIsOneError) {
  // One text serves both items below: the attribute, the visibility and the raw prefix of
  // `#[cfg(x)] pub mod r#simd;` do not appear in it, and the file is `simd.rs` either way.
  const std::string message =
      "#[unsafe_target_feature_specialize(...)] needs the module's items in braces, and `mod "
      "simd;` takes them from a file\nkeep `mod simd;` as a plain module and write the copied "
      "module inside `simd.rs`: `#[tfwrap::unsafe_target_feature_specialize(\"sse2\", "
      "\"avx2,fma\")] pub mod simd { … }`";
  // Both argument lists hold two arguments, so an error for each of them would give 16 trees
  // instead of 8.
  for (const char* args : {"\"avx2\", conditional(\"fma\", x)", "\"sse2\", dispatch"}) {
    for (const char* item : {"mod simd;", "#[cfg(x)] pub mod r#simd;"}) {
      SCOPED_TRACE(std::string(args) + " on " + item);
      Call call(args, item);
      TokenStream out = call.run();
      ASSERT_EQ(out.size(), 8u) << out.to_string();
      EXPECT_EQ(error_at(call.args, out), message + " @ 1:1");
      // The brace group is the last tree of the error and carries the end of the range, while the
      // position checked above is its start. Together they make the message underline the whole
      // declaration.
      EXPECT_EQ(call.args.pos(out[7].span()), at(item, ";"));
    }
  }
}

// A mark that matches no copy gets one warning, after the copies: the use
// of a deprecated constant at the mark's literal.
TEST(Specialize, MarkMatchingNoCopyWarnsAtTheMark) {
  struct Case {
    const char* args;
    const char* item;
    const char* warned;  // the mark's literal; "" when no warning
  };
  // A mark names a single feature and is compared whole. `"avx"` does not match a copy that has
  // `avx2`, and `"avx2,fma"` matches nothing even though a copy was requested with that very list,
  // because that copy's features are `avx2` and `fma`.
  const Case cases[] = {
      {"\"sse2\", \"avx2,fma\"", "mod m { #[for_target_feature(\"avx\")] fn f() {} }", "\"avx\""},
      {"\"sse2\", \"avx2,fma\"", "mod m { #[for_target_feature(\"avx2,fma\")] fn f() {} }",
       "\"avx2,fma\""},
      // Features of any copy count, a conditional one's included.
      {"\"sse2\", conditional(\"avx2,fma\", x)",
       "mod m { #[for_target_feature(\"fma\")] fn f() {} }", ""},
      {"\"sse2\"", "mod m { #[for_target_feature(\"sse2\")] const C: u8 = 0; }", ""},
      // A malformed mark is an error in each copy already.
      {"\"sse2\"", "mod m { #[for_target_feature(x)] fn f() {} }", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    Call call(c.args, c.item);
    TokenStream out = call.run();
    const std::string text = out.to_string();
    // This local hides the `at` helper for the rest of the loop body, which is why the last check
    // spells out `tfwrap::test::at`.
    const size_t at = text.find("FOR_TARGET_FEATURE_MATCHES_NO_COPY");
    // An empty `warned` means that the constant must not appear anywhere in the output; the checks
    // on the warning's shape are then skipped.
    if (*c.warned == '\0') {
      EXPECT_EQ(at, std::string::npos) << text;
      continue;
    }
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_NE(text.find("names a feature that no copy has"), std::string::npos) << text;
    // The last tree is `;`, the one before the block whose last token is the use.
    const tfwrap::syntax::Group* block = out[out.size() - 2].group();
    // Fatal, because the block is dereferenced next to reach its last token.
    ASSERT_TRUE(block) << text;
    const TokenTree& use = block->stream()[block->stream().size() - 1];
    EXPECT_TRUE(use.is_ident("FOR_TARGET_FEATURE_MATCHES_NO_COPY"));
    // rustc reports a deprecated item where it is used, so the span of this one token decides
    // where the user sees the warning.
    EXPECT_EQ(call.args.pos(use.span()), tfwrap::test::at(c.item, c.warned));
  }
}

TEST(Specialize, ModuleErrorIsRepeatedPerArgument) {
  const char* item = "mod m { #[for_target_feature(1)] const C: u8 = 0; }";
  Call call("\"sse2\", \"avx2\"", item);
  TokenStream out = call.run();
  // Two arguments give two errors of eight trees each. The module is processed once per copy,
  // unlike the file-module case, which is caught once for the whole call.
  ASSERT_EQ(out.size(), 16u) << out.to_string();
  std::string expected = std::string("expected string literal @ ") + at(item, "1)");
  EXPECT_EQ(error_at(call.args, out, 0), expected);
  // The third parameter of `error_at` is the index of the error's first tree, so 8 selects the
  // second error. Both point at the same mark, as the copies share the module's tokens.
  EXPECT_EQ(error_at(call.args, out, 8), expected);
}

TEST(Specialize, InvalidNameTakesItsArgumentsPlace) {
  // `piece` is the first piece that breaks the name, with escapes resolved, while `literal` is
  // quoted in the message exactly as written, including an `r` prefix.
  struct Case {
    const char* literal;
    const char* piece;
    const char* name;
    const char* suggested;  // the name that the second line offers for `as`
  };
  // The suggestion keeps only characters that fit an identifier and drops pieces that end up
  // empty: `avx2, avx512-vl` becomes `avx2_avx512vl`, and `sse4.1,,` becomes `sse41` although the
  // refused name still shows both trailing underscores. Leading digits go too, so `3dnow.a`
  // becomes `dnowa`. When nothing remains, as for `1.2,-`, the placeholder `NAME` is offered.
  const Case cases[] = {
      {"\"sse4.1\"", "sse4.1", "simd_sse4.1", "sse41"},
      {"\"avx2, avx512-vl\"", "avx512-vl", "simd_avx2_avx512-vl", "avx2_avx512vl"},
      {"\"a\\tb\"", "a\tb", "simd_a\tb", "ab"},
      {"\"a\\u{a0}b\"", "a\u00a0b", "simd_a\u00a0b", "ab"},
      {"\"a\\u{200b}b\"", "a\u200bb", "simd_a\u200bb", "ab"},
      {"\"x\\n\"", "x\n", "simd_x\n", "x"},
      // A name must start as an identifier does; pieces without letters leave none.
      {"\"3dnow.a\"", "3dnow.a", "simd_3dnow.a", "dnowa"},
      {"\"1.2,-\"", "1.2", "simd_1.2_-", "NAME"},
      {"r\"sse4.1,,\"", "sse4.1", "simd_sse4.1__", "sse41"},
  };
  for (const Case& c : cases) {
    // The bad literal stands between two good arguments, so the test can show that its error
    // neither suppresses nor reorders their copies.
    std::string args = std::string("\"sse2\", ") + c.literal + ", conditional(\"fma\", x)";
    Call call(args, "mod simd {}");
    TokenStream out = call.run();
    // Three trees for `mod simd_sse2 {}`, eight for the error, and five for `#`, `[cfg(x)]`,
    // `mod`, `simd_fma` and `{}`.
    ASSERT_EQ(out.size(), 3u + 8u + 5u) << out.to_string();
    EXPECT_EQ(error_at(call.args, out, 3),
              std::string("feature `") + c.piece + "` gives the module name `" + c.name +
                  "`, which is not a valid identifier\nname the copy with `as`: `" + c.literal +
                  " as " + c.suggested + "` @ " + at(args, c.literal))
        << c.literal;
    TokenStream before, after;
    for (size_t i = 0; i < 3; ++i) before.push_back(out[i]);
    // The error starts at index 3 and is eight trees long, so the last copy begins at 11.
    for (size_t i = 11; i < out.size(); ++i) after.push_back(out[i]);
    EXPECT_EQ(before.to_string(), test::display("mod simd_sse2 {}"));
    EXPECT_EQ(after.to_string(), test::display("#[cfg(x)] mod simd_fma {}"));
  }
}

TEST(Specialize, DispatchReachesNamedCopiesByTheirNames) {
  Call call("\"sse2\", \"sse4.1\" as sse41, dispatch", "pub mod simd { pub fn f() {} }");
  const std::string out = call.run().to_string();
  // The named copy, its dispatcher branch by that name, detecting the features of its literal.
  EXPECT_NE(out.find(test::display("pub mod simd_sse41")), std::string::npos) << out;
  // The name and the detected feature come from different parts of the argument: the path uses
  // `sse41` from after `as`, the check uses `sse4.1` from the literal.
  EXPECT_NE(
      out.find(test::display("if __tfwrap_detected!(\"sse4.1\") { break super::simd_sse41::f; }")),
      std::string::npos)
      << out;
  EXPECT_NE(out.find(test::display("break super::simd_sse2::f;")), std::string::npos) << out;
  // The `as` clause belongs to the argument grammar alone and must not reach the generated code.
  EXPECT_EQ(out.find("sse4.1\" as"), std::string::npos) << out;
}

// ---- x86-64 levels -----------------------------------------------------------

constexpr const char* kV2At63 = "popcnt,sse3,sse4.1,sse4.2,ssse3";
// The `At63` lists are what Rust 1.63 accepts. Compared with them, `kV2` adds `cmpxchg16b`, and
// `kV3` adds `cmpxchg16b`, `f16c` and `movbe`. Every list is in alphabetical order, and the tests
// compare joined strings, so the order counts as well as the contents.
constexpr const char* kV3At63 =
    "avx,avx2,bmi1,bmi2,fma,lzcnt,popcnt,sse3,sse4.1,sse4.2,ssse3,xsave";
constexpr const char* kV2 = "cmpxchg16b,popcnt,sse3,sse4.1,sse4.2,ssse3";
constexpr const char* kV3 =
    "avx,avx2,bmi1,bmi2,cmpxchg16b,f16c,fma,lzcnt,movbe,popcnt,sse3,sse4.1,sse4.2,ssse3,xsave";
constexpr const char* kV4 =
    "avx,avx2,avx512bw,avx512cd,avx512dq,avx512f,avx512vl,bmi1,bmi2,cmpxchg16b,f16c,fma,lzcnt,"
    "movbe,popcnt,sse3,sse4.1,sse4.2,ssse3,xsave";

TEST(X86Levels, FeaturesByCompilerVersion) {
  struct Case {
    const char* piece;
    int minor;
    const char* features;  // joined with `,`; nullptr: refused, with `error`
    const char* error;
  };
  // The oldest rustc supported knows neither cmpxchg16b, f16c and movbe nor
  // AVX-512 as target features; AVX-512 is stable from 1.89.
  const Case cases[] = {
      {"x86-64-v2", 63, kV2At63, nullptr},
      {"x86-64-v3", 63, kV3At63, nullptr},
      {"x86-64-v4", 63, nullptr,
       "`x86-64-v4` needs Rust 1.89 or newer, the first that accepts its target features (this "
       "is Rust 1.63)"},
      {"x86-64-v4", 88, nullptr,
       "`x86-64-v4` needs Rust 1.89 or newer, the first that accepts its target features (this "
       "is Rust 1.88)"},
      {"x86-64-v4", 89,
       "avx,avx2,avx512bw,avx512cd,avx512dq,avx512f,avx512vl,bmi1,bmi2,fma,lzcnt,popcnt,sse3,"
       "sse4.1,sse4.2,ssse3,xsave",
       nullptr},
      {"x86-64-v2", 95, kV2, nullptr},
      {"x86-64-v3", 95, kV3, nullptr},
      {"x86-64-v4", 95, kV4, nullptr},
      {"x86-64-v3", 999, kV3, nullptr},
  };
  for (const Case& c : cases) {
    // What the features are appended to: a feature listed before the level.
    std::vector<std::string> features = {"before"};
    // There are three outcomes: an error for a level that this compiler cannot build, true for a
    // level whose features were appended, and false for a piece that is no level.
    auto level = x86_level(c.piece, c.minor, Span(3), features);
    if (c.features == nullptr) {
      ASSERT_FALSE(level.ok()) << c.piece << " at 1." << c.minor;
      EXPECT_EQ(level.error().message, c.error);
      EXPECT_EQ(level.error().start, Span(3));
      // A refused level must leave the list as it was, with no part of its features appended.
      EXPECT_EQ(features, std::vector<std::string>{"before"}) << c.piece << " at 1." << c.minor;
      continue;
    }
    ASSERT_TRUE(level.ok()) << c.piece << " at 1." << c.minor << ": " << level.error().message;
    EXPECT_TRUE(level.value()) << c.piece;
    std::string joined;
    for (const std::string& f : features) joined += (joined.empty() ? "" : ",") + f;
    // The leading `before,` shows that the level's features are added after the existing entry and
    // do not replace it.
    EXPECT_EQ(joined, std::string("before,") + c.features) << c.piece << " at 1." << c.minor;
  }
  // Near misses in number, case or separator are not errors. They return false and add nothing, so
  // the match on a level's name is exact.
  for (const char* other : {"x86-64", "x86-64-v1", "x86-64-v5", "X86-64-V3", "x86_64_v3", ""}) {
    std::vector<std::string> features;
    auto level = x86_level(other, 95, Span(3), features);
    ASSERT_TRUE(level.ok()) << other;
    EXPECT_FALSE(level.value()) << other;
    EXPECT_TRUE(features.empty()) << other;
  }
}

// The level copies' text is a golden file (tests/expand/specialize.rs).

// The first string literal of `ts` (at any depth) whose value is `value`.
const Literal* find_string(const TokenStream& ts, std::string_view value) {
  // Depth-first in source order. The result points into `ts` and is no copy, so the stream must
  // outlive it.
  for (const TokenTree& t : ts) {
    if (const Group* g = t.group()) {
      if (const Literal* found = find_string(g->stream(), value)) return found;
    } else if (const Literal* lit = t.literal()) {
      // This compares the string's value and not its source text, so callers pass the contents
      // without quotes.
      if (lit->string_value() == value) return lit;
    }
  }
  return nullptr;
}

TEST(Specialize, LevelLiteralKeepsItsSpanAndDispatchDetectsEachFeature) {
  const char* args = "\"sse2\", \"x86-64-v2\", dispatch";
  Call call(args, "pub mod simd { pub fn f() {} }");
  TokenStream out = call.run();
  const std::string text = out.to_string();
  // A level's hyphens become underscores in the copy's name, `simd_x86_64_v2`, whereas the hyphen
  // in an ordinary piece such as `avx512-vl` is refused. The check passes each feature as its own
  // string and does not ask for the level by name.
  EXPECT_NE(text.find(test::display("if __tfwrap_detected!(\"cmpxchg16b\", \"popcnt\", \"sse3\", "
                                    "\"sse4.1\", \"sse4.2\", \"ssse3\") { break "
                                    "super::simd_x86_64_v2::f; }")),
            std::string::npos)
      << text;
  // The copy's `enable = "…"`, at the literal it stands for.
  const Literal* enable = find_string(out, kV2);
  // The joined list is a single string only in the `enable` attribute, since the dispatcher holds
  // the features as separate strings, so this search cannot stop at the dispatcher.
  ASSERT_NE(enable, nullptr) << text;
  // The text was replaced by the level's features, but the span is still that of the literal the
  // user wrote, so an error from rustc about these features points at the argument.
  EXPECT_EQ(call.args.pos(enable->span()), at(args, "\"x86-64-v2\""));
}

}  // namespace
