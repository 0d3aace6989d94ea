// A lint attribute the user wrote is checked by rustc once, where it was
// written, as without the macro: not once per generated item that carries
// it (the wrapper, the helper, each module copy).
#![deny(unknown_lints, renamed_and_removed_lints)]
use tfwrap::{unsafe_target_feature, unsafe_target_feature_specialize};

#[allow(not_a_lint)] //~ ERROR 9: unknown lint: `not_a_lint`
#[unsafe_target_feature("avx2")]
pub fn free() {}

#[unsafe_target_feature("avx2")]
#[allow(const_err)] //~ ERROR 9: lint `const_err` has been removed: converted into hard error, see issue #71800 <https://github.com/rust-lang/rust/issues/71800> for more information
pub fn after() {}

pub struct S;

#[allow(not_a_lint_either)] //~ ERROR 9: unknown lint: `not_a_lint_either`
#[unsafe_target_feature("avx2")]
impl S {
    #[allow(not_a_method_lint)] //~ ERROR 13: unknown lint: `not_a_method_lint`
    pub fn method(&self) {}
}

#[unsafe_target_feature_specialize("avx2", "sse2")]
#[allow(not_a_module_lint)] //~ ERROR 9: unknown lint: `not_a_module_lint`
pub mod copies {
    #[allow(not_a_copied_lint)] //~ ERROR 13: unknown lint: `not_a_copied_lint`
    pub fn copied() {}
}
