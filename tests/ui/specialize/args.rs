// Malformed arguments of #[unsafe_target_feature_specialize]: each error
// replaces the whole module, before the item is looked at.
use tfwrap::unsafe_target_feature_specialize;

#[unsafe_target_feature_specialize(avx2)] //~ ERROR 36: expected string literal
//~+ an argument is a feature string ("avx2,fma"), `conditional("feature", cfg)` or `dispatch`
mod ident {}

#[unsafe_target_feature_specialize(b"avx2")] //~ ERROR 36: expected string literal
mod byte_string {}

#[unsafe_target_feature_specialize(, "avx2")] //~ ERROR 36: expected string literal
mod leading_comma {}

#[unsafe_target_feature_specialize("avx2",, "fma")] //~ ERROR 43: expected string literal
mod doubled_comma {}

#[unsafe_target_feature_specialize("avx2" "fma")] //~ ERROR 43: expected `,`
mod missing_comma {}

#[unsafe_target_feature_specialize("avx2"; "fma")] //~ ERROR 42: expected `,`
mod semicolon {}

#[unsafe_target_feature_specialize(conditional)] //~ ERROR 1: unexpected end of input, expected parentheses
mod keyword_last {}

#[unsafe_target_feature_specialize(conditional "avx2")] //~ ERROR 48: expected parentheses
mod keyword_then_literal {}

#[unsafe_target_feature_specialize(conditional["avx2", unix])] //~ ERROR 47: expected parentheses
mod brackets {}

#[unsafe_target_feature_specialize(conditional())] //~ ERROR 48: unexpected end of input, expected string literal
mod empty_parens {}

#[unsafe_target_feature_specialize(conditional(avx2, unix))] //~ ERROR 48: expected string literal
mod conditional_ident {}

#[unsafe_target_feature_specialize(conditional("avx2"))] //~ ERROR 54: expected `,`
//~+ `conditional` needs a condition after the feature string: `conditional("avx2", feature = "…")`, which keeps the copy where it holds
mod no_condition {}

#[unsafe_target_feature_specialize(conditional("avx2" unix))] //~ ERROR 55: expected `,`
mod condition_without_comma {}

#[unsafe_target_feature_specialize(r#conditional("avx2", unix))] //~ ERROR 36: expected string literal
//~+ an argument is a feature string ("avx2,fma"), `conditional("feature", cfg)` or `dispatch`
mod raw_keyword {}

// A misspelt keyword: the nearest one is named.
#[unsafe_target_feature_specialize("sse2", dispach)] //~ ERROR 44: expected string literal
//~+ an argument is a feature string ("avx2,fma"), `conditional("feature", cfg)` or `dispatch`; did you mean `dispatch`?
mod dispach {}

#[unsafe_target_feature_specialize(Dispatch, "sse2")] //~ ERROR 36: expected string literal
//~+ an argument is a feature string ("avx2,fma"), `conditional("feature", cfg)` or `dispatch`; did you mean `dispatch`?
mod capital {}

#[unsafe_target_feature_specialize(conditonal("avx2", unix))] //~ ERROR 36: expected string literal
//~+ an argument is a feature string ("avx2,fma"), `conditional("feature", cfg)` or `dispatch`; did you mean `conditional`?
mod conditonal {}

// Arguments come first: a bad argument on a non-module reports only itself.
#[unsafe_target_feature_specialize(1)] //~ ERROR 36: expected string literal
pub fn not_a_module() {}

// A module is required.
#[unsafe_target_feature_specialize("avx2")]
pub fn function() {} //~ ERROR 5: expected `mod`

#[unsafe_target_feature_specialize("avx2")]
pub struct Struct; //~ ERROR 5: expected `mod`
