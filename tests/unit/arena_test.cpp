// The arena under the syntax tree: alignment, blocks of every size, and the
// token storage that nodes point into.
#include "syntax/arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tfwrap::syntax {
namespace {

TEST(Arena, AllocationsStayAlignedAndApartAcrossManyBlocks) {
  Arena arena;
  std::vector<std::pair<unsigned char*, size_t>> got;
  // Odd sizes and alignments, past the largest block size many times over,
  // with one allocation larger than any block.
  for (size_t i = 0; i < 3000; ++i) {
    size_t size = (i == 1500) ? (size_t(3) << 20) : 1 + (i * 7919) % 3000;
    size_t align = size_t(1) << (i % 5);
    auto* p = static_cast<unsigned char*>(arena.allocate(size, align));
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u) << i;
    for (size_t k = 0; k < size; ++k) p[k] = static_cast<unsigned char>(i);
    got.push_back({p, size});
  }
  for (size_t i = 0; i < got.size(); ++i)
    for (size_t k = 0; k < got[i].second; ++k)
      ASSERT_EQ(got[i].first[k], static_cast<unsigned char>(i)) << i;
}

TEST(Arena, ListsAndKeptTokensOutliveTheirSources) {
  Arena arena;
  ListBuilder<int> b(arena);
  for (int i = 0; i < 100; ++i) b.push_back(i);
  List<int> list = b.finish();
  const Ident* name;
  Tokens kept;
  {
    TokenStream ts;
    ts.push_back(Ident("a", Span(1)));
    ts.push_back(Punct('+', Spacing::Alone, Span(2)));
    kept = arena.keep(ts);
    name = arena.ident(Ident("made_here", Span(3)));
  }
  ASSERT_EQ(list.size(), 100u);
  EXPECT_EQ(list[99], 99);
  EXPECT_EQ(name->text(), "made_here");
  EXPECT_EQ(kept.to_stream().to_string(), "a +");
}

}  // namespace
}  // namespace tfwrap::syntax
