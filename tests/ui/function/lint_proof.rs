// The body really is compiled with only the requested features: under
// "sse2", an AVX2 intrinsic still needs an `unsafe` block.
#![deny(unsafe_op_in_unsafe_fn)]
#![cfg(target_arch = "x86_64")]
use std::arch::x86_64::{__m256i, _mm256_add_epi32};
use tfwrap::unsafe_target_feature;

#[unsafe_target_feature("sse2")]
pub fn add(a: [i32; 8], b: [i32; 8]) -> [i32; 8] {
    // SAFETY: same size, any bits are valid.
    let (va, vb): (__m256i, __m256i) = unsafe { (core::mem::transmute(a), core::mem::transmute(b)) };
    let sum = _mm256_add_epi32(va, vb); //~ ERROR 15: call to function `std::arch::x86_64::_mm256_add_epi32` with `#[target_feature]` is unsafe and requires unsafe block
    // SAFETY: as above.
    unsafe { core::mem::transmute(sum) }
}
