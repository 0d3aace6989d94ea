// Rust's keywords (the table is keywords.def): the words that cannot name
// things, and those of them that may still stand in a path.
#pragma once

#include <string_view>

namespace tfwrap::syntax {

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
