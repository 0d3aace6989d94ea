//! The dot-product kernel written by hand in the shape tfwrap emits: a safe
//! always-inlined wrapper around a nested `#[target_feature]` unsafe function.
//! Kept in its own crate so that LLVM cannot merge it with kern_macro's copy.
#![cfg(target_arch = "x86_64")]

#[inline(always)]
pub fn dot(a: &[f32], b: &[f32]) -> f32 {
    #[target_feature(enable = "avx2,fma")]
    unsafe fn _impl_dot(a: &[f32], b: &[f32]) -> f32 {
        include!("../dot_body.rs")
    }
    unsafe { _impl_dot(a, b) }
}
