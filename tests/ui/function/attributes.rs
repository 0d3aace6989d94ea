// Attributes the rewriter does not know where to put refuse the function,
// at the attribute's `#`; accepted ones before it do not matter.
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("avx2")]
#[doc(hidden)] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
pub fn hidden() {}

#[unsafe_target_feature("avx2")]
#[inline(never)] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
pub fn never() {}

#[unsafe_target_feature("avx2")]
/// Documented.
#[inline]
  #[must_use] //~ ERROR 3: unsupported by #[unsafe_target_feature(...)]
pub fn must_use() -> u8 {
    0
}

#[unsafe_target_feature("avx2")]
#[track_caller] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
pub fn caller() {}

#[unsafe_target_feature("avx2")]
#[warn(unused)] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
pub fn warned() {}

#[unsafe_target_feature("avx2")]
#[target_feature(enable = "fma")] //~ ERROR 1: unsupported by #[unsafe_target_feature(...)]
pub fn twice() {}

#[unsafe_target_feature("avx2")]
pub fn inner() {
    #![warn(unused)] //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
}

pub struct S;

#[unsafe_target_feature("avx2")]
impl S {
    #[cold] //~ ERROR 5: unsupported by #[unsafe_target_feature(...)]
    pub fn method(&self) {}
}
