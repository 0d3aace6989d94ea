// `dispatch(static)` in a `#![no_std]` crate: the dispatchers and the
// tables need only `core`. No expectations: this must compile.
#![no_std]
#![deny(warnings)]

use tfwrap::unsafe_target_feature_specialize;

#[unsafe_target_feature_specialize("sse2", conditional("avx2,fma", any()), dispatch(static))]
pub mod kernels {
    pub fn sum(xs: &[f32]) -> f32 {
        xs.iter().sum()
    }
}

pub fn held() -> fn(&[f32]) -> f32 {
    kernels::table().sum
}

pub fn runnable() -> usize {
    kernels::tables().iter().filter(|(_, t)| t.is_some()).count()
}
