//! The kernels: a scalar reference, and one module of SIMD code written once
//! and copied by tfwrap into an SSE2 and an AVX2+FMA version.
//!
//! Every function in the specialized module is ordinary safe Rust. tfwrap
//! compiles each copy's functions with that copy's target features, so the
//! intrinsics are plain safe calls there; only loads through raw pointers
//! still need `unsafe`, and each sits in one small helper with a safe,
//! bounds-checked signature.

/// Plain loops at the crate's baseline target: what every copy is checked
/// against and what the speed-ups are measured from. The float sums run in
/// f64 so that the reference is more accurate than any copy it judges.
pub mod scalar {
    /// Dot product of the common prefix of `a` and `b`.
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        let mut sum = 0.0f64;
        for (x, y) in a.iter().zip(b) {
            sum += f64::from(*x) * f64::from(*y);
        }
        sum as f32
    }

    /// Sum of `x * x` over `xs`.
    pub fn sum_sq(xs: &[f32]) -> f32 {
        let mut sum = 0.0f64;
        for x in xs {
            sum += f64::from(*x) * f64::from(*x);
        }
        sum as f32
    }

    /// Number of bytes in `hay` equal to `needle`.
    pub fn count_byte(hay: &[u8], needle: u8) -> usize {
        let mut count = 0;
        for &b in hay {
            if b == needle {
                count += 1;
            }
        }
        count
    }
}

/// The SIMD kernels. This module is not emitted as written: tfwrap emits
/// `kernels_sse2` and `kernels_avx2_fma`, each keeping the items marked for
/// one of its features and every unmarked item, and, for `dispatch`, a
/// `kernels` whose public functions call the last copy listed whose features
/// this CPU has: AVX2+FMA where it can, else SSE2.
#[cfg(target_arch = "x86_64")]
#[tfwrap::unsafe_target_feature_specialize("sse2", "avx2,fma", dispatch)]
pub mod kernels {
    use std::arch::x86_64::*;

    #[for_target_feature("sse2")]
    const COPY: &str = "kernels_sse2";
    #[for_target_feature("avx2")]
    const COPY: &str = "kernels_avx2_fma";

