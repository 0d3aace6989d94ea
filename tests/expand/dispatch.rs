// Input of the tfwrap-expand golden test: a dispatching module with its
// tables, one conditional copy, a generic function (a dispatcher, no field)
// and an `unsafe fn` (an `unsafe fn` field).
#![allow(unexpected_cfgs)]

#[tfwrap::unsafe_target_feature_specialize("sse2", conditional("avx2,fma", feature = "wide"), dispatch)]
pub mod kernels {
    /// Dot product.
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        a.iter().zip(b).map(|(x, y)| x * y).sum()
    }

    pub fn first<T: Copy>(xs: &[T]) -> T {
        xs[0]
    }

    /// # Safety
    /// `p` is readable.
    pub unsafe fn read(p: *const f32) -> f32 {
        *p
    }
}
