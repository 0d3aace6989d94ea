// Rust's keywords (the table is keywords.def): a name for each word the
// grammar looks for, its text and the form messages quote it in, and the
// tests of which words cannot name things and which may stand in a path.
#pragma once

#include <cstdint>
#include <string_view>

namespace tfwrap::syntax {

enum class Kw : uint8_t {
#define TFWRAP_KEYWORD(name, text, kind) name,
#include "syntax/keywords.def"
};

namespace detail {
// Each length given: finding it is constant evaluation in every file that
// includes this, which cost it as much as the rest of the header.
inline constexpr std::string_view kKeywordText[] = {
#define TFWRAP_KEYWORD(name, text, kind) std::string_view(text, sizeof(text) - 1),
#include "syntax/keywords.def"
};
inline constexpr std::string_view kKeywordDisplay[] = {
#define TFWRAP_KEYWORD(name, text, kind) std::string_view("`" text "`", sizeof(text) + 1),
#include "syntax/keywords.def"
};
}  // namespace detail

// `fn`
constexpr std::string_view text_of(Kw k) { return detail::kKeywordText[static_cast<int>(k)]; }
// "`fn`", as an error message names it.
constexpr std::string_view display_of(Kw k) { return detail::kKeywordDisplay[static_cast<int>(k)]; }

// Strict and reserved keywords.
bool is_keyword(std::string_view text);
// `self`, `Self`, `super`, `crate`: keywords that are path segments.
bool is_path_keyword(std::string_view text);
// `crate`, `self`, `super`: a path that starts with one is anchored at a
// module, whatever the crate's edition.
bool is_module_keyword(std::string_view text);
// A word that can be a path segment: not a keyword, or a path keyword.
bool is_path_segment(std::string_view text);

}  // namespace tfwrap::syntax
