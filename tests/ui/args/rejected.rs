// The argument of #[unsafe_target_feature] must be exactly one string
// literal; each refusal drops its item and points at the offending token.
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature] //~ ERROR 1: unexpected end of input, expected string literal
pub fn none() {}

#[unsafe_target_feature()] //~ ERROR 1: unexpected end of input, expected string literal
pub fn empty() {}

#[unsafe_target_feature(avx2)] //~ ERROR 25: expected string literal
pub fn ident() {}

#[unsafe_target_feature(enable = "avx2")] //~ ERROR 25: expected string literal
pub fn key_value() {}

#[unsafe_target_feature(("avx2"))] //~ ERROR 25: expected string literal
pub fn parenthesised() {}

#[unsafe_target_feature(b"avx2")] //~ ERROR 25: expected string literal
pub fn byte_string() {}

#[unsafe_target_feature(-1)] //~ ERROR 25: expected string literal
pub fn negative() {}

#[unsafe_target_feature("avx2",)] //~ ERROR 31: unexpected token
pub fn trailing_comma() {}

#[unsafe_target_feature("avx2" "fma")] //~ ERROR 32: unexpected token
pub fn two_literals() {}
