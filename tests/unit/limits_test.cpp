// Depth and size through the C ABI, on a stack the size of rustc's: nesting
// up to 2,000 levels expands, deeper input is refused with a compile error
// that names the limit, and large inputs expand whole.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/unit/support.h"

namespace {

using tfwrap::bridge::Tag;

using tfwrap::test::kFeature;
using tfwrap::test::kSpecialize;
using tfwrap::test::nested;
using tfwrap::test::repeat;

// Unoptimised and sanitizer frames are several times larger.
constexpr bool kFullSize = tfwrap::test::kOptimised && !tfwrap::test::kSanitized;

// What came back: the number of token trees at any depth (an original group
// counts as one), and the first compile error's message, if any.
struct Outcome {
  size_t trees = 0;
  std::string error;
};

uint32_t u32_at(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24; }

Outcome expand(uint32_t entry, const std::vector<uint8_t>& req) {
  const std::vector<uint8_t> out = tfwrap::test::call_capi(entry, req);
  EXPECT_FALSE(out.empty());
  const uint8_t* data = out.data();
  Outcome o;
  bool after_compile_error = false;
  // Well-formedness is the fuzzers' concern; this only reads what it needs.
  for (size_t i = 0, depth = 1; i < out.size() && depth > 0;) {
    switch (static_cast<Tag>(data[i++])) {
      case Tag::End: --depth; continue;
      case Tag::Group: i += 13, ++depth; break;
      case Tag::Punct: i += 6; break;
      case Tag::Original: i += 4; break;
      case Tag::Deferred: i += 13; break;  // never in a result
      case Tag::Ident:
      case Tag::Literal: {
        std::string text(reinterpret_cast<const char*>(data + i + 8), u32_at(data + i + 4));
        if (after_compile_error && data[i - 1] == uint8_t(Tag::Literal) && o.error.empty())
          o.error = text.substr(1, text.size() - 2);  // no escapes in these messages
        after_compile_error |= text == "compile_error";
        i += 8 + text.size();
        break;
      }
    }
    ++o.trees;
  }
  return o;
}

struct Case {
  const char* name;
  uint32_t entry;
  std::string attr;
  std::string item;
  const char* error;  // "" for an expansion
};

TEST(Limits, DeepAndLargeInputThroughTheCApi) {
  const int deep = kFullSize ? 2000 : 500;
  const int many = kFullSize ? 100000 : 10000;
  std::string params;
  for (int i = 0; i < 10000; ++i) params += "a" + std::to_string(i) + ": u8, ";
  std::string items;
  for (int i = 0; i < many; ++i) items += "pub fn f" + std::to_string(i) + "(x: u8) -> u8 { x } ";
  std::string methods;
  for (int i = 0; i < many / 10; ++i) methods += "pub fn m" + std::to_string(i) + "(&self) {} ";
  const std::string too_deep = "nesting too deep (more than 2560 levels)";
  // As the literal spells it.
  const std::string pattern = std::string(tfwrap::kUnsupported) + "\\n" + tfwrap::why::kPattern;
  const std::string const_fn = std::string(tfwrap::kUnsupported) + "\\n" +
                               "a `const fn` cannot call the `#[target_feature]` function that "
                               "#[unsafe_target_feature_specialize(...)] writes; " +
                               tfwrap::why::kInFunction;

  const Case cases[] = {
      {"groups in a body", kFeature, "\"avx2\"",
       "fn f() -> u8 {" + nested("(", "0", ")", deep) + "}", ""},
      {"parenthesized types", kFeature, "\"avx2\"",
       "fn f(x: " + nested("(", "u8", ")", deep) + ") {}", ""},
      {"array types", kFeature, "\"avx2\"", "fn f(x: " + nested("[", "u8", "; 1]", deep) + ") {}",
       ""},
      // Parsed whole, then refused as any pattern but a name or `_` is.
      {"patterns", kFeature, "\"avx2\"", "fn f(" + nested("(", "x", ")", deep) + ": u8) {}",
       pattern.c_str()},
      {"modules", kFeature, "\"avx2\"", nested("mod m { ", "fn f() {}", "}", deep), ""},
      {"module copies", kSpecialize, "\"avx2\", \"sse2\"",
       nested("mod m { ", "fn f() {}", "}", deep), ""},
      // The refusal at the bottom names the macro written at the top.
      {"a refusal in module copies", kSpecialize, "\"avx2\", \"sse2\"",
       nested("mod m { ", "const fn f() {}", "}", deep), const_fn.c_str()},
      {"10,000 parameters", kFeature, "\"avx2\"", "fn f(" + params + ") {}", ""},
      {"many items", kFeature, "\"avx2\"", "mod m { " + items + "}", ""},
      {"many methods", kFeature, "\"avx2\"", "impl S { " + methods + "}", ""},
      {"100,000 references in a type", kFeature, "\"avx2\"",
       "fn f(x: " + repeat("&", 100000) + "u8) {}", too_deep.c_str()},
      {"100,000 reference patterns", kFeature, "\"avx2\"",
       "fn f(" + repeat("&", 100000) + "x: u8) {}", too_deep.c_str()},
  };
  for (const Case& c : cases) {
    tfwrap::test::on_rustc_sized_stack([&] {
      Outcome o = expand(c.entry, tfwrap::test::wire_request(c.attr, c.item));
      EXPECT_EQ(o.error, c.error) << c.name;
      EXPECT_GT(o.trees, 0u) << c.name;
    });
  }
}

// rustc's parser gives up long before this, but a macro's output can nest
// deeper: the wire refuses it before anything recurses.
TEST(Limits, WireRefusesGroupsNestedPastTheLimit) {
  std::vector<uint8_t> req{uint8_t(Tag::End)};  // empty attribute
  const int n = 100000;
  for (uint32_t h = 1; h < 3u * n; h += 3) {
    req.insert(req.end(), {uint8_t(Tag::Group), 0});
    for (uint32_t v : {h, h + 1, h + 2})
      for (int k = 0; k < 4; ++k) req.push_back(uint8_t(v >> (8 * k)));
  }
  req.insert(req.end(), n + 1, uint8_t(Tag::End));
  tfwrap::test::on_rustc_sized_stack([&] {
    EXPECT_EQ(expand(0, req).error, "token trees nested too deeply (more than 2560 groups)");
  });
}

}  // namespace
