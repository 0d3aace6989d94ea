//! Copies named with `as`, and the x86-64 levels, under real rustc: the
//! names reach the copies and the dispatcher, each copy has its literal's
//! features (a level's: those rustc gives it), and the dispatcher picks the
//! highest level this CPU has. The minimum-version run (`--cfg tfwrap_msrv`,
//! Rust 1.63) has no x86-64-v4 (AVX-512 needs 1.89) and cannot call
//! intrinsics without `unsafe` (1.87), which the proofs of features need.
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

/// The same function at each x86-64 level, with an SSE2 fallback.
#[cfg(not(tfwrap_msrv))]
#[unsafe_target_feature_specialize("sse2", "x86-64-v2", "x86-64-v3", "x86-64-v4" as v4, dispatch)]
pub mod levels {
    /// The copy that runs the call.
    pub fn copy() -> &'static str {
        module_path!()
    }

    /// Sum of squares.
    pub fn sum_sq(xs: &[i32]) -> i64 {
        xs.iter().map(|&x| i64::from(x) * i64::from(x)).sum()
    }
}

/// Without x86-64-v4, which Rust 1.63 refuses.
#[cfg(tfwrap_msrv)]
#[unsafe_target_feature_specialize("sse2", "x86-64-v2", "x86-64-v3", dispatch)]
pub mod levels {
    /// The copy that runs the call.
    pub fn copy() -> &'static str {
        module_path!()
    }

    /// Sum of squares.
    pub fn sum_sq(xs: &[i32]) -> i64 {
        xs.iter().map(|&x| i64::from(x) * i64::from(x)).sum()
    }
}

#[cfg(test)]
mod tests {
    use super::{levels, levels_sse2, levels_x86_64_v2, levels_x86_64_v3};
    use super::{search, search_sse2, search_sse41, search_v3};

    // What each level needs of the CPU, as this compiler's rustc defines it.
    const V2: &[&str] = &["popcnt", "sse3", "sse4.1", "sse4.2", "ssse3"];
    const V3: &[&str] = &["avx", "avx2", "bmi1", "bmi2", "fma", "lzcnt", "xsave"];
    #[cfg(not(tfwrap_msrv))]
    const V3_SINCE_1_95: &[&str] = &["cmpxchg16b", "f16c", "movbe"];
    #[cfg(not(tfwrap_msrv))]
    const V4: &[&str] = &["avx512bw", "avx512cd", "avx512dq", "avx512f", "avx512vl"];

    fn has(features: &[&str]) -> bool {
        features.iter().all(|f| match *f {
            "popcnt" => is_x86_feature_detected!("popcnt"),
            "sse3" => is_x86_feature_detected!("sse3"),
            "sse4.1" => is_x86_feature_detected!("sse4.1"),
            "sse4.2" => is_x86_feature_detected!("sse4.2"),
            "ssse3" => is_x86_feature_detected!("ssse3"),
            "avx" => is_x86_feature_detected!("avx"),
            "avx2" => is_x86_feature_detected!("avx2"),
            "bmi1" => is_x86_feature_detected!("bmi1"),
            "bmi2" => is_x86_feature_detected!("bmi2"),
            "fma" => is_x86_feature_detected!("fma"),
            "lzcnt" => is_x86_feature_detected!("lzcnt"),
            "xsave" => is_x86_feature_detected!("xsave"),
            #[cfg(not(tfwrap_msrv))]
            "cmpxchg16b" => is_x86_feature_detected!("cmpxchg16b"),
            #[cfg(not(tfwrap_msrv))]
            "f16c" => is_x86_feature_detected!("f16c"),
            #[cfg(not(tfwrap_msrv))]
            "movbe" => is_x86_feature_detected!("movbe"),
            #[cfg(not(tfwrap_msrv))]
            "avx512bw" => is_x86_feature_detected!("avx512bw"),
            #[cfg(not(tfwrap_msrv))]
            "avx512cd" => is_x86_feature_detected!("avx512cd"),
            #[cfg(not(tfwrap_msrv))]
            "avx512dq" => is_x86_feature_detected!("avx512dq"),
            #[cfg(not(tfwrap_msrv))]
            "avx512f" => is_x86_feature_detected!("avx512f"),
            #[cfg(not(tfwrap_msrv))]
            "avx512vl" => is_x86_feature_detected!("avx512vl"),
            other => panic!("no detection for {}", other),
        })
    }

    fn has_v2() -> bool {
        #[cfg(not(tfwrap_msrv))]
        let since_1_95 = has(&["cmpxchg16b"]);
        #[cfg(tfwrap_msrv)]
        let since_1_95 = true;
        has(V2) && since_1_95
    }

