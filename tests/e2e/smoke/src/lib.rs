//! End-to-end smoke test: free functions under `#[unsafe_target_feature]`,
//! compiled by real rustc and run. Each function has a plain scalar twin in
//! the tests, which compare the two on a few inputs.
#![cfg(target_arch = "x86_64")]

use core::arch::x86_64::*;
use tfwrap::unsafe_target_feature;

/// Lane-wise wrapping addition with AVX2 intrinsics.
#[unsafe_target_feature("avx2")]
pub fn add_i32x8(a: [i32; 8], b: [i32; 8]) -> [i32; 8] {
    let mut out = [0i32; 8];
    // Needed from edition 2024 on; older compilers call it redundant.
    #[allow(unused_unsafe)]
    unsafe {
        let va = _mm256_loadu_si256(a.as_ptr() as *const __m256i);
        let vb = _mm256_loadu_si256(b.as_ptr() as *const __m256i);
        _mm256_storeu_si256(out.as_mut_ptr() as *mut __m256i, _mm256_add_epi32(va, vb));
    }
    out
}

/// Plain code that the compiler may vectorise with the enabled features;
/// takes a borrowed slice, a `mut` parameter and a wildcard parameter.
#[unsafe_target_feature("avx2,fma")]
pub fn sum_from(xs: &[u32], mut acc: u32, _: ()) -> u32 {
    for x in xs {
        acc = acc.wrapping_add(*x);
    }
    acc
}

/// Generic, with a where clause: the call inside goes through a turbofish.
#[unsafe_target_feature("avx2")]
pub fn largest<T>(xs: &[T]) -> Option<T>
where
    T: PartialOrd + Copy,
{
    let mut best: Option<T> = None;
    for &x in xs {
        if best.map_or(true, |b| x > b) {
            best = Some(x);
        }
    }
    best
}

#[cfg(test)]
mod tests {
    use super::*;

    fn has_avx2() -> bool {
        is_x86_feature_detected!("avx2") && is_x86_feature_detected!("fma")
    }

    #[test]
    fn add_matches_scalar() {
        if !has_avx2() {
            return;
        }
        let cases: [([i32; 8], [i32; 8]); 3] = [
            ([0; 8], [0; 8]),
            ([1, 2, 3, 4, 5, 6, 7, 8], [10, 20, 30, 40, 50, 60, 70, 80]),
            (
                [i32::MAX, i32::MIN, -1, 0, 1, 2, 3, 4],
                [1, -1, 1, 0, -1, -2, -3, -4],
            ),
        ];
        for (a, b) in cases {
            let mut want = [0i32; 8];
            for i in 0..8 {
                want[i] = a[i].wrapping_add(b[i]);
            }
            assert_eq!(add_i32x8(a, b), want, "{:?} + {:?}", a, b);
        }
    }

    #[test]
    fn sum_matches_scalar() {
        if !has_avx2() {
            return;
        }
        let long: Vec<u32> = (0..1000).map(|i| i * 7919).collect();
        for (xs, acc) in [(&[][..], 5), (&[1, 2, 3][..], 0), (&long[..], u32::MAX)] {
            let want = xs.iter().fold(acc, |a, x| a.wrapping_add(*x));
            assert_eq!(sum_from(xs, acc, ()), want);
        }
    }

    #[test]
    fn largest_works_for_several_types() {
        if !has_avx2() {
            return;
        }
        assert_eq!(largest::<u8>(&[]), None);
        assert_eq!(largest(&[3, 9, 2]), Some(9));
        assert_eq!(largest(&[-1.5f64, -0.5, -2.0]), Some(-0.5));
    }
}
