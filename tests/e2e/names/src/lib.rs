//! Copies named with `as` under real rustc: the names reach the copies and
//! the dispatcher, and each copy runs with its literal's features.
#![deny(warnings)]
#![deny(unsafe_op_in_unsafe_fn)]
#![cfg(target_arch = "x86_64")]

use tfwrap::unsafe_target_feature_specialize;

/// A search in an SSE2 copy, an SSE4.1 copy (whose feature makes no name
/// of its own) and a conditional AVX2 copy, named `v3`.
#[unsafe_target_feature_specialize(
    "sse2",
    "sse4.1" as sse41,
    conditional("avx2,fma" as v3, not(tfwrap_e2e_never)),
    dispatch
)]
pub mod search {
    #[for_target_feature("sse2")]
    const COPY: &str = "sse2";
    #[for_target_feature("sse4.1")]
    const COPY: &str = "sse4.1";
    #[for_target_feature("avx2")]
    const COPY: &str = "avx2,fma";

    /// The copy that runs the call.
    pub fn copy() -> &'static str {
        COPY
    }

    /// Index of the first byte equal to `b`.
    pub fn find(hay: &[u8], b: u8) -> Option<usize> {
        hay.iter().position(|&x| x == b)
    }
}

#[cfg(test)]
mod tests {
    use super::{search, search_sse2, search_sse41, search_v3};

    #[test]
    fn named_copies_are_there_under_their_names() {
        assert_eq!(search_sse2::copy(), "sse2");
        assert_eq!(search_sse2::find(b"abc", b'c'), Some(2));
        if is_x86_feature_detected!("sse4.1") {
            assert_eq!(search_sse41::copy(), "sse4.1");
            assert_eq!(search_sse41::find(b"abc", b'x'), None);
        }
        if is_x86_feature_detected!("avx2") && is_x86_feature_detected!("fma") {
            assert_eq!(search_v3::copy(), "avx2,fma");
        }
    }

    #[test]
    fn the_dispatcher_calls_named_copies() {
        let want = if is_x86_feature_detected!("avx2") && is_x86_feature_detected!("fma") {
            "avx2,fma"
        } else if is_x86_feature_detected!("sse4.1") {
            "sse4.1"
        } else {
            "sse2"
        };
        assert_eq!(search::copy(), want);
        assert_eq!(search::find(b"hello", b'l'), Some(2));
    }

    // `_mm_blendv_epi8` is SSE4.1: called without `unsafe`, it compiles
    // only where the copy's function carries that feature.
    #[cfg(not(tfwrap_msrv))]
    #[tfwrap::unsafe_target_feature_specialize("sse4.1" as sse41)]
    mod proof {
        use std::arch::x86_64::*;

        pub fn blend(a: i32, b: i32) -> i32 {
            let (a, b) = (_mm_set1_epi32(a), _mm_set1_epi32(b));
            _mm_cvtsi128_si32(_mm_blendv_epi8(a, b, _mm_set1_epi8(-1)))
        }
    }

    #[cfg(not(tfwrap_msrv))]
    #[test]
    fn a_named_copy_has_its_literals_features() {
        if is_x86_feature_detected!("sse4.1") {
            assert_eq!(proof_sse41::blend(1, 2), 2);
        }
    }
}
