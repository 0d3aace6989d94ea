// Which functions a dispatching module forwards to, when it makes tables,
// and the errors for what cannot be dispatched, seen through the whole
// `unsafe_target_feature_specialize(…, dispatch)`.
#include "src/dispatch_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "src/lib.h"
#include "src/refusals.h"
#include "src/specialize.h"
#include "syntax/lexer.h"
#include "syntax/print.h"
#include "tests/unit/support.h"

namespace {

using namespace tfwrap;
using namespace tfwrap::syntax;
using tfwrap::test::get;
using tfwrap::test::last_item;
using tfwrap::test::Source;

using Call = tfwrap::test::SpecializeCall;

// The dispatchers: the functions of the dispatching module but the two that
// hand out tables.
std::vector<std::string> function_names(const TokenStream& out) {
  std::vector<std::string> names;
  Arena arena;
  Item m = last_item(out, arena);
  if (const ItemMod* mod = m.mod)
    for (const Item& item : mod->items)
      if (const ItemFn* fn = item.fn)
        if (fn->sig.ident->text() != "table" && fn->sig.ident->text() != "tables")
          names.push_back(fn->sig.ident->text());
  return names;
}

// "message @ line:col" of the last compile error in `out`: the dispatching
// module's, which follows the copies (and any errors of theirs).
std::string last_error(const Source& s, const TokenStream& out) {
  for (size_t i = out.size(); i-- > 0;)
    if (compile_error_at(out, i)) return tfwrap::test::error_at(s, out, i);
  return "no error in: " + out.to_string();
}

using tfwrap::test::at;

// The index that the rules look names up in: every entry of a name, in
// item order, whatever order they were added in, and nothing for a name
// below, between or above the others.
TEST(DispatchRules, NameIndexFindsEachRunOfAName) {
  dispatch_rules::NameIndex index;
  const char* names[] = {"m", "b", "z", "b", "a", "m", "b"};
  for (size_t i = std::size(names); i-- > 0;) index.add(names[i], i);
  index.sort();
  auto items = [&](const char* name) {
    std::vector<size_t> out;
    for (const auto& e : index.find(name)) out.push_back(e.item);
    return out;
  };
  EXPECT_EQ(items("a"), (std::vector<size_t>{4}));
  EXPECT_EQ(items("b"), (std::vector<size_t>{1, 3, 6}));
  EXPECT_EQ(items("m"), (std::vector<size_t>{0, 5}));
  EXPECT_EQ(items("z"), (std::vector<size_t>{2}));
  for (const char* absent : {"", "0", "ab", "c", "zz"}) {
    EXPECT_TRUE(index.find(absent).empty()) << absent;
    EXPECT_FALSE(index.contains(absent)) << absent;
  }
  EXPECT_FALSE(dispatch_rules::NameIndex().contains("a"));
}

TEST(DispatchRules, WhichFunctionsGetOne) {
  struct Case {
    const char* args;
    const char* items;
    std::vector<std::string> dispatched;
  };
  const Case cases[] = {
      // Public free functions in every copy, in module order, each once.
      {"\"sse2\", \"avx2\", dispatch",
       "pub fn a() {} pub(crate) fn b() {} fn private() {} "
       "#[for_target_feature(\"avx2\")] pub fn only_avx2() {} "
       "#[for_target_feature(\"sse2\")] pub fn c() {} #[for_target_feature(\"avx2\")] pub fn c() "
       "{}",
       {"a", "b", "c"}},
      // What cannot be: other qualifiers, `self`, parameter attributes, tests,
      // `impl Trait` results, names each copy defines, differing signatures.
      {"\"sse2\", \"avx2\", dispatch",
       "pub const fn k() {} pub async fn s() {} pub extern \"C\" fn e() {} "
       "pub unsafe extern \"C\" fn v(x: u8, ...) {} pub fn m(&self) {} "
       "pub fn p(#[cfg(x)] a: u8) {} #[test] pub fn t() {} "
       "pub fn i() -> impl Sized {} "
       "pub struct S; pub const N: usize = 4; pub mod sub { pub struct T; } "
       "pub fn s1() -> S { S } pub fn s2(x: [u8; N]) {} pub fn s3(x: sub::T) {} "
       "#[for_target_feature(\"sse2\")] pub fn d(x: u8) {} "
       "#[for_target_feature(\"avx2\")] pub fn d(x: u16) {} "
       "#[for_target_feature(\"sse2\")] pub fn priv_avx2() {} "
       "#[for_target_feature(\"avx2\")] fn priv_avx2() {} "
       "pub fn own<const N: usize, S: Copy>(x: [S; N]) {}",
       {"own"}},
      // A copy whose selection fails is left out; its error stands alone.
      {"\"sse2\", \"avx2\", dispatch",
       "#[for_target_feature(\"avx2\")] #[for_target_feature(1)] pub struct X; pub fn a() {}",
       {"a"}},
      // An invalid copy name leaves that copy out too.
      {"\"sse2\", \"sse4.1\", dispatch", "pub fn a() {}", {"a"}},
      // By name, in the order named.
      {"\"sse2\", dispatch(c, a)", "pub fn a() {} pub fn b() {} pub fn c() {}", {"c", "a"}},
  };
  for (const Case& c : cases) {
    Call call(c.args, std::string("mod k { ") + c.items + " }");
    EXPECT_EQ(function_names(call.run()), c.dispatched) << c.args << " on " << c.items;
  }
}

// A module that already uses a name the tables take compiled before tables
// existed: it keeps its copies and dispatchers and gets no tables.
TEST(DispatchRules, NoTablesWhereTheirNamesAreTaken) {
  const char* items[] = {
      "mod k { pub fn f() {} pub fn tables() {} }",
      "mod k { pub fn f() {} pub fn table() {} }",
      "mod k { pub fn f() {} const TABLE: [u8; 16] = [0; 16]; }",
      "mod k { pub fn f() {} pub struct TABLE; }",
  };
  for (const char* item : items) {
    Call call("\"sse2\", dispatch", item);
    const std::string out = call.run().to_string();
    EXPECT_EQ(out.find("compile_error"), std::string::npos) << out;
    EXPECT_EQ(out.find("pub static TABLE"), std::string::npos) << item;
    EXPECT_EQ(out.find("pub struct Table"), std::string::npos) << item;
    EXPECT_NE(out.find("super :: k_sse2 :: f"), std::string::npos) << item;
  }
  // Without a clash the same module has them.
  Call call("\"sse2\", dispatch", "mod k { pub fn f() {} }");
  EXPECT_NE(call.run().to_string().find("pub static TABLE"), std::string::npos);
}

TEST(DispatchRules, Errors) {
  struct Case {
    const char* args;
    const char* item;
    const char* message;
    const char* marker;  // in the arguments, or in the item when prefixed `@`
  };
  const Case cases[] = {
      {"dispatch", "mod k { pub fn f() {} }",
       "`dispatch` needs at least one feature set to choose from", "dispatch"},
      {"\"sse2\", dispatch(g)", "mod k { pub fn f() {} }",
       "cannot dispatch `g`: no function of that name in `k`", "g"},
      {"\"sse2\", \"avx2\", dispatch(f)", "mod k { #[for_target_feature(\"avx2\")] pub fn f() {} }",
       "cannot dispatch `f`: `k_sse2` has no `f`", "f"},
      {"\"sse2\", dispatch(f)", "mod k { fn f() {} }", "cannot dispatch `f`: it is not public",
       "f"},
      {"\"sse2\", dispatch(f)", "mod k { pub const fn f() {} }",
       "cannot dispatch `f`: it is a `const fn`", "f"},
      {"\"sse2\", dispatch(f)", "mod k { pub fn f(&self) {} }",
       "cannot dispatch `f`: it takes `self`", "f"},
      {"\"sse2\", dispatch(f)", "mod k { pub fn f() -> impl Sized {} }",
       "cannot dispatch `f`: each copy returns its own `impl Trait` type", "f"},
      {"\"sse2\", \"avx2\", dispatch(f)",
       "mod k { #[for_target_feature(\"sse2\")] pub fn f(a: u8) {} "
       "#[for_target_feature(\"avx2\")] pub fn f(a: u16) {} }",
       "cannot dispatch `f`: its signature in `k_avx2` differs from the one in `k_sse2`", "f"},
      {"\"sse2\", dispatch(f)", "mod k { pub struct Lanes; pub fn f() -> Option<Lanes> {} }",
       "cannot dispatch `f`: its signature names `Lanes`, which each copy defines for itself", "f"},
      // The first name that fails is the one reported.
      {"\"sse2\", dispatch(f, g, h)", "mod k { pub fn f() {} }",
       "cannot dispatch `g`: no function of that name in `k`", "g"},
  };
  for (const Case& c : cases) {
    Call call(c.args, c.item);
    TokenStream out = call.run();
    const std::string where = c.marker[0] == '@' ? at(c.item, c.marker + 1) : at(c.args, c.marker);
    EXPECT_EQ(last_error(call.args, out), std::string(c.message) + " @ " + where)
        << c.args << " on " << c.item;
  }
}

}  // namespace