    /// The name of this copy; through `kernels`, the copy it calls here.
    pub fn copy() -> &'static str {
        COPY
    }

    /// Loads the first 4 floats of `s` (panics if it holds fewer).
    #[for_target_feature("sse2")]
    #[inline]
    fn load_f32x4(s: &[f32]) -> __m128 {
        let s = &s[..4];
        // SAFETY: `s` holds exactly 4 floats and `loadu` needs no alignment.
        unsafe { _mm_loadu_ps(s.as_ptr()) }
    }

    /// Adds the 4 lanes of `v`.
    #[inline]
    fn hsum_f32x4(v: __m128) -> f32 {
        let pairs = _mm_add_ps(v, _mm_movehl_ps(v, v));
        _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps::<0b01>(pairs, pairs)))
    }

    /// Sum of squares in plain Rust. The 32 independent partial sums leave
    /// the compiler free to keep them in vector registers of whatever width
    /// this copy's features allow: four xmm in one copy, four ymm in the other.
    pub fn sum_sq(xs: &[f32]) -> f32 {
        let mut acc = [0.0f32; 32];
        let chunks = xs.chunks_exact(32);
        let tail = chunks.remainder();
        for chunk in chunks {
            for (a, x) in acc.iter_mut().zip(chunk) {
                *a += x * x;
            }
        }
        let tail: f32 = tail.iter().map(|x| x * x).sum();
        acc.iter().sum::<f32>() + tail
    }

    // ---- SSE2 ------------------------------------------------------------

    /// Loads the first 16 bytes of `s` (panics if it holds fewer).
    #[for_target_feature("sse2")]
    #[inline]
    fn load_u8x16(s: &[u8]) -> __m128i {
        let s = &s[..16];
        // SAFETY: `s` holds exactly 16 bytes and `loadu` needs no alignment.
        unsafe { _mm_loadu_si128(s.as_ptr().cast()) }
    }

    /// Dot product of the common prefix of `a` and `b`: four chains of
    /// multiply and add, 4 lanes each, to hide the adder's latency.
    #[for_target_feature("sse2")]
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        let n = a.len().min(b.len());
        let (a, b) = (&a[..n], &b[..n]);
        let mut acc = [_mm_setzero_ps(); 4];
        let (blocks_a, blocks_b) = (a.chunks_exact(16), b.chunks_exact(16));
        let (tail_a, tail_b) = (blocks_a.remainder(), blocks_b.remainder());
        for (x, y) in blocks_a.zip(blocks_b) {
            for (k, acc) in acc.iter_mut().enumerate() {
                let (x, y) = (load_f32x4(&x[4 * k..]), load_f32x4(&y[4 * k..]));
                *acc = _mm_add_ps(*acc, _mm_mul_ps(x, y));
            }
        }
        let acc = _mm_add_ps(_mm_add_ps(acc[0], acc[1]), _mm_add_ps(acc[2], acc[3]));
        let tail: f32 = tail_a.iter().zip(tail_b).map(|(x, y)| x * y).sum();
        hsum_f32x4(acc) + tail
    }

    /// Number of bytes in `hay` equal to `needle`. A match compares to all
    /// ones (-1), so subtracting the comparison counts it in that byte lane;
    /// the byte counters are folded into 64-bit sums before they can wrap.
    #[for_target_feature("sse2")]
    pub fn count_byte(hay: &[u8], needle: u8) -> usize {
        let wanted = _mm_set1_epi8(needle as i8);
        let mut sums = _mm_setzero_si128();
        let (body, tail) = hay.split_at(hay.len() - hay.len() % 16);
        for block in body.chunks(16 * 255) {
            let mut counts = _mm_setzero_si128();
            for v in block.chunks_exact(16) {
                counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(load_u8x16(v), wanted));
            }
            sums = _mm_add_epi64(sums, _mm_sad_epu8(counts, _mm_setzero_si128()));
        }
        let lanes = _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
        lanes as usize + tail.iter().filter(|&&b| b == needle).count()
    }

    // ---- AVX2 + FMA --------------------------------------------------------

    /// Loads the first 8 floats of `s` (panics if it holds fewer).
    #[for_target_feature("avx2")]
    #[inline]
    fn load_f32x8(s: &[f32]) -> __m256 {
        let s = &s[..8];
        // SAFETY: `s` holds exactly 8 floats and `loadu` needs no alignment.
        unsafe { _mm256_loadu_ps(s.as_ptr()) }
    }

    /// Loads the first 32 bytes of `s` (panics if it holds fewer).
    #[for_target_feature("avx2")]
    #[inline]
    fn load_u8x32(s: &[u8]) -> __m256i {
        let s = &s[..32];
        // SAFETY: `s` holds exactly 32 bytes and `loadu` needs no alignment.
        unsafe { _mm256_loadu_si256(s.as_ptr().cast()) }
    }

    /// Adds the 8 lanes of `v`.
    #[for_target_feature("avx2")]
    #[inline]
    fn hsum_f32x8(v: __m256) -> f32 {
        hsum_f32x4(_mm_add_ps(
            _mm256_castps256_ps128(v),
            _mm256_extractf128_ps::<1>(v),
        ))
    }

    /// Dot product of the common prefix of `a` and `b`: four chains of fused
    /// multiply-add, 8 lanes each, to hide the FMA unit's latency.
    #[for_target_feature("avx2")]
    pub fn dot(a: &[f32], b: &[f32]) -> f32 {
        let n = a.len().min(b.len());
        let (a, b) = (&a[..n], &b[..n]);
        let mut acc = [_mm256_setzero_ps(); 4];
        let (blocks_a, blocks_b) = (a.chunks_exact(32), b.chunks_exact(32));
        let (tail_a, tail_b) = (blocks_a.remainder(), blocks_b.remainder());
        for (x, y) in blocks_a.zip(blocks_b) {
            for (k, acc) in acc.iter_mut().enumerate() {
                let (x, y) = (load_f32x8(&x[8 * k..]), load_f32x8(&y[8 * k..]));
                *acc = _mm256_fmadd_ps(x, y, *acc);
            }
        }
        let mut acc = _mm256_add_ps(_mm256_add_ps(acc[0], acc[1]), _mm256_add_ps(acc[2], acc[3]));
        let (mut tail_a, mut tail_b) = (tail_a.chunks_exact(8), tail_b.chunks_exact(8));
        for (x, y) in (&mut tail_a).zip(&mut tail_b) {
            acc = _mm256_fmadd_ps(load_f32x8(x), load_f32x8(y), acc);
        }
        let rest: f32 = tail_a
            .remainder()
            .iter()
            .zip(tail_b.remainder())
            .map(|(x, y)| x * y)
            .sum();
        hsum_f32x8(acc) + rest
    }

    /// Number of bytes in `hay` equal to `needle`, 32 bytes per compare;
    /// the same counting scheme as the SSE2 copy.
    #[for_target_feature("avx2")]
    pub fn count_byte(hay: &[u8], needle: u8) -> usize {
        let wanted = _mm256_set1_epi8(needle as i8);
        let mut sums = _mm256_setzero_si256();
        let (body, tail) = hay.split_at(hay.len() - hay.len() % 32);
        for block in body.chunks(32 * 255) {
            let mut counts = _mm256_setzero_si256();
            for v in block.chunks_exact(32) {
                counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(load_u8x32(v), wanted));
            }
            sums = _mm256_add_epi64(sums, _mm256_sad_epu8(counts, _mm256_setzero_si256()));
        }
        let lanes = _mm256_extract_epi64::<0>(sums)
            + _mm256_extract_epi64::<1>(sums)
            + _mm256_extract_epi64::<2>(sums)
            + _mm256_extract_epi64::<3>(sums);
        lanes as usize + tail.iter().filter(|&&b| b == needle).count()
    }
}
