//! `unsafe_target_feature_specialize` under real rustc: per-feature copies of
//! a module, items selected by `for_target_feature`, `cfg`-gated copies, and
//! SIMD kernels picked at run time by the processor's features.
#![deny(unsafe_op_in_unsafe_fn)]
#![cfg(target_arch = "x86_64")]
// The accumulator is made by `new` alone, as many are.
#![allow(clippy::new_without_default)]

use tfwrap::unsafe_target_feature_specialize;

// A copy gated by a false condition must not exist; were it there, its
// `EXISTS` would shadow the one in this fallback (items beat glob imports).
#[cfg(test)]
mod absent {
    pub mod simd_avx512f {
        pub const EXISTS: bool = false;
    }
}
#[cfg(test)]
use absent::*;

#[unsafe_target_feature_specialize(
    "sse2",
    conditional("avx2", all()),
    conditional("avx512f", any())
)]
#[allow(dead_code)]
mod simd {
    #[for_target_feature("sse2")]
    pub const C: u32 = 1;
    #[for_target_feature("avx2")]
    pub const C: u32 = 2;
    pub const EXISTS: bool = true;
    pub fn f() {}
}

/// Sums and dot products over f32 slices: AVX2+FMA and SSE2 kernels,
/// portable code around them.
#[unsafe_target_feature_specialize("sse2", "avx2,fma")]
pub mod kernels {
    use core::arch::x86_64::*;

    #[for_target_feature("avx2")]
    pub const LANES: usize = 8;
    #[for_target_feature("sse2")]
    pub const LANES: usize = 4;

    #[for_target_feature("avx2")]
    pub fn sum(xs: &[f32]) -> f32 {
        let mut acc = _mm256_setzero_ps();
        let mut chunks = xs.chunks_exact(8);
        for c in &mut chunks {
            // SAFETY: `c` holds eight f32 values; the load is unaligned.
            acc = _mm256_add_ps(acc, unsafe { _mm256_loadu_ps(c.as_ptr()) });
        }
        hsum256(acc) + chunks.remainder().iter().sum::<f32>()
    }

    #[for_target_feature("fma")]
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        let n = a.len().min(b.len());
        let (a, b) = (&a[..n], &b[..n]);
        let mut acc = _mm256_setzero_ps();
        let mut i = 0;
        while i + 8 <= n {
            // SAFETY: `i + 8 <= n` keeps both loads inside the slices.
            let (x, y) = unsafe {
                (
                    _mm256_loadu_ps(a[i..].as_ptr()),
                    _mm256_loadu_ps(b[i..].as_ptr()),
                )
            };
            acc = _mm256_fmadd_ps(x, y, acc);
            i += 8;
        }
        hsum256(acc) + scalar_dot(&a[i..], &b[i..])
    }

    #[for_target_feature("avx2")]
    fn hsum256(v: __m256) -> f32 {
        let s = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps::<1>(v));
        hsum128(s)
    }

    #[for_target_feature("sse2")]
    pub fn sum(xs: &[f32]) -> f32 {
        let mut acc = _mm_setzero_ps();
        let mut chunks = xs.chunks_exact(4);
        for c in &mut chunks {
            // SAFETY: `c` holds four f32 values; the load is unaligned.
            acc = _mm_add_ps(acc, unsafe { _mm_loadu_ps(c.as_ptr()) });
        }
        hsum128(acc) + chunks.remainder().iter().sum::<f32>()
    }

    #[for_target_feature("sse2")]
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        let n = a.len().min(b.len());
        let (a, b) = (&a[..n], &b[..n]);
        let mut acc = _mm_setzero_ps();
        let mut i = 0;
        while i + 4 <= n {
            // SAFETY: `i + 4 <= n` keeps both loads inside the slices.
            let (x, y) = unsafe { (_mm_loadu_ps(a[i..].as_ptr()), _mm_loadu_ps(b[i..].as_ptr())) };
            acc = _mm_add_ps(acc, _mm_mul_ps(x, y));
            i += 4;
        }
        hsum128(acc) + scalar_dot(&a[i..], &b[i..])
    }

    // Portable code, compiled with each copy's features all the same.
    fn hsum128(v: __m128) -> f32 {
        let mut lanes = [0.0f32; 4];
        // SAFETY: `lanes` has room for four f32 values.
        unsafe { _mm_storeu_ps(lanes.as_mut_ptr(), v) };
        (lanes[0] + lanes[1]) + (lanes[2] + lanes[3])
    }

    fn scalar_dot(a: &[f32], b: &[f32]) -> f32 {
        a.iter().zip(b).map(|(x, y)| x * y).sum()
    }

    pub fn mean(xs: &[f32]) -> f32 {
        if xs.is_empty() {
            0.0
        } else {
            sum(xs) / xs.len() as f32
        }
    }

    pub struct Acc {
        total: f32,
    }

    impl Acc {
        pub fn new() -> Self {
            Acc { total: 0.0 }
        }
        pub fn push(&mut self, xs: &[f32]) {
            self.total += sum(xs);
        }
        pub fn total(&self) -> f32 {
            self.total
        }
    }

    // Nested modules are rewritten too, and see their copy through `super`.
    pub mod util {
        use super::*;

        pub fn norm2(xs: &[f32]) -> f32 {
            dot(xs, xs)
        }

        pub mod deeper {
            pub fn lanes() -> usize {
                super::super::LANES
            }
        }
    }
}

