// Attributes with a place, proven where rustc reads them: callers see
// `#[must_use]` on the wrapper (`#[deprecated]`: deprecated.rs), lint levels on the
// wrapper reach the body (the inner function is nested in it), `#[expect]`
// is fulfilled there, and `#[cold]`, `#[doc(hidden)]`, tool attributes and
// `cfg_attr` around them compile without a word.
#![deny(unused_must_use, unused_variables, unfulfilled_lint_expectations)]
#![deny(unused_attributes)]
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
#[must_use]
pub fn value() -> u32 {
    1
}

#[unsafe_target_feature("avx2")]
#[expect(unused_variables)]
pub fn expected(x: u32) {
    let unused = x;
}

#[unsafe_target_feature("avx2")]
#[warn(unused_variables)]
pub fn warned(x: u32) {
    let unused = x;
}

#[unsafe_target_feature("avx2")]
#[cold]
#[doc(hidden)]
#[rustfmt::skip]
#[clippy::cognitive_complexity = "100"]
#[cfg_attr(unix, must_use = "a count", inline(always))]
#[cfg_attr(all(), cfg_attr(all(), doc(alias = "seldom")))]
pub fn rare() -> u32 { 2 }

pub struct S;

#[unsafe_target_feature("avx2")]
impl S {
    #[must_use = "the sum"]
    pub fn sum(&self) -> u32 {
        3
    }
    #[cold]
    pub fn cold(&self) {}
}

pub fn callers(s: &S) {
    value(); //~ ERROR 5: unused return value of `value` that must be used
    s.sum(); //~ ERROR 5: unused return value of `S::sum` that must be used
    rare(); //~ ERROR 5: unused return value of `rare` that must be used
    s.cold();
}