    fn has_v3() -> bool {
        #[cfg(not(tfwrap_msrv))]
        let since_1_95 = has(V3_SINCE_1_95);
        #[cfg(tfwrap_msrv)]
        let since_1_95 = true;
        has_v2() && has(V3) && since_1_95
    }

    #[test]
    fn level_copies_are_named_after_their_levels() {
        assert_eq!(levels_sse2::copy(), "tfwrap_e2e_names::levels_sse2");
        if has_v2() {
            assert_eq!(
                levels_x86_64_v2::copy(),
                "tfwrap_e2e_names::levels_x86_64_v2"
            );
            assert_eq!(levels_x86_64_v2::sum_sq(&[1, 2, 3]), 14);
        }
        if has_v3() {
            assert_eq!(
                levels_x86_64_v3::copy(),
                "tfwrap_e2e_names::levels_x86_64_v3"
            );
        }
    }

    #[test]
    fn the_dispatcher_picks_the_highest_level_this_cpu_has() {
        #[cfg(not(tfwrap_msrv))]
        let v4 = has_v3() && has(V4);
        #[cfg(tfwrap_msrv)]
        let v4 = false;
        let want = if v4 {
            "levels_v4"
        } else if has_v3() {
            "levels_x86_64_v3"
        } else if has_v2() {
            "levels_x86_64_v2"
        } else {
            "levels_sse2"
        };
        assert_eq!(levels::copy(), format!("tfwrap_e2e_names::{}", want));
        let xs: Vec<i32> = (-50..50).collect();
        assert_eq!(levels::sum_sq(&xs), levels_sse2::sum_sq(&xs));
    }

    // Called without `unsafe`, each intrinsic compiles only where the copy's
    // function carries its feature: one for each feature the level adds
    // that has a stable intrinsic.
    #[cfg(not(tfwrap_msrv))]
    #[tfwrap::unsafe_target_feature_specialize("x86-64-v2", "x86-64-v3", "x86-64-v4")]
    #[allow(dead_code)] // each test calls one copy's
    mod proof {
        use std::arch::x86_64::*;

        #[for_target_feature("sse4.2")]
        pub fn level() -> i64 {
            let x = _mm_set1_epi8(-2);
            let shuffled = _mm_shuffle_epi8(x, _mm_setzero_si128()); // ssse3
            let max = _mm_max_epi32(shuffled, _mm_set1_epi32(0)); // sse4.1
            let crc = _mm_crc32_u8(0, 1); // sse4.2
            let dup = _mm_movehdup_ps(_mm_set1_ps(1.0)); // sse3
            i64::from(_popcnt64(-1)) // popcnt
                + i64::from(_mm_cvtsi128_si32(max))
                + i64::from(crc != 0)
                + _mm_cvtss_f32(dup) as i64
        }

        #[for_target_feature("avx2")]
        pub fn wide() -> i64 {
            let a = _mm256_add_epi32(_mm256_set1_epi32(1), _mm256_set1_epi32(2)); // avx2
            let f = _mm256_fmadd_ps(
                _mm256_set1_ps(2.0),
                _mm256_set1_ps(3.0),
                _mm256_set1_ps(1.0),
            ); // fma, avx
            let h = _mm_cvtph_ps(_mm_set1_epi16(0x3c00)); // f16c: 1.0
            let bits = _bzhi_u64(u64::MAX, 4) + _andn_u64(0, 1) + _lzcnt_u64(1); // bmi2, bmi1, lzcnt
            i64::from(_mm256_extract_epi32::<0>(a))
                + _mm256_cvtss_f32(f) as i64
                + _mm_cvtss_f32(h) as i64
                + bits as i64
        }

        #[for_target_feature("avx512f")]
        pub fn widest() -> i64 {
            let a = _mm512_add_epi32(_mm512_set1_epi32(1), _mm512_set1_epi32(2)); // avx512f
            let b = _mm512_abs_epi8(_mm512_set1_epi8(-3)); // avx512bw
            i64::from(_mm512_reduce_add_epi32(a)) + i64::from(_mm512_reduce_add_epi32(b) & 0xff)
        }
    }

    #[cfg(not(tfwrap_msrv))]
    #[test]
    // One term per intrinsic's result, zero included.
    #[allow(clippy::identity_op)]
    fn level_copies_have_the_levels_features() {
        if has_v2() {
            assert_eq!(proof_x86_64_v2::level(), 64 + 0 + 1 + 1);
        }
        if has_v3() {
            assert_eq!(proof_x86_64_v3::wide(), 3 + 7 + 1 + 15 + 1 + 63);
        }
        if has_v3() && has(V4) {
            assert_eq!(
                proof_x86_64_v4::widest(),
                16 * 3 + ((16 * 0x03030303u32 as i64) & 0xff)
            );
        }
    }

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