fn has_avx2_fma() -> bool {
    is_x86_feature_detected!("avx2") && is_x86_feature_detected!("fma")
}

/// The sum with the best kernel this processor runs.
pub fn sum(xs: &[f32]) -> f32 {
    if has_avx2_fma() {
        kernels_avx2_fma::sum(xs)
    } else {
        kernels_sse2::sum(xs)
    }
}

/// The dot product with the best kernel this processor runs.
pub fn dot(a: &[f32], b: &[f32]) -> f32 {
    if has_avx2_fma() {
        kernels_avx2_fma::dot(a, b)
    } else {
        kernels_sse2::dot(a, b)
    }
}

#[cfg(test)]
mod tests {
    use super::*;

    fn data(n: usize, seed: u32) -> Vec<f32> {
        let mut x = seed;
        (0..n)
            .map(|_| {
                x = x.wrapping_mul(1_103_515_245).wrapping_add(12_345);
                ((x >> 16) % 200) as f32 / 8.0 - 12.0
            })
            .collect()
    }

    fn close(a: f32, b: f32) -> bool {
        (a - b).abs() <= 1e-3 * (1.0 + b.abs())
    }

    #[test]
    // The constants are the copies' own: which exist is what is tested.
    #[allow(clippy::assertions_on_constants)]
    fn example_copies_select_their_items() {
        assert_eq!(simd_sse2::C, 1);
        assert_eq!(simd_avx2::C, 2);
        assert!(simd_sse2::EXISTS && simd_avx2::EXISTS);
        assert!(
            !simd_avx512f::EXISTS,
            "the copy gated by cfg(any()) must not exist"
        );
        simd_sse2::f();
        if is_x86_feature_detected!("avx2") {
            simd_avx2::f();
        }
    }

    #[test]
    fn sse2_copy_matches_scalar_reference() {
        assert_eq!(kernels_sse2::LANES, 4);
        assert_eq!(kernels_sse2::util::deeper::lanes(), 4);
        for n in [0, 1, 3, 4, 5, 17, 64, 1001] {
            let (a, b) = (data(n, 1), data(n, 2));
            let s: f32 = a.iter().sum();
            let d: f32 = a.iter().zip(&b).map(|(x, y)| x * y).sum();
            assert!(close(kernels_sse2::sum(&a), s), "sum n={n}");
            assert!(close(kernels_sse2::dot(&a, &b), d), "dot n={n}");
            assert!(close(
                kernels_sse2::util::norm2(&a),
                a.iter().map(|x| x * x).sum()
            ));
            let mut acc = kernels_sse2::Acc::new();
            acc.push(&a);
            acc.push(&b);
            assert!(close(acc.total(), s + b.iter().sum::<f32>()));
        }
        assert_eq!(kernels_sse2::mean(&[]), 0.0);
        assert_eq!(kernels_sse2::mean(&[1.0, 2.0, 3.0, 6.0]), 3.0);
    }

    #[test]
    fn avx2_fma_copy_matches_scalar_reference() {
        assert_eq!(kernels_avx2_fma::LANES, 8);
        if !has_avx2_fma() {
            return;
        }
        assert_eq!(kernels_avx2_fma::util::deeper::lanes(), 8);
        for n in [0, 1, 7, 8, 9, 33, 1000] {
            let (a, b) = (data(n, 3), data(n, 4));
            let s: f32 = a.iter().sum();
            let d: f32 = a.iter().zip(&b).map(|(x, y)| x * y).sum();
            assert!(close(kernels_avx2_fma::sum(&a), s), "sum n={n}");
            assert!(close(kernels_avx2_fma::dot(&a, &b), d), "dot n={n}");
            assert!(close(
                kernels_avx2_fma::util::norm2(&b),
                b.iter().map(|x| x * x).sum()
            ));
            assert!(close(
                kernels_avx2_fma::mean(&a),
                if n == 0 { 0.0 } else { s / n as f32 }
            ));
        }
    }

    #[test]
    fn runtime_dispatch() {
        let (a, b) = (data(100, 5), data(100, 6));
        assert!(close(sum(&a), a.iter().sum()));
        assert!(close(
            dot(&a, &b),
            a.iter().zip(&b).map(|(x, y)| x * y).sum()
        ));
    }
}
