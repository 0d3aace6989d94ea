// Lookups in the keyword table.
#include "syntax/keywords.h"

#include <cstdint>
#include <string_view>  // std::size too: <iterator> would add the stream iterators

namespace tfwrap::syntax {

namespace {

// Classifies words by binary search in a constant table generated from keywords.def. The public
// tests share that search and differ in the kinds they accept and in their answer for a word not
// found.
enum class KeywordKind : uint8_t { Plain, SelfType, Module, Contextual };

struct KeywordEntry {
  std::string_view text;
  KeywordKind kind;
};

constexpr KeywordEntry kKeywordTable[] = {
#define TFWRAP_KEYWORD(name, text, kind) {text, KeywordKind::kind},
#include "syntax/keywords.def"
};

constexpr bool keyword_table_sorted() {
  // Strict `<` rejects duplicates as well as disorder; the search below could miss words in an
  // unsorted table.
  for (size_t i = 1; i < std::size(kKeywordTable); ++i)
    if (!(kKeywordTable[i - 1].text < kKeywordTable[i].text)) return false;
  return true;
}
static_assert(keyword_table_sorted(), "keywords.def must be in byte order");

const KeywordEntry* find_keyword(std::string_view text) {
  size_t lo = 0, hi = std::size(kKeywordTable);
  // The match, if there is one, lies in [lo, hi). With 5 entries mid is 2; if that entry sorts
  // before text, lo becomes 3 and mid 4.
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    int cmp = kKeywordTable[mid].text.compare(text);
    if (cmp == 0) return &kKeywordTable[mid];
    if (cmp < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

}  // namespace

bool is_keyword(std::string_view text) {
  const KeywordEntry* k = find_keyword(text);
  return k && k->kind != KeywordKind::Contextual;
}

bool is_path_keyword(std::string_view text) {
  const KeywordEntry* k = find_keyword(text);
  return k && (k->kind == KeywordKind::SelfType || k->kind == KeywordKind::Module);
}

bool is_module_keyword(std::string_view text) {
  const KeywordEntry* k = find_keyword(text);
  return k && k->kind == KeywordKind::Module;
}

bool is_path_segment(std::string_view text) {
  // Unlike the other tests, a word missing from the table passes, as do contextual ones.
  const KeywordEntry* k = find_keyword(text);
  return !k || k->kind != KeywordKind::Plain;
}

}  // namespace tfwrap::syntax
