// Attributes the rewriter does not know where to put refuse the function,
// at the attribute's `#`; accepted ones before it do not matter.
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
#[doc(hidden)] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] cannot tell whether this attribute belongs on the safe wrapper or on the inner `#[target_feature]` function; keep the function without the attribute
pub fn hidden() {}

#[unsafe_target_feature("avx2")]
#[inline(never)] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ the safe wrapper that #[unsafe_target_feature(...)] writes is `#[inline(always)]`, which this contradicts; write `#[inline]`, which goes on the inner function, or nothing
pub fn never() {}

#[unsafe_target_feature("avx2")]
/// Documented.
#[inline]
  #[must_use] //~ ERROR 3: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] cannot tell whether this attribute belongs on the safe wrapper or on the inner `#[target_feature]` function; keep the function without the attribute
pub fn must_use() -> u8 {
    0
}

#[unsafe_target_feature("avx2")]
#[track_caller] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] cannot tell whether this attribute belongs on the safe wrapper or on the inner `#[target_feature]` function; keep the function without the attribute
pub fn caller() {}

#[unsafe_target_feature("avx2")]
#[warn(unused)] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] cannot tell whether this attribute belongs on the safe wrapper or on the inner `#[target_feature]` function; keep the function without the attribute
pub fn warned() {}

#[unsafe_target_feature("avx2")]
#[target_feature(enable = "fma")] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] writes the `#[target_feature]` itself; list every feature in its string (`"avx2,fma"`)
pub fn twice() {}

#[unsafe_target_feature("avx2")]
pub fn inner() {
    #![warn(unused)] //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] cannot tell whether this attribute belongs on the safe wrapper or on the inner `#[target_feature]` function; keep the function without the attribute
}

pub struct S;

#[unsafe_target_feature("avx2")]
impl S {
    #[cold] //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
//~+ #[unsafe_target_feature(...)] cannot tell whether this attribute belongs on the safe wrapper or on the inner `#[target_feature]` function; keep it in a second `impl` block without the attribute
    pub fn method(&self) {}
}
